#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The login of a website: a user name and a password typed twice. It edits
// the two values it is given; nothing reaches the catalogue from here. Both
// password boxes are masked.
class frmLOGIN final : public QDialog {
    Q_OBJECT
public:
    frmLOGIN(QString* username, QString* password, QWidget* parent = nullptr);

    // 1 when the passwords differ (nothing written), 0 when written back.
    int SaveLogin();
    void IDB_OK_Click();
    void IDB_Apply_Click();
    void IDB_Cancel_Click();
    // Whether OK or Apply wrote the login back.
    bool Changed() const { return changed_; }

    QLineEdit* IDE_Username = nullptr;
    QLineEdit* IDE_Password1 = nullptr;
    QLineEdit* IDE_Password2 = nullptr;
    QPushButton* IDB_OK = nullptr;
    QPushButton* IDB_Cancel = nullptr;
    QPushButton* IDB_Apply = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString* username_;
    QString* password_;
    bool changed_ = false;
};
