/*
 * Builds a group box with two captioned input fields in a grid and returns plain pointers to the
 * parts. The labels, fields and grid belong to the group box and go when it is deleted.
 */
#include "LoginFrame.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

// The parent owns the group box; with a null parent the caller has to delete it. The pointers in
// the result do not keep anything alive.
LoginFrame MakeLoginFrame(QWidget* parent) {
    LoginFrame f;
    f.IDF_Login = new QGroupBox(QStringLiteral("Login As"), parent);
    f.IDF_Login->setObjectName(QStringLiteral("IDF_Login"));
    f.IDC_Username = new QLabel(QStringLiteral("Username:"), f.IDF_Login);
    f.IDC_Username->setObjectName(QStringLiteral("IDC_Username"));
    f.IDE_Username = new QLineEdit(f.IDF_Login);
    f.IDE_Username->setObjectName(QStringLiteral("IDE_Username"));
    f.IDC_Password = new QLabel(QStringLiteral("Password:"), f.IDF_Login);
    f.IDC_Password->setObjectName(QStringLiteral("IDC_Password"));
    f.IDE_Password = new QLineEdit(f.IDF_Login);
    f.IDE_Password->setObjectName(QStringLiteral("IDE_Password"));
    // Password mode masks the display alone; text() still returns what was typed.
    f.IDE_Password->setEchoMode(QLineEdit::Password);
    f.IDE_Password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                        Qt::ImhSensitiveData);
    auto* grid = new QGridLayout(f.IDF_Login);
    grid->addWidget(f.IDC_Username, 0, 0);
    grid->addWidget(f.IDE_Username, 0, 1);
    grid->addWidget(f.IDC_Password, 1, 0);
    grid->addWidget(f.IDE_Password, 1, 1);
    return f;
}
