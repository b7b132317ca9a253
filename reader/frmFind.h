#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;

// "Find": the text to look for in the open group's headers, and the columns
// (Subject, From) to look in. Accepted only with a column ticked.
class frmFind final : public QDialog {
    Q_OBJECT
public:
    explicit frmFind(QWidget* parent = nullptr);

    QLineEdit* txt_search = nullptr;
    QCheckBox* chk_subject = nullptr;
    QCheckBox* chk_from = nullptr;

    void button_ok_Click();
    void button_cancel_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
