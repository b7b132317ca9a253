#include <QTest>

#include "RunEntry.h"

namespace {

// What the guard needs of a run, and a record of what it did to it.
struct FakeRun {
    int EntryDepth_ = 0;
    bool Unloaded = false;
    bool Released_ = false;
    QStringList Events;
    void RunReleased() { Events << QStringLiteral("released"); }
};

FakeRun* hookRun = nullptr;
struct NoteBeforeRelease {
    void operator()() const { hookRun->Events << QStringLiteral("before"); }
};

} // namespace

// A run is released once, only after its unload and only when none of its
// routines is on the stack any more.
class tst_RunEntry : public QObject {
    Q_OBJECT
private slots:
    void releasedWhenOutermostLeaves_data();
    void releasedWhenOutermostLeaves();
    void notReleasedWithoutUnload();
    void releasedOnce();
    void runsItsOwnStepFirst();
};

void tst_RunEntry::releasedWhenOutermostLeaves_data() {
    QTest::addColumn<int>("unloadAtDepth");
    QTest::newRow("unloaded by the outermost routine") << 1;
    QTest::newRow("unloaded from inside a nested routine") << 2;
    QTest::newRow("unloaded from deep inside") << 3;
}

void tst_RunEntry::releasedWhenOutermostLeaves() {
    QFETCH(int, unloadAtDepth);
    FakeRun run;
    {
        RunEntry outer(&run);
        {
            RunEntry middle(&run);
            {
                RunEntry inner(&run);
                QCOMPARE(run.EntryDepth_, 3);
                if (unloadAtDepth == 3) {
                    run.Unloaded = true;
                }
            }
            QVERIFY(run.Events.isEmpty());
            if (unloadAtDepth == 2) {
                run.Unloaded = true;
            }
        }
        QVERIFY(run.Events.isEmpty());
        QVERIFY(!run.Released_);
        if (unloadAtDepth == 1) {
            run.Unloaded = true;
        }
    }
    QCOMPARE(run.EntryDepth_, 0);
    QVERIFY(run.Released_);
    QCOMPARE(run.Events, QStringList{QStringLiteral("released")});
}

void tst_RunEntry::notReleasedWithoutUnload() {
    FakeRun run;
    {
        RunEntry outer(&run);
        RunEntry inner(&run);
    }
    QCOMPARE(run.EntryDepth_, 0);
    QVERIFY(!run.Released_);
    QVERIFY(run.Events.isEmpty());
}

void tst_RunEntry::releasedOnce() {
    FakeRun run;
    run.Unloaded = true;
    { RunEntry entry(&run); }
    // A routine called after the release (a late timer, the window's close)
    // must not say it again.
    { RunEntry entry(&run); }
    QCOMPARE(run.Events, QStringList{QStringLiteral("released")});
}

void tst_RunEntry::runsItsOwnStepFirst() {
    FakeRun run;
    hookRun = &run;
    run.Unloaded = true;
    { RunEntry<FakeRun, NoteBeforeRelease> entry(&run); }
    { RunEntry<FakeRun, NoteBeforeRelease> entry(&run); }
    hookRun = nullptr;
    QCOMPARE(run.Events, (QStringList{QStringLiteral("before"), QStringLiteral("released")}));
}

QTEST_GUILESS_MAIN(tst_RunEntry)
#include "tst_runentry.moc"
