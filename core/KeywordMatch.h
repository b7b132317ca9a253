#pragma once

#include <QString>
#include <QStringList>

namespace UseNetModule {

// Whether text satisfies one keyword query split by ParseSearchExpression: every must term
// occurs, at least one any term occurs (when there are any), and no not term occurs. A term
// occurs as a piece of the text anywhere, without regard to word boundaries; an empty term
// occurs in every non-empty text and in no empty text. Case counts only with matchCase.
bool MatchesQuery(const QString& text, const QStringList& mustTerms, const QStringList& anyTerms,
                  const QStringList& notTerms, bool matchCase);

} // namespace UseNetModule
