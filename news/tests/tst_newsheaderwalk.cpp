#include <QPushButton>
#include <QSqlDriver>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"
#include "frmNews.h"

namespace {

// Counts the statements the catalogue runs that read the Read flags of stored headers.
class ReadFlagQueries {
public:
    ReadFlagQueries() {
        const QVariant h = Catalogue::Db().driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            db_ = *static_cast<sqlite3* const*>(h.constData());
            sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &ReadFlagQueries::traced, this);
        }
    }
    ~ReadFlagQueries() {
        if (db_) {
            sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        }
    }
    bool ok() const { return db_ != nullptr; }
    int count = 0;

private:
    static int traced(unsigned, void* self, void*, void* text) {
        const QByteArray sql(static_cast<const char*>(text));
        if (sql.startsWith("SELECT") && sql.contains("FROM GroupHeaders") &&
            sql.left(sql.indexOf("FROM")).contains("Read")) {
            ++static_cast<ReadFlagQueries*>(self)->count;
        }
        return 0;
    }
    sqlite3* db_ = nullptr;
};

// A group of that many overview headers whose subjects are "Holiday picture N"; no article
// behind them.
void addOverviewGroup(NewsRunFixture& f, const QByteArray& group, int headers,
                      const QList<int>& volcanoes = {}) {
    f.a->addGroup(group, 1, headers);
    f.insert("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)",
             {f.siteA, QString::fromLatin1(group)});
    for (int n = 1; n <= headers; ++n) {
        f.a->addOverview(group, n,
                         (volcanoes.contains(n) ? "Volcano picture " : "Holiday picture ") +
                             QByteArray::number(n) +
                             "\tposter@site-a.test\tSat, 26 Dec 2026 18:00:00 +0000\t<" +
                             QByteArray::number(n) + "." + group + "@site.test>\t\t300\t4");
    }
    f.selectGroup("news.site-a.test", QString::fromLatin1(group));
}

void matchNothing(NewsGroupProject& p) {
    p.SearchSubject = true;
    p.Searches.Add(SearchQuery{0, QStringLiteral("volcano"), false});
}

} // namespace

// Walking a group's stored headers: the Read flags come in one query a group, headers passed
// over share a turn of the event loop, and Cancel still stops the walk between headers.
class tst_NewsHeaderWalk : public QObject {
    Q_OBJECT
private slots:
    void readFlagsOnceAGroup();
    void cancelBetweenHeaders();
    void eachHeaderFilteredOnItsOwnRow();
};

void tst_NewsHeaderWalk::readFlagsOnceAGroup() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    constexpr int kHeaders = 5000;
    addOverviewGroup(f, "alt.pictures", kHeaders);
    // A second group with articles: one already read, one wanted, one refused by the keyword.
    const qint32 texts = f.addGroup(*f.a, f.siteA, "alt.texts");
    f.post(*f.a, "alt.texts", 1, "Hello volcano", "Old body\r\n");
    f.post(*f.a, "alt.texts", 2, "A volcano erupts", "Body\r\n");
    f.post(*f.a, "alt.texts", 3, "Quiet mountain", "Body\r\n");
    f.insert("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, Read) "
             "VALUES (?, ?, 1, 'Hello volcano', -1)",
             {f.siteA, texts});
    f.selectGroup("news.site-a.test", "alt.texts");
    matchNothing(f.project);

    ReadFlagQueries queries;
    QVERIFY(queries.ok());
    // The run's ticks: one a header would be one per tick.
    int ticks = 0;
    int indexSignals = 0;
    int lastIndex = 0;
    QVERIFY(f.run([&](NewsRetrievalRun& r) {
        connect(&r.Timer1, &QTimer::timeout, this, [&ticks] { ++ticks; });
        connect(&r, &NewsRetrievalRun::HeaderIndexChanged, this, [&](int i) {
            ++indexSignals;
            lastIndex = i;
        });
    }));
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QCOMPARE(queries.count, 2);
    // The window is told of every header; the headers passed over shared their turns.
    QVERIFY(indexSignals >= kHeaders + 3);
    QCOMPARE(lastIndex, 3);
    QVERIFY2(ticks < kHeaders / 2, qPrintable(QString::number(ticks)));
    // Only the wanted article was fetched and kept, and marked read; the refused one stays
    // unread for a later run.
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE"), QStringList{"ARTICLE 2"});
    QCOMPARE(f.column("SELECT ArticleNumber || '=' || Read FROM GroupHeaders WHERE NewsGroupID = "
                      "? ORDER BY ArticleNumber",
                      {texts}),
             (QStringList{"1=-1", "2=1", "3=0"}));
    QCOMPARE(f.value("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0 AND NewsGroupID <> ?",
                     {texts})
                 .toInt(),
             0);
}

void tst_NewsHeaderWalk::cancelBetweenHeaders() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    constexpr int kHeaders = 30000;
    addOverviewGroup(f, "alt.pictures", kHeaders);
    f.addGroup(*f.a, f.siteA, "alt.texts");
    f.post(*f.a, "alt.texts", 1, "A volcano erupts", "Body\r\n");
    f.selectGroup("news.site-a.test", "alt.texts");
    matchNothing(f.project);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);

    QPointer<frmNews> window = frmNews::Instance();
    window->setNewsGroupProject(f.project);
    bool clicked = false;
    int indexAtClick = -1;
    int lastIndex = 0;
    connect(window->Run(), &NewsRetrievalRun::HeaderIndexChanged, this, [&](int i) {
        lastIndex = i;
        if (i == 1) {
            // A person's click comes with the next turn of the event loop.
            QTimer::singleShot(0, this, [&] {
                indexAtClick = lastIndex;
                clicked = true;
                QTest::mouseClick(window->button_cancel, Qt::LeftButton);
            });
        }
    });
    frmNews::ShowInstance();
    QVERIFY(Wait::Until([&] { return window.isNull(); }, 60000) == Wait::Outcome::Done);
    QVERIFY(clicked);
    QVERIFY(dialogs.allConsumed());
    // No header was taken after the click, and the walk was far from its end.
    QCOMPARE(lastIndex, indexAtClick);
    QVERIFY2(indexAtClick < kHeaders, qPrintable(QString::number(indexAtClick)));
    QVERIFY(NewsRunFixture::commands(*f.a, "GROUP alt.texts").isEmpty());
    QVERIFY(f.value("SELECT Status FROM Projects WHERE ProjectID = ?", {f.projectId})
                .toString()
                .startsWith("Canceled by user on "));
    QVERIFY(!UseNetModule::StopNews);
    delete frmNews::Instance();
}

// The rows of a tick are read ahead in runs of growing length: every header is still tested on
// its own subject, those that pass at the start or end of a run as much as the others.
void tst_NewsHeaderWalk::eachHeaderFilteredOnItsOwnRow() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    constexpr int kHeaders = 5000;
    const QList<int> volcanoes = {1, 15, 16, 17, 18, 47, 48, 49, 112, 113, 2100, 2101, 4999, 5000};
    addOverviewGroup(f, "alt.pictures", kHeaders, volcanoes);
    matchNothing(f.project);
    QVERIFY(f.run());
    // No article stands behind them: each was asked for once, in order, and none other.
    QStringList asked;
    for (const int n : volcanoes) {
        asked << QStringLiteral("ARTICLE %1").arg(n);
    }
    QCOMPARE(NewsRunFixture::commands(*f.a, "ARTICLE"), asked);
}

QTEST_MAIN(tst_NewsHeaderWalk)
#include "tst_newsheaderwalk.moc"
