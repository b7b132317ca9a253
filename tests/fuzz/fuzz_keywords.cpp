// Keyword expressions and matching: every term parsed out of an expression is
// a piece of it, so the expression itself matches its own query unless the
// query has a term that must not occur; and matching agrees with a plain
// reading of its rule. The input's first line is the expression, the rest the
// text it is matched against.
#include "FuzzSupport.h"
#include "KeywordMatch.h"
#include "WebPrepKeywords.h"

namespace {

// A term occurs as a piece of the text; an empty term in every non-empty text.
bool occurs(const QString& text, const QString& term, bool matchCase) {
    if (term.isEmpty()) {
        return !text.isEmpty();
    }
    return text.contains(term, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool plainReading(const QString& text, const QStringList& must, const QStringList& any,
                  const QStringList& notTerms, bool matchCase) {
    for (const QString& term : must) {
        if (!occurs(text, term, matchCase)) {
            return false;
        }
    }
    if (!any.isEmpty()) {
        bool one = false;
        for (const QString& term : any) {
            one = one || occurs(text, term, matchCase);
        }
        if (!one) {
            return false;
        }
    }
    for (const QString& term : notTerms) {
        if (occurs(text, term, matchCase)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString query;
    QString text;
    FuzzSupport::SplitFirstLine(
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), query, text);
    QStringList must;
    QStringList any;
    QStringList notTerms;
    WebPrepModule::ParseSearchExpression(query, must, any, notTerms);
    for (const QStringList* terms : {&must, &any, &notTerms}) {
        for (const QString& term : *terms) {
            FUZZ_CHECK(query.contains(term), query + QStringLiteral(" / ") + term);
        }
    }
    if (!query.isEmpty()) {
        FUZZ_CHECK(UseNetModule::MatchesQuery(query, must, any, notTerms, true) ==
                       notTerms.isEmpty(),
                   query);
    }
    for (const bool matchCase : {false, true}) {
        FUZZ_CHECK(UseNetModule::MatchesQuery(text, must, any, notTerms, matchCase) ==
                       plainReading(text, must, any, notTerms, matchCase),
                   query + QStringLiteral(" / ") + text);
        FUZZ_CHECK(UseNetModule::PreparedQuery(must, any, notTerms, matchCase).Matches(text) ==
                       UseNetModule::MatchesQuery(text, must, any, notTerms, matchCase),
                   query + QStringLiteral(" / ") + text);
    }
    return 0;
}
