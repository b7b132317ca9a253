#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// A small dialog answered with its two buttons "button_ok" and
// "button_cancel". Esc cancels from anywhere in it; in its entry box Enter
// answers as OK and Esc as Cancel. Neither button is ever pressed by Enter
// on its own, so Enter stays with the entry box.
class AnswerDialog : public QDialog {
public:
    using QDialog::QDialog;

    virtual void button_ok_Click() = 0;
    virtual void button_cancel_Click() = 0;

protected:
    // The two buttons, connected to the clicks; okText is the OK button's caption.
    struct Buttons {
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
    };
    Buttons MakeButtons(const QString& okText);
    // Enter and Esc of the entry box; true when the key was taken.
    bool EntryBoxKey(QObject* watched, QEvent* event, const QLineEdit* box);

    void keyPressEvent(QKeyEvent* event) override;
};
