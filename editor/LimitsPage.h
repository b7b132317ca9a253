#pragma once
#include <QString>
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class RepeatSpinner;

// The "Limits" page: four limits, each with a switch, a four-character box
// and a repeating spinner. A limit switched off keeps its number.
class LimitsPage final : public QWidget {
    Q_OBJECT
public:
    struct Limit {
        QCheckBox* check = nullptr;
        QLineEdit* box = nullptr;
        RepeatSpinner* spinner = nullptr;
        QString valueColumn;
        QString switchColumn;
    };
    enum { Files, Html, FileSize, CombinedSize, LimitCount };

    explicit LimitsPage(QWidget* parent = nullptr);

    void Populate_Limits(int projectId);
    void Save_Limits(int projectId);

    // The check box's handler: on enables the box (window background) and
    // the spinner, off disables both and greys the box.
    void SwitchLimit(int limit, bool on);

    const Limit& limit(int index) const { return limits_[index]; }

    static inline const QColor kOffBackground = QColor(192, 192, 192);

    QLabel* Label8 = nullptr;

private:
    std::array<Limit, LimitCount> limits_;
};
