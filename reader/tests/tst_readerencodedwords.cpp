/*
 * Stores one article header whose subject and sender are encoded words, opens the group offline
 * and checks that the row in the list, the find dialog and the article display all give the
 * decoded text. The group, server and host are made anew for the test by init and taken down by
 * cleanup. The three checks depend on each other in order: the list must be filled before the find
 * can hit row 0, and the row must be selected before the display shows it.
 */
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "ArticleDisplay.h"
#include "BrowserHost.h"
#include "CatalogueRows.h"
#include "DBCombo.h"
#include "MList.h"
#include "NewsServerFixture.h"
#include "ReaderConnection.h"
#include "ReaderHost.h"
#include "ScriptedDialogs.h"
#include "frmNewsReader.h"

using CatalogueRows::Run;

namespace {

// Parts the columns of a list row; the test splits a row on it and reads the subject at 0 and the
// sender at 2.
const QString kEsc = QString(QChar(27));

} // namespace

// Headers stored as the server sent them, with RFC 2047 encoded words: the reader's header
// list, its find and its article display show and match them decoded.
class tst_ReaderEncodedWords : public QObject, protected NewsServerFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listedFoundAndShownDecoded();

private:
    std::unique_ptr<ReaderHost> host;
};

void tst_ReaderEncodedWords::init() {
    openServer("INSERT INTO NewsServers (NewsServer, Port) VALUES ('news.site-a.test', 119)");
    host = std::make_unique<ReaderHost>();
    SetBrowserHost(host.get());
    UseDialUp = false;
}

// The global host pointer is withdrawn before the host is destroyed, so it does not dangle in
// between.
void tst_ReaderEncodedWords::cleanup() {
    SetBrowserHost(nullptr);
    host.reset();
    closeServer();
}

void tst_ReaderEncodedWords::listedFoundAndShownDecoded() {
    // The subject is split over two encoded words. The blank between adjacent encoded words is not
    // part of the text and "_" stands for a space, so the two join to one subject with a single
    // space before "aus".
    Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, \"From\", "
        "MessageID, Reply) VALUES (?, ?, 1, ?, ?, '<1@a>', '')",
        {serverId, groupId, "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= =?UTF-8?Q?_aus_Berlin?=",
         "=?ISO-8859-1?Q?J=F6rg?= <joerg@site-a.test>"});
    QDir().mkpath(AppFolder() + "/Usenet");
    const QString text = AppFolder() + "/Usenet/1.html";
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Hallo.\r\n");
    f.close();
    Run("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber, ArticleFileName) "
        "VALUES (?, ?, 1, ?)",
        {groupId, serverId, text});
    auto reader = ReaderHost::OpenReader();
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    MList* list = reader->list_articles;
    QCOMPARE(list->ListCount(), 1);
    const QStringList cells = list->List(0).split(kEsc);
    // The literal is broken after \x9f because the "e" that follows is a hex digit and would be
    // read as part of the escape.
    const QString subject = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e aus Berlin");
    const QString from = QString::fromUtf8("J\xc3\xb6rg <joerg@site-a.test>");
    QCOMPARE(cells.value(0), subject);
    QCOMPARE(cells.value(2), from);

    // Found by what the list shows.
    ScriptedDialogs dialogs;
    // The search text is in lower case and holds no encoded form, so a hit needs both decoding and
    // a comparison that ignores case.
    dialogs.expectDialog([](QDialog* d) {
        d->findChild<QLineEdit*>("txt_search")->setText(QString::fromUtf8("gr\xc3\xbc\xc3\x9f"));
        d->findChild<QPushButton*>("button_ok")->click();
        return d->result();
    });
    reader->mnu_article_find_Click();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(reader->FoundRow(), 0);

    list->setListIndex(0);
    reader->list_articles_Click();
    QCOMPARE(reader->Display->lbl_Subject->text(), subject);
    QCOMPARE(reader->Display->lbl_From->text(), from);
}

QTEST_MAIN(tst_ReaderEncodedWords)
#include "tst_readerencodedwords.moc"
