/*
 * Lets the user add, change and remove the news servers kept in the catalogue's NewsServers table.
 * The combo box lists the servers that are not disabled, and choosing one loads its row into the
 * boxes. Update checks the boxes and then writes the row of the name typed, or inserts one when
 * there is none. Delete only marks a row as disabled, so saving the same name later brings it
 * back. Both end in ShowServers, which reads the list again and shows its first server. Close and
 * Esc go through the same save as Update.
 */
#include "frmNewsServers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "LoginFrame.h"
#include "Secrets.h"

namespace {

void info(const QString& text) {
    Dialogs::MsgBox(text, Dialogs::vbInformation);
}

// The id of the first server of that name (letter case ignored); 0 when none.
qint32 serverIdByName(const QString& name) {
    // Disabled servers are found too, which lets button_update_Click enable an old row again
    // instead of adding a second one. A query that fails gives 0, just like an unknown name.
    QSqlQuery q(Catalogue::Db());
    if (!q.prepare(QStringLiteral("SELECT NewsServerID FROM NewsServers WHERE NewsServer = ? "
                                  "ORDER BY NewsServerID LIMIT 1")))
        return 0;
    q.addBindValue(name);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

} // namespace

// Only builds and connects the controls; the servers are read when the dialog is first shown.
frmNewsServers::frmNewsServers(QWidget* parent)
    : QDialog(parent ? parent : Dialogs::DialogParent()) {
    setObjectName(QStringLiteral("frmNewsServers"));
    setWindowTitle(QStringLiteral("News Servers"));
    // No close box: the window is left through Close (or Esc), which saves.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    frame_Servers = new QGroupBox(QStringLiteral("News Servers"), this);
    IDL_Connection = new QComboBox(frame_Servers);
    IDL_Connection->setObjectName(QStringLiteral("IDL_Connection"));
    IDL_Connection->setEditable(false);
    lbl_server = new QLabel(QStringLiteral("Server:"), frame_Servers);
    txt_server = new QLineEdit(frame_Servers);
    txt_server->setObjectName(QStringLiteral("txt_server"));
    lbl_port = new QLabel(QStringLiteral("Port:"), frame_Servers);
    txt_port = new QLineEdit(QStringLiteral("119"), frame_Servers);
    txt_port->setObjectName(QStringLiteral("txt_port"));
    IDX_TLS = new QCheckBox(QStringLiteral("Secure connection (TLS)"), frame_Servers);
    IDX_TLS->setObjectName(QStringLiteral("IDX_TLS"));
    IDX_Login = new QCheckBox(QStringLiteral("This server requires me to logon."), frame_Servers);
    IDX_Login->setObjectName(QStringLiteral("IDX_Login"));
    const LoginFrame login = MakeLoginFrame(frame_Servers);
    IDF_Login = login.IDF_Login;
    IDC_Username = login.IDC_Username;
    IDE_Username = login.IDE_Username;
    IDC_Password = login.IDC_Password;
    IDE_Password = login.IDE_Password;
    button_new = new QPushButton(QStringLiteral("&New"), frame_Servers);
    button_new->setObjectName(QStringLiteral("button_new"));
    button_update = new QPushButton(QStringLiteral("&Update"), frame_Servers);
    button_update->setObjectName(QStringLiteral("button_update"));
    button_delete = new QPushButton(QStringLiteral("&Delete"), frame_Servers);
    button_delete->setObjectName(QStringLiteral("button_delete"));
    IDB_Cancel = new QPushButton(QStringLiteral("&Close"), this);
    IDB_Cancel->setObjectName(QStringLiteral("IDB_Cancel"));
    // Enter in a box saves what was typed: as the dialog's default, "New" would clear it.
    for (QPushButton* button : {button_new, button_delete, IDB_Cancel})
        button->setAutoDefault(false);
    button_update->setDefault(true);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize) * 2;
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(side, side));

    auto* fields = new QGridLayout;
    fields->addWidget(lbl_server, 0, 0);
    fields->addWidget(txt_server, 0, 1);
    fields->addWidget(lbl_port, 1, 0);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(txt_port);
    portRow->addWidget(IDX_TLS);
    portRow->addStretch();
    fields->addLayout(portRow, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button_new);
    buttons->addWidget(button_update);
    buttons->addWidget(button_delete);

    auto* frame = new QVBoxLayout(frame_Servers);
    frame->addWidget(IDL_Connection);
    frame->addLayout(fields);
    frame->addWidget(IDX_Login);
    frame->addWidget(IDF_Login);
    frame->addLayout(buttons);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(frame_Servers, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(IDB_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The toggled signal comes only with a change, so the login boxes are brought in line with the
    // unticked check box once by hand.
    IDX_Login_Click();

    // The index is -1 when nothing is selected; the boxes then keep what they show.
    connect(IDL_Connection, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            ShowServerInfo(IDL_Connection->itemText(index));
    });
    connect(IDX_Login, &QCheckBox::toggled, this, &frmNewsServers::IDX_Login_Click);
    // Only a person's click proposes a port; showing a stored server does not.
    connect(IDX_TLS, &QCheckBox::clicked, this, &frmNewsServers::IDX_TLS_Click);
    connect(button_new, &QPushButton::clicked, this, &frmNewsServers::button_new_Click);
    connect(button_update, &QPushButton::clicked, this, [this] { button_update_Click(); });
    connect(button_delete, &QPushButton::clicked, this, &frmNewsServers::button_delete_Click);
    connect(IDB_Cancel, &QPushButton::clicked, this, &frmNewsServers::IDB_Cancel_Click);
    // The filter sees a key before the control does, so Esc works the same from each of these
    // controls and Enter can move between boxes. The casts give the braced list the single element
    // type that the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(txt_server), static_cast<QWidget*>(txt_port),
                       static_cast<QWidget*>(IDE_Username), static_cast<QWidget*>(IDE_Password),
                       static_cast<QWidget*>(IDL_Connection), static_cast<QWidget*>(IDX_Login),
                       static_cast<QWidget*>(IDX_TLS), static_cast<QWidget*>(button_new),
                       static_cast<QWidget*>(button_update), static_cast<QWidget*>(button_delete),
                       static_cast<QWidget*>(IDB_Cancel)}) {
        w->installEventFilter(this);
    }
}

