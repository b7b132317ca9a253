#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "PaintCounter.h"
#include "PaintPacer.h"
#include "Wait.h"

namespace {

struct Window {
    Window() {
        auto* layout = new QVBoxLayout(&widget);
        bar = new QProgressBar;
        bar->setRange(0, 100);
        label = new QLabel;
        layout->addWidget(bar);
        layout->addWidget(label);
        widget.show();
        exposed = QTest::qWaitForWindowExposed(&widget);
        // Whatever the first show paints.
        QTest::qWait(20);
    }
    QWidget widget;
    QProgressBar* bar = nullptr;
    QLabel* label = nullptr;
    bool exposed = false;
};

} // namespace

class tst_PaintPacer : public QObject {
    Q_OBJECT

private slots:
    void valuesShownAtOnceAndPaintedAtItsPace();
    void lastValueIsPainted();
    void valueAlreadyShownHoldsNothing();
};

// Many changes with the event loop turning between them, as a run's routines let it turn:
// every value is read back at once, but the controls are painted a few times, not per change.
void tst_PaintPacer::valuesShownAtOnceAndPaintedAtItsPace() {
    Window w;
    QVERIFY(w.exposed);
    PaintCounter bar(w.bar);
    PaintCounter label(w.label);
    PaintPacer pacer;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 2000; ++i) {
        pacer.SetValue(w.bar, i % 101);
        pacer.SetText(w.label, QString::number(i));
        QCOMPARE(w.bar->value(), i % 101);
        QCOMPARE(w.label->text(), QString::number(i));
        QCoreApplication::processEvents();
    }
    const qint64 ms = elapsed.elapsed();
    QVERIFY2(bar.paints <= ms / PaintPacer::kIntervalMs + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(bar.paints).arg(ms)));
    QVERIFY2(label.paints <= ms / PaintPacer::kIntervalMs + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(label.paints).arg(ms)));
}

// The change after which nothing else comes is painted once the interval has passed.
void tst_PaintPacer::lastValueIsPainted() {
    Window w;
    QVERIFY(w.exposed);
    PaintPacer pacer;
    PaintCounter bar(w.bar);
    pacer.SetValue(w.bar, 10); // the first change is let paint at once
    pacer.SetValue(w.bar, 42); // within the interval of the first: held
    QCOMPARE(w.bar->value(), 42);
    QVERIFY(!w.bar->updatesEnabled());
    QVERIFY(Wait::Until([&] { return bar.paints > 0; }, 5000) == Wait::Outcome::Done);
    QVERIFY(w.bar->updatesEnabled());
    QCOMPARE(w.bar->value(), 42);
}

void tst_PaintPacer::valueAlreadyShownHoldsNothing() {
    Window w;
    QVERIFY(w.exposed);
    w.bar->setValue(7);
    w.label->setText(QStringLiteral("same"));
    PaintPacer pacer;
    pacer.SetValue(w.bar, 7);
    pacer.SetText(w.label, QStringLiteral("same"));
    QVERIFY(w.bar->updatesEnabled());
    QVERIFY(w.label->updatesEnabled());
    QCOMPARE(pacer.Flushes(), 0);
}

QTEST_MAIN(tst_PaintPacer)
#include "tst_paintpacer.moc"
