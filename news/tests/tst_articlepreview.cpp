#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "ArticlePreview.h"
#include "CraftedPictures.h"
#include "PictureReading.h"
#include <QFile>
#include <QImageReader>
#include "FormPlacement.h"
#include "ListFormat.h"
#include "OpenAddress.h"
#include "PaintCounter.h"
#include "PaintPacer.h"
#include "ScriptedDialogs.h"
#include "Wait.h"

// The news window's preview: the position line and its layout, the header lines, the three
// thumbnails and what a click on them opens.
class tst_ArticlePreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsEmpty();
    void positionLayout_data();
    void positionLayout();
    void pacedPositionShowsTheLatest();
    void headerLines_data();
    void headerLines();
    void thumbnailsAfterFourFiles();
    void clicks();
    void outlineOnlyOverAPicture();
    void tooLargeThumbnailSaysSo();
    void refusedThumbnailSaysWhy_data();
    void refusedThumbnailSaysWhy();
    void realPicturesThumbnailed_data();
    void realPicturesThumbnailed();
    void noProgramForTheFileIsTold();

private:
    QString picture(const QString& name, const QColor& colour);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QWidget> window;
    ArticlePreview* preview = nullptr;
    QList<QUrl> opened;
};

QString tst_ArticlePreview::picture(const QString& name, const QColor& colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir->filePath(name);
    image.save(path);
    return path;
}

void tst_ArticlePreview::init() {
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<QWidget>();
    window->resize(TwipsToPixelsX(9300), TwipsToPixelsY(5025));
    preview = new ArticlePreview(window.get());
    window->show();
    opened.clear();
    WebSearch::SetOpenUrlHook([this](const QUrl& url) {
        opened << url;
        return true;
    });
}

void tst_ArticlePreview::cleanup() {
    WebSearch::SetOpenUrlHook({});
    window.reset();
    dir.reset();
}

void tst_ArticlePreview::startsEmpty() {
    QCOMPARE(preview->Label1[6]->text(), QStringLiteral("Article:"));
    QCOMPARE(preview->lbl_CurrentArticle->text(), QStringLiteral("0"));
    QCOMPARE(preview->lbl_of->text(), QStringLiteral("of"));
    QCOMPARE(preview->lbl_TotalArticles->text(), QStringLiteral("0"));
    QCOMPARE(preview->lbl_Subject->text(), QStringLiteral("<Subject>"));
    QCOMPARE(preview->Label1[3]->text(), QStringLiteral("Article Date:"));
    QCOMPARE(preview->Label1[7]->text(), QStringLiteral("Article Size:"));
    QVERIFY(!preview->lbl_Bytes->isVisible());
    QVERIFY(preview->Label1[6]->font().bold());
    QVERIFY(!preview->lbl_Subject->font().bold());
    // The captions stand where the window's layout puts them.
    QCOMPARE(preview->LeftTwips(preview->lbl_Subject), 1200);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(preview->Image1[i]->Tag().isEmpty());
}

void tst_ArticlePreview::positionLayout_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("total");
    QTest::newRow("one digit") << 7 << 9;
    QTest::newRow("four digits and five") << 1234 << 56789;
    QTest::newRow("five digits") << 98765 << 98765;
}

void tst_ArticlePreview::positionLayout() {
    QFETCH(int, index);
    QFETCH(int, total);
    preview->ShowTotalArticles(total);
    preview->ShowCurrentArticle(index);
    QCOMPARE(preview->lbl_CurrentArticle->text(), QString::number(index));
    QCOMPARE(preview->lbl_TotalArticles->text(), QString::number(total));
    const int gap = TwipsToPixelsX(60, window.get());
    QCOMPARE(preview->lbl_of->x(),
             preview->lbl_CurrentArticle->x() + preview->lbl_CurrentArticle->width() + gap);
    QCOMPARE(preview->lbl_TotalArticles->x(),
             preview->lbl_of->x() + preview->lbl_of->width() + gap);
    // All three on one line.
    QCOMPARE(preview->lbl_of->y(), preview->lbl_CurrentArticle->y());
}

