/*
 * Builds the dialog that chooses between the network and a dial-up entry, keeping the choice in
 * the Connection settings and each entry's login in the RAS table. The constructor connects the
 * signals before it loads the stored state, so loading runs the same handlers as the user's
 * clicks. Picking an entry reads its row into the login boxes. OK checks the boxes, writes the row
 * and the settings and updates UseDialUp and ConnectionName; the dialog itself writes no row or
 * setting before that, so Close and Esc drop the changes.
 */
#include "ConnectionDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "AppState.h"
#include "Catalogue.h"
#include "DialUpService.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "LoginFrame.h"
#include "Secrets.h"
#include "Settings.h"

namespace {

// Two settings live here: "Type", written as "RAS" or "NETWORK", and "DialUp", the name of the
// entry chosen last.
const QString kSection = QStringLiteral("Connection");

// Colours of the old system palette: a text box's background, and the
// face of a button for a box that cannot be used.
void setBoxColour(QWidget* box, bool usable) {
    QPalette palette = box->palette();
    // Taken from the application and not from the box, whose own palette an earlier call may have
    // changed; the usual background could not be brought back from there.
    const QPalette standard = QApplication::palette(box);
    palette.setColor(QPalette::Base,
                     usable ? standard.color(QPalette::Base) : standard.color(QPalette::Button));
    box->setPalette(palette);
}

} // namespace

// The order of the steps counts: default checks first, then the signals, then the key filter once
// the controls exist, and Form_Load last. Without a parent the dialog hangs on
// Dialogs::DialogParent().
frmConnection::frmConnection(QWidget* parent) : QDialog(parent ? parent : Dialogs::DialogParent()) {
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(QStringLiteral("Internet Connection"));
    // CustomizeWindowHint drops the default title bar controls and only the title is asked for
    // again, so the dialog is meant to be left through its buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    frame_Connection = new QGroupBox(QStringLiteral("Connection to the Internet"), this);
    IDO_Network = new QRadioButton(QStringLiteral("Connect using the &network"), frame_Connection);
    IDO_Network->setObjectName(QStringLiteral("IDO_Network"));
    IDO_Modem = new QRadioButton(QStringLiteral("Connect using the &modem"), frame_Connection);
    IDO_Modem->setObjectName(QStringLiteral("IDO_Modem"));
    // Set before the signals are connected, so no handler runs for it.
    IDO_Modem->setChecked(true);
    lbl_Connection =
        new QLabel(QStringLiteral("Dial using the following connection:"), frame_Connection);
    IDL_Connection = new QComboBox(frame_Connection);
    IDL_Connection->setObjectName(QStringLiteral("IDL_Connection"));
    IDL_Connection->setEditable(false);
    IDX_Login = new QCheckBox(QStringLiteral("Use my username and password specified in "
                                             "\"Dial-Up Networking\" for this connection."),
                              frame_Connection);
    IDX_Login->setObjectName(QStringLiteral("IDX_Login"));
    IDX_Login->setChecked(true);

    // Twice the style's large icon size: 32 pixels give a picture of 64.
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize) * 2;
    image_ras = new QLabel(this);
    image_ras->setObjectName(QStringLiteral("image_ras"));
    image_ras->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(side, side));
    image_ras->hide();
    image_network = new QLabel(this);
    image_network->setObjectName(QStringLiteral("image_network"));
    image_network->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(side, side));
    image_network->hide();

    // The frame and its boxes come from a shared builder; the members keep its pointers so that
    // the handlers here can reach them.
    const LoginFrame login = MakeLoginFrame(this);
    IDF_Login = login.IDF_Login;
    IDC_Username = login.IDC_Username;
    IDE_Username = login.IDE_Username;
    IDC_Password = login.IDC_Password;
    IDE_Password = login.IDE_Password;

    IDB_OK = new QPushButton(QStringLiteral("&OK"), this);
    IDB_OK->setObjectName(QStringLiteral("IDB_OK"));
    IDB_Cancel = new QPushButton(QStringLiteral("&Close"), this);
    IDB_Cancel->setObjectName(QStringLiteral("IDB_Cancel"));
    IDB_Apply = new QPushButton(QStringLiteral("Apply"), this);
    IDB_Apply->setObjectName(QStringLiteral("IDB_Apply"));
    IDB_Apply->hide();
    IDB_Apply->setEnabled(false);

    auto* frameLayout = new QVBoxLayout(frame_Connection);
    frameLayout->addWidget(IDO_Network);
    frameLayout->addWidget(IDO_Modem);
    frameLayout->addWidget(lbl_Connection);
    frameLayout->addWidget(IDL_Connection);
    frameLayout->addWidget(IDX_Login);

    auto* pictures = new QVBoxLayout;
    pictures->addWidget(image_ras);
    pictures->addWidget(image_network);
    pictures->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(pictures);
    top->addWidget(frame_Connection, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(IDB_OK);
    buttons->addWidget(IDB_Cancel);
    buttons->addWidget(IDB_Apply);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(IDF_Login);
    layout->addLayout(buttons);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(IDL_Connection, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when no entry is selected, and there is no row to read for that.
        if (index >= 0) {
            IDL_Connection_Click();
        }
    });
    connect(IDX_Login, &QCheckBox::toggled, this, &frmConnection::IDX_Login_Click);
    // A radio button also emits toggled when it goes off. Only the one switched on may act, or one
    // click would run both handlers.
    connect(IDO_Modem, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            IDO_Modem_Click();
        }
    });
    connect(IDO_Network, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            IDO_Network_Click();
        }
    });
    connect(IDB_OK, &QPushButton::clicked, this, &frmConnection::IDB_OK_Click);
    connect(IDB_Cancel, &QPushButton::clicked, this, &frmConnection::IDB_Cancel_Click);
    connect(IDB_Apply, &QPushButton::clicked, this, &frmConnection::IDB_Apply_Click);

    // Must come after the last control is made, since only the children present at this moment are
    // watched.
    watchKeys(this);
    Form_Load();
}

