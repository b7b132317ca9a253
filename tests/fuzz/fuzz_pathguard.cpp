// The containment helper: whatever it resolves below a folder lies strictly
// inside that folder by its own test and by an independent comparison, and
// its own test agrees with that comparison. The input is a relative name; a
// second line, when there is one, is a path judged against the folder.
#include "FuzzSupport.h"
#include "PathGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString relative;
    QString path;
    FuzzSupport::SplitFirstLine(QString::fromUtf8(reinterpret_cast<const char*>(data),
                                                  qsizetype(size)),
                                relative, path);
    for (const QString& folder : {QStringLiteral("/srv/wendrin/WebPages/example"),
                                  QStringLiteral("/"), QStringLiteral("/srv/a\\b")}) {
        bool ok = false;
        const QString resolved = PathGuard::ResolveInside(folder, relative, &ok);
        FUZZ_CHECK(ok == !resolved.isEmpty(), resolved);
        if (ok) {
            FUZZ_CHECK(PathGuard::IsInside(folder, resolved), folder + QLatin1Char(' ') + resolved);
            FUZZ_CHECK(FuzzSupport::LexicallyInside(folder, resolved),
                       folder + QLatin1Char(' ') + resolved);
        }
        if (!path.isEmpty()) {
            const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
            FUZZ_CHECK(PathGuard::IsInside(folder, absolute) ==
                           FuzzSupport::LexicallyInside(folder, absolute),
                       folder + QLatin1Char(' ') + absolute);
        }
    }
    return 0;
}