// A run gives the position of every header it walks, thousands a second: the label shows the
// latest number once the window paints, is painted at the pacer's rate, and keeps following
// the numbers that come after.
void tst_ArticlePreview::pacedPositionShowsTheLatest() {
    PaintPacer pacer(window.get());
    preview->SetPacer(&pacer);
    PaintCounter paints(preview->lbl_CurrentArticle);
    QElapsedTimer elapsed;
    elapsed.start();
    int given = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            preview->ShowCurrentArticle(++given);
            if (i % 100 == 0) {
                QCoreApplication::processEvents();
            }
        }
        const QString latest = QString::number(given);
        QVERIFY2(Wait::Until([&] { return preview->lbl_CurrentArticle->text() == latest; }, 5000) ==
                     Wait::Outcome::Done,
                 qPrintable(preview->lbl_CurrentArticle->text() + " for " + latest));
    }
    // One number alone, after the walk: shown as well.
    preview->ShowCurrentArticle(42);
    QVERIFY(Wait::Until([&] { return preview->lbl_CurrentArticle->text() == "42"; }, 5000) ==
            Wait::Outcome::Done);
    QVERIFY(Wait::Until([&] { return preview->lbl_CurrentArticle->updatesEnabled(); }, 5000) ==
            Wait::Outcome::Done);
    const int gap = TwipsToPixelsX(60, window.get());
    QCOMPARE(preview->lbl_of->x(),
             preview->lbl_CurrentArticle->x() + preview->lbl_CurrentArticle->width() + gap);
    const qint64 ms = elapsed.elapsed();
    QVERIFY2(paints.paints <= ms / PaintPacer::kIntervalMs + 8,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.paints).arg(ms)));
}

void tst_ArticlePreview::headerLines_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("subject");
    QTest::newRow("seven digits grouped") << 1234567 << ""
                                          << "pictures <b>1</b>";
    QTest::newRow("size 0 is empty") << 0 << ""
                                     << "no size";
    QTest::newRow("a part of a post") << 512 << "Part 2 of 3"
                                      << "beach.jpg (2/3)";
}

void tst_ArticlePreview::headerLines() {
    QFETCH(int, size);
    QFETCH(QString, extra);
    QFETCH(QString, subject);
    UseNetModule::ArticleHeader h;
    h.Subject = subject;
    h.From = "Poster <poster@site-a.test>";
    h.Date = "Sat, 26 Dec 2026 18:00:00 +0000";
    h.ArticleSize = size;
    preview->ShowHeader(h, extra);
    QCOMPARE(preview->lbl_Subject->text(), extra.isEmpty() ? subject : subject + " - " + extra);
    QCOMPARE(preview->lbl_Subject->textFormat(), Qt::PlainText);
    QCOMPARE(preview->lbl_From->text(), h.From);
    QCOMPARE(preview->lbl_Date->text(), h.Date);
    QCOMPARE(preview->lbl_articlesize->text(), size ? FormatListNumber(size) : QString());
    if (size == 1234567 && !QLocale::system().groupSeparator().isEmpty())
        QCOMPARE(preview->lbl_articlesize->text().count(QLocale::system().groupSeparator()), 2);
    QVERIFY(preview->lbl_Bytes->isVisible());
    QCOMPARE(preview->lbl_Bytes->x(), preview->lbl_articlesize->x() +
                                          preview->lbl_articlesize->width() +
                                          TwipsToPixelsX(60, window.get()));
}

