/*
 * Checks that help context ids lead to the right pages, that those pages ship as resources with
 * working links, and that the viewer window opens and closes on request. The tests share one
 * viewer through HelpViewer's static calls, so cleanup has to close it between them.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "HelpViewer.h"

// The help routines and the help pages they show.
class tst_HelpViewer : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void topics_data();
    void topics();
    void unknownIdShowsContents();
    void contentsLinkEveryPage();
    void quitClosesTheWindow();
};

// QtTest runs this after each test function and each data row. QTRY_VERIFY turns the event loop
// while it waits, which allows for a window that goes away only later.
void tst_HelpViewer::cleanup() {
    QuitHelp();
    QTRY_VERIFY(!HelpViewer::Window());
}

void tst_HelpViewer::topics_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");
    QTest::newRow("main window") << 10 << "main.html"
                                 << "The main window";
    QTest::newRow("news reader") << 210 << "newsreader.html"
                                 << "The news reader";
    QTest::newRow("web retrieval") << 330 << "webretrieval.html"
                                   << "Web retrieval";
    QTest::newRow("news retrieval") << 350 << "newsretrieval.html"
                                    << "News retrieval";
    QTest::newRow("search retrieval") << 360 << "searchretrieval.html"
                                      << "Web search retrieval";
}

void tst_HelpViewer::topics() {
    QFETCH(int, id);
    QFETCH(QString, page);
    QFETCH(QString, heading);
    QCOMPARE(HelpViewer::PageForContext(id), page);
    QFile file(":/help/" + page);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
    QVERIFY(QString::fromUtf8(file.readAll()).contains("<h1>" + heading + "</h1>"));
    ShowHelpTopic(id);
    QVERIFY(HelpViewer::Window());
    QVERIFY(HelpViewer::Window()->isVisible());
    QCOMPARE(HelpViewer::CurrentPage(), page);
}

void tst_HelpViewer::unknownIdShowsContents() {
    ShowHelpTopic(12345);
    QCOMPARE(HelpViewer::CurrentPage(), QStringLiteral("index.html"));
    // Moves off the contents page first; otherwise the last check would pass even if
    // ShowHelpContents did nothing.
    ShowHelpTopic(10);
    ShowHelpContents();
    QCOMPARE(HelpViewer::CurrentPage(), QStringLiteral("index.html"));
}

void tst_HelpViewer::contentsLinkEveryPage() {
    QFile file(":/help/index.html");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString contents = QString::fromUtf8(file.readAll());
    // These ids repeat the ones in topics_data, so a new topic has to be added in both places.
    for (int id : {10, 210, 330, 350, 360}) {
        QVERIFY2(contents.contains("href=\"" + HelpViewer::PageForContext(id) + "\""),
                 qPrintable(QString::number(id)));
    }
    // Every link of every page leads to a page that ships.
    static const QRegularExpression href("href=\"([^\"]+)\"");
    for (const QString& page :
         {QStringLiteral("index.html"), QStringLiteral("main.html"),
          QStringLiteral("newsreader.html"), QStringLiteral("webretrieval.html"),
          QStringLiteral("newsretrieval.html"), QStringLiteral("searchretrieval.html")}) {
        QFile f(":/help/" + page);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        auto it = href.globalMatch(text);
        while (it.hasNext()) {
            // The whole value between the quotes is used as a resource name, so a link with a
            // fragment such as "main.html#x" would fail here.
            const QString target = it.next().captured(1);
            QVERIFY2(QFile::exists(":/help/" + target), qPrintable(page + " -> " + target));
        }
    }
}

void tst_HelpViewer::quitClosesTheWindow() {
    InitHelp(nullptr);
    QuitHelp(); // nothing open: nothing happens
    ShowHelpTopic(210);
    QVERIFY(HelpViewer::Window());
    QuitHelp();
    QTRY_VERIFY(!HelpViewer::Window());
    // With the window gone no page is current: an empty string comes back, not the last page
    // shown.
    QCOMPARE(HelpViewer::CurrentPage(), QString());
}

// Creates the application object the window needs; the include below it supplies the moc code for
// a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(tst_HelpViewer)
#include "tst_helpviewer.moc"
