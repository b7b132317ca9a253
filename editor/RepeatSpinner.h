#pragma once
#include <QString>
#include <QWidget>

class QLineEdit;
class QTimer;

// An up-down control that is not linked to its box: a press in the upper
// half adds 1 to the box's number, a press in the lower half (the middle
// included) subtracts 1, within 1 to 9999. A press held for a second repeats
// the step every 50 ms until the release. The box holds text; a text that
// is not a whole number stops a press and leaves a tick without effect.
class RepeatSpinner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 9999;
    static constexpr int kFirstRepeatMs = 1000;
    static constexpr int kRepeatMs = 50;

    // timerName names the repeat timer (its objectName).
    RepeatSpinner(QLineEdit* box, const QString& timerName, QWidget* parent = nullptr);

    // button: 1 left, 2 right, 4 middle; y in pixels from the top edge.
    void MouseDown(int button, int shift, double x, double y);
    void MouseUp();
    void Timer_Timer();

    QTimer* Timer() const { return timer_; }
    // The direction of the running repeat: "UP", "DOWN" or "" before any.
    QString Tag() const { return tag_; }
    QLineEdit* Box() const { return box_; }

    // A box's text read as a whole number, blanks around it and a sign
    // allowed.
    static bool ReadNumber(const QString& text, int* value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* box_;
    QTimer* timer_;
    QString tag_;
    int pressedHalf_ = 0; // 1 upper, -1 lower, 0 none: only for painting
};
