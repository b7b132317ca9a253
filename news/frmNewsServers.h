#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "News Servers": the list of news servers that are not deleted, one server's settings, and
// adding, updating and deleting servers by name. The only writer of NewsServers; a deleted
// server is only marked, so its id stays valid and saving its name again brings it back.
// The password is stored protected and shown masked.
class frmNewsServers final : public QDialog {
    Q_OBJECT
public:
    explicit frmNewsServers(QWidget* parent = nullptr);
    ~frmNewsServers() override;

    // Refills the list of servers and shows the first one.
    void ShowServers();
    // Shows the stored settings of the server of that name (letter case ignored).
    void ShowServerInfo(const QString& name);

    void button_new_Click();
    // Saves the entry shown; false when a check refused it (its message was shown).
    bool button_update_Click();
    void button_delete_Click();
    void IDB_Cancel_Click();

    QGroupBox* frame_Servers = nullptr;
    QComboBox* IDL_Connection = nullptr;
    QLabel* lbl_server = nullptr;
    QLineEdit* txt_server = nullptr;
    QLabel* lbl_port = nullptr;
    QLineEdit* txt_port = nullptr;
    // "Secure connection (TLS)": NewsServers.UseTLS; ticking it proposes port 563.
    QCheckBox* IDX_TLS = nullptr;
    QCheckBox* IDX_Login = nullptr;
    QGroupBox* IDF_Login = nullptr;
    QLabel* IDC_Username = nullptr;
    QLineEdit* IDE_Username = nullptr;
    QLabel* IDC_Password = nullptr;
    QLineEdit* IDE_Password = nullptr;
    QPushButton* button_new = nullptr;
    QPushButton* button_update = nullptr;
    QPushButton* button_delete = nullptr;
    QPushButton* IDB_Cancel = nullptr;
    QLabel* Image1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void IDX_Login_Click();
    void IDX_TLS_Click(bool checked);
    bool activated_ = false;
};

// Shows the news servers window modally (the main menu and the first-run wizard); returns
// when it has closed.
void ShowNewsServers();
