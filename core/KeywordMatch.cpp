#include "KeywordMatch.h"

namespace UseNetModule {

namespace {

bool Occurs(const QString& text, const QString& term, Qt::CaseSensitivity cs) {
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

} // namespace UseNetModule
