#pragma once

#include <QString>
#include <QStringList>

namespace WebPrepModule {

// Splits one keyword expression (words, AND, OR, NOT, "phrases" and (groups)) into the terms
// that must all occur, the terms of which one must occur and the terms that must not occur.
// The terms are appended; the lists are never cleared.
void ParseSearchExpression(const QString& query, QStringList& andTerms, QStringList& orTerms,
                           QStringList& notTerms);

} // namespace WebPrepModule
