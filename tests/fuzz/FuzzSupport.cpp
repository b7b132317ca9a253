/*
 * Gives the fuzz targets their process-wide set-up, a bounded event-loop wait and helpers for
 * text, files and paths. The set-up sits in function statics, so a target may call Start for each
 * input and what exists is not built again. LexicallyInside judges paths by their text alone,
 * without touching the disk.
 */
#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TempProfile.h"

namespace FuzzSupport {

namespace {

void startApplication(bool widgets) {
    // QCoreApplication keeps a reference to argc and the argv pointers, so they must outlive it.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; nothing is left to tear down after it.
    static QCoreApplication* app =
        widgets ? new QApplication(argc, argv) : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

void startCatalogue(bool withCatalogue) {
    static TempProfile* profile = nullptr;
    if (withCatalogue && !profile) {
        profile = new TempProfile;
        QString error;
        if (!profile->isValid() || !profile->openFreshCatalogue(&error)) {
            std::fprintf(stderr, "fuzz: no catalogue: %s\n", qPrintable(error));
            std::abort();
        }
        // Registered after the SQL driver's own clean-up, so it runs first:
        // the catalogue closes and the folder goes while the driver is there.
        std::atexit([] {
            delete profile;
            profile = nullptr;
        });
    }
}

} // namespace

void Start(bool withCatalogue) {
    startApplication(false);
    startCatalogue(withCatalogue);
}

void StartWidgets(bool withCatalogue) {
    startApplication(true);
    startCatalogue(withCatalogue);
}

bool Pending(const char* property) {
    // Read once per process. Names are not trimmed: "a, b" lists "a" and " b".
    static const QStringList listed =
        QString::fromLocal8Bit(qgetenv("WENDRIN_FUZZ_PENDING")).split(QLatin1Char(','));
    return listed.contains(QLatin1String("all")) || listed.contains(QLatin1String(property));
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    const QDeadlineTimer deadline(ms);
    // Wakes the loop at the deadline should nothing else come.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(ms);
    for (;;) {
        // processEvents leaves deferred deletions alone, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tested before the deadline, so a condition met at the last moment counts, and with ms 0
        // it is still tested once.
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

QStringList FilesBelow(const QString& folder) {
    QStringList files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(base.relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

QString Latin1(const uint8_t* data, size_t size) {
    return QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Only the first line feed splits. input is read again after first is set, so the two must not be
// one object.
void SplitFirstLine(const QString& input, QString& first, QString& rest) {
    const qsizetype lineFeed = input.indexOf(QLatin1Char('\n'));
    first = lineFeed < 0 ? input : input.left(lineFeed);
    rest = lineFeed < 0 ? QString() : input.mid(lineFeed + 1);
}

namespace {

std::filesystem::path normalised(const QString& text) {
    std::filesystem::path path(text.toStdString());
    if (!path.is_absolute()) {
        path = std::filesystem::path("/") / path;
    }
    // Works on the text only: "/a/../b" becomes "/b", and no link is followed.
    path = path.lexically_normal();
    // "/a/b/" and "/a/b" name the same folder.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

// Compares whole components, so "/a/bc" is not below "/a/b".
bool strictlyBelow(const QString& folder, const QString& path) {
    const std::filesystem::path base = normalised(folder);
    const std::filesystem::path candidate = normalised(path);
    auto b = base.begin();
    auto c = candidate.begin();
    for (; b != base.end(); ++b, ++c) {
        if (b->empty()) {
            continue;
        }
        if (c == candidate.end() || *b != *c) {
            return false;
        }
    }
    // A component left over puts path strictly below; the folder itself gives false.
    for (; c != candidate.end(); ++c) {
        if (!c->empty()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool LexicallyInside(const QString& folder, const QString& path) {
    // An empty folder would normalise to "/", and almost any path would count as below it.
    if (folder.isEmpty() || path.isEmpty() || folder.contains(QChar(0)) ||
        path.contains(QChar(0))) {
        return false;
    }
    QString slashFolder = folder;
    QString slashPath = path;
    slashFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    slashPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With folder "/a", the path "/a/..\..\b" is one odd name below it as written, but becomes
    // "/b" once the backslashes are turned, so the answer is false.
    return strictlyBelow(folder, path) && strictlyBelow(slashFolder, slashPath);
}

void Fail(const char* property, const QString& detail) {
    std::fprintf(stderr, "fuzz: property does not hold: %s\n  %s\n", property,
                 qPrintable(detail.left(2000)));
    std::fflush(stderr);
    // abort runs no atexit handlers, so the clean-up registered in startCatalogue is skipped.
    std::abort();
}

} // namespace FuzzSupport
