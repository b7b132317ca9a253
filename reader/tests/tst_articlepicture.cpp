// The picture pane of the article display: which attachments show as a
// picture, and a picture zoomed far in still drawn from the one picture kept.
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "ArticleDisplay.h"
#include "Catalogue.h"
#include "CraftedPictures.h"
#include "PictureReading.h"
#include "TempProfile.h"
#include <QImageReader>
#include <QLabel>

class tst_ArticlePicture : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pictureByItsLastExtension_data();
    void pictureByItsLastExtension();
    void zoomedFarInStillDrawn();
    void refusedSaysWhyWithoutDecoding_data();
    void refusedSaysWhyWithoutDecoding();
    void realPicturesShow_data();
    void realPicturesShow();

private:
    qint32 addArticle(const QString& attachment);
    // The attachment written under `name` and an article holding it shown in `display`.
    void showAttachment(ArticleDisplay& display, const QString& name, const QByteArray& bytes);
    QString picture(const QString& name, int w, int h);

    std::unique_ptr<TempProfile> profile;
};

void tst_ArticlePicture::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    FileTypeTable = FileTypeTableData{};
    QDir().mkpath(AppFolder() + "/Usenet/Attachments");
}

void tst_ArticlePicture::cleanup() {
    FileTypeTable = FileTypeTableData{};
    Catalogue::Close();
    profile.reset();
}

QString tst_ArticlePicture::picture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    const QString path = AppFolder() + "/Usenet/Attachments/" + name;
    return image.save(path, "PNG") ? path : QString();
}

qint32 tst_ArticlePicture::addArticle(const QString& attachment) {
    static int number = 500;
    ++number;
    const QString file = AppFolder() + QString("/Usenet/%1.html").arg(number);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write("text") != 4)
        return 0;
    f.close();
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject) "
              "VALUES (1, 2, ?, 'pictures')");
    q.addBindValue(number);
    if (!q.exec())
        return 0;
    q.prepare("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber, ArticleFileName, "
              "AttachmentFileName) VALUES (2, 1, ?, ?, ?)");
    q.addBindValue(number);
    q.addBindValue(file);
    q.addBindValue(attachment);
    return q.exec() ? q.lastInsertId().toInt() : 0;
}

void tst_ArticlePicture::showAttachment(ArticleDisplay& display, const QString& name,
                                        const QByteArray& bytes) {
    const QString path = AppFolder() + "/Usenet/Attachments/" + name;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    display.resize(900, 600);
    display.show();
    display.setArticleCounter(addArticle(path));
}

void tst_ArticlePicture::pictureByItsLastExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("one dot") << "cat.png" << true;
    QTest::newRow("dots in the name") << "holiday.2026.12.png" << true;
    QTest::newRow("a fresh name beside an older file") << "cat (2).png" << true;
    QTest::newRow("picture type only inside the name") << "cat.png.txt" << false;
    QTest::newRow("no extension") << "cat" << false;
}

void tst_ArticlePicture::pictureByItsLastExtension() {
    QFETCH(QString, name);
    QFETCH(bool, shown);
    const QString pic = picture(name, 20, 20);
    QVERIFY(!pic.isEmpty() || !shown);
    ArticleDisplay display("SSPanel3");
    display.show();
    display.setArticleCounter(addArticle(pic.isEmpty() ? AppFolder() + "/x" : pic));
    QCOMPARE(display.Image1->isVisible(), shown);
}

void tst_ArticlePicture::zoomedFarInStillDrawn() {
    const QString pic = picture("big.png", 100, 200);
    QVERIFY(!pic.isEmpty());
    ArticleDisplay display("SSPanel3");
    display.resize(900, 600);
    display.show();
    display.PicturePanel->setFixedSize(500, 300);
    QCoreApplication::processEvents();
    display.setArticleCounter(addArticle(pic));
    QCOMPARE(display.Image1->size(), QSize(150, 300));
    // Far beyond what a scaled copy of the picture could take in memory.
    for (int i = 0; i < 14; ++i)
        display.Toolbar1_ButtonClick("ZIN");
    QCOMPARE(display.Image1->size(), QSize(150 << 14, 300 << 14));
    const QImage shown = display.Image1->grab(QRect(0, 0, 40, 40)).toImage();
    QCOMPARE(shown.pixelColor(20, 20), QColor(0, 128, 0));
}

