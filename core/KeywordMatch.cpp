/*
 * Tests a text against three term lists, stopping at the first list that decides against it.
 * MatchesQuery searches directly with QString::contains, while PreparedQuery builds a
 * QStringMatcher per term once and reuses it for each text. The two must keep giving the same
 * answers, so a change to the rules in one belongs in the other as well.
 */
#include "KeywordMatch.h"

namespace UseNetModule {

namespace {

bool Occurs(const QString& text, const QString& term, Qt::CaseSensitivity cs) {
    // This test has to come first: an empty term would otherwise count as found in an empty text.
    if (text.isEmpty()) {
        return false;
    }
    return term.isEmpty() || text.contains(term, cs);
}

} // namespace

bool MatchesQuery(const QString& text, const QStringList& mustTerms, const QStringList& anyTerms,
                  const QStringList& notTerms, bool matchCase) {
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const QString& term : mustTerms) {
        if (!Occurs(text, term, cs)) {
            return false;
        }
    }
    // An empty list sets no condition. With all three lists empty the result is true, even for an
    // empty text.
    if (!anyTerms.isEmpty()) {
        bool found = false;
        for (const QString& term : anyTerms) {
            if (Occurs(text, term, cs)) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    for (const QString& term : notTerms) {
        if (Occurs(text, term, cs)) {
            return false;
        }
    }
    return true;
}

namespace {

// A character beyond U+FFFF is stored as two surrogate units; finding either one is enough to give
// up the matcher in a caseless search.
bool HasSurrogates(const QString& text) {
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

// The lists are filled in the body because cs_ is declared after them: in the initialiser list
// they would read it before it is set.
PreparedQuery::PreparedQuery(const QStringList& mustTerms, const QStringList& anyTerms,
                             const QStringList& notTerms, bool matchCase)
    : cs_(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) {
    must_ = Prepare(mustTerms, cs_);
    any_ = Prepare(anyTerms, cs_);
    not_ = Prepare(notTerms, cs_);
}

QList<PreparedQuery::Term> PreparedQuery::Prepare(const QStringList& terms,
                                                  Qt::CaseSensitivity cs) {
    QList<Term> prepared;
    prepared.reserve(terms.size());
    for (const QString& term : terms) {
        prepared.append(Term{term, QStringMatcher(term, cs), HasSurrogates(term)});
    }
    return prepared;
}

bool PreparedQuery::Occurs(const QString& text, bool textSurrogates, const Term& term) const {
    if (text.isEmpty()) {
        return false;
    }
    if (term.text.isEmpty()) {
        return true;
    }
    // The matcher folds the letter case of a surrogate pair as one character, QString::contains
    // does not always (a one-unit term): a text or term with surrogates is searched as
    // MatchesQuery searches it.
    if (cs_ == Qt::CaseInsensitive && (textSurrogates || term.surrogates)) {
        return text.contains(term.text, cs_);
    }
    return term.matcher.indexIn(text) >= 0;
}

bool PreparedQuery::Matches(const QString& text) const {
    // The text is scanned once here rather than once per term. With matchCase the scan is skipped,
    // since Occurs then uses the matcher whatever the flag says.
    const bool surrogates = cs_ == Qt::CaseInsensitive && HasSurrogates(text);
    for (const Term& term : must_) {
        if (!Occurs(text, surrogates, term)) {
            return false;
        }
    }
    if (!any_.isEmpty()) {
        bool found = false;
        for (const Term& term : any_) {
            if (Occurs(text, surrogates, term)) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    // One hit is enough to reject: without matchCase, must "linux" and not "beta" accept "Linux 2"
    // but turn down "Linux Beta".
    for (const Term& term : not_) {
        if (Occurs(text, surrogates, term)) {
            return false;
        }
    }
    return true;
}

} // namespace UseNetModule
