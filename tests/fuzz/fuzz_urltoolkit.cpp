// The URL and path toolkit on any text: the parts it takes out of a text are
// parts of it, paths begin where they must, the slash routines leave no slash
// of the other kind, and a site path placed in a site's mirror folder lies
// strictly inside it. The input's first line is the text; a second line, when
// there is one, is a host whose site label names a mirror folder.
#include <QDir>
#include <QRegularExpression>

#include "FuzzSupport.h"
#include "PathGuard.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(true);
    QString text;
    QString label;
    FuzzSupport::SplitFirstLine(
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), text, label);
    // The routines that keep 16-bit positions are given URLs and paths only.
    text.truncate(32767);
    label.truncate(200);

    FUZZ_CHECK(GetURLPath(text).startsWith(QLatin1Char('/')), text);
    FUZZ_CHECK(!GetHostName(text).contains(QLatin1Char('/')), text);
    // A site label holds a dot only when it is an address's label: digits,
    // hexadecimal letters, ".", "-" and "_", beginning with a digit.
    const QString site = GetSiteName(text);
    static const QRegularExpression addressLabel(QStringLiteral("^[0-9][0-9a-f._-]*$"));
    FUZZ_CHECK(!site.contains(QLatin1Char('.')) || addressLabel.match(site).hasMatch(), text);
    FUZZ_CHECK(text.startsWith(GetURLFolder(text)), text);
    FUZZ_CHECK(text.endsWith(GetTextAfterLastSlash(text)), text);
    FUZZ_CHECK(!ToForwardSlashes(text).contains(QLatin1Char('\\')), text);
    FUZZ_CHECK(!ToBackslashes(text).contains(QLatin1Char('/')), text);
    FUZZ_CHECK(ReverseString(ReverseString(text)) == text, text);
    FUZZ_CHECK(text.endsWith(StripLocalSiteRoot(GetSiteName(label), text)), text);
    for (const quint8 levels : {quint8(0), quint8(1), quint8(2), quint8(255)}) {
        FUZZ_CHECK(text.startsWith(GoUpLevels(text, levels)), text);
    }
    // No rule of theirs fails on any text.
    CountLinkLevels(text);
    CountParentRefs(text);
    GetURLExtension(text);
    GetSubFolderPath(text);
    GetPathAfter(text, label);
    IsHTMLExtension(text);

    // Site labels are what GetSiteName makes of a host.
    label = GetSiteName(label);
    if (!label.isEmpty()) {
        bool ok = false;
        const QString local = SiteMirrorPath(label, text, &ok);
        // The site's root is the mirror folder itself; anything else lies inside it.
        const QString folder = SiteMirrorFolder(label);
        if (ok && local != QDir::cleanPath(folder)) {
            FUZZ_CHECK(PathGuard::IsInside(folder, local), local);
            FUZZ_CHECK(FuzzSupport::LexicallyInside(folder, local), local);
        }
    }
    return 0;
}
