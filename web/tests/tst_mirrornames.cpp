#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "MirrorNames.h"

using namespace MirrorNames;

// Local names that the file system takes: long names shortened with a hash, paths that stay
// too long refused.
class tst_MirrorNames : public QObject {
    Q_OBJECT
private slots:
    void fitName_data();
    void fitName();
    void longNamesStayApart();
    void localPath();
};

void tst_MirrorNames::fitName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("short") << QStringLiteral("page.html") << QString();
    QTest::newRow("exactly 255 bytes") << QString(255, u'a') << QString();
    QTest::newRow("256 bytes") << QString(256, u'a') + QStringLiteral(".gif")
                               << QStringLiteral(".gif");
    QTest::newRow("long, no extension") << QString(400, u'b') << QString();
    QTest::newRow("long extension is no extension")
        << QString(300, u'c') + u'.' + QString(40, u'd') << QString();
    // 2 bytes a character: 200 of them are 400 bytes.
    QTest::newRow("UTF-8, cut between characters")
        << QString(200, QChar(0x00E9)) + QStringLiteral(".html") << QStringLiteral(".html");
    QTest::newRow("4-byte characters")
        << QString::fromUcs4(std::u32string(100, U'\U0001F600').c_str(), 100) +
               QStringLiteral(".png")
        << QStringLiteral(".png");
}

void tst_MirrorNames::fitName() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    const QString fitted = FitName(name);
    QCOMPARE(FitName(name), fitted); // the same on every run
    if (QFile::encodeName(name).size() <= kMaxNameBytes) {
        QCOMPARE(fitted, name);
        return;
    }
    const QByteArray bytes = QFile::encodeName(fitted);
    QVERIFY2(bytes.size() <= kMaxNameBytes, qPrintable(QString::number(bytes.size())));
    QVERIFY(bytes.size() > kMaxNameBytes - 8);  // as much of the name as fits
    QCOMPARE(QString::fromUtf8(bytes), fitted); // whole characters only
    QVERIFY(fitted.endsWith(extension));
    static const QRegularExpression hash(QStringLiteral("~[0-9a-f]{8}"));
    QVERIFY(fitted.contains(hash));
    QVERIFY(name.startsWith(fitted.left(fitted.indexOf(hash))));
    // The file system takes it.
    QTemporaryDir dir;
    QFile file(dir.filePath(fitted));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
}

void tst_MirrorNames::longNamesStayApart() {
    const QString stem(300, u'x');
    QVERIFY(FitName(stem + QStringLiteral("1.gif")) != FitName(stem + QStringLiteral("2.gif")));
}

void tst_MirrorNames::localPath() {
    const QString site = QStringLiteral("/data/WebPages/site");
    bool tooLong = true;
    QCOMPARE(LocalPath(site, QStringLiteral("/a/b.html"), &tooLong),
             QStringLiteral("/data/WebPages/site/a/b.html"));
    QVERIFY(!tooLong);
    // Every name of the path is fitted, folders too.
    const QString longFolder(300, u'f');
    const QString fitted = LocalPath(site, u'/' + longFolder + QStringLiteral("/p.html"));
    QCOMPARE(fitted, site + u'/' + FitName(longFolder) + QStringLiteral("/p.html"));
    // Outside the mirror folder: refused, not for its length.
    QCOMPARE(LocalPath(site, QStringLiteral("/../x.html"), &tooLong), QString());
    QVERIFY(!tooLong);
    // Twenty folders of 250 bytes: each name fits, the path does not.
    QString deep;
    for (int i = 0; i < 20; ++i) {
        deep += u'/' + QString(250, QChar(u'a' + i));
    }
    QCOMPARE(LocalPath(site, deep + QStringLiteral("/x.gif"), &tooLong), QString());
    QVERIFY(tooLong);
}

QTEST_GUILESS_MAIN(tst_MirrorNames)
#include "tst_mirrornames.moc"
