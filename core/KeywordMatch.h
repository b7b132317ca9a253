#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringMatcher>

namespace UseNetModule {

// Whether text satisfies one keyword query split by ParseSearchExpression: every must term
// occurs, at least one any term occurs (when there are any), and no not term occurs. A term
// occurs as a piece of the text anywhere, without regard to word boundaries; an empty term
// occurs in every non-empty text and in no empty text. Case counts only with matchCase.
bool MatchesQuery(const QString& text, const QStringList& mustTerms, const QStringList& anyTerms,
                  const QStringList& notTerms, bool matchCase);

// One query made ready for many texts (every header of a group): each term's search is set up
// once. Matches gives what MatchesQuery gives for the same terms.
class PreparedQuery {
public:
    PreparedQuery() = default;
    PreparedQuery(const QStringList& mustTerms, const QStringList& anyTerms,
                  const QStringList& notTerms, bool matchCase);
    bool Matches(const QString& text) const;

private:
    struct Term {
        QString text;
        QStringMatcher matcher;
        bool surrogates = false;
    };
    static QList<Term> Prepare(const QStringList& terms, Qt::CaseSensitivity cs);
    bool Occurs(const QString& text, bool textSurrogates, const Term& term) const;

    QList<Term> must_, any_, not_;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
};

} // namespace UseNetModule