frmConnection::~frmConnection() = default;

void frmConnection::watchKeys(QWidget* widget) {
    // The form sees keys before its controls.
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->installEventFilter(this);
    }
}

void frmConnection::Form_Load() {
    // The check box got its state before its signal was connected, so the login boxes have to be
    // brought in line by hand.
    LoginEnabled(!IDX_Login->isChecked());

    // The phonebook, through the dial-up service's control and hidden list.
    frmRAS* ras = frmRAS::Instance();
    ras->ListEntriesIntoList();
    {
        // Adding the first item to an empty combo box selects it and would read its row at once.
        // The signals stay blocked until the selection is back at -1, so that choosing index 0
        // afterwards is a real change and loads the first entry once.
        const QSignalBlocker quiet(IDL_Connection);
        IDL_Connection->clear();
        for (int i = 0; i < ras->list_connections->count(); ++i) {
            IDL_Connection->addItem(ras->list_connections->item(i)->text());
        }
        IDL_Connection->setCurrentIndex(-1);
    }
    // With an empty phonebook the selection stays at -1, and OK then refuses the modem choice.
    if (IDL_Connection->count() > 0) {
        IDL_Connection->setCurrentIndex(0);
    }

    // Anything but "NETWORK" means modem, a missing setting included. The modem button is already
    // checked, so checking it again emits nothing; that is why the pictures are set here directly.
    if (Settings::GetSetting(kSection, QStringLiteral("Type")) != QLatin1String("NETWORK")) {
        IDO_Modem->setChecked(true);
        image_ras->show();
        image_network->hide();
    } else {
        IDO_Network->setChecked(true);
        image_network->show();
        image_ras->hide();
    }

    // Compared without regard to case, so a stored "Office" finds "OFFICE", and the first match
    // wins. If the name is no longer in the phonebook, the first entry stays selected. If the
    // match is the first entry, no signal comes, but its row has been read already.
    const QString stored = Settings::GetSetting(kSection, QStringLiteral("DialUp")).toUpper();
    for (int i = 0; i < IDL_Connection->count(); ++i) {
        if (IDL_Connection->itemText(i).toUpper() == stored) {
            IDL_Connection->setCurrentIndex(i);
            break;
        }
    }
}

