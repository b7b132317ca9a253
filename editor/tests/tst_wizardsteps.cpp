/*
 * Checks the wizard's page order by calling WizardSteps directly, with no window involved. Each
 * call to Next or Previous gets the current page and the ticked components, and the test carries
 * the returned page into the next call. walk runs once for each row of walk_data, the mid-walk
 * test changes the ticks between calls, and helpTexts checks the page texts on their own.
 */
#include <QTest>

#include "WizardSteps.h"

using Checked = std::array<bool, WizardSteps::kComponents>;
// The alias keeps the comma in std::array's template arguments away from the macro, which would
// take it for a second argument. The declaration lets the ticks travel through a test data column.
Q_DECLARE_METATYPE(Checked)

class tst_WizardSteps : public QObject {
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
    void componentUncheckedMidWalk();
    void helpTexts();
};

// Walks Next from the first page to the end and Previous back, recording
// the pages and the button states.
void tst_WizardSteps::walk_data() {
    QTest::addColumn<int>("projectType");
    QTest::addColumn<int>("start");
    QTest::addColumn<Checked>("checked");
    QTest::addColumn<QList<int>>("forward");
    QTest::addColumn<QList<int>>("back");

    // Element 0 of the ticks stays false in every row; elements 1, 2 and 3 stand for web, news and
    // search.
    QTest::newRow("web") << 0 << 0 << Checked{false, true, false, false}
                         << QList<int>{0, 1, 2, 7, 8} << QList<int>{8, 7, 2, 1, 0};
    QTest::newRow("news") << 0 << 0 << Checked{false, false, true, false}
                          << QList<int>{0, 1, 3, 4, 7, 8} << QList<int>{8, 7, 4, 3, 1, 0};
    QTest::newRow("search") << 0 << 0 << Checked{false, false, false, true}
                            << QList<int>{0, 1, 3, 5, 8} << QList<int>{8, 5, 3, 1, 0};
    // The union of the three single walks in page order: pages 3 and 7, each shared by two
    // components, appear once, and page 6 is left out.
    QTest::newRow("all three") << 0 << 0 << Checked{false, true, true, true}
                               << QList<int>{0, 1, 2, 3, 4, 5, 7, 8}
                               << QList<int>{8, 7, 5, 4, 3, 2, 1, 0};
    // This project type starts on page 3, so the way back must end there and never reach pages 0
    // and 1.
    QTest::newRow("search wizard") << 3 << 3 << Checked{false, false, false, true}
                                   << QList<int>{3, 5, 8} << QList<int>{8, 5, 3};
    // The search wizard's table has no step for the other components.
    QTest::newRow("search wizard, web ticked") << 3 << 3 << Checked{false, true, false, true}
                                               << QList<int>{3, 5, 8} << QList<int>{8, 5, 3};
}

void tst_WizardSteps::walk() {
    QFETCH(int, projectType);
    QFETCH(int, start);
    QFETCH(Checked, checked);
    QFETCH(QList<int>, forward);
    QFETCH(QList<int>, back);

    WizardSteps steps;
    steps.LoadStepSequence(projectType, 9);
    QCOMPARE(steps.PageCount(), 9);
    for (int c = 1; c <= 3; ++c) {
        QVERIFY2(!steps.Step(6, c), "the Files page is never a step");
    }

    QList<int> visited{start};
    int page = start;
    while (const auto move = steps.Next(page, checked)) {
        // Page 8 is the last one: arriving there swaps Next for Finish.
        QCOMPARE(move->nextEnabled, move->page != 8);
        QCOMPARE(move->finishEnabled, move->page == 8);
        QVERIFY(move->previousEnabled);
        page = move->page;
        visited << page;
    }
    QCOMPARE(visited, forward);
    QVERIFY(!steps.Next(8, checked));

    // The way back starts from the page where the forward loop stopped, which is 8 in every row.
    visited = {page};
    while (const auto move = steps.Previous(page, checked)) {
        QVERIFY(move->nextEnabled);
        QVERIFY(!move->finishEnabled);
        // The button depends on page 0, not on the start page: a search wizard walk back to page 3
        // still expects it enabled, although Previous then returns nothing.
        QCOMPARE(move->previousEnabled, move->page != 0);
        page = move->page;
        visited << page;
    }
    QCOMPARE(visited, back);
    // Previous from the first step changes nothing.
    QVERIFY(!steps.Previous(start, checked));
}

void tst_WizardSteps::componentUncheckedMidWalk() {
    WizardSteps steps;
    steps.LoadStepSequence(0, 9);
    Checked checked{false, true, true, false};
    auto move = steps.Next(1, checked);
    QVERIFY(move);
    QCOMPARE(move->page, 2);
    // Dropping the web component on the websites page: the news pages follow,
    // the websites page is no longer a step on the way back.
    checked[1] = false;
    // Page 2 has just stopped being a step, yet Next must still find the way on from it.
    move = steps.Next(2, checked);
    QCOMPARE(move->page, 3);
    move = steps.Previous(3, checked);
    QCOMPARE(move->page, 1);
    // Nothing ticked: no page is a step.
    checked = {};
    QVERIFY(!steps.Next(1, checked));
    QVERIFY(!steps.Previous(7, checked));
}

void tst_WizardSteps::helpTexts() {
    const QStringList text = WizardSteps::InitWizardText();
    // One text more than the nine pages loaded above; entries 6 and 9 hold nothing but the leading
    // line breaks.
    QCOMPARE(text.size(), 10);
    for (const QString& t : text) {
        QVERIFY(t.startsWith(QStringLiteral("\r\n\r\n")));
    }
    QCOMPARE(text.at(6), QStringLiteral("\r\n\r\n"));
    QCOMPARE(text.at(9), QStringLiteral("\r\n\r\n"));
    QCOMPARE(text.at(8), QStringLiteral("\r\n\r\nYour finished!"));
    QVERIFY(text.at(2).contains(QStringLiteral("how many levels \"deep\" to spider")));
    QVERIFY(text.at(4).contains(QStringLiteral("have been setup.\r\nIf you are going")));
    QVERIFY(text.at(1).contains(QStringLiteral("project.\r\n\r\nThis is the name")));
}

// No application object is created, so the code tested here must not depend on one.
QTEST_APPLESS_MAIN(tst_WizardSteps)
#include "tst_wizardsteps.moc"
