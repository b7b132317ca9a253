/*
 * Runs the first-run questions as a chain of modal dialogs. The base class builds the common frame
 * and turns Esc into a button press, while the derived pages add their text and decide what Next
 * leads to. A Next handler hides its page and runs the next one from a nested call, so earlier
 * pages stay alive on the stack until the later ones have closed. Cancel closes the page it is
 * pressed on and opens no further one; the handlers underneath then finish normally. The welcome
 * page branches: the modem choice goes through the connection dialog, anything else stores the
 * network type and goes straight to the news page.
 */
#include "FirstRunWizard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "AppState.h"
#include "ConnectionDialog.h"
#include "Dialogs.h"
#include "FormPlacement.h"
#include "Settings.h"
#include "WindowServices.h"

namespace {

const QString kCaption = QStringLiteral("Welcome To Wendrin");
// The example of the news page and the address of the last page.
const QString kExampleDomain = QStringLiteral("example.com");
const QString kWebAddress = QStringLiteral("www.wendrin.example");

// The text is escaped before the tags go round it, so a "<" or "&" in it is shown as a character
// and not read as markup. The result has to go to addLine with richText set.
QString bold(const QString& text) {
    return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
}

} // namespace

// ---------------------------------------------------------------- WizardPage

WizardPage::WizardPage(const QString& name, int widthTwips, int heightTwips,
                       const QString& headingText, QStyle::StandardPixmap icon, bool lastPage)
    : QDialog(nullptr), widthTwips_(widthTwips), heightTwips_(heightTwips), lastPage_(lastPage) {
    setObjectName(name);
    setWindowTitle(kCaption);
    // Fixed border, no control box, no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    picture->setPixmap(style()->standardIcon(icon).pixmap(side, side));
    heading = new QLabel(headingText, this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(QFont(QStringLiteral("Arial"), 12));

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(heading, 1);

    body = new QVBoxLayout;
    body->setSpacing(2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    button_Next =
        new QPushButton(lastPage ? QStringLiteral("&Finished") : QStringLiteral("&Next"), this);
    button_Next->setObjectName(QStringLiteral("button_Next"));
    // The handler is virtual and is looked up at the click, long after construction, so the
    // derived page's version runs.
    connect(button_Next, &QPushButton::clicked, this, [this] { button_Next_Click(); });
    buttons->addWidget(button_Next);
    // On the last page button_cancel stays null, so code that uses it has to know which kind of
    // page it has.
    if (!lastPage) {
        button_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        button_cancel->setObjectName(QStringLiteral("button_cancel"));
        connect(button_cancel, &QPushButton::clicked, this, [this] { button_cancel_Click(); });
        buttons->addWidget(button_cancel);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body);
    layout->addStretch();
    layout->addLayout(buttons);
}

// Has to be the last call of a derived constructor: the size hint counts the lines added so far,
// and the key filter reaches just the children that exist by now.
void WizardPage::finishLayout() {
    // The page's stated size, grown where this desktop's fonts need more room.
    const QSize stated(TwipsToPixelsX(widthTwips_, this), TwipsToPixelsY(heightTwips_, this));
    // Width and height are compared separately. At 96 dots per inch 4665 twips are 311 pixels; if
    // the text needs 360, the page becomes 360 wide and keeps its stated height if that is enough.
    setFixedSize(stated.expandedTo(sizeHint()));
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->installEventFilter(this); // the page sees keys first
    }
}

QLabel* WizardPage::addLine(const QString& text, bool richText) {
    auto* line = new QLabel(text, this);
    line->setTextFormat(richText ? Qt::RichText : Qt::PlainText);
    body->addWidget(line);
    return line;
}

void WizardPage::addGap() {
    body->addSpacing(10);
}

void WizardPage::button_cancel_Click() {
    reject();
}

// Returns true when the key has been used up, which tells both callers below to pass it no
// further.
bool WizardPage::Form_KeyPress(int key) {
    if (key != Qt::Key_Escape) {
        return false;
    }
    if (lastPage_) {
        button_Next_Click();
    } else {
        button_cancel_Click();
    }
    return true;
}

bool WizardPage::eventFilter(QObject* watched, QEvent* event) {
    // Catches Esc on its way to a focused button or option, before that control can handle it.
    if (event->type() == QEvent::KeyPress && Form_KeyPress(static_cast<QKeyEvent*>(event)->key())) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Covers keys that reach the page itself. Without it QDialog would answer Esc with a reject, and
// the last page would end as cancelled and not as finished.
void WizardPage::keyPressEvent(QKeyEvent* event) {
    if (Form_KeyPress(event->key())) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void WizardPage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the part of the screen that task bars leave free. With 1920 by 1040 free and a
    // page of 400 by 300, the centres (959, 519) and (199, 149) give the position (760, 370).
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// ---------------------------------------------------------------- frmWelcome

frmWelcome::frmWelcome()
    : WizardPage(QStringLiteral("frmWelcome"), 4665, 3645, QStringLiteral("Welcome to Wendrin!"),
                 QStyle::SP_MessageBoxInformation, false) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(palette);
    setAutoFillBackground(true);

    addLine(QStringLiteral("Before we get started, there are a few things we need to know."));
    addGap();
    // Both options have the page as parent, so Qt lets one exclude the other. Neither is ticked at
    // the start, which is why the Next handler has to cope with no choice.
    option_modem =
        new QRadioButton(QStringLiteral("Do you use the modem to dial into the Internet?"), this);
    option_modem->setObjectName(QStringLiteral("option_modem"));
    body->addWidget(option_modem);
    QLabel* orLine = addLine(QStringLiteral("or"));
    QFont small = orLine->font();
    small.setPointSizeF(9.75);
    orLine->setFont(small);
    option_lan =
        new QRadioButton(QStringLiteral("Do you use a LAN to connect to the Internet?"), this);
    option_lan->setObjectName(QStringLiteral("option_lan"));
    body->addWidget(option_lan);
    finishLayout();
}

// The page is hidden before the next one opens, and accepted once that one has returned, however
// it ended.
void frmWelcome::button_Next_Click() {
    hide();
    if (option_modem->isChecked()) {
        frmRASExplain next;
        Dialogs::ExecDialog(&next);
    } else {
        // The LAN, or nothing chosen.
        UseDialUp = false;
        // The main window offers the wizard while this setting reads empty, so storing a type here
        // keeps it from coming back at the next start.
        Settings::SaveSetting(QStringLiteral("Connection"), QStringLiteral("Type"),
                              QStringLiteral("NETWORK"));
        frmNewsExplain next;
        Dialogs::ExecDialog(&next);
    }
    accept();
}

// ---------------------------------------------------------------- frmRASExplain

frmRASExplain::frmRASExplain()
    : WizardPage(QStringLiteral("frmRASExplain"), 4665, 3645, QStringLiteral("Connection Setup"),
                 QStyle::SP_ComputerIcon, false) {
    addLine(QStringLiteral("The next screen you see will allow you to select the Internet"));
    addLine(QStringLiteral("connection you want Wendrin to use."));
    addGap();
    addLine(QStringLiteral("You can change any of the connection options any time by"));
    addLine(QStringLiteral("Selecting the Configuration item from the View menu."));
    finishLayout();
}

void frmRASExplain::button_Next_Click() {
    hide();
    ShowConnectionDialog();
    // accept() closes this page but does not leave the handler, so the news page still opens from
    // here. It does so whatever came of the connection dialog.
    accept();
    frmNewsExplain next;
    Dialogs::ExecDialog(&next);
}

// ---------------------------------------------------------------- frmNewsExplain

frmNewsExplain::frmNewsExplain()
    : WizardPage(QStringLiteral("frmNewsExplain"), 4665, 4155, QStringLiteral("News Server Setup"),
                 QStyle::SP_FileDialogDetailedView, false) {
    addLine(QStringLiteral("Before using any of the powerful news retrieval features that"));
    addLine(QStringLiteral("Wendrin provides, you will need to set up your news server."));
    addLine(QStringLiteral("News servers are usually named in the following manner:"));
    addGap();
    addLine(bold(QStringLiteral("news.") + kExampleDomain), true);
    addGap();
    addLine(QStringLiteral("where ") + bold(kExampleDomain), true);
    addLine(QStringLiteral("is the last part of your email address. For example, if your email"));
    addLine(QStringLiteral("address is jane.doe@") + kExampleDomain +
            QStringLiteral(", your news server is most likely"));
    addLine(QStringLiteral("named news.") + kExampleDomain + QStringLiteral("."));
    addGap();
    addLine(QStringLiteral("If you are having problems, contact your network administrator"));
    addLine(QStringLiteral("or your local Internet Server Provider. (ISP)"));
    finishLayout();
}

void frmNewsExplain::button_Next_Click() {
    hide();
    // Without a news-server service the step is passed over and the wizard still reaches its last
    // page.
    if (auto* newsServers = WindowServices::Services().newsServers) {
        newsServers->Show();
    }
    // Lets pending events, such as repaints after the news-server dialog, be handled before the
    // last page appears.
    QCoreApplication::processEvents();
    frmFinished last;
    Dialogs::ExecDialog(&last);
    accept();
}

// ---------------------------------------------------------------- frmFinished

frmFinished::frmFinished()
    : WizardPage(QStringLiteral("frmFinished"), 4680, 3645, QStringLiteral("That's it!"),
                 QStyle::SP_DialogApplyButton, true) {
    addLine(QStringLiteral("Wendrin is now ready to run!"));
    addGap();
    addLine(QStringLiteral("For the latest upgrades and news about Wendrin, be sure to "));
    addLine(QStringLiteral("visit our web page at"));
    addLine(bold(kWebAddress), true);
    finishLayout();
}

void frmFinished::button_Next_Click() {
    accept();
}

// Blocks until the nested handlers have unwound. The outcome is not reported, so a caller cannot
// tell a cancelled run from a finished one here.
void RunFirstRunWizard() {
    frmWelcome first;
    Dialogs::ExecDialog(&first);
}