void frmConnection::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on each showing, from the owner's frame with its title bar; without an owner the
    // position is left as it is.
    if (QWidget* owner = parentWidget()) {
        move(owner->frameGeometry().center() - rect().center());
    }
}

// Switches the frame and its boxes together, and recolours the two edits so that they also look
// unusable when off.
void frmConnection::LoginEnabled(bool enabled) {
    IDF_Login->setEnabled(enabled);
    IDC_Username->setEnabled(enabled);
    IDE_Username->setEnabled(enabled);
    IDC_Password->setEnabled(enabled);
    IDE_Password->setEnabled(enabled);
    setBoxColour(IDE_Username, enabled);
    setBoxColour(IDE_Password, enabled);
}

// Fills the login boxes from the entry's row. Each path sets the check box and both texts, so
// nothing carries over from the entry before. Changing the check box runs IDX_Login_Click, which
// switches the login boxes to match.
void frmConnection::IDL_Connection_Click() {
    const QString name = IDL_Connection->currentText();
    QSqlQuery q(Catalogue::Db());
    const bool read = Catalogue::Exec(
        q, QStringLiteral("SELECT UseDefault, UserName, Password FROM RAS WHERE Connection = ?"),
        {name});
    if (!read) {
        // Unreadable: as for an entry dialled with its own credentials.
        IDX_Login->setChecked(true);
        IDE_Username->clear();
        IDE_Password->clear();
    } else if (q.next()) {
        if (q.value(0).toBool()) {
            IDX_Login->setChecked(true);
            IDE_Username->clear();
            IDE_Password->clear();
        } else {
            IDX_Login->setChecked(false);
            IDE_Username->setText(q.value(1).toString());
            // The table holds the password in protected form; it is turned back into text only for
            // the edit box.
            IDE_Password->setText(Secrets::Unprotect(q.value(2).toString()));
        }
    } else {
        // No stored row: nothing of the entry shown before may be kept for
        // this one (and saved with it on OK).
        IDX_Login->setChecked(true);
        IDE_Username->clear();
        IDE_Password->clear();
    }
    IDB_Apply->setEnabled(true);
}

// A checked box means that Dial-Up Networking supplies the login, so the boxes here are usable
// only when it is unchecked.
void frmConnection::IDX_Login_Click() {
    LoginEnabled(!IDX_Login->isChecked());
    IDB_Apply->setEnabled(true);
}

void frmConnection::IDO_Modem_Click() {
    image_ras->show();
    image_network->hide();
    IDL_Connection->setEnabled(true);
    setBoxColour(IDL_Connection, true);
    IDX_Login->setEnabled(true);
    IDB_Apply->setEnabled(true);
}

void frmConnection::IDO_Network_Click() {
    image_ras->hide();
    image_network->show();
    IDL_Connection->setEnabled(false);
    setBoxColour(IDL_Connection, false);
    IDX_Login->setEnabled(false);
    // Off whatever the check box says, because a network connection needs no login; the check box
    // keeps its state.
    LoginEnabled(false);
    IDB_Apply->setEnabled(true);
}

void frmConnection::IDB_Apply_Click() {
    IDB_Apply->setEnabled(false);
    IDB_OK->setFocus();
}

void frmConnection::IDB_Cancel_Click() {
    reject();
}

