// What a search run reads from an engine and a result site, and what it
// writes of it. The input's first line is a redirect's reason phrase and
// Location value, split at the first tab; the rest is a page, read once as an
// engine's result page and once as a result page with pictures.
// - The Location value is found in a header block whatever its reason says.
// - Each result link kept is an http or https address without a fragment,
//   kept once, and written escaped into a page reads back as itself.
// - The summary page and the header of a stored page hold their own tags
//   only, and the links read back from them are the addresses found; the
//   page's text reads back as it was.
// - Text escaped for a stored page reads back as it was.
// - Rewriting a page's pictures to local names changes only their values:
//   the rewritten page has the same tags, and each picture whose address has
//   a local name shows that name, every other one its value as it was.
#include <QHash>
#include <QSet>
#include <QUrl>

#include "CSearchEngineProject.h"
#include "FuzzSupport.h"
#include "HtmlTagScanner.h"
#include "SearchRetrievalRun.h"

namespace {

const QUrl kEnginePage(QStringLiteral("http://www.engine.test/search?q=x"));
const QUrl kResultPage(QStringLiteral("http://www.site.test/docs/page.html"));

// The values of HREF="..." in a stored page's tags, decoded.
QStringList hrefs(const QStringList& tags) {
    QStringList out;
    for (const QString& tag : tags) {
        const qsizetype at = tag.indexOf(QLatin1String("HREF=\""));
        if (at >= 0) {
            const qsizetype end = tag.indexOf(u'"', at + 6);
            out << HtmlTagScanner::DecodeEntities(QStringView(tag).mid(at + 6, end - at - 6));
        }
    }
    return out;
}

QStringList tagNames(const QStringList& tags) {
    QStringList out;
    for (const QString& tag : tags) {
        out << tag.section(u' ', 0, 0).toUpper();
    }
    return out;
}

void checkStoredPages(const QString& link, const QString& text) {
    const QString pageFile = QStringLiteral("/data/SearchResults/1.html");
    const QString summaryFile = QStringLiteral("/data/SearchResults/2.html");
    const QString pageAddress = QUrl::fromLocalFile(pageFile).toString(QUrl::FullyEncoded);
    const QString summaryAddress = QUrl::fromLocalFile(summaryFile).toString(QUrl::FullyEncoded);
    static const QStringList kTags{"<MAP",   "<AREA", "<AREA", "</MAP>", "<TABLE",   "<TR>",
                                   "<TD>",   "<IMG",  "</TD>", "</TR>",  "</TABLE>", "<BR>"};

    const QByteArray summary = SearchRetrievalRun::SearchSummaryPage(link, pageFile, text);
    const HtmlTagScanner::Result readSummary = HtmlTagScanner::Scan(QByteArrayView(summary));
    FUZZ_CHECK(tagNames(readSummary.tags) == kTags, QString::fromLatin1(summary));
    FUZZ_CHECK(hrefs(readSummary.tags) == QStringList({link, pageAddress}),
               QString::fromLatin1(summary));
    // The text collapses its blanks as the scanner does; read back, it is
    // the text that went in.
    const HtmlTagScanner::Result readText =
        HtmlTagScanner::Scan(QByteArrayView(SearchRetrievalRun::HtmlPageText(text)));
    FUZZ_CHECK(HtmlTagScanner::DecodeEntities(readSummary.text) ==
                   HtmlTagScanner::DecodeEntities(readText.text),
               QString::fromLatin1(summary));

    const QByteArray header = SearchRetrievalRun::SearchResultPageHeader(link, summaryFile);
    const HtmlTagScanner::Result readHeader = HtmlTagScanner::Scan(QByteArrayView(header));
    FUZZ_CHECK(tagNames(readHeader.tags) == kTags, QString::fromLatin1(header));
    FUZZ_CHECK(hrefs(readHeader.tags) == QStringList({link, summaryAddress}),
               QString::fromLatin1(header));
}

void checkPictures(const QString& page) {
    const QByteArray bytes = page.toLatin1();
    const HtmlTagScanner::Result scanned = HtmlTagScanner::Scan(QByteArrayView(bytes));
    // Every other picture address found gets a local name.
    QHash<QString, QString> names;
    for (qsizetype i = 0; i < scanned.images.size(); i += 2) {
        const QUrl address = SearchRetrievalRun::ReadLink(scanned.images.at(i), kResultPage);
        if (address.isValid()) {
            names.insert(address.toString(QUrl::FullyEncoded),
                         QStringLiteral("local-%1.gif").arg(i));
        }
    }
    const QByteArray rewritten = SearchRetrievalRun::RewriteImageValues(bytes, kResultPage, names);
    const HtmlTagScanner::Result after = HtmlTagScanner::Scan(QByteArrayView(rewritten));
    FUZZ_CHECK(after.tags.size() == scanned.tags.size(), QString::fromLatin1(rewritten));
    FUZZ_CHECK(after.images.size() == scanned.images.size(), QString::fromLatin1(rewritten));
    for (qsizetype i = 0; i < scanned.images.size(); ++i) {
        const QUrl address = SearchRetrievalRun::ReadLink(scanned.images.at(i), kResultPage);
        const QString expected =
            address.isValid()
                ? names.value(address.toString(QUrl::FullyEncoded), scanned.images.at(i))
                : scanned.images.at(i);
        FUZZ_CHECK(after.images.at(i) == expected,
                   QStringLiteral("%1: %2 instead of %3\n%4")
                       .arg(i)
                       .arg(after.images.at(i), expected, QString::fromLatin1(rewritten)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(true);
    QString first;
    QString page;
    FuzzSupport::SplitFirstLine(FuzzSupport::Latin1(data, size), first, page);

    // A header block as the control makes it: no line break inside a field.
    const qsizetype tab = first.indexOf(u'\t');
    QString reason = tab < 0 ? first : first.left(tab);
    QString location = tab < 0 ? QString() : first.mid(tab + 1);
    reason.remove(u'\r');
    location.remove(u'\r');
    if (!reason.contains(QLatin1String("location:"), Qt::CaseInsensitive)) {
        const QString block = QStringLiteral("HTTP/1.1 302 ") + reason +
                              QStringLiteral("\r\nLocation: ") + location +
                              QStringLiteral("\r\nContent-Length: 0\r\n\r\n");
        bool found = false;
        const QString read = SearchRetrievalRun::LocationOf(block, &found);
        FUZZ_CHECK(found && read == location.trimmed(), block);
    }

    // Escaped text reads back as it was.
    FUZZ_CHECK(HtmlTagScanner::DecodeEntities(QString::fromLatin1(
                   SearchRetrievalRun::HtmlText(first))) == first,
               first);

    CSearchEngine engine;
    engine.Address = QStringLiteral("http://www.engine.test");
    const HtmlTagScanner::Result results = HtmlTagScanner::Scan(QStringView(page));
    const QStringList links =
        SearchRetrievalRun::SelectResultLinks(results.anchors, kEnginePage, engine);
    QSet<QString> seen;
    for (const QString& link : links) {
        const QUrl url(link, QUrl::StrictMode);
        FUZZ_CHECK(url.isValid() && !url.host().isEmpty() && !url.hasFragment() &&
                       (url.scheme() == u"http" || url.scheme() == u"https"),
                   link);
        FUZZ_CHECK(!seen.contains(link), link);
        seen.insert(link);
        // Written into a page escaped once, it is read (decoded once) as itself.
        const QString written = QString::fromLatin1(SearchRetrievalRun::HtmlText(link));
        FUZZ_CHECK(SearchRetrievalRun::ReadLink(written, kEnginePage).toString(QUrl::FullyEncoded) ==
                       link,
                   link);
    }
    // A few of them are enough for the stored pages; the text is the page's.
    for (qsizetype i = 0; i < links.size() && i < 4; ++i) {
        checkStoredPages(links.at(i), results.text);
    }
    checkStoredPages(kResultPage.toString(), results.text);
    checkPictures(page);
    return 0;
}