void tst_ArticlePreview::thumbnailsAfterFourFiles() {
    const QString files[] = {picture("1.png", Qt::red), picture("2.png", Qt::green),
                             picture("3.png", Qt::blue), picture("4.jpg", Qt::yellow)};
    for (const QString& f : files)
        preview->MoveImages(f);
    QCOMPARE(preview->Image1[1]->Tag(), files[3]);
    QCOMPARE(preview->Image1[2]->Tag(), files[2]);
    QCOMPARE(preview->Image1[3]->Tag(), files[1]);
    // Stretched to the box.
    QCOMPARE(preview->Image1[1]->picture().size(), preview->Image1[1]->size());
    QCOMPARE(preview->Image1[2]->picture().toImage().pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(preview->Image1[3]->picture().toImage().pixelColor(5, 5), QColor(Qt::green));
    // A file that is no picture: box 1 keeps the picture it had, its tag names the new file.
    QFile bin(dir->filePath("setup.exe"));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write("MZ not a picture");
    bin.close();
    const QImage before = preview->Image1[1]->picture().toImage();
    preview->MoveImages(bin.fileName());
    QCOMPARE(preview->Image1[1]->Tag(), bin.fileName());
    QCOMPARE(preview->Image1[1]->picture().toImage(), before);
    QCOMPARE(preview->Image1[2]->Tag(), files[3]);
}

void tst_ArticlePreview::clicks() {
    ScriptedDialogs dialogs;
    // An empty box: nothing.
    preview->Image1_Click(1);
    QVERIFY(opened.isEmpty());
    QVERIFY(dialogs.log().isEmpty());
    // A picture opens at once.
    const QString pic = picture("a.png", Qt::red);
    preview->MoveImages(pic);
    QTest::mouseClick(preview->Image1[1], Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(pic)}));
    QVERIFY(dialogs.log().isEmpty());
    // Anything else only after asking; No opens nothing.
    QFile bin(dir->filePath("run.sh"));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write("#!/bin/sh\n");
    bin.close();
    preview->MoveImages(bin.fileName());
    dialogs.expectMsgBox("is not a web page or a picture", Dialogs::vbNo);
    preview->Image1_Click(1);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(opened.size(), 1);
    dialogs.expectMsgBox("is not a web page or a picture", Dialogs::vbYes);
    preview->Image1_Click(1);
    QCOMPARE(opened.size(), 2);
    // A page that came with an article is no picture: asked about as well.
    QFile page(dir->filePath("offer.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<script>alert(1)</script>");
    page.close();
    preview->MoveImages(page.fileName());
    dialogs.expectMsgBox("\"offer.html\" is not a picture", Dialogs::vbNo);
    QTest::mouseClick(preview->Image1[1], Qt::LeftButton);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(opened.size(), 2);
    dialogs.expectMsgBox("\"offer.html\" is not a picture", Dialogs::vbYes);
    QTest::mouseClick(preview->Image1[1], Qt::LeftButton);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(page.fileName()));
    // The older picture, now in box 3, still opens directly.
    preview->Image1_Click(3);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(pic));
    QVERIFY(dialogs.allConsumed());
}

void tst_ArticlePreview::outlineOnlyOverAPicture() {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(preview->Image1[1], &enter);
    QVERIFY(!preview->Image1[1]->Marked());
    preview->MoveImages(picture("p.png", Qt::blue));
    QApplication::sendEvent(preview->Image1[1], &enter);
    QVERIFY(preview->Image1[1]->Marked());
    QApplication::sendEvent(preview->Image1[1], &leave);
    QVERIFY(!preview->Image1[1]->Marked());
    QApplication::sendEvent(preview->Image1[2], &enter);
    QVERIFY(!preview->Image1[2]->Marked());
}

// A picture whose declared size would take seconds to decode on the window's
// thread is not decoded: its box says it is too large to show.
void tst_ArticlePreview::tooLargeThumbnailSaysSo() {
    const QString huge = dir->filePath("huge.png");
    QFile f(huge);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(CraftedPictures::PngClaiming(6000, 6000));
    f.close();
    preview->MoveImages(huge);
    QVERIFY(preview->Image1[1]->picture().isNull());
    QVERIFY(preview->Image1[1]->Notice().startsWith("This picture is too large to show"));
    QCOMPARE(preview->Image1[1]->Tag(), huge);
    QCOMPARE(QImageReader::allocationLimit(), PictureReading::kAllocationLimitMb);
    // It moves on with its box; a picture that fits takes box 1.
    const QString small = picture("small.png", Qt::green);
    preview->MoveImages(small);
    QVERIFY(!preview->Image1[1]->picture().isNull());
    QVERIFY(preview->Image1[1]->Notice().isEmpty());
    QVERIFY(preview->Image1[2]->Notice().startsWith("This picture is too large to show"));
    QVERIFY(preview->Image1[2]->picture().isNull());
}

