/*
 * Runs the first run wizard with its modal windows answered by a script, then checks which windows
 * came up, in what order, and which connection type was stored. Each expected show goes to play,
 * which notes the window's name in seen_, takes the next word from actions_ and presses the
 * matching button on the real page. The news servers window is a fake that writes to the same
 * seen_ list but uses up no action. init must set up the profile, the dialling fake and the dialog
 * script before a run, and cleanup checks that the whole script was used.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "AppState.h"
#include "ConnectionDialog.h"
#include "DialUpService.h"
#include "FirstRunWizard.h"
#include "FormPlacement.h"
#include "ScriptedDialogs.h"
#include "DialUpTestSupport.h"
#include "ScriptedRas.h"
#include "Settings.h"
#include "TempProfile.h"
#include "WindowServices.h"

namespace {

// Keeps a reference to the test's own list, so its entry lands in sequence with those made by
// play.
class FakeNewsServers final : public WindowServices::ModalDialogService {
public:
    explicit FakeNewsServers(QStringList& seen) : seen_(seen) {}
    void Show() override { seen_ << QStringLiteral("frmNewsServers"); }

private:
    QStringList& seen_;
};

QString connectionType() {
    return Settings::GetSetting(QStringLiteral("Connection"), QStringLiteral("Type"),
                                QStringLiteral("<none>"));
}

} // namespace

class TestWizard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paths_data();
    void paths();
    void pages_data();
    void pages();
    void freshPagesAtEveryOpening();

private:
    // Plays one modal show: notes the window and does what the script says.
    int play(QDialog* dialog);

    std::unique_ptr<TempProfile> profile_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FakeNewsServers> newsServers_;
    QStringList seen_;
    // Words still to be played, consumed from the front, one per window that reaches play.
    QStringList actions_;
};

void TestWizard::init() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    // The dialling fake offers a single entry, so the result does not depend on connections set up
    // on the machine.
    ScriptedRas::Install([](ScriptedRas& ras) { ras.entries = {QStringLiteral("Dial ISP")}; });
    seen_.clear();
    actions_.clear();
    newsServers_ = std::make_unique<FakeNewsServers>(seen_);
    // The service table gets a plain pointer while newsServers_ keeps ownership. cleanup clears
    // the table.
    WindowServices::Services().newsServers = newsServers_.get();
    UseDialUp = true; // as a fresh start reads an empty connection type
    dialogs_ = std::make_unique<ScriptedDialogs>();
}

void TestWizard::cleanup() {
    // A failed check in init returns before the script is created, so the pointer can be null
    // here.
    if (dialogs_) {
        QVERIFY2(dialogs_->allConsumed(), "a scripted window was never shown");
    }
    dialogs_.reset();
    WindowServices::Reset();
    TearDownDialUp();
    profile_.reset();
}

int TestWizard::play(QDialog* dialog) {
    // Noted before any button is pressed, so a window that is cancelled still counts as seen.
    seen_ << dialog->objectName();
    // With no words left the action is empty, which presses Next on a page but cancels the
    // connection dialog.
    const QString action = actions_.isEmpty() ? QString() : actions_.takeFirst();
    if (auto* connection = qobject_cast<frmConnection*>(dialog)) {
        // Any word other than ok cancels, including the "close" used in the rows.
        if (action == QLatin1String("ok")) {
            connection->IDB_OK_Click();
        } else {
            connection->IDB_Cancel_Click();
        }
        return connection->result();
    }
    auto* page = qobject_cast<WizardPage*>(dialog);
    if (!page) {
        return QDialog::Rejected;
    }
    // Choosing an option does not end the step. The code falls through to the Next click below, so
    // one word covers both the choice and the move to the next page.
    if (auto* welcome = qobject_cast<frmWelcome*>(dialog)) {
        if (action == QLatin1String("modem")) {
            welcome->option_modem->setChecked(true);
        } else if (action == QLatin1String("lan")) {
            welcome->option_lan->setChecked(true);
        }
    }
    if (action == QLatin1String("esc")) {
        // Keys reach the page before its controls.
        QTest::keyClick(page->button_Next, Qt::Key_Escape);
    } else if (action == QLatin1String("cancel")) {
        page->button_cancel->click();
    } else {
        // Reached by modem, lan, next and an empty word alike.
        page->button_Next->click();
    }
    return page->result();
}

// The seen list is longer than the actions wherever the news servers window appears, because that
// fake takes no word: three actions for four windows on the LAN path, five for six on the full
// modem path.
void TestWizard::paths_data() {
    QTest::addColumn<QStringList>("actions"); // one per modal window, in order
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("useDialUp");

    const QStringList lanChain = {"frmWelcome", "frmNewsExplain", "frmNewsServers", "frmFinished"};
    QTest::newRow("LAN stores NETWORK")
        << QStringList{"lan", "next", "next"} << lanChain << "NETWORK" << false;
    QTest::newRow("neither option behaves like LAN")
        << QStringList{"next", "next", "next"} << lanChain << "NETWORK" << false;
    QTest::newRow("modem, connection confirmed")
        << QStringList{"modem", "next", "ok", "next", "next"}
        << QStringList{"frmWelcome",     "frmRASExplain",  "frmConnection",
                       "frmNewsExplain", "frmNewsServers", "frmFinished"}
        << "RAS" << true;
    // Closing the dialog stores no type, and UseDialUp keeps the true that init gave it.
    QTest::newRow("modem, connection dialog closed: news pages still follow")
        << QStringList{"modem", "next", "close", "next", "next"}
        << QStringList{"frmWelcome",     "frmRASExplain",  "frmConnection",
                       "frmNewsExplain", "frmNewsServers", "frmFinished"}
        << "<none>" << true;
    QTest::newRow("Cancel on the first page")
        << QStringList{"cancel"} << QStringList{"frmWelcome"} << "<none>" << true;
    QTest::newRow("Esc on the first page")
        << QStringList{"esc"} << QStringList{"frmWelcome"} << "<none>" << true;
    QTest::newRow("Esc on the connection page: no news pages")
        << QStringList{"modem", "esc"} << QStringList{"frmWelcome", "frmRASExplain"} << "<none>"
        << true;
    // NETWORK is already stored when the news page appears, so leaving there does not undo the
    // choice.
    QTest::newRow("Esc on the news page")
        << QStringList{"lan", "esc"} << QStringList{"frmWelcome", "frmNewsExplain"} << "NETWORK"
        << false;
    QTest::newRow("Esc on the last page acts as Finished")
        << QStringList{"lan", "next", "esc"} << lanChain << "NETWORK" << false;
}

void TestWizard::paths() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, seen);
    QFETCH(QString, type);
    QFETCH(bool, useDialUp);

    actions_ = actions;
    for (int i = 0; i < actions.size(); ++i) {
        // One expectation per word. The lambda reads actions_ when its window is shown, so all of
        // them can be identical.
        dialogs_->expectDialog([this](QDialog* d) { return play(d); });
    }

    RunFirstRunWizard();

    QCOMPARE(seen_, seen);
    // Leftover words would mean that the wizard stopped earlier than the row says.
    QVERIFY(actions_.isEmpty());
    QCOMPARE(connectionType(), type);
    QCOMPARE(UseDialUp, useDialUp);
}

// A twip is 1/1440 inch, so at 96 dots per inch 4665 twips make 311 pixels and 3645 make 243.
void TestWizard::pages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<int>("heightTwips");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("hasCancel");

    QTest::newRow("welcome") << "frmWelcome"
                             << "Welcome to Wendrin!" << 4665 << 3645 << "&Next" << true;
    QTest::newRow("connection") << "frmRASExplain"
                                << "Connection Setup" << 4665 << 3645 << "&Next" << true;
    QTest::newRow("news") << "frmNewsExplain"
                          << "News Server Setup" << 4665 << 4155 << "&Next" << true;
    QTest::newRow("finished") << "frmFinished"
                              << "That's it!" << 4680 << 3645 << "&Finished" << false;
}

void TestWizard::pages() {
    QFETCH(QString, name);
    QFETCH(QString, heading);
    QFETCH(int, widthTwips);
    QFETCH(int, heightTwips);
    QFETCH(QString, next);
    QFETCH(bool, hasCancel);

    std::unique_ptr<WizardPage> page;
    if (name == QLatin1String("frmWelcome")) {
        page = std::make_unique<frmWelcome>();
    } else if (name == QLatin1String("frmRASExplain")) {
        page = std::make_unique<frmRASExplain>();
    } else if (name == QLatin1String("frmNewsExplain")) {
        page = std::make_unique<frmNewsExplain>();
    } else {
        // Takes any other name too. The object name check below then fails for a row with a
        // mistyped name.
        page = std::make_unique<frmFinished>();
    }
    QCOMPARE(page->objectName(), name);
    QCOMPARE(page->windowTitle(), QStringLiteral("Welcome To Wendrin"));
    QCOMPARE(page->heading->text(), heading);
    QCOMPARE(page->heading->font().family(), QStringLiteral("Arial"));
    QCOMPARE(page->heading->font().pointSize(), 12);
    QCOMPARE(page->button_Next->text(), next);
    // The last page has a null button_cancel, so the text comparison that follows tests the
    // pointer before using it.
    QCOMPARE(page->button_cancel != nullptr, hasCancel);
    QCOMPARE(page->button_cancel ? page->button_cancel->text() : QString(),
             hasCancel ? QStringLiteral("&Cancel") : QString());
    // Fixed, at least as large as stated.
    QCOMPARE(page->minimumSize(), page->maximumSize());
    // The stated size is a lower bound, which leaves room for a page that needs more space.
    QVERIFY(page->width() >= TwipsToPixelsX(widthTwips, page.get()));
    QVERIFY(page->height() >= TwipsToPixelsY(heightTwips, page.get()));
}

// The first run picks modem and leaves on the connection page. The second must start with neither
// option chosen.
void TestWizard::freshPagesAtEveryOpening() {
    actions_ = {QStringLiteral("modem"), QStringLiteral("esc")};
    dialogs_->expectDialog([this](QDialog* d) { return play(d); });
    dialogs_->expectDialog([this](QDialog* d) { return play(d); });
    RunFirstRunWizard();

    // Starts as true so that the test fails if the second welcome page is never examined.
    bool modemStillChosen = true;
    // Does not use play, because the options have to be read before anything on the page is
    // pressed.
    dialogs_->expectDialog([&modemStillChosen](QDialog* d) {
        auto* welcome = qobject_cast<frmWelcome*>(d);
        modemStillChosen = welcome->option_modem->isChecked() || welcome->option_lan->isChecked();
        welcome->button_cancel->click();
        return welcome->result();
    });
    RunFirstRunWizard();
    QVERIFY(!modemStillChosen);
}

QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
