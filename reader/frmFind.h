#pragma once
#include "AnswerDialog.h"

class QCheckBox;
class QLineEdit;

// "Find": the text to look for in the open group's headers, and the columns
// (Subject, From) to look in. Accepted only with a column ticked.
class frmFind final : public AnswerDialog {
    Q_OBJECT
public:
    explicit frmFind(QWidget* parent = nullptr);

    QLineEdit* txt_search = nullptr;
    QCheckBox* chk_subject = nullptr;
    QCheckBox* chk_from = nullptr;

    void button_ok_Click() override;
    void button_cancel_Click() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
