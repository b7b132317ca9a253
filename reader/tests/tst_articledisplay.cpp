/*
 * Checks ArticleDisplay and frmUsenetViewer against a fresh catalogue and real files in the
 * program folder. The article tests write an article with addArticle(), hand the returned row id
 * to setArticleCounter() and read the widgets' public members. A hook records the addresses to
 * open, and scripted answers stand in for the user at message boxes and file dialogs. The hook and
 * the file type table are global, so init() and cleanup() reset them around each test.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "ArticleDisplay.h"
#include "Catalogue.h"
#include "FormPlacement.h"
#include "ListFormat.h"
#include "OpenAddress.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TempProfile.h"
#include "frmUsenetViewer.h"

// The stored article shown in full (labels, text, attachment, fitted
// picture and zoom, the attachment commands) and the stand-alone viewer.
class tst_ArticleDisplay : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every test function and every data row of it, so
    // each row starts with a fresh catalogue.
    void init();
    void cleanup();
    void fit_data();
    void fit();
    void showsArticleAndPicture();
    void pictureNeedsTheImagesCategory_data();
    void pictureNeedsTheImagesCategory();
    void counterTakesDigitsOnly();
    void timeShownAsDateAndTime_data();
    void timeShownAsDateAndTime();
    void saveAs();
    void saveAsAsksOnceThroughTheRealDialog();
    void attachmentWithoutAProgramIsTold();
    void deleteThenShowAgain();
    void viewerPlacementAndSplitter_data();
    void viewerPlacementAndSplitter();
    void viewerReusedAndEscCloses();

private:
    qint32 addArticle(const QString& subject, const QByteArray& text, const QString& attachment,
                      const QVariant& time = QString("18:00:00"));
    QString writeFile(const QString& relative, const QByteArray& bytes);
    QString picture(const QString& name, int w, int h);

    std::unique_ptr<TempProfile> profile;
    QList<QUrl> opened;
};

void tst_ArticleDisplay::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    // The table is global and outlives a test. Left filled, it could answer from the categories of
    // an earlier catalogue, which matters to the test that renames one.
    FileTypeTable = FileTypeTableData{};
    QDir().mkpath(AppFolder() + "/Usenet/Attachments");
    opened.clear();
    // Answering true counts as opened, so no program is started.
    WebSearch::SetOpenUrlHook([this](const QUrl& u) {
        opened << u;
        return true;
    });
}

void tst_ArticleDisplay::cleanup() {
    // The hook captures this object, so it is taken out before the object can go.
    WebSearch::SetOpenUrlHook({});
    FileTypeTable = FileTypeTableData{};
    Catalogue::Close();
    profile.reset();
}

// The folder must exist already, as QFile creates none. The file is closed, and so flushed, when f
// goes out of scope; an empty result means it could not be opened.
QString tst_ArticleDisplay::writeFile(const QString& relative, const QByteArray& bytes) {
    const QString path = AppFolder() + "/" + relative;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

// The data is PNG whatever the name says, so cat.JPG below holds PNG bytes. An empty path means
// the save failed.
QString tst_ArticleDisplay::picture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = AppFolder() + "/Usenet/Attachments/" + name;
    return image.save(path, "PNG") ? path : QString();
}

// Writes the text file, then a GroupHeaders row and an Articles row that share server 1, group 2
// and the article number. The result is the id of the Articles row, not the article number; 0
// means an insert failed. An empty attachment name is stored as NULL.
qint32 tst_ArticleDisplay::addArticle(const QString& subject, const QByteArray& text,
                                      const QString& attachment, const QVariant& time) {
    // Static, so the numbers run on from 101 over the whole run, and two articles in one test
    // never share a number or a text file.
    static int number = 100;
    ++number;
    const QString file = writeFile(QString("Usenet/%1.html").arg(number), text);
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
              "\"From\", \"Date\") VALUES (1, 2, ?, ?, 'poster@site-a.test', 'Sat, 26 Dec 2026')");
    q.addBindValue(number);
    q.addBindValue(subject);
    if (!q.exec())
        return 0;
    q.prepare("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber, Organization, "
              "ArticleFileName, \"Time\", AttachmentFileName) VALUES (2, 1, ?, NULL, ?, ?, ?)");
    q.addBindValue(number);
    q.addBindValue(file);
    q.addBindValue(time);
    q.addBindValue(attachment.isEmpty() ? QVariant() : QVariant(attachment));
    return q.exec() ? q.lastInsertId().toInt() : 0;
}

// The smaller of the two ratios decides: tall is min(500/100, 300/200) = 1.5, so 150 x 300; wide
// is min(500/200, 300/100) = 2.5, so 500 x 250. Small pictures are enlarged too.
void tst_ArticleDisplay::fit_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("tall") << QSize(100, 200) << QSize(500, 300) << QSize(150, 300);
    QTest::newRow("wide") << QSize(200, 100) << QSize(500, 300) << QSize(500, 250);
    QTest::newRow("same proportions, smaller")
        << QSize(50, 30) << QSize(500, 300) << QSize(500, 300);
    QTest::newRow("same proportions, larger")
        << QSize(5000, 3000) << QSize(500, 300) << QSize(500, 300);
    QTest::newRow("no picture width") << QSize(0, 200) << QSize(500, 300) << QSize(0, 0);
    QTest::newRow("no panel") << QSize(100, 200) << QSize(0, 0) << QSize(0, 0);
    // The exact height would be 500/2000000000, far below one pixel, yet 1 is expected, so a
    // fitted side does not vanish. Products such as 2000000000 * 300 also exceed 32 bits.
    QTest::newRow("huge") << QSize(2000000000, 1) << QSize(500, 300) << QSize(500, 1);
}

void tst_ArticleDisplay::fit() {
    QFETCH(QSize, picture);
    QFETCH(QSize, panel);
    QFETCH(QSize, fitted);
    QCOMPARE(ArticleDisplay::FitPicture(picture, panel), fitted);
}

void tst_ArticleDisplay::showsArticleAndPicture() {
    const QString pic = picture("cat.JPG", 100, 200);
    QVERIFY(!pic.isEmpty());
    const qint32 index = addArticle("<b>bold</b> & more", "Body <script>x()</script>\r\n", pic);
    ArticleDisplay display("SSPanel3");
    display.resize(900, 600);
    display.show();
    // The panel is sized and the events are processed before the article is set, so that the fit
    // works with 500 x 300.
    display.PicturePanel->setFixedSize(500, 300);
    QCoreApplication::processEvents();
    display.setArticleCounter(index);
    QCOMPARE(display.lbl_Subject->text(), QString("<b>bold</b> & more"));
    QCOMPARE(display.lbl_Subject->textFormat(), Qt::PlainText);
    QCOMPARE(display.lbl_Organization->text(), QString()); // Null gives empty text
    QCOMPARE(display.lbl_Time->text(), QString("18:00:00"));
    QVERIFY(display.web1->toPlainText().contains("<script>x()</script>"));
    QCOMPARE(display.button_attachment->text(), QString("cat.JPG"));
    QVERIFY(display.button_attachment->isEnabled());
    QCOMPARE(display.AttachmentPath(), pic);
    QVERIFY(display.Image1->isVisible());
    QCOMPARE(display.Image1->size(), QSize(150, 300));
    // Each ZIN doubles the size: 150 x 300, 300 x 600, 600 x 1200.
    display.Toolbar1_ButtonClick("ZIN");
    display.Toolbar1_ButtonClick("ZIN");
    QCOMPARE(display.Image1->size(), QSize(600, 1200));
    // A new panel size fits the picture afresh and drops the zoom: min(400/100, 300/200) is still
    // 1.5, hence 150 x 300 again.
    display.PicturePanel->setFixedSize(400, 300);
    QCoreApplication::processEvents();
    QCOMPARE(display.Image1->size(), QSize(150, 300));
    // Twelve halvings take even the 300 below a tenth of a pixel, so both sides end at 0, and a
    // ZIN after that doubles 0 and stays there.
    for (int i = 0; i < 12; ++i)
        display.Toolbar1_ButtonClick("ZOU");
    QCOMPARE(display.Image1->size(), QSize(0, 0));
    display.Toolbar1_ButtonClick("ZIN");
    QCOMPARE(display.Image1->size(), QSize(0, 0));
    display.button_attachment_Click();
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(pic)});
}

// In the first two rows the file is a valid PNG, so the category name alone decides, and its case
// counts. In the third the category is right but the file has no bytes. The button names the file
// in all three.
void tst_ArticleDisplay::pictureNeedsTheImagesCategory_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Images") << "Images" << false << true;
    QTest::newRow("images is another category") << "images" << false << false;
    QTest::newRow("0-byte file is missing") << "Images" << true << false;
}

void tst_ArticleDisplay::pictureNeedsTheImagesCategory() {
    QFETCH(QString, category);
    QFETCH(bool, empty);
    QFETCH(bool, shown);
    QSqlQuery q(Catalogue::Db());
    q.prepare("UPDATE FileTypeCategories SET Category = ? WHERE CatID = 2");
    q.addBindValue(category);
    QVERIFY(q.exec());
    const QString pic =
        empty ? writeFile("Usenet/Attachments/p.png", {}) : picture("p.png", 20, 20);
    ArticleDisplay display("SSPanel3");
    display.show();
    display.setArticleCounter(addArticle("s", "t", pic));
    QCOMPARE(display.Image1->isVisible(), shown);
    QCOMPARE(display.button_attachment->text(), QString("p.png"));
}

void tst_ArticleDisplay::counterTakesDigitsOnly() {
    const qint32 first = addArticle("first", "one", {});
    const qint32 second = addArticle("second", "two", {});
    ArticleDisplay display("SSPanel3");
    // Digits in a string are accepted like an integer. The "abc" further down is ignored and
    // leaves the number and labels of the second article in place.
    display.setArticleCounter(QString::number(first));
    QCOMPARE(display.lbl_Subject->text(), QString("first"));
    QVERIFY(!display.button_attachment->isEnabled());
    display.setArticleCounter(second);
    display.setArticleCounter("abc");
    QCOMPARE(display.ArticleCounter(), second);
    QCOMPARE(display.lbl_Subject->text(), QString("second"));
    // An article whose text came out empty shows an empty text under its
    // header, never the previous article's text.
    QCOMPARE(display.web1->toPlainText(), QString("two"));
    const qint32 empty = addArticle("third", "", {});
    display.setArticleCounter(empty);
    QCOMPARE(display.lbl_Subject->text(), QString("third"));
    QCOMPARE(display.web1->toPlainText(), QString());
}

// The time as the news client stores it (ISO, UTC) reads as the system's date
// and time of day, in local time; a value of another form is shown as it is.
void tst_ArticleDisplay::timeShownAsDateAndTime_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    // The first two rows are the same moment, since 20:30:05 at +02:00 is 18:30:05 UTC. The
    // expected text goes through toLocalTime(), so the test does not depend on the time zone it
    // runs in.
    const QDateTime utc(QDate(2026, 12, 26), QTime(18, 30, 5), Qt::UTC);
    QTest::newRow("stored by the news client")
        << QVariant("2026-12-26T18:30:05Z") << FormatGeneralDate(utc.toLocalTime());
    QTest::newRow("with an offset")
        << QVariant("2026-12-26T20:30:05+02:00") << FormatGeneralDate(utc.toLocalTime());
    QTest::newRow("time of day only") << QVariant("18:00:00") << "18:00:00";
    QTest::newRow("not a time") << QVariant("yesterday") << "yesterday";
    QTest::newRow("none") << QVariant() << "";
}

void tst_ArticleDisplay::timeShownAsDateAndTime() {
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    ArticleDisplay display("SSPanel3");
    display.setArticleCounter(addArticle("s", "t", {}, stored));
    QCOMPARE(display.lbl_Time->text(), shown);
}

// Saves onto an existing file twice, first refused and then agreed to, and finally onto the
// attachment itself. The contents are read back each time, since they tell whether the copy took
// place.
void tst_ArticleDisplay::saveAs() {
    const QString pic = writeFile("Usenet/Attachments/a.bin", "attachment bytes");
    const QString other = writeFile("elsewhere.bin", "keep me");
    ArticleDisplay display("SSPanel3");
    display.setArticleCounter(addArticle("s", "t", pic));
    {
        ScriptedDialogs dialogs;
        dialogs.expectFile(other).expectMsgBox("This file already exist.", Dialogs::vbNo);
        display.mnu_attach_saveas_Click();
        QVERIFY(dialogs.allConsumed());
        // The style is masked down to its default-button bits: the first button must be the
        // default.
        QCOMPARE(dialogs.lastStyle() & Dialogs::kDefaultMask, int(Dialogs::vbDefaultButton1));
    }
    QFile f(other);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    f.close();
    {
        ScriptedDialogs dialogs;
        dialogs.expectFile(other).expectMsgBox("This file already exist.", Dialogs::vbYes);
        display.mnu_attach_saveas_Click();
        QVERIFY(dialogs.allConsumed());
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("attachment bytes"));
    f.close();
    {
        // Onto the attachment itself: nothing is asked and nothing is lost.
        ScriptedDialogs dialogs;
        dialogs.expectFile(pic);
        display.mnu_attach_saveas_Click();
        QVERIFY(dialogs.allConsumed());
    }
    // Source and target are one file here, so emptying the target before reading the source would
    // lose the bytes.
    QFile self(pic);
    QVERIFY(self.open(QIODevice::ReadOnly));
    QCOMPARE(self.readAll(), QByteArray("attachment bytes"));
    // No temporary copy is left behind.
    QVERIFY(QDir(AppFolder()).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// The real file dialog behind the seam, message boxes scripted: the question
// about a file that exists is counted wherever it comes from.
class RealFileDialog final : public Dialogs::Answerer {
public:
    // The previous answerer is fetched in the initialiser, before the body installs this object;
    // fetched later it would be this object, and fileDialog() would call itself without end.
    RealFileDialog() : real_(Dialogs::CurrentAnswerer()) { Dialogs::SetAnswerer(this); }
    ~RealFileDialog() override { Dialogs::SetAnswerer(nullptr); }
    int msgBox(const QString& prompt, int, const QString&) override {
        questions << prompt;
        return Dialogs::vbYes;
    }
    Dialogs::InputResult inputBox(const QString&, const QString&, const QString&) override {
        return {};
    }
    QString fileDialog(const Dialogs::FileDialogRequest& r) override {
        return real_->fileDialog(r);
    }
    int execDialog(QDialog*) override { return 0; }
    QStringList questions;

private:
    Dialogs::Answerer* real_;
};

} // namespace

// Save As onto a file that exists asks once, in the program's own words:
// the file dialog itself does not ask first.
void tst_ArticleDisplay::saveAsAsksOnceThroughTheRealDialog() {
    const QString pic = writeFile("Usenet/Attachments/a.bin", "attachment bytes");
    const QString other = writeFile("elsewhere.bin", "keep me");
    ArticleDisplay display("SSPanel3");
    display.setArticleCounter(addArticle("s", "t", pic));
    RealFileDialog answerer;
    int dialogQuestions = 0;
    bool typed = false;
    int ticks = 0;
    QTimer driver;
    driver.setInterval(20);
    // The Save As call below blocks in the dialog's own event loop, so the timer plays the user
    // from inside it. One tick gives up, answers a message box, or works on the file dialog.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        ++ticks;
        QWidget* modal = QApplication::activeModalWidget();
        // 250 ticks of 20 ms are about 5 seconds.
        if (ticks > 250) {
            // Bounded: whatever is still open goes, and the test fails below.
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            return;
        }
        // Looked for before the file dialog, because such a box would lie on top of it. The
        // program's own question goes to the answerer and creates no box, so it is not counted
        // here.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                ++dialogQuestions; // the file dialog's own "already exists" question
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
                return;
            }
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        // This is the object name of the name field in Qt's own file dialog. If it is not found,
        // nothing is typed and the check of typed fails.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name || !name->isVisible())
            return;
        // The name is typed in one tick only; otherwise it would be typed again every 20 ms while
        // the dialog is open.
        if (!typed) {
            // The user goes to the other file's folder and types its name.
            typed = true;
            dialog->setDirectory(QFileInfo(other).absolutePath());
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QFileInfo(other).fileName());
        }
        // Return until the dialog takes the name (a completion list may
        // take the first one).
        if (ticks % 5 == 0) {
            // A name typed at tick 1 gets its first Return at tick 5, and another every 100 ms
            // while the dialog stays open.
            QTest::keyClick(name, Qt::Key_Return);
        }
    });
    driver.start();
    display.mnu_attach_saveas_Click();
    driver.stop();
    // Checked first: if no dialog was driven, a count of 0 questions would prove nothing.
    QVERIFY(typed);
    QCOMPARE(dialogQuestions, 0);
    QCOMPARE(answerer.questions.size(), 1);
    QVERIFY(answerer.questions.first().startsWith("This file already exist."));
    QFile f(other);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("attachment bytes"));
}

// A click on the attachment when the desktop has no program for its type
// tells so, where it used to do nothing.
void tst_ArticleDisplay::attachmentWithoutAProgramIsTold() {
    // Replaces the hook from init(): the address is still recorded, but false reports that nothing
    // could open it.
    WebSearch::SetOpenUrlHook([this](const QUrl& u) {
        opened << u;
        return false; // QDesktopServices found no launcher
    });
    const QString att = writeFile("Usenet/Attachments/song.xyz", "bytes");
    ArticleDisplay display("SSPanel3");
    display.show();
    display.setArticleCounter(addArticle("s", "t", att));
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("is not a web page or a picture", Dialogs::vbYes);
    dialogs.expectMsgBox("no program is set up on this computer to open \".xyz\" files");
    QTest::mouseClick(display.button_attachment, Qt::LeftButton);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(att)});
    QCOMPARE(dialogs.messages().last(), WebSearch::NoProgramMessage(att));
    // Declined at the question: nothing more is said.
    dialogs.expectMsgBox("is not a web page or a picture", Dialogs::vbNo);
    QTest::mouseClick(display.button_attachment, Qt::LeftButton);
    QVERIFY(dialogs.allConsumed());
    // Still 1 from the first click, so a No ends the matter before the hook is called.
    QCOMPARE(opened.size(), 1);
}

void tst_ArticleDisplay::deleteThenShowAgain() {
    const QString pic = picture("d.png", 30, 30);
    const QString outside = writeFile("outside.png", "x");
    ArticleDisplay display("SSPanel3");
    display.show();
    const qint32 index = addArticle("s", "t", pic);
    display.setArticleCounter(index);
    QVERIFY(display.Image1->isVisible());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Are you sure you want to delete this attachment?", Dialogs::vbYes);
        display.mnu_attach_delete_Click();
        QVERIFY(dialogs.allConsumed());
    }
    QVERIFY(!QFile::exists(pic));
    // Only the file is gone: the article's row still names it, so the button keeps its text while
    // the picture stays hidden.
    display.setArticleCounter(index);
    QCOMPARE(display.button_attachment->text(), QString("d.png"));
    QVERIFY(!display.Image1->isVisible());
    // A stored name outside the attachments folder is never deleted.
    display.setArticleCounter(addArticle("s2", "t", outside));
    {
        // The answer is Yes, so it is the file's place outside the folder that keeps it, not a
        // refusal.
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Are you sure you want to delete this attachment?", Dialogs::vbYes);
        display.mnu_attach_delete_Click();
    }
    QVERIFY(QFile::exists(outside));
}

// Without a stored placement the window is 8000 twips wide, so a stored 8000 leaves no room for
// the text and the columns are halved; 2000 leaves about 6000 for it.
void tst_ArticleDisplay::viewerPlacementAndSplitter_data() {
    QTest::addColumn<QString>("stored"); // frmUsenetViewerSplitter, "" when absent
    QTest::addColumn<bool>("applied");
    QTest::newRow("none") << "" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("as wide as the window") << "8000" << false;
    QTest::newRow("not a number") << "wide" << false;
    QTest::newRow("narrower") << "2000" << true;
}

void tst_ArticleDisplay::viewerPlacementAndSplitter() {
    QFETCH(QString, stored);
    QFETCH(bool, applied);
    // Saved before Instance(), because that runs Form_Load(), which reads the setting once.
    if (!stored.isEmpty())
        Settings::SaveSetting("Settings", "frmUsenetViewerSplitter", stored);
    frmUsenetViewer* viewer = frmUsenetViewer::Instance();
    viewer->show();
    QCOMPARE(viewer->width(), TwipsToPixelsX(8000, viewer));
    QCOMPARE(viewer->height(), TwipsToPixelsY(5000, viewer));
    const QList<int> sizes = viewer->Display()->BodySplitter->sizes();
    QCOMPARE(sizes.size(), 2);
    if (applied)
        QVERIFY(qAbs(sizes[1] - TwipsToPixelsX(2000, viewer)) <= 2);
    else
        QVERIFY(qAbs(sizes[0] - sizes[1]) <= 2);
    // Closed minimised: only the splitter is saved.
    viewer->showMinimized();
    QCoreApplication::processEvents();
    viewer->close();
    QCoreApplication::processEvents();
    // The shared pointer is emptied while close() runs, without waiting for the deletion. In the
    // row with nothing stored, the last check shows that closing writes the splitter width by
    // itself.
    QVERIFY(!frmUsenetViewer::Loaded());
    QVERIFY(Settings::GetSetting("Settings", "frmUsenetViewerWidth").isEmpty());
    QVERIFY(!Settings::GetSetting("Settings", "frmUsenetViewerSplitter").isEmpty());
}

// Both articles go to one window: the second Instance() call finds the first viewer instead of
// making another. Esc then closes it, and as it is not minimised, its width is saved, unlike in
// viewerPlacementAndSplitter().
void tst_ArticleDisplay::viewerReusedAndEscCloses() {
    const qint32 first = addArticle("first", "one", {});
    const qint32 second = addArticle("second", "two", {});
    frmUsenetViewer* viewer = frmUsenetViewer::Instance();
    viewer->setArticleCounter(first);
    viewer->show();
    frmUsenetViewer::Instance()->setArticleCounter(second);
    QCOMPARE(frmUsenetViewer::Instance(), viewer);
    QCOMPARE(viewer->Display()->lbl_Subject->text(), QString("second"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!frmUsenetViewer::Loaded());
    QVERIFY(!Settings::GetSetting("Settings", "frmUsenetViewerWidth").isEmpty());
}

// QTEST_MAIN supplies a main() with the QApplication that the widgets need. The moc output is
// included below it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ArticleDisplay)
#include "tst_articledisplay.moc"
