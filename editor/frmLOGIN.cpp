/*
 * Lets the user edit a user name and password that belong to the caller. The fields start from the
 * caller's two strings, and only SaveLogin, run by OK and Apply, writes them back, once both
 * password boxes match. OK then closes the dialog while Apply leaves it open. Cancel and Escape
 * close it but do not undo an earlier Apply, so the caller has to ask Changed() and not rely on
 * the dialog's result.
 */
#include "frmLOGIN.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Dialogs.h"

// Both pointers are read here and written in SaveLogin, so they must not be null and must outlive
// the dialog. The window flags leave a title bar without a close button.
frmLOGIN::frmLOGIN(QString* username, QString* password, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      username_(username), password_(password) {
    setObjectName(QStringLiteral("frmLOGIN"));
    setWindowTitle(QStringLiteral("Login"));
    auto* intro = new QLabel(QStringLiteral("If you are required to enter a username and password "
                                            "to login, then you may enter them below."),
                             this);
    intro->setWordWrap(true);
    auto* frame = new QGroupBox(this);
    IDE_Username = new QLineEdit(*username_, frame);
    IDE_Username->setObjectName(QStringLiteral("IDE_Username"));
    IDE_Password1 = new QLineEdit(*password_, frame);
    IDE_Password1->setObjectName(QStringLiteral("IDE_Password1"));
    IDE_Password1->setEchoMode(QLineEdit::Password);
    // Filled from the first box so that an untouched password already matches and OK passes.
    IDE_Password2 = new QLineEdit(IDE_Password1->text(), frame);
    IDE_Password2->setObjectName(QStringLiteral("IDE_Password2"));
    IDE_Password2->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(frame);
    form->addRow(QStringLiteral("&Username:"), IDE_Username);
    form->addRow(QStringLiteral("&Password:"), IDE_Password1);
    form->addRow(QStringLiteral("&Confirm Password:"), IDE_Password2);
    for (QLineEdit* box : {IDE_Username, IDE_Password1, IDE_Password2}) {
        box->installEventFilter(this);
    }
    IDB_OK = new QPushButton(QStringLiteral("OK"), this);
    IDB_OK->setObjectName(QStringLiteral("IDB_OK"));
    IDB_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    IDB_Cancel->setObjectName(QStringLiteral("IDB_Cancel"));
    IDB_Apply = new QPushButton(QStringLiteral("Apply"), this);
    IDB_Apply->setObjectName(QStringLiteral("IDB_Apply"));
    for (QPushButton* b : {IDB_OK, IDB_Cancel, IDB_Apply}) {
        b->setDefault(false);
        b->setAutoDefault(true); // Enter presses the button that has the focus
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(IDB_OK);
    buttons->addWidget(IDB_Cancel);
    buttons->addWidget(IDB_Apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(IDB_OK, &QPushButton::clicked, this, &frmLOGIN::IDB_OK_Click);
    connect(IDB_Apply, &QPushButton::clicked, this, &frmLOGIN::IDB_Apply_Click);
    connect(IDB_Cancel, &QPushButton::clicked, this, &frmLOGIN::IDB_Cancel_Click);
}

int frmLOGIN::SaveLogin() {
    // Exactly as typed: a password that differs only in case was not
    // typed twice.
    if (IDE_Password1->text() != IDE_Password2->text()) {
        Dialogs::MsgBox(QStringLiteral("Passwords do not match."), Dialogs::vbInformation,
                        Dialogs::ProductTitle());
        // The caller's strings are untouched at this point, and the dialog stays open for another
        // try.
        return 1;
    }
    *username_ = IDE_Username->text().trimmed();
    *password_ = IDE_Password1->text();
    // Set even when the text equals the old login, and never cleared again.
    changed_ = true;
    return 0;
}

void frmLOGIN::IDB_OK_Click() {
    if (SaveLogin() != 1) {
        accept();
    }
}

void frmLOGIN::IDB_Apply_Click() {
    if (SaveLogin() != 1) {
        // Apply is used up by a good save; later edits are written by OK. After a mismatch it
        // stays enabled.
        IDB_Apply->setEnabled(false);
    }
}

void frmLOGIN::IDB_Cancel_Click() {
    reject();
}

bool frmLOGIN::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            // Queued, because the mouse press that brings the focus would place the cursor
            // afterwards and clear a selection made right here.
            QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter walks from the name to the password, the confirmation and then OK, where a further
        // Enter presses the button. Returning true keeps the key from QDialog, which would
        // otherwise press a button from within a field.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == IDE_Username) {
                IDE_Password1->setFocus();
            } else if (watched == IDE_Password1) {
                IDE_Password2->setFocus();
            } else if (watched == IDE_Password2) {
                IDB_OK->setFocus();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmLOGIN::keyPressEvent(QKeyEvent* event) {
    // Escape takes the same way out as the Cancel button.
    if (event->key() == Qt::Key_Escape) {
        IDB_Cancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}