frmNewsServers::~frmNewsServers() = default;

void frmNewsServers::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later show events, such as the one after being minimised, must neither move the window nor
    // replace what the user has typed.
    if (activated_)
        return;
    activated_ = true;
    // Moves the top left corner so that both centres meet: a screen centre of (960, 520) and a
    // window centre of (200, 150) give (760, 370).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    ShowServers();
}

void frmNewsServers::ShowServers() {
    {
        // The first item added to an empty combo box becomes current and would emit
        // currentIndexChanged, loading a server while the list is still being read. The block ends
        // with these braces, so later choices are reported again.
        const QSignalBlocker block(IDL_Connection);
        IDL_Connection->clear();
        QSqlQuery q(Catalogue::Db());
        // A row whose Disabled was never set counts as enabled.
        if (q.exec(QStringLiteral("SELECT NewsServer FROM NewsServers WHERE Disabled IS NULL OR "
                                  "Disabled = 0 ORDER BY NewsServerID"))) {
            while (q.next())
                IDL_Connection->addItem(CatalogueValue::Text(q.value(0)));
        }
    }
    if (IDL_Connection->count() > 0) {
        IDL_Connection->setCurrentIndex(0);
        // Called directly because index 0 is already current after the filling, so the line above
        // emits no signal.
        ShowServerInfo(IDL_Connection->itemText(0));
    } else {
        IDL_Connection->setCurrentIndex(-1);
        txt_server->setFocus();
    }
}

