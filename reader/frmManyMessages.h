#pragma once
#include "AnswerDialog.h"

class QLabel;
class QLineEdit;
class QRadioButton;

// "There are N unread messages in this newsgroup.": how many of a large
// number of new headers to fetch. Cancel and Esc leave "-1" in the count box.
class frmManyMessages final : public AnswerDialog {
    Q_OBJECT
public:
    explicit frmManyMessages(QWidget* parent = nullptr);

    void SetCount(int count);
    bool GetAll() const;
    QString CountText() const;

    QLabel* lbl_messages = nullptr;
    QLabel* lbl_unread = nullptr;
    QRadioButton* option_some = nullptr;
    QRadioButton* option_all = nullptr;
    QLineEdit* txt_messages = nullptr;

    void button_ok_Click() override;
    void button_cancel_Click() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
