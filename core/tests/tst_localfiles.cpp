/*
 * Checks the file helpers of WebPrepModule against real files: picking a fresh name, testing for a
 * file, making folders, reading a drive letter and drawing a file type's icon. Tests that touch
 * the disk hold a TempProfile and build their paths from AppFolder(). Name tests pass a seeded
 * generator and work out the expected names by drawing from a second one with the same seed.
 * Refusals are observed as a scripted message box, which needs ErrOn set while the call runs.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include "AppFolder.h"
#include "ErrorReport.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"
#include "WebPrepFiles.h"

using namespace WebPrepModule;

namespace {

// A failed QVERIFY here leaves only this helper, so the calling test is marked failed but runs on.
// The file is closed, and so flushed, when the function returns.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The names a generator seeded with `seed` draws first, in order.
QStringList firstNames(quint32 seed, const QString& folder, const QString& extension, int count) {
    // The upper bound is exclusive, so the numbers run from 1 to 99999999. The draw has to stay
    // the same as the one in GetUniqueFileName, or the expected paths no longer match.
    QRandomGenerator gen(seed);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << folder + u'/' + QString::number(gen.bounded(1u, 100000000u)) + u'.' + extension;
    }
    return names;
}

// Diagnostics on for one test, so that a refusal shows as a message.
class ErrorsShown {
public:
    ErrorsShown() { ErrOn = true; }
    // Clears the flag instead of restoring its earlier value, so two of these must not overlap in
    // time. Copying is deleted for the same reason: the copy's end would switch messages off
    // early.
    ~ErrorsShown() { ErrOn = false; }
    ErrorsShown(const ErrorsShown&) = delete;
    ErrorsShown& operator=(const ErrorsShown&) = delete;
};

// Both loops include the last row and column, because QRect's bottom() and right() lie inside the
// rectangle: QRect(0, 0, 32, 32) covers 0 to 31. The area must lie within the image. Alpha is part
// of the comparison.
bool hasPaintedPixel(const QImage& image, const QRect& area, QRgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Fresh file names, folders, drive letters and file-type icons.
class tst_LocalFiles : public QObject {
    Q_OBJECT
private slots:
    void uniqueFileNameIsCreatedWithItsShape();
    void uniqueFileNameSkipsTakenNames_data();
    void uniqueFileNameSkipsTakenNames();
    void uniqueFileNameNeverRepeatsForTwoRuns();
    void uniqueFileNameInMissingFolder();
    void uniqueFileNameRefusesEscapingExtension();
    void fileExists_data();
    void fileExists();
    void ensureFolder_data();
    void ensureFolder();
    void createPath_data();
    void createPath();
    void createPathRefusalIsReported();
    void getDriveLetter_data();
    void getDriveLetter();
    void drawIconIntoLabel();
    void drawIconOverPicture();
    void noIconLeavesTargetAlone();
};

void tst_LocalFiles::uniqueFileNameIsCreatedWithItsShape() {
    TempProfile profile;
    const QString folder = AppFolder() + QStringLiteral("/Usenet");
    QVERIFY(QDir().mkpath(folder));
    const QString name = GetUniqueFileName(folder, QStringLiteral("HTML"));
    // The folder is escaped because a path may hold characters that mean something in a pattern.
    // One to eight digits without a leading zero is exactly the range 1 to 99999999.
    const QRegularExpression shape(QStringLiteral("^") + QRegularExpression::escape(folder) +
                                   QStringLiteral("/[1-9][0-9]{0,7}\\.HTML$"));
    QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
    // Handed out created and empty, so nobody else can take it.
    QVERIFY(QFileInfo(name).isFile());
    QCOMPARE(QFileInfo(name).size(), 0);
    QVERIFY(!(QFile(name).permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));
}

void tst_LocalFiles::uniqueFileNameSkipsTakenNames_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("taken by a file with data") << QByteArray("keep me");
    // An empty file must count as taken too, although FileExists answers false for one, so that
    // function cannot decide whether a name is free.
    QTest::newRow("taken by an empty file") << QByteArray();
}

void tst_LocalFiles::uniqueFileNameSkipsTakenNames() {
    QFETCH(QByteArray, content);
    TempProfile profile;
    const QString folder = AppFolder();
    // The first name is occupied below, so the call has to draw again and return the second.
    const QStringList names = firstNames(7, folder, QStringLiteral("gif"), 2);
    writeFile(names.at(0), content);
    QRandomGenerator gen(7);
    QCOMPARE(GetUniqueFileName(folder, QStringLiteral("gif"), &gen), names.at(1));
    QFile kept(names.at(0));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The occupied file must be neither truncated nor overwritten by the attempt to take its name.
    QCOMPARE(kept.readAll(), content);
}

void tst_LocalFiles::uniqueFileNameNeverRepeatsForTwoRuns() {
    TempProfile profile;
    const QString folder = AppFolder();
    // Two runs whose generators happen to draw the same numbers.
    QRandomGenerator first(42);
    QRandomGenerator second(42);
    const QString a = GetUniqueFileName(folder, QStringLiteral("HTML"), &first);
    // Draws the same first number as the call before, finds that name already created, and moves
    // on to the second draw. This works only because the first call left a file behind.
    const QString b = GetUniqueFileName(folder, QStringLiteral("HTML"), &second);
    QVERIFY(!a.isEmpty());
    QVERIFY(!b.isEmpty());
    QVERIFY(a != b);
    QCOMPARE(QStringList({a, b}), firstNames(42, folder, QStringLiteral("HTML"), 2));
}

void tst_LocalFiles::uniqueFileNameInMissingFolder() {
    TempProfile profile;
    const QString folder = AppFolder() + QStringLiteral("/WebPages/example/docs");
    QRandomGenerator gen(3);
    const QString name = GetUniqueFileName(folder, QStringLiteral("HTML"), &gen);
    // Without the folder no file can be created to reserve the name, so the first drawn name comes
    // back as it is and the folder is not made.
    QCOMPARE(name, firstNames(3, folder, QStringLiteral("HTML"), 1).at(0));
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_LocalFiles::uniqueFileNameRefusesEscapingExtension() {
    TempProfile profile;
    const QString folder = AppFolder() + QStringLiteral("/SearchResults");
    QVERIFY(QDir().mkpath(folder));
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox(QStringLiteral("outside"));
    ErrorsShown errors;
    // The extension would give SearchResults/N.x/../../../escaped: the first step up cancels N.x,
    // the second leaves SearchResults and the third leaves the data folder. The call must return
    // an empty name and create nothing.
    QCOMPARE(GetUniqueFileName(folder, QStringLiteral("x/../../../escaped")), QString());
    QVERIFY(dialogs.allConsumed());
    // Only files are listed here, since the SearchResults folder itself is expected in the data
    // folder.
    QCOMPARE(QDir(AppFolder()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_LocalFiles::fileExists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file with data") << "full.txt" << true;
    // Existing is not enough: a file without data is reported as absent, just like a folder.
    QTest::newRow("empty file") << "empty.txt" << false;
    QTest::newRow("missing file") << "missing.txt" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("empty path") << "" << false;
}

void tst_LocalFiles::fileExists() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    TempProfile profile;
    writeFile(AppFolder() + QStringLiteral("/full.txt"), "x");
    writeFile(AppFolder() + QStringLiteral("/empty.txt"), {});
    QVERIFY(QDir().mkpath(AppFolder() + QStringLiteral("/folder")));
    // The empty row passes a truly empty path; joined to the data folder it would name that folder
    // and repeat the row above.
    QCOMPARE(FileExists(name.isEmpty() ? QString() : AppFolder() + u'/' + name), exists);
}

void tst_LocalFiles::ensureFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("existsAfter");
    QTest::addColumn<bool>("madeCurrent");
    // A folder that was already there also becomes the current one, while a newly made folder does
    // not.
    QTest::newRow("existing folder") << "Usenet" << true << true << true;
    QTest::newRow("new last level") << "Usenet/Attachments" << true << true << false;
    // Only the last level is created, so a missing parent makes the call fail and must stay
    // missing.
    QTest::newRow("parent missing") << "Missing/Child" << false << false << false;
    QTest::newRow("a file of that name") << "file.txt" << false << false << false;
    QTest::newRow("empty path") << "" << false << false << false;
}

void tst_LocalFiles::ensureFolder() {
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(bool, existsAfter);
    QFETCH(bool, madeCurrent);
    // The current folder is the process's: put it back whatever the outcome.
    struct RestoreCurrent {
        QString path = QDir::currentPath();
        ~RestoreCurrent() { QDir::setCurrent(path); }
    } restore;
    // Declared after restore and therefore destroyed before it, so the current folder is put back
    // last.
    TempProfile profile;
    QVERIFY(QDir().mkpath(AppFolder() + QStringLiteral("/Usenet")));
    writeFile(AppFolder() + QStringLiteral("/file.txt"), "x");
    const QString folder = name.isEmpty() ? QString() : AppFolder() + u'/' + name;
    QCOMPARE(EnsureFolder(folder), result);
    if (!folder.isEmpty()) {
        QCOMPARE(QFileInfo(folder).isDir(), existsAfter);
    }
    QVERIFY(!QFileInfo::exists(AppFolder() + QStringLiteral("/Missing")));
    // The canonical path is compared because the system may report the current folder with
    // symbolic links resolved. In the other rows the folder must be the one saved at the start.
    QCOMPARE(QDir::currentPath(),
             madeCurrent ? QFileInfo(folder).canonicalFilePath() : restore.path);
}

void tst_LocalFiles::createPath_data() {
    QTest::addColumn<QString>("path");        // "<data>" is the data folder
    QTest::addColumn<QStringList>("created"); // below the data folder
    QTest::addColumn<QStringList>("notMade"); // "<out>" is beside the data folder
    // What follows the last slash is taken as a file name: its folders are made, the file is not.
    QTest::newRow("page in a site")
        << "<data>/WebPages/example/a/b/page.html"
        << QStringList{"WebPages", "WebPages/example", "WebPages/example/a", "WebPages/example/a/b"}
        << QStringList{"<data>/WebPages/example/a/b/page.html"};
    QTest::newRow("final slash makes every folder")
        << "<data>/Usenet/Attachments/" << QStringList{"Usenet", "Usenet/Attachments"}
        << QStringList();
    QTest::newRow("file in the data folder")
        << "<data>/x.html" << QStringList() << QStringList{"<data>/x.html"};
    // WebPages/.. is the data folder again and the next step up is its parent, so this resolves to
    // <out>/a/x.html and must be refused.
    QTest::newRow("climb out of the data folder")
        << "<data>/WebPages/../../escaped/a/x.html" << QStringList() << QStringList{"<out>"};
    QTest::newRow("elsewhere") << "<out>/a/x.html" << QStringList() << QStringList{"<out>"};
    QTest::newRow("no slash") << "page.html" << QStringList() << QStringList();
}

void tst_LocalFiles::createPath() {
    QFETCH(QString, path);
    QFETCH(QStringList, created);
    QFETCH(QStringList, notMade);
    TempProfile profile;
    const QString data = AppFolder();
    const QString outside = QFileInfo(data).absolutePath() + QStringLiteral("/escaped");
    // Takes its text by value because replace() changes the string in place.
    auto expand = [&](QString text) {
        return text.replace(QStringLiteral("<data>"), data)
            .replace(QStringLiteral("<out>"), outside);
    };
    const QString current = QDir::currentPath();
    // True is returned in every row, even where the path is refused, so only the folder checks
    // below tell the cases apart.
    QCOMPARE(CreatePath(expand(path)), true);
    for (const QString& folder : created) {
        QVERIFY2(QFileInfo(data + u'/' + folder).isDir(), qPrintable(folder));
    }
    for (const QString& entry : notMade) {
        QVERIFY2(!QFileInfo::exists(expand(entry)), qPrintable(expand(entry)));
    }
    // Unlike EnsureFolder with an existing folder, this call must leave the current folder as it
    // was.
    QCOMPARE(QDir::currentPath(), current);
}

void tst_LocalFiles::createPathRefusalIsReported() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox(QStringLiteral("outside"));
    ErrorsShown errors;
    // The path climbs two levels above the data folder. The result is still true, so the message
    // box is the only sign of the refusal.
    QCOMPARE(CreatePath(AppFolder() + QStringLiteral("/../../escaped/x.html")), true);
    QVERIFY(dialogs.allConsumed());
}

void tst_LocalFiles::getDriveLetter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    // The first two characters come back unchanged, in their own case, when the second is a colon;
    // the remaining rows lack that colon and give an empty string.
    QTest::newRow("drive path") << "C:\\P"
                                << "C:";
    QTest::newRow("drive only") << "d:"
                                << "d:";
    QTest::newRow("network share") << "\\\\server\\share"
                                   << "";
    QTest::newRow("local path") << "/home/user"
                                << "";
    QTest::newRow("one character") << "C"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_LocalFiles::getDriveLetter() {
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QCOMPARE(GetDriveLetter(path), drive);
}

void tst_LocalFiles::drawIconIntoLabel() {
    TempProfile profile;
    QLabel label;
    label.resize(48, 48);
    // No file of that name exists, and none is made: the name tells the type.
    const QString path = AppFolder() + QStringLiteral("/probe.txt");
    DrawAssociatedIcon(path, &label);
    const QPixmap drawn = label.pixmap();
    QVERIFY(!drawn.isNull());
    QVERIFY(drawn.width() >= 32 && drawn.height() >= 32);
    // Fully transparent is the background here, so one pixel with any other value proves that an
    // icon was drawn.
    QVERIFY(hasPaintedPixel(drawn.toImage(), QRect(0, 0, 32, 32), qRgba(0, 0, 0, 0)));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(AppFolder()).entryList(QDir::Files), QStringList());
}

void tst_LocalFiles::drawIconOverPicture() {
    QPixmap picture(64, 64);
    picture.fill(Qt::white);
    DrawAssociatedIcon(QStringLiteral("/nowhere/picture.png"), &picture);
    const QImage image = picture.toImage();
    const QRgb white = qRgb(255, 255, 255);
    // Drawn at the top-left corner and nowhere else.
    QVERIFY(hasPaintedPixel(image, QRect(0, 0, 32, 32), white));
    // This right half and the lower left quarter checked next cover everything outside the 32 by
    // 32 icon area of the 64 by 64 picture.
    QVERIFY(!hasPaintedPixel(image, QRect(32, 0, 32, 64), white));
    QVERIFY(!hasPaintedPixel(image, QRect(0, 32, 32, 32), white));
}

void tst_LocalFiles::noIconLeavesTargetAlone() {
    QLabel label;
    DrawAssociatedIcon(QString(), &label);
    QVERIFY(label.pixmap().isNull());
    QPixmap picture(8, 8);
    picture.fill(Qt::white);
    // Taken before the call, so that the whole picture can be compared afterwards.
    const QImage before = picture.toImage();
    DrawAssociatedIcon(QString(), &picture);
    QCOMPARE(picture.toImage(), before);
    // A null label must be tolerated; the test passes if the call returns. The cast gives the null
    // pointer the label type, which a bare nullptr does not have.
    DrawAssociatedIcon(QStringLiteral("a.txt"), static_cast<QLabel*>(nullptr));
}

// The labels and pixmaps above need a running application object, which this main creates before
// the tests start.
QTEST_MAIN(tst_LocalFiles)
#include "tst_localfiles.moc"