void frmNewsServers::ShowServerInfo(const QString& name) {
    // Takes the lowest id of that name, the same row serverIdByName picks, so the row shown is the
    // row a save changes. When no row is found, only the name box changes and the others keep
    // their contents.
    QSqlQuery q(Catalogue::Db());
    if (q.prepare(QStringLiteral("SELECT RequiresLogon, UserName, Password, Port, UseTLS FROM "
                                 "NewsServers WHERE NewsServer = ? ORDER BY NewsServerID "
                                 "LIMIT 1"))) {
        q.addBindValue(name);
        if (q.exec() && q.next()) {
            // A change here emits toggled, and IDX_Login_Click then enables or disables the login
            // boxes.
            IDX_Login->setChecked(CatalogueValue::Bool(q.value(0)));
            IDE_Username->setText(CatalogueValue::Text(q.value(1)));
            const QString stored = CatalogueValue::Text(q.value(2));
            IDE_Password->setText(stored.isEmpty() ? QString() : Secrets::Unprotect(stored));
            // A server without a stored port shows an empty box, not a 0. Saving it then asks for
            // a port, and clicking the TLS box fills one in.
            txt_port->setText(
                q.value(3).isNull() ? QString() : QString::number(CatalogueValue::Int(q.value(3))));
            IDX_TLS->setChecked(CatalogueValue::Bool(q.value(4)));
        }
    }
    txt_server->setText(name);
}

// Only enables or disables; the text stays, so ticking the box again brings back the same name and
// password. button_update_Click writes both whether or not the box is ticked.
void frmNewsServers::IDX_Login_Click() {
    const bool on = IDX_Login->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(IDE_Username), static_cast<QWidget*>(IDE_Password),
                       static_cast<QWidget*>(IDC_Username), static_cast<QWidget*>(IDC_Password),
                       static_cast<QWidget*>(IDF_Login)}) {
        w->setEnabled(on);
    }
}

void frmNewsServers::IDX_TLS_Click(bool checked) {
    // The usual port of the other kind of connection takes the place of the usual one; a port
    // of the user's own choosing stays.
    const QString port = txt_port->text().trimmed();
    // From 119 or an empty box, ticking gives 563 and unticking gives 119 again. A port such as
    // 8119 matches neither case and is left alone both times.
    if (checked && (port.isEmpty() || port == QLatin1String("119")))
        txt_port->setText(QStringLiteral("563"));
    else if (!checked && (port.isEmpty() || port == QLatin1String("563")))
        txt_port->setText(QStringLiteral("119"));
}

// Writes nothing; the row is made by the next save. The port, the TLS box and the combo box keep
// their state, so Delete still means the server selected in the list, not the empty name box.
void frmNewsServers::button_new_Click() {
    txt_server->clear();
    IDE_Username->clear();
    IDE_Password->clear();
    IDX_Login->setChecked(false);
    txt_server->setFocus();
}

