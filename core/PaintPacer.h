#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QProgressBar;

// Paints the controls of a run window that change with every file, header or link (the
// progress bar, counts, labels, the status text, the statistics list) at most once every
// kIntervalMs (or the interval it is given), whatever the number of changes. A value is set on its control at once, so
// the control always holds what it shows next, but while it changes the control's painting
// is held back; the held controls are painted together, through update(), once the interval
// since the last paint has passed. Nothing is painted for a value that is already shown.
// (QProgressBar::setValue alone would repaint the bar at once for every step.)
class PaintPacer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 50;

    // `intervalMs`: the least time between two paints (a control that costs much to paint,
    // a list of many lines, may be given more).
    explicit PaintPacer(QObject* parent = nullptr, int intervalMs = kIntervalMs);
    ~PaintPacer() override;

    // Shows the value when it differs from what the bar shows.
    void SetValue(QProgressBar* bar, int value);
    // Shows the text when it differs from what the label shows.
    void SetText(QLabel* label, const QString& text);
    // Any other change of a control: `change` runs while the control's painting is held.
    void Change(QWidget* control, const std::function<void()>& change);
    // A change that costs more than its paint (a list rebuilt, a text that lays the window
    // out again): run at once when the interval has passed, otherwise with the next paint,
    // only the latest of a control's changes.
    void Later(QWidget* control, std::function<void()> change);
    // Runs the changes waiting for the next paint and paints the held controls now
    // (through update()).
    void Flush();

    // Times held controls were let paint, for the tests.
    int Flushes() const { return flushes_; }

private:
    void Hold(QWidget* control);
    void Schedule();

    bool Due() const;

    QList<QPointer<QWidget>> held_;
    QList<std::pair<QPointer<QWidget>, std::function<void()>>> later_;
    QElapsedTimer sinceFlush_;
    int intervalMs_ = kIntervalMs;
    QTimer timer_;
    int flushes_ = 0;
};