// The declared size is checked before anything is decoded: a 58-byte BMP
// claiming 7000 x 7000 pixels (196 MB decoded) is not decoded at all, and
// the pane says the picture is too large instead of showing nothing. One that
// claims less than the limit, but more than its file holds, is damaged: it is
// not decoded either (64 MB of it were), and the pane says so.
void tst_ArticlePicture::refusedSaysWhyWithoutDecoding_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("notice"); // how it starts; empty: none shown
    const QString tooLarge = "This picture is too large to show (";
    const QString damaged = "This picture is damaged: its file is too small for the ";
    QTest::newRow("BMP of 58 bytes claiming 7000 x 7000")
        << "huge.bmp" << CraftedPictures::BmpClaiming(7000, 7000) << tooLarge + "7000 x 7000";
    QTest::newRow("BMP of 58 bytes claiming 4000 x 4000")
        << "big.bmp" << CraftedPictures::BmpClaiming(4000, 4000) << damaged + "4000 x 4000";
    QTest::newRow("PNG header claiming 30000 x 30000")
        << "huge.png" << CraftedPictures::PngClaiming(30000, 30000) << tooLarge + "30000 x 30000";
    QTest::newRow("PNG header claiming 4000 x 4000, no data")
        << "big.png" << CraftedPictures::PngClaiming(4000, 4000) << damaged + "4000 x 4000";
    QTest::newRow("GIF of 35 bytes on a screen of 5000 x 5000")
        << "big.gif" << CraftedPictures::GifClaiming(5000, 5000) << damaged + "5000 x 5000";
    // Bytes that are no GIF under a .gif name are not read as one (Qt's GIF decoder takes
    // any six bytes for its signature, and would fill the screen they declare).
    QTest::newRow("no GIF's signature under a .gif name, a screen of 5000 x 5000")
        << "other.gif" << CraftedPictures::GifClaiming(5000, 5000).replace(0, 3, "p`F")
        << QString();
    QTest::newRow("icon holding a PNG header claiming 4000 x 4000")
        << "big.ico" << CraftedPictures::IcoHolding(CraftedPictures::PngClaiming(4000, 4000))
        << damaged + "4000 x 4000";
    // Too short to be judged damaged by its size: it fails to decode, which is not told.
    QTest::newRow("PNG header of a small picture, no data")
        << "small.png" << CraftedPictures::PngClaiming(40, 30) << QString();
}

void tst_ArticlePicture::refusedSaysWhyWithoutDecoding() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, notice);
    ArticleDisplay display("SSPanel3");
    showAttachment(display, name, bytes);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(display.Image1->Picture().isNull());
    QVERIFY(!display.Image1->isVisible());
    QCOMPARE(display.PictureNotice->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty()) {
        QVERIFY2(display.PictureNotice->text().startsWith(notice),
                 qPrintable(display.PictureNotice->text()));
    }
    // One limit for the whole program, whoever read a picture last.
    QCOMPARE(QImageReader::allocationLimit(), PictureReading::kAllocationLimitMb);
    // The next article's picture takes the pane back.
    display.setArticleCounter(addArticle(picture("cat.png", 20, 20)));
    QVERIFY(display.Image1->isVisible());
    QVERIFY(!display.PictureNotice->isVisible());
}

// Real pictures, however large for their files, show at their own size.
void tst_ArticlePicture::realPicturesShow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    for (const CraftedPictures::RealPicture& p : CraftedPictures::RealPictures()) {
        QTest::newRow(qPrintable(p.what)) << p.name << p.bytes << p.size;
    }
}

void tst_ArticlePicture::realPicturesShow() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    ArticleDisplay display("SSPanel3");
    showAttachment(display, name, bytes);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(display.Image1->isVisible());
    QCOMPARE(display.Image1->Picture().size(), size);
    QVERIFY(!display.PictureNotice->isVisible());
}

QTEST_MAIN(tst_ArticlePicture)
#include "tst_articlepicture.moc"