// The name typed decides which row is written. Changing "news.a" to "news.b" in the box therefore
// leaves the row of news.a as it was and updates news.b, or adds it when there is none. A result
// of false means that a check failed, its message was shown and the table was not touched.
bool frmNewsServers::button_update_Click() {
    const QString name = txt_server->text();
    if (name.isEmpty()) {
        info(QStringLiteral("Please enter a valid News Server."));
        return false;
    }
    bool isNumber = false;
    const int port = txt_port->text().toInt(&isNumber);
    // Letters or an empty box fail the conversion; 0 and 65536 convert but fail the range.
    if (!isNumber || port < 1 || port > 65535) {
        info(QStringLiteral("Please select a valid port from 1 to 65535.\nUsually, the port will "
                            "be 119, or 563 for a secure connection."));
        return false;
    }
    // Name and password are required only when the server asks for a logon.
    if (IDX_Login->isChecked()) {
        if (IDE_Username->text().isEmpty()) {
            info(QStringLiteral("Please enter a valid user name."));
            return false;
        }
        if (IDE_Password->text().isEmpty()) {
            info(QStringLiteral("Please enter a valid password."));
            return false;
        }
    }
    const QString password = IDE_Password->text();
    const QString stored = password.isEmpty() ? QString() : Secrets::Protect(password);
    // An empty result for a password that is not empty counts as a failed protection. An empty
    // password is allowed through and stored as empty text.
    if (!password.isEmpty() && stored.isEmpty()) {
        // Never written in the clear.
        info(QStringLiteral("The password could not be stored protected, so the server was not "
                            "saved."));
        return false;
    }
    const qint32 id = serverIdByName(name);
    QSqlQuery q(Catalogue::Db());
    // Both statements take the same first six values in the same order, so one set of bindings
    // serves both, and only the UPDATE has a seventh, the id. A new column must go to the same
    // position in both. Each sets Disabled to 0, which is how a deleted server returns to the
    // list.
    const bool prepared =
        id > 0 ? q.prepare(QStringLiteral("UPDATE NewsServers SET NewsServer = ?, Port = ?, "
                                          "RequiresLogon = ?, UserName = ?, Password = ?, "
                                          "UseTLS = ?, Disabled = 0 WHERE NewsServerID = ?"))
               : q.prepare(QStringLiteral("INSERT INTO NewsServers (NewsServer, Port, "
                                          "RequiresLogon, UserName, Password, UseTLS, Disabled) "
                                          "VALUES (?, ?, ?, ?, ?, ?, 0)"));
    if (prepared) {
        q.addBindValue(name);
        q.addBindValue(port);
        // True is written as -1 here and as 1 for UseTLS; ShowServerInfo reads both through
        // CatalogueValue::Bool.
        q.addBindValue(IDX_Login->isChecked() ? -1 : 0);
        q.addBindValue(IDE_Username->text());
        q.addBindValue(stored);
        q.addBindValue(IDX_TLS->isChecked() ? 1 : 0);
        if (id > 0)
            q.addBindValue(id);
        q.exec();
    }
    // Selects the first server again, so afterwards the boxes may show a different server from the
    // one just saved.
    ShowServers();
    return true;
}

void frmNewsServers::button_delete_Click() {
    const int index = IDL_Connection->currentIndex();
    // Nothing is selected when the list is empty.
    if (index < 0)
        return;
    const QString name = IDL_Connection->itemText(index);
    if (Dialogs::MsgBox(QStringLiteral("Are you sure you want to delete the news server \"") +
                            name + QStringLiteral("\"?"),
                        Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton1) !=
        Dialogs::vbYes)
        return;
    // Matters when the last server goes: ShowServers then leaves the boxes alone, and a name still
    // standing here would be saved on closing, which would enable the deleted server again.
    txt_server->clear();
    const qint32 id = serverIdByName(name);
    QSqlQuery q(Catalogue::Db());
    // The row and its settings stay in the table; the flag is what keeps it out of ShowServers'
    // query.
    if (id > 0 && q.prepare(QStringLiteral("UPDATE NewsServers SET Disabled = -1 WHERE "
                                           "NewsServerID = ?"))) {
        q.addBindValue(id);
        q.exec();
    }
    ShowServers();
    if (IDL_Connection->count() == 0)
        txt_server->setFocus();
}

// An empty name box, as button_new_Click leaves it, means there is nothing to save. An entry that
// was not changed is written again. The dialog closes whatever the save returned.
void frmNewsServers::IDB_Cancel_Click() {
    // Closing saves the entry shown; one that fails a check shows its message and is not saved.
    if (!txt_server->text().isEmpty())
        button_update_Click();
    accept();
}

bool frmNewsServers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            IDB_Cancel_Click();
            // The key ends here, so the same press does not reach keyPressEvent and save a second
            // time.
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Taking the key keeps it from the dialog, whose default button is Update. In the port and
        // password boxes Enter is not taken, and so it saves.
        if (enter && watched == txt_server) {
            txt_port->setFocus();
            return true;
        }
        if (enter && watched == IDE_Username) {
            IDE_Password->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn &&
               (watched == txt_server || watched == txt_port || watched == IDE_Username ||
                watched == IDE_Password)) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// Handles Esc when the key reaches the dialog itself. QDialog's own handling would reject the
// dialog and skip the save.
void frmNewsServers::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        IDB_Cancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowNewsServers() {
    // Lives on the stack, so it is destroyed as soon as ExecDialog returns.
    frmNewsServers dialog;
    Dialogs::ExecDialog(&dialog);
}
