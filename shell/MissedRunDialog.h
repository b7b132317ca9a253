#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class ScheduleMaster;

// frmLostEvent: tells the user that a scheduled project did not run when it
// was due. As it loads it has the scheduler move the project's schedule on
// and shows the new run; Reschedule opens the schedule dialog instead.
class frmLostEvent : public QDialog {
    Q_OBJECT
public:
    // The scheduler whose row is moved on (the program's SMaster when null).
    explicit frmLostEvent(ScheduleMaster* scheduler = nullptr, QWidget* parent = nullptr);
    ~frmLostEvent() override;

    // The missed event: the project id in decimal digits. Set before loading.
    QString EventName;
    // The project's title; empty when the project does not exist.
    QString ProjectTitle;

    void Form_Load();
    void button_Ok_Click();
    void button_reschedule_Click();

    QLabel* Label1_0 = nullptr; // "The project"
    QLabel* lbl_EventName = nullptr;
    QLabel* lbl_message = nullptr;
    QLabel* Label1_1 = nullptr; // "The project has been rescheduled to run at:"
    QLabel* lbl_date = nullptr;
    QPushButton* button_Ok = nullptr;
    QPushButton* button_reschedule = nullptr;

private:
    int twips(int value) const;
    void placeMessage();
    void fitToContents();

    ScheduleMaster* scheduler_ = nullptr;
};

// Shows the missed-run dialog modally for one missed event (a new dialog
// each time); the caller has the scheduler reload afterwards.
void ShowMissedRunDialog(const QString& eventName, ScheduleMaster* scheduler = nullptr);