// A picture whose file cannot hold the pixels it declares is not decoded (the
// window's thread would decode and drop them): its box says it is damaged. A
// GIF is as large as its screen, whatever its first frame; bytes of no format
// are not read by the name's.
void tst_ArticlePreview::refusedThumbnailSaysWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("notice");
    const QString damaged = QStringLiteral(
        "This picture is damaged: its file is too small for the 4000 x 4000 pixels it declares.");
    QTest::newRow("BMP of 58 bytes claiming 4000 x 4000")
        << "big.bmp" << CraftedPictures::BmpClaiming(4000, 4000) << damaged;
    QTest::newRow("PNG header claiming 4000 x 4000, no data")
        << "big.png" << CraftedPictures::PngClaiming(4000, 4000) << damaged;
    QTest::newRow("GIF of 35 bytes on a screen of 4000 x 4000")
        << "big.gif" << CraftedPictures::GifClaiming(4000, 4000) << damaged;
    // Bytes that are no GIF under a .gif name are not read as one (Qt's GIF decoder takes
    // any six bytes for its signature, and would fill the screen they declare): no picture.
    QTest::newRow("no GIF's signature under a .gif name, a screen of 5000 x 5000")
        << "other.gif" << CraftedPictures::GifClaiming(5000, 5000).replace(0, 3, "p`F")
        << QString();
}

void tst_ArticlePreview::refusedThumbnailSaysWhy() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, notice);
    const QString path = dir->filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    preview->MoveImages(path);
    QVERIFY(preview->Image1[1]->picture().isNull());
    QCOMPARE(preview->Image1[1]->Notice(), notice);
    QCOMPARE(preview->Image1[1]->Tag(), path);
}

// Real pictures, however large for their files, show in their boxes, stretched.
void tst_ArticlePreview::realPicturesThumbnailed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    for (const CraftedPictures::RealPicture& p : CraftedPictures::RealPictures()) {
        QTest::newRow(qPrintable(p.what)) << p.name << p.bytes;
    }
    // A thumbnail shows any file that is a picture, whatever its type's category.
    QImage shades(48, 33, QImage::Format_RGB32);
    for (int y = 0; y < shades.height(); ++y) {
        for (int x = 0; x < shades.width(); ++x) {
            shades.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) & 255));
        }
    }
    for (const char* format : {"PPM", "PGM", "PBM", "XBM", "XPM"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && shades.save(&buffer, format));
        QTest::addRow("%s of 48 x 33", format)
            << QStringLiteral("shades.") + QString::fromLatin1(format).toLower() << bytes;
    }
}

void tst_ArticlePreview::realPicturesThumbnailed() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = dir->filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    preview->MoveImages(path);
    QVERIFY(preview->Image1[1]->Notice().isEmpty());
    QVERIFY(!preview->Image1[1]->picture().isNull());
    QCOMPARE(preview->Image1[1]->picture().size(), preview->Image1[1]->size());
    QCOMPARE(preview->Image1[1]->Tag(), path);
}

// A file the desktop has no program for: the click says so.
void tst_ArticlePreview::noProgramForTheFileIsTold() {
    WebSearch::SetOpenUrlHook([this](const QUrl& url) {
        opened << url;
        return false; // as QDesktopServices does when no launcher is found
    });
    ScriptedDialogs dialogs;
    const QString pic = picture("a.png", Qt::red);
    preview->MoveImages(pic);
    dialogs.expectMsgBox("no program is set up on this computer to open \".png\" files");
    QTest::mouseClick(preview->Image1[1], Qt::LeftButton);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(opened.size(), 1);
}

QTEST_MAIN(tst_ArticlePreview)
#include "tst_articlepreview.moc"
