/*
 * Runs CSHFileOp's delete, copy, move and rename on real files in a temporary profile and judges
 * them by return value, error number and what is left on disk. Questions go to ScriptedDialogs: a
 * test queues part of the expected text with an answer before the operation, then checks that the
 * queue was used up, or that the log is empty where no question may come. Progress goes to a
 * recorder registered for as long as it lives. Tests that run an operation without a recorder set
 * SilentMode.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "CSHFileOp.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"

namespace {

// Takes the place of the progress display and notes what it is told. It is registered through a
// static call, so it serves whichever operation runs while it exists. The destructor registers
// null, not the receiver before it, so two recorders must not overlap in one test.
class RecordingProgress final : public FileOpProgress {
public:
    RecordingProgress() { CSHFileOp::SetProgress(this); }
    ~RecordingProgress() override { CSHFileOp::SetProgress(nullptr); }
    void Start(const QString& t, int n, QWidget*) override {
        ++starts;
        title = t;
        total = n;
    }
    // Returning false asks the operation to stop. The name is recorded before the decision, so a
    // refused step is in the list too. With cancelAt = 1 the first call has size 1 and goes on;
    // the second has size 2 and is refused.
    bool Step(int, const QString& path) override {
        steps << QFileInfo(path).fileName();
        return cancelAt < 0 || steps.size() <= cancelAt;
    }
    void Finish() override { ++finishes; }

    int starts = 0;
    int finishes = 0;
    // -1 tells "never started" from a start with no items.
    int total = -1;
    int cancelAt = -1; // cancel at this step (0-based) when not -1
    QString title;
    QStringList steps;
};

// Makes missing parent folders first, so a test can write "src/tree/deep/.hidden" in one call. The
// result of mkpath is not looked at, because a missing folder makes the open fail.
bool WriteFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The marker keeps a missing file apart from an empty one, and it is readable in a failed
// comparison.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files under a folder, relative to it, sorted.
QStringList Tree(const QString& folder) {
    QStringList files;
    // Hidden files are included, so a leftover dot file would be noticed. Folders are not listed:
    // an empty one leaves no trace here and has to be checked with exists() or isDir().
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    // The iterator promises no order. Sorting lets the result be compared with a written list, in
    // which capitals come before small letters.
    files.sort();
    return files;
}

// One test's folder of files to work on, and its scripted dialogs. Names are
// relative to the folder.
struct Workspace {
    // Must stay above root: members are initialised in the order of declaration, and root is read
    // from the profile.
    TempProfile profile;
    ScriptedDialogs dialogs;
    const QString root = profile.dataFolder();

    QString at(const QString& name) const { return root + QLatin1Char('/') + name; }
    bool write(const QString& name, const QByteArray& data = "x") const {
        return WriteFile(at(name), data);
    }
    QByteArray read(const QString& name) const { return ReadFile(at(name)); }
    bool exists(const QString& name) const { return QFileInfo::exists(at(name)); }
    QStringList tree(const QString& folder) const { return Tree(at(folder)); }
};

} // namespace

class tst_SHFileOp : public QObject {
    Q_OBJECT
private slots:
    void flags_data();
    void flags();
    void emptySourceListFails();
    void deleteAsksOnceAndHonoursNo_data();
    void deleteAsksOnceAndHonoursNo();
    void deleteQuietlyWithProgress();
    void deleteToTrash();
    void sourcesAreKeptBetweenOperations();
    void copyIntoOneFolder();
    void copyOneToOne();
    void copyAsksBeforeMakingTheFolder();
    void replaceQuestion_data();
    void replaceQuestion();
    void renameOnCollision();
    void copyFolderIntoItselfRefused();
    void moveFilesAndMergeFolders();
    void renameFiles();
    void namesAreLiteral_data();
    void namesAreLiteral();
    void patternOfNoFileIsReportedNotDone();
    void cancelInProgressStops();
};

void tst_SHFileOp::flags_data() {
    QTest::addColumn<bool>("allowUndo");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("renameOnCollision");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("confirmMakeDir");
    QTest::addColumn<bool>("includeDirectories");
    QTest::addColumn<QString>("customText");
    QTest::addColumn<int>("destinations");
    QTest::addColumn<int>("expected");
    // The last three options work in reverse: true adds nothing, and turning them off adds a bit.
    // That is why this row, with all three on, expects 0.
    QTest::newRow("defaults") << false << false << false << true << true << true << "" << 0 << 0;
    QTest::newRow("no confirmation, silent")
        << false << true << false << false << true << true << "" << 0 << (16 + 4);
    QTest::newRow("undo") << true << false << false << true << true << true << "" << 0 << 64;
    QTest::newRow("rename on collision")
        << false << false << true << true << true << true << "" << 1 << 8;
    QTest::newRow("no mkdir question")
        << false << false << false << true << false << true << "" << 1 << 512;
    QTest::newRow("files only") << false << false << false << true << true << false << "" << 0
                                << 128;
    QTest::newRow("custom text") << false << false << false << true << true << true << "Working"
                                 << 0 << 256;
    // One destination adds nothing, as the rows above with a count of 1 show. From the second on,
    // bit 1 is set, which marks destinations paired with sources.
    QTest::newRow("two destinations")
        << false << false << false << true << true << true << "" << 2 << 1;
    // All eight bits at once, 989 in total. A bit that was lost or shared between two options
    // would change the sum.
    QTest::newRow("everything") << true << true << true << false << false << false << "T" << 3
                                << (1 + 4 + 8 + 16 + 64 + 128 + 256 + 512);
}

void tst_SHFileOp::flags() {
    QFETCH(bool, allowUndo);
    QFETCH(bool, silent);
    QFETCH(bool, renameOnCollision);
    QFETCH(bool, confirm);
    QFETCH(bool, confirmMakeDir);
    QFETCH(bool, includeDirectories);
    QFETCH(QString, customText);
    QFETCH(int, destinations);
    QFETCH(int, expected);
    CSHFileOp op;
    op.AllowUndo = allowUndo;
    op.SilentMode = silent;
    op.RenameOnCollision = renameOnCollision;
    op.ConfirmOperation = confirm;
    op.ConfirmMakeDir = confirmMakeDir;
    op.IncludeDirectories = includeDirectories;
    op.CustomText = customText;
    // The names /d0, /d1 and so on need not exist, as no operation is run and just their number
    // matters.
    for (int i = 0; i < destinations; ++i) {
        op.AddDestFile(QStringLiteral("/d%1").arg(i));
    }
    QCOMPARE(op.Flags(), expected);
}

void tst_SHFileOp::emptySourceListFails() {
    ScriptedDialogs dialogs;
    RecordingProgress progress;
    CSHFileOp op;
    // With a destination present, the missing source is the one thing left to complain about.
    op.AddDestFile(QStringLiteral("/nowhere"));
    QVERIFY(!op.DeleteFiles());
    // The literal is too large for a signed 32-bit number. The cast keeps its bits and gives
    // -2147220504. Comparing with the number here and with the named constant below pins the
    // constant's value.
    QCOMPARE(op.ErrNumber(), qint32(0x800403E8u));
    QCOMPARE(op.ErrDescription(), QStringLiteral("No source files specified file operation"));
    QVERIFY(!op.CopyFiles());
    QCOMPARE(op.ErrNumber(), CSHFileOp::NoSourceFilesError);
    // The operation has to fail before it opens progress or asks anything.
    QCOMPARE(progress.starts, 0);
    QVERIFY(dialogs.log().isEmpty());
}

void tst_SHFileOp::deleteAsksOnceAndHonoursNo_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(Dialogs::vbYes);
    QTest::newRow("no") << int(Dialogs::vbNo);
}

void tst_SHFileOp::deleteAsksOnceAndHonoursNo() {
    QFETCH(int, answer);
    TempProfile profile;
    ScriptedDialogs dialogs;
    RecordingProgress progress;
    const QString a = profile.dataFolder() + QStringLiteral("/a.txt");
    const QString folder = profile.dataFolder() + QStringLiteral("/sub");
    QVERIFY(WriteFile(a));
    QVERIFY(WriteFile(folder + QStringLiteral("/inner.txt")));
    // The folder counts as one item whatever it holds: a.txt and sub make 2, although sub contains
    // a file of its own. One question covers them all, and a second one would show in the message
    // count below.
    dialogs.expectMsgBox(QStringLiteral("delete these 2 items?"), answer);

    CSHFileOp op;
    op.AddSourceFile(a);
    op.AddSourceFile(folder);
    const bool result = op.DeleteFiles();

    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.messages().size(), 1);
    const bool yes = answer == Dialogs::vbYes;
    QCOMPARE(result, yes);
    QCOMPARE(QFileInfo::exists(a), !yes);
    QCOMPARE(QFileInfo::exists(folder), !yes);
    // Progress starts after the question, so an answer of no leaves it untouched.
    QCOMPARE(progress.starts, yes ? 1 : 0);
}

void tst_SHFileOp::deleteQuietlyWithProgress() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    RecordingProgress progress;
    const QString a = profile.dataFolder() + QStringLiteral("/a.txt");
    const QString b = profile.dataFolder() + QStringLiteral("/b.txt");
    QVERIFY(WriteFile(a));
    QVERIFY(WriteFile(b));
    CSHFileOp op;
    op.ConfirmOperation = false;
    op.CustomText = QStringLiteral("Removing files");
    op.AddSourceFile(a);
    op.AddSourceFile(b);
    QVERIFY(op.DeleteFiles());
    QVERIFY(!QFileInfo::exists(a));
    QVERIFY(!QFileInfo::exists(b));
    QVERIFY(dialogs.log().isEmpty());
    QCOMPARE(progress.starts, 1);
    QCOMPARE(progress.finishes, 1);
    QCOMPARE(progress.title, QStringLiteral("Removing files"));
    QCOMPARE(progress.total, 2);
    // One step for each source, in the order they were added, which agrees with the total of 2.
    QCOMPARE(progress.steps, QStringList({"a.txt", "b.txt"}));
}

void tst_SHFileOp::deleteToTrash() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    // The trash of this test's own data home, not the user's.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // The trash lies in the same temporary folder as the file. For a file on another mount, a
    // trash on that mount could be used instead.
    const QString dataHome = profile.dataFolder() + QStringLiteral("/xdg");
    QVERIFY(QDir().mkpath(dataHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString a = profile.dataFolder() + QStringLiteral("/undo me.txt");
    QVERIFY(WriteFile(a, "content"));
    // AllowUndo changes the wording from deleting to moving to the trash, and a single item is
    // named instead of counted.
    dialogs.expectMsgBox(QStringLiteral("move 'undo me.txt' to the trash?"), Dialogs::vbYes);

    CSHFileOp op;
    op.AllowUndo = true;
    op.SilentMode = true;
    op.AddSourceFile(a);
    // Kept for later because a failing QVERIFY returns at once, which would leave the changed
    // variable in place for the tests that follow.
    const bool result = op.DeleteFiles();
    // qgetenv gives an empty result for an unset variable as well as for an empty one, so both end
    // up unset.
    if (oldDataHome.isEmpty()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldDataHome);
    }

    QVERIFY(result);
    QVERIFY(dialogs.allConsumed());
    QVERIFY(!QFileInfo::exists(a));
    const QStringList trashed = Tree(dataHome);
    // Looks for one entry instead of comparing the whole list, because trashing also writes a
    // record about the file beside it.
    QVERIFY2(trashed.contains(QStringLiteral("Trash/files/undo me.txt")),
             qPrintable(trashed.join(',')));
}

void tst_SHFileOp::sourcesAreKeptBetweenOperations() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    const QString a = profile.dataFolder() + QStringLiteral("/a.txt");
    QVERIFY(WriteFile(a, "one"));
    const QString first = profile.dataFolder() + QStringLiteral("/first");
    const QString second = profile.dataFolder() + QStringLiteral("/second");
    // Both folders are made beforehand, so neither copy has a reason to ask about a missing
    // folder.
    QVERIFY(QDir().mkpath(first));
    QVERIFY(QDir().mkpath(second));
    CSHFileOp op;
    op.SilentMode = true;
    op.AddSourceFile(a);
    op.AddDestFile(first);
    QVERIFY(op.CopyFiles());
    // Sources and destinations both outlive a run. Without this line the second copy would have
    // two destinations for its one source.
    op.ClearDestFiles();
    op.AddDestFile(second);
    QVERIFY(op.CopyFiles());
    QCOMPARE(ReadFile(first + QStringLiteral("/a.txt")), QByteArray("one"));
    QCOMPARE(ReadFile(second + QStringLiteral("/a.txt")), QByteArray("one"));
    op.ClearSourceFiles();
    // An object that has just succeeded must still report the error once its sources are gone.
    QVERIFY(!op.CopyFiles());
    QCOMPARE(op.ErrNumber(), CSHFileOp::NoSourceFilesError);
}

void tst_SHFileOp::copyIntoOneFolder() {
    Workspace w;
    QVERIFY(w.write("src/a.txt", "A"));
    QVERIFY(w.write("src/tree/b.txt", "B"));
    // A hidden file two folders down shows that the copy goes all the way and does not skip dot
    // files.
    QVERIFY(w.write("src/tree/deep/.hidden", "H"));
    QVERIFY(QDir().mkpath(w.at("dest")));
    CSHFileOp op;
    op.SilentMode = true;
    op.AddSourceFile(w.at("src/a.txt"));
    op.AddSourceFile(w.at("src/tree"));
    // With a single destination that is an existing folder, each source keeps its own name below
    // it: src/tree/b.txt becomes dest/tree/b.txt.
    op.AddDestFile(w.at("dest"));
    QVERIFY(op.CopyFiles());
    QCOMPARE(w.tree("dest"), QStringList({"a.txt", "tree/b.txt", "tree/deep/.hidden"}));
    // The copy must leave the sources in place, and both sides must list the same files.
    QCOMPARE(w.tree("src"), w.tree("dest"));
    QVERIFY(w.dialogs.log().isEmpty());
}

void tst_SHFileOp::copyOneToOne() {
    Workspace w;
    QVERIFY(w.write("a.txt", "A"));
    QVERIFY(w.write("b.txt", "B"));
    CSHFileOp op;
    op.SilentMode = true;
    // The folder "out" does not exist yet. With this off it is made without a question, which the
    // empty log below confirms.
    op.ConfirmMakeDir = false;
    op.AddSourceFile(w.at("a.txt"));
    op.AddSourceFile(w.at("b.txt"));
    op.AddDestFile(w.at("out/first.txt"));
    op.AddDestFile(w.at("out/second.txt"));
    QVERIFY(op.Flags() & CSHFileOp::FOF_MULTIDESTFILES);
    QVERIFY(op.CopyFiles());
    QCOMPARE(w.read("out/first.txt"), QByteArray("A"));
    QCOMPARE(w.read("out/second.txt"), QByteArray("B"));
    QVERIFY(w.dialogs.log().isEmpty());
}

void tst_SHFileOp::copyAsksBeforeMakingTheFolder() {
    Workspace w;
    QVERIFY(w.write("a.txt", "A"));
    w.dialogs.expectMsgBox(QStringLiteral("does not exist"), Dialogs::vbNo);
    CSHFileOp op;
    op.SilentMode = true;
    op.AddSourceFile(w.at("a.txt"));
    op.AddDestFile(w.at("new"));
    QVERIFY(!op.CopyFiles());
    QVERIFY(!w.exists("new"));
    QVERIFY(w.dialogs.allConsumed());

    // Without confirmations the folder is made without asking.
    op.ConfirmOperation = false;
    // Runs the same object again with its lists still filled. ConfirmMakeDir has not been touched,
    // so turning off ConfirmOperation is enough to silence this question.
    QVERIFY(op.CopyFiles());
    // The missing destination is taken as a folder to make, not as a new name for a.txt.
    QCOMPARE(w.read("new/a.txt"), QByteArray("A"));
}

void tst_SHFileOp::replaceQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("secondCopied");
    QTest::newRow("yes replaces") << int(Dialogs::vbYes) << QByteArray("new") << true << true;
    // Declining one file is not a failure: the old content stays, the copy goes on to b.txt and
    // the result is true. Cancel, in the next row, ends the whole operation with false.
    QTest::newRow("no skips the file") << int(Dialogs::vbNo) << QByteArray("old") << true << true;
    QTest::newRow("cancel stops") << int(Dialogs::vbCancel) << QByteArray("old") << false << false;
}

void tst_SHFileOp::replaceQuestion() {
    QFETCH(int, answer);
    QFETCH(QByteArray, content);
    QFETCH(bool, result);
    QFETCH(bool, secondCopied);
    Workspace w;
    QVERIFY(w.write("src/a.txt", "new"));
    QVERIFY(w.write("src/b.txt", "b"));
    QVERIFY(w.write("dest/a.txt", "old"));
    w.dialogs.expectMsgBox(QStringLiteral("already contains a file named 'a.txt'"), answer);
    CSHFileOp op;
    op.SilentMode = true;
    // The colliding file has to come first. If b.txt were copied before the question, the cancel
    // row would find it in dest.
    op.AddSourceFile(w.at("src/a.txt"));
    op.AddSourceFile(w.at("src/b.txt"));
    op.AddDestFile(w.at("dest"));
    QCOMPARE(op.CopyFiles(), result);
    QVERIFY(w.dialogs.allConsumed());
    QCOMPARE(w.read("dest/a.txt"), content);
    QCOMPARE(w.exists("dest/b.txt"), secondCopied);
    // Nothing is left behind from the replacement.
    QCOMPARE(w.tree("dest").size(), secondCopied ? 2 : 1);
}

void tst_SHFileOp::renameOnCollision() {
    Workspace w;
    QVERIFY(w.write("src/a.txt", "new"));
    QVERIFY(w.write("dest/a.txt", "old"));
    CSHFileOp op;
    op.SilentMode = true;
    op.RenameOnCollision = true;
    op.AddSourceFile(w.at("src/a.txt"));
    op.AddDestFile(w.at("dest"));
    QVERIFY(op.CopyFiles());
    // The second run meets both a.txt and "Copy of a.txt", so it has to move on to "Copy (2) of
    // a.txt". The first copy carries no number.
    QVERIFY(op.CopyFiles());
    QCOMPARE(w.read("dest/a.txt"), QByteArray("old"));
    QCOMPARE(w.read("dest/Copy of a.txt"), QByteArray("new"));
    QCOMPARE(w.read("dest/Copy (2) of a.txt"), QByteArray("new"));
    QVERIFY(w.dialogs.log().isEmpty());
}

void tst_SHFileOp::copyFolderIntoItselfRefused() {
    Workspace w;
    QVERIFY(w.write("tree/a.txt"));
    // The target exists, so the refusal comes from where it lies and not from a missing folder.
    QVERIFY(QDir().mkpath(w.at("tree/sub")));
    w.dialogs.expectMsgBox(QStringLiteral("subfolder of the source folder"));
    CSHFileOp op;
    op.SilentMode = true;
    op.AddSourceFile(w.at("tree"));
    // A copy into its own subfolder would find its own output as it went: tree/sub/tree, then
    // tree/sub/tree/sub and so on.
    op.AddDestFile(w.at("tree/sub"));
    QVERIFY(!op.CopyFiles());
    QVERIFY(w.dialogs.allConsumed());
    // Shows that the refusal came before anything was copied: a partial copy would add
    // sub/tree/a.txt to the list.
    QCOMPARE(w.tree("tree"), QStringList({"a.txt"}));
}

void tst_SHFileOp::moveFilesAndMergeFolders() {
    Workspace w;
    QVERIFY(w.write("src/tree/a.txt", "A"));
    QVERIFY(w.write("src/tree/b.txt", "new b"));
    QVERIFY(w.write("src/c.txt", "C"));
    QVERIFY(w.write("dest/tree/b.txt", "old b"));
    QVERIFY(w.write("dest/tree/kept.txt", "K"));
    // One yes for the folder also covers the files in it: b.txt exists on both sides, yet no
    // second question is queued.
    w.dialogs.expectMsgBox(QStringLiteral("already contains a folder named 'tree'"),
                           Dialogs::vbYes);
    CSHFileOp op;
    op.SilentMode = true;
    op.AddSourceFile(w.at("src/tree"));
    op.AddSourceFile(w.at("src/c.txt"));
    op.AddDestFile(w.at("dest"));
    QVERIFY(op.MoveFiles());
    QVERIFY(w.dialogs.allConsumed());
    // Merging adds to the folder already there and does not replace it, so kept.txt survives while
    // b.txt takes the new content.
    QCOMPARE(w.tree("dest"), QStringList({"c.txt", "tree/a.txt", "tree/b.txt", "tree/kept.txt"}));
    QCOMPARE(w.read("dest/tree/b.txt"), QByteArray("new b"));
    // The source folder itself has to go too, not just the files moved out of it.
    QVERIFY(!w.exists("src/tree"));
    QVERIFY(!w.exists("src/c.txt"));
}

void tst_SHFileOp::renameFiles() {
    Workspace w;
    QVERIFY(w.write("old.txt", "O"));
    QVERIFY(w.write("taken.txt", "T"));
    QVERIFY(QDir().mkpath(w.at("folder")));
    CSHFileOp op;
    op.SilentMode = true;
    op.AddSourceFile(w.at("old.txt"));
    op.AddSourceFile(w.at("folder"));
    op.AddDestFile(QStringLiteral("new.txt")); // a bare name stays in the same folder
    op.AddDestFile(w.at("renamed"));
    QVERIFY(op.RenameFiles());
    QCOMPARE(w.read("new.txt"), QByteArray("O"));
    // Checks the type as well as the name, since the second pair renames a folder and not a file.
    QVERIFY(QFileInfo(w.at("renamed")).isDir());
    QVERIFY(!w.exists("old.txt"));

    // Renaming onto an existing name is refused with the shell's message.
    w.dialogs.expectMsgBox(QStringLiteral("Cannot rename new.txt: A file with the name"));
    // A new object starts with empty lists, so the pairs from the first rename are not tried
    // again.
    CSHFileOp clash;
    clash.SilentMode = true;
    clash.AddSourceFile(w.at("new.txt"));
    clash.AddDestFile(QStringLiteral("taken.txt"));
    QVERIFY(!clash.RenameFiles());
    QVERIFY(w.dialogs.allConsumed());
    QCOMPARE(w.read("taken.txt"), QByteArray("T"));
    QCOMPARE(w.read("new.txt"), QByteArray("O"));
}

void tst_SHFileOp::namesAreLiteral_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("left");
    // Some names are here as bait. As a pattern, "page.php?id=1" would also match "page.php-id=1",
    // and "img[1]?.gif" would match "img1x.gif". If names were treated as patterns, more than one
    // file would vanish, or the wrong one.
    const QStringList all = {"PAGE.PHP_ID=1", "a.txt", "img1x.gif", "page.php-id=1",
                             "page.php?id=1", "star*.txt", "img[1]?.gif"};
    // Gives the files that should remain after deleting one. It sorts them because they are
    // compared with the sorted result of Tree, while the list above is not in order.
    auto without = [&](const QString& name) {
        QStringList left = all;
        left.removeOne(name);
        left.sort();
        return left;
    };
    QTest::newRow("question mark") << "page.php?id=1" << without("page.php?id=1");
    QTest::newRow("star") << "star*.txt" << without("star*.txt");
    QTest::newRow("brackets") << "img[1]?.gif" << without("img[1]?.gif");
    QTest::newRow("other case is another file") << "PAGE.PHP_ID=1" << without("PAGE.PHP_ID=1");
}

void tst_SHFileOp::namesAreLiteral() {
    QFETCH(QString, name);
    QFETCH(QStringList, left);
    TempProfile profile;
    ScriptedDialogs dialogs;
    const QString root = profile.dataFolder() + QStringLiteral("/w");
    // Has to hold the same names as the list in the _data method, because the test compares the
    // whole folder with what that list leaves.
    for (const char* file : {"PAGE.PHP_ID=1", "a.txt", "img1x.gif", "page.php-id=1",
                             "page.php?id=1", "star*.txt", "img[1]?.gif"}) {
        QVERIFY(WriteFile(root + QLatin1Char('/') + QString::fromUtf8(file)));
    }
    CSHFileOp op;
    op.SilentMode = true;
    op.ConfirmOperation = false;
    op.AddSourceFile(root + QLatin1Char('/') + name);
    QVERIFY(op.DeleteFiles());
    QCOMPARE(Tree(root), left);
}

void tst_SHFileOp::patternOfNoFileIsReportedNotDone() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    // The star is looked up as a file name, so the message complains about "*.txt" itself.
    dialogs.expectMsgBox(QStringLiteral("Cannot delete *.txt"));
    const QString root = profile.dataFolder() + QStringLiteral("/w");
    QVERIFY(WriteFile(root + QStringLiteral("/a.txt")));
    CSHFileOp op;
    op.SilentMode = true;
    op.ConfirmOperation = false;
    op.AddSourceFile(root + QStringLiteral("/*.txt"));
    QVERIFY(!op.DeleteFiles());
    QVERIFY(dialogs.allConsumed());
    // a.txt would have matched the pattern, so its survival shows that the pattern was not
    // expanded.
    QCOMPARE(Tree(root), QStringList({"a.txt"}));
}

void tst_SHFileOp::cancelInProgressStops() {
    TempProfile profile;
    ScriptedDialogs dialogs;
    RecordingProgress progress;
    // Lets step 0 through and refuses step 1: a.txt is deleted, and b.txt is announced but kept.
    progress.cancelAt = 1;
    const QString root = profile.dataFolder();
    QVERIFY(WriteFile(root + QStringLiteral("/a.txt")));
    QVERIFY(WriteFile(root + QStringLiteral("/b.txt")));
    CSHFileOp op;
    op.ConfirmOperation = false;
    op.AddSourceFile(root + QStringLiteral("/a.txt"));
    op.AddSourceFile(root + QStringLiteral("/b.txt"));
    // A cancelled operation counts as failed, yet what was done before the cancel is not undone.
    QVERIFY(!op.DeleteFiles());
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/a.txt")));
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/b.txt")));
    // Finish has to come after a cancel as well, or a real progress display would stay open.
    QCOMPARE(progress.finishes, 1);
}

// Starts a full application, not the guiless one, as these operations deal with dialogs and
// progress that takes a QWidget.
QTEST_MAIN(tst_SHFileOp)
#include "tst_shfileop.moc"
