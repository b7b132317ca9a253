#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Internet Connection": how the program reaches the Internet, over the local
// network or by dialling a phonebook entry, optionally with a user name and
// password of the program's own for that entry. OK writes the choice to the
// settings, the shared connection state and, for an entry, the RAS table.
class frmConnection final : public QDialog {
    Q_OBJECT
public:
    explicit frmConnection(QWidget* parent = nullptr);
    ~frmConnection() override;

    // Enables or disables the login frame and its four controls, with the
    // text boxes' background to match.
    void LoginEnabled(bool enabled);

    void IDB_OK_Click();
    void IDB_Cancel_Click();
    void IDB_Apply_Click();

    QGroupBox* frame_Connection = nullptr;
    QRadioButton* IDO_Network = nullptr;
    QRadioButton* IDO_Modem = nullptr;
    QLabel* lbl_Connection = nullptr;
    QComboBox* IDL_Connection = nullptr;
    QCheckBox* IDX_Login = nullptr;
    QLabel* image_ras = nullptr;
    QLabel* image_network = nullptr;
    QGroupBox* IDF_Login = nullptr;
    QLabel* IDC_Username = nullptr;
    QLineEdit* IDE_Username = nullptr;
    QLabel* IDC_Password = nullptr;
    QLineEdit* IDE_Password = nullptr;
    QPushButton* IDB_OK = nullptr;
    QPushButton* IDB_Cancel = nullptr;
    QPushButton* IDB_Apply = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void IDL_Connection_Click();
    void IDX_Login_Click();
    void IDO_Modem_Click();
    void IDO_Network_Click();
    bool Form_KeyDown(QKeyEvent* event);
    void watchKeys(QWidget* widget);
    void saveEntry(const QString& name);
};

// Shows the connection dialog modally (the menu command and the first-run
// wizard); returns when it has closed.
void ShowConnectionDialog();
