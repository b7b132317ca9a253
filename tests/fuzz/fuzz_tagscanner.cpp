// The tag scanner on any page: every tag, anchor and image it reports lies in
// the page, in document order, the page's bytes and its Latin-1 text give
// the same lists, and the tags a web run keeps are those of the full list that
// its readers of tag lines would pick.
#include "FuzzSupport.h"
#include "HtmlTagScanner.h"
#include "LinkCollection.h"
#include "TagFilterModel.h"

namespace {

// Each text is found in the page at or after the place of the one before.
void checkInOrder(const QString& page, const QStringList& texts, const char* what) {
    qsizetype from = 0;
    for (const QString& text : texts) {
        const qsizetype at = page.indexOf(text, from);
        FUZZ_CHECK(at >= 0, QStringLiteral("%1 not in the page: %2").arg(what, text));
        from = at + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const HtmlTagScanner::Result result = HtmlTagScanner::Scan(bytes);
    const QString page = FuzzSupport::Latin1(data, size);
    checkInOrder(page, result.tags, "tag");
    checkInOrder(page, result.anchors, "anchor");
    checkInOrder(page, result.images, "image");
    for (const QString& tag : result.tags) {
        FUZZ_CHECK(tag.startsWith(QLatin1Char('<')) && tag.endsWith(QLatin1Char('>')), tag);
    }
    const HtmlTagScanner::Result fromText = HtmlTagScanner::Scan(QStringView(page));
    FUZZ_CHECK(fromText.tags == result.tags, QStringLiteral("tags differ"));
    FUZZ_CHECK(fromText.anchors == result.anchors, QStringLiteral("anchors differ"));
    FUZZ_CHECK(fromText.images == result.images, QStringLiteral("images differ"));
    FUZZ_CHECK(fromText.title == result.title, QStringLiteral("titles differ"));
    FUZZ_CHECK(fromText.text == result.text, QStringLiteral("texts differ"));
    HtmlTagScanner::Result kept;
    HtmlTagScanner::Scan(bytes, kept, &LinkCollection::TagLinesRead());
    FUZZ_CHECK(kept.tags == filteredTheLongWay(result.tags, LinkCollection::TagLinesRead()),
               QStringLiteral("kept tags differ"));
    FUZZ_CHECK(kept.anchors == result.anchors, QStringLiteral("kept anchors differ"));
    return 0;
}