void frmConnection::saveEntry(const QString& name) {
    // Checked means the login kept by Dial-Up Networking. The row then gets UseDefault 1 and an
    // empty name and password, which also wipes a login stored earlier.
    const bool ownCredentials = IDX_Login->isChecked();
    const QString userName = ownCredentials ? QString() : IDE_Username->text();
    const QString password = ownCredentials ? QString() : Secrets::Protect(IDE_Password->text());
    // An empty result for a password that is not empty means the protection failed. The row is
    // still written after the message, with the user name and an empty password.
    if (!ownCredentials && password.isEmpty() && !IDE_Password->text().isEmpty()) {
        // Never kept in clear: without its protection the password is not
        // stored, and the user must know that, diagnostics on or not.
        Dialogs::MsgBox(QStringLiteral("The password for this connection could not be stored."),
                        Dialogs::vbExclamation);
    }
    QSqlQuery find(Catalogue::Db());
    if (Catalogue::Exec(find, QStringLiteral("SELECT rowid FROM RAS WHERE Connection = ?"),
                        {name}) &&
        find.next()) {
        // A row that was found is rewritten in place by its rowid, so saving the same entry again
        // does not add a second one.
        QSqlQuery update(Catalogue::Db());
        Catalogue::Exec(update,
                        QStringLiteral("UPDATE RAS SET Connection = ?, UseDefault = ?, "
                                       "UserName = ?, Password = ? WHERE rowid = ?"),
                        {name, ownCredentials ? 1 : 0, userName, password, find.value(0)});
        return;
    }
    QSqlQuery insert(Catalogue::Db());
    Catalogue::Exec(insert,
                    QStringLiteral("INSERT INTO RAS (Connection, UseDefault, UserName, Password) "
                                   "VALUES (?, ?, ?, ?)"),
                    {name, ownCredentials ? 1 : 0, userName, password});
}

// The checks run before the first write, and a failed one returns with the dialog still open and
// nothing stored. The login is checked only when the user has chosen to type one.
void frmConnection::IDB_OK_Click() {
    if (IDO_Modem->isChecked()) {
        const QString name =
            IDL_Connection->currentIndex() >= 0 ? IDL_Connection->currentText() : QString();
        if (name.isEmpty()) {
            Dialogs::MsgBox(QStringLiteral("Please select a valid Dial-Up Networking entry, or "
                                           "connect using the network."),
                            Dialogs::vbInformation);
            return;
        }
        if (!IDX_Login->isChecked()) {
            if (IDE_Username->text().isEmpty()) {
                Dialogs::MsgBox(QStringLiteral("Please enter a valid username."),
                                Dialogs::vbInformation);
                return;
            }
            if (IDE_Password->text().isEmpty()) {
                Dialogs::MsgBox(QStringLiteral("Please enter a valid password."),
                                Dialogs::vbInformation);
                return;
            }
        }
        saveEntry(name);
        UseDialUp = true;
        Settings::SaveSetting(kSection, QStringLiteral("Type"), QStringLiteral("RAS"));
        Settings::SaveSetting(kSection, QStringLiteral("DialUp"), name);
        ConnectionName = name;
    } else {
        // The stored "DialUp" name is left alone, so the entry used last is selected again when
        // the dialog is next opened.
        UseDialUp = false;
        Settings::SaveSetting(kSection, QStringLiteral("Type"), QStringLiteral("NETWORK"));
    }
    accept();
}

// Sees keys from the event filter as well as from the dialog itself. True means the key is used up
// and must go no further; that holds for Escape alone.
bool frmConnection::Form_KeyDown(QKeyEvent* event) {
    IDB_Apply->setEnabled(true);
    if (event->key() == Qt::Key_Escape) {
        IDB_Cancel_Click();
        return true;
    }
    return false;
}

bool frmConnection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (Form_KeyDown(key)) {
            return true;
        }
        // Enter in the name box moves on to the password. Passed on, it would reach the dialog and
        // press its default button.
        if (watched == IDE_Username &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            IDE_Password->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn &&
               (watched == IDE_Username || watched == IDE_Password)) {
        // After the click that gave the focus has placed the cursor.
        auto* edit = static_cast<QLineEdit*>(watched);
        // The edit is the context object, so the queued call is dropped if the edit is gone by
        // then.
        QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// A key that a control ignored comes up to the dialog and passes through Form_KeyDown a second
// time. That does no harm, as the call merely enables IDB_Apply again; Escape has been stopped in
// the filter by then.
void frmConnection::keyPressEvent(QKeyEvent* event) {
    if (Form_KeyDown(event)) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowConnectionDialog() {
    // On the stack, so the dialog and its controls are freed on return. The result of the call is
    // not looked at, because the OK handler has stored everything by itself.
    frmConnection dialog;
    Dialogs::ExecDialog(&dialog);
}
