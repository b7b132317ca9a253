/*
 * Builds the news reader window and turns its buttons, lists and menus into work on a
 * ReaderConnection and the catalogue. Choosing a server fills the group lists; ShowArticles fills
 * the header list and articleRows_, the map from article number to row that painting, finding and
 * retrieval share. Long fills run the event loop and test the connection's Closing and
 * StopRequested as they go, while Busy keeps server and group from being changed under a fetch.
 * Closing normally just hides the window; its release goes through requestUnload, which holds back
 * until no wait is running.
 */
#include "frmNewsReader.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "AppState.h"
#include "ArticleDisplay.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "DBCombo.h"
#include "Dialogs.h"
#include "EncodedWords.h"
#include "FormPlacement.h"
#include "HelpViewer.h"
#include "MList.h"
#include "PaintPacer.h"
#include "NewsControl.h"
#include "ReaderRetrieval.h"
#include "UseNetLookups.h"
#include "UseNetReadFlags.h"
#include "frmFind.h"
#include "frmManyMessages.h"
#include "mMail.h"

namespace {

// The ESC character is the delimiter of the header list's columns, and the one GetArticleInfo is
// given to split a list entry.
const QString kSep = QString(QChar(27));
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
// Rows are handed to the header list in blocks of this size: 1000 rows go in as 401, 401 and 198.
constexpr int kBatch = 401;

// One function shared by all reader windows, empty until it is set, so callers test it first. It
// takes a server name and returns why the group list did not come whole, or an empty text when it
// did.
std::function<QString(const QString&)>& GroupRetrieval() {
    static std::function<QString(const QString&)> show;
    return show;
}

// A server whose Disabled field is null counts as enabled. A failed query gives an empty list,
// which Form_Load treats like having no servers.
QStringList EnabledServers() {
    QStringList names;
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    if (Catalogue::Exec(q, QStringLiteral("SELECT NewsServer FROM NewsServers WHERE "
                                          "COALESCE(Disabled, 0) = 0 ORDER BY NewsServerID"))) {
        while (q.next()) {
            names.append(q.value(0).toString());
        }
    }
    return names;
}

// In the default rounding mode halves go to the even neighbour: 1 of 8 is 12.5 percent and gives
// 12, while 3 of 8 is 37.5 and gives 38.
int RoundHalfEven(double value) {
    return int(std::nearbyint(value));
}

QPushButton* TopButton(QWidget* parent, const char* name, const QString& caption,
                       const QString& tip) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // At least the designed size; a caption wider than that is not cut.
    b->setMinimumWidth(TwipsToPixelsX(1275, parent));
    b->setFixedHeight(TwipsToPixelsY(780, parent));
    return b;
}

} // namespace

frmNewsReader::frmNewsReader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmNewsReader"));
    setWindowTitle(QStringLiteral("News Reader"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    conn_ = new ReaderConnection(this, this);
    Decoder = new mMail(this);
    Decoder->setObjectName(QStringLiteral("Decoder"));
    // An unload asked for during a wait was only noted in unloadPending_. The end of the last wait
    // is the moment to carry it out.
    connect(conn_, &ReaderConnection::WaitsEnded, this, [this] {
        if (unloadPending_) {
            requestUnload();
        }
    });
    buildLayout();
}

frmNewsReader::~frmNewsReader() {
    // Override cursors are stacked for the whole application, so each one still set by this window
    // must be taken back, or the wait cursor would outlive it.
    while (busyPointer_ > 0) {
        SetBusyPointer(false);
    }
}

void frmNewsReader::SetGroupRetrieval(std::function<void(const QString&)> show) {
    // An empty function has to clear the entry. Wrapped in the lambda below it would pass the
    // callers' test for being set and then throw when called.
    if (!show) {
        GroupRetrieval() = {};
        return;
    }
    // A function without a result cannot report a failure, so the wrapper returns an empty text,
    // which ShowGroups takes as a complete list.
    GroupRetrieval() = [show = std::move(show)](const QString& server) {
        show(server);
        return QString();
    };
}

void frmNewsReader::SetGroupListRetrieval(std::function<QString(const QString&)> fetch) {
    GroupRetrieval() = std::move(fetch);
}

void frmNewsReader::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    IDP_Top = new QFrame(this);
    IDP_Top->setObjectName(QStringLiteral("IDP_Top"));
    IDP_Top->setFixedHeight(TwipsToPixelsY(840, this));
    auto* top = new QHBoxLayout(IDP_Top);
    top->setContentsMargins(2, 2, 2, 2);
    button_stop = TopButton(IDP_Top, "button_stop", QStringLiteral("Stop"),
                            QStringLiteral("Stop the current activity"));
    button_retrieve = TopButton(IDP_Top, "button_retrieve", QStringLiteral("Retrieve Article"),
                                QStringLiteral("Retrieve the current article"));
    button_groups =
        TopButton(IDP_Top, "button_groups", QStringLiteral("Groups"),
                  QStringLiteral("Retrieve a list of newsgroups from the current news server"));
    button_newgroups = TopButton(
        IDP_Top, "button_newgroups", QStringLiteral("New Groups"),
        QStringLiteral("Retrieve a list of the new newsgroups from the current news server"));
    button_online = TopButton(IDP_Top, "button_online", QStringLiteral("Go Offline"),
                              QStringLiteral("Toggle between online and offline"));
    button_close = TopButton(IDP_Top, "button_close", QStringLiteral("Close"),
                             QStringLiteral("Close the screen"));
    button_help = TopButton(IDP_Top, "button_help", QStringLiteral("Help"),
                            QStringLiteral("Help about this screen"));
    for (QPushButton* b : {button_stop, button_retrieve, button_groups, button_newgroups,
                           button_online, button_close, button_help}) {
        top->addWidget(b);
    }
    top->addStretch();
    auto* serverBox = new QVBoxLayout;
    auto* serverLabel = new QLabel(QStringLiteral("News Server"), IDP_Top);
    serverLabel->setObjectName(QStringLiteral("Label1"));
    // The list is read again each time it drops down.
    class ServerList final : public QComboBox {
    public:
        using QComboBox::QComboBox;
        std::function<void()> dropDown;
        void showPopup() override {
            if (dropDown) {
                dropDown();
            }
            QComboBox::showPopup();
        }
    };
    auto* servers = new ServerList(IDP_Top);
    servers->dropDown = [this] { list_servers_DropDown(); };
    list_servers = servers;
    list_servers->setObjectName(QStringLiteral("list_servers"));
    list_servers->setEditable(false);
    list_servers->setMinimumWidth(TwipsToPixelsX(3000, this));
    serverBox->addWidget(serverLabel);
    serverBox->addWidget(list_servers);
    top->addLayout(serverBox);
    outer->addWidget(IDP_Top);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, which is
    // why Form_Load calls list_servers_Click itself.
    connect(list_servers, &QComboBox::activated, this, [this](int) { list_servers_Click(); });

    SSSplitter1 = new QSplitter(Qt::Vertical, this);
    SSSplitter1->setObjectName(QStringLiteral("SSSplitter1"));
    auto* upper = new QSplitter(Qt::Horizontal, SSSplitter1);
    upper->setObjectName(QStringLiteral("SSSplitter1_Upper"));
    SSTab1 = new QTabWidget(upper);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    list_groups = new DBCombo(SSTab1);
    list_groups->setObjectName(QStringLiteral("list_groups"));
    list_new = new QListWidget(SSTab1);
    list_new->setObjectName(QStringLiteral("list_new"));
    list_subscribed = new QListWidget(SSTab1);
    list_subscribed->setObjectName(QStringLiteral("list_subscribed"));
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    list_new->setFont(small);
    list_subscribed->setFont(small);
    SSTab1->addTab(list_groups, QStringLiteral("All Groups"));
    SSTab1->addTab(list_new, QStringLiteral("New Groups"));
    SSTab1->addTab(list_subscribed, QStringLiteral("Subscribed Groups"));
    // Wide enough to show the three tab captions.
    SSTab1->setMinimumWidth(SSTab1->tabBar()->sizeHint().width() + 4);
    list_articles = new MList(upper);
    list_articles->setObjectName(QStringLiteral("list_articles"));
    list_articles->setDelimiter(kSep);
    // The order must match the fields HeaderRow returns. RowSubject relies on the subject being
    // first and RowArticleNumber on the article number being last.
    const char* headings[] = {"Subject", "Size", "From", "Date", "Article Number"};
    const int widths[] = {260, 70, 160, 150, 90};
    for (int i = 0; i < 5; ++i) {
        list_articles->Columns(i).setHeading(QLatin1String(headings[i]));
        list_articles->Columns(i).setWidth(widths[i]);
    }
    upper->addWidget(SSTab1);
    upper->addWidget(list_articles);
    upper->setStretchFactor(0, 1);
    upper->setStretchFactor(1, 3);

    Display = new ArticleDisplay(QStringLiteral("SSPanel3"), SSSplitter1);
    SSSplitter1->addWidget(upper);
    SSSplitter1->addWidget(Display);
    SSSplitter1->setStretchFactor(0, 3);
    SSSplitter1->setStretchFactor(1, 2);
    outer->addWidget(SSSplitter1, 1);

    auto* panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("SSPanel2"));
    panel2->setFixedHeight(TwipsToPixelsY(345, this));
    auto* bottom = new QHBoxLayout(panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    StatusBar = new QStatusBar(panel2);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusText = new QLabel(StatusBar);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    // Error texts of the news control are shown here, and plain text keeps anything in them that
    // looks like a tag from being rendered as markup.
    StatusText->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(StatusText, 1);
    Progress = new QProgressBar(panel2);
    // The status text and the progress bar change with every header of a fill or an update.
    pacer_ = new PaintPacer(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setMaximumWidth(TwipsToPixelsX(3000, this));
    bottom->addWidget(StatusBar, 1);
    bottom->addWidget(Progress);
    outer->addWidget(panel2);
    connect(Display, &ArticleDisplay::AttachmentMenuRequested, this, [] {
        if (IBrowserHost* host = BrowserHost()) {
            host->PopupMenu(QStringLiteral("mnu_attach_main"));
        }
    });

    connect(button_stop, &QPushButton::clicked, this, &frmNewsReader::button_stop_Click);
    connect(button_retrieve, &QPushButton::clicked, this, &frmNewsReader::button_retrieve_Click);
    connect(button_groups, &QPushButton::clicked, this, &frmNewsReader::button_groups_Click);
    connect(button_newgroups, &QPushButton::clicked, this, &frmNewsReader::button_newgroups_Click);
    connect(button_online, &QPushButton::clicked, this, &frmNewsReader::button_online_Click);
    connect(button_close, &QPushButton::clicked, this, &frmNewsReader::button_close_Click);
    connect(button_help, &QPushButton::clicked, this, &frmNewsReader::button_help_Click);
    connect(list_groups, &DBCombo::DblClick, this, &frmNewsReader::list_groups_DblClick);
    connect(list_groups, &DBCombo::KeyPress, this, &frmNewsReader::list_groups_KeyPress);
    connect(list_groups, &DBCombo::MouseDown, this, &frmNewsReader::list_groups_MouseDown);
    connect(list_new, &QListWidget::itemDoubleClicked, this, [this] { list_new_DblClick(); });
    connect(list_subscribed, &QListWidget::itemDoubleClicked, this,
            [this] { list_subscribed_DblClick(); });
    for (QListWidget* list : {list_new, list_subscribed}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // A context menu request carries no button number, so the handlers are given 2, the value
        // they test for as the right button.
        connect(list, &QWidget::customContextMenuRequested, this, [this, list] {
            if (list == list_new) {
                list_new_MouseDown(2);
            } else {
                list_subscribed_MouseDown(2);
            }
        });
    }
    connect(list_articles, &MList::Click, this, &frmNewsReader::list_articles_Click);
    connect(list_articles, &MList::DblClick, this, &frmNewsReader::list_articles_DblClick);
    connect(list_articles, &MList::MouseDown, this,
            [this](int button, int, int, int) { list_articles_MouseDown(button); });
}

// ---------------------------------------------------------------------------
// Life cycle

void frmNewsReader::Form_Load() {
    const QStringList servers = EnabledServers();
    if (servers.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("You have not configured any News Servers yet. Please add "
                                       "a News Server before continuing.\r\n\r\nTo add a News "
                                       "Server, select Configuration from the View menu."),
                        Dialogs::vbInformation, Dialogs::ProductTitle());
        // The window is not released here. Form_Activate finds this flag on the next activation
        // and asks for the unload.
        noServers_ = true;
        return;
    }
    list_servers->clear();
    list_servers->addItems(servers);
    if (conn_->Closing) {
        HideWindow();
        return;
    }
    list_servers->setCurrentIndex(0);
    list_servers_Click();
    SetStatus(QStringLiteral("Idle"));
    // Online means here that server commands go ahead without the question whether to go online.
    // The logon itself comes later, when something is fetched.
    conn_->IsOnline = true;
}

// Runs each time the window is activated. A reader that was closed is only hidden and still has
// Closing set; unless that is cleared, its waits and list fills would end as soon as they began.
void frmNewsReader::Form_Activate() {
    if (noServers_) {
        requestUnload();
        return;
    }
    lineUse_.Take();
    conn_->Closing = false;
}

// Returns true when the window is to be released, which happens only when the program quits or
// there are no servers. Otherwise the emptied window is hidden and kept for the next showing.
bool frmNewsReader::Form_QueryUnload() {
    while (busyPointer_ > 0) {
        SetBusyPointer(false);
    }
    list_articles->Clear();
    articleRows_.clear();
    SetProgress(0);
    SetStatus({});
    // Closing is set before the control is aborted and events run, so that a wait or a list fill
    // that gets its turn there sees it and ends.
    conn_->Closing = true;
    conn_->News()->Abort();
    QCoreApplication::processEvents();
    conn_->News()->Disconnect();
    if (QuitFlag || noServers_) {
        requestUnload();
        return true;
    }
    HideWindow();
    lineUse_.Release();
    return false;
}

// Asks the owner to release the window by a signal instead of deleting it. During a wait the
// request is only noted, and Closing is set to make that wait end soon; WaitsEnded then brings
// control back here.
void frmNewsReader::requestUnload() {
    // Nothing is destroyed inside a wait: the release waits for its end.
    if (conn_->Waiting()) {
        unloadPending_ = true;
        conn_->Closing = true;
        return;
    }
    unloadPending_ = false;
    // Closing, activation and the end of a wait can each lead here, so the flag keeps the signal
    // from going out twice.
    if (!unloadEmitted_) {
        unloadEmitted_ = true;
        HideWindow();
        emit UnloadRequested();
    }
}

void frmNewsReader::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload has already hidden the window or asked for its release, so the event is
    // ignored and Qt does not close the widget as well.
    Form_QueryUnload();
    event->ignore();
}

bool frmNewsReader::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        Form_Activate();
    } else if (e->type() == QEvent::ParentChange) {
        // Placing the reader in a child window changes its parent. Only then does the frame exist
        // whose Show events eventFilter has to watch.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            sub->installEventFilter(this);
        }
    }
    return QWidget::event(e);
}

bool frmNewsReader::eventFilter(QObject* watched, QEvent* e) {
    // The frame shown again without the reader (the child-window area
    // restoring or activating it by itself) would be an empty "News Reader"
    // whose close box empties the header list: a hidden reader comes back
    // only whole, through its own showing, which shows the reader with it.
    if (e->type() == QEvent::Show && watched == parentWidget() && isHidden()) {
        QPointer<QWidget> frame = parentWidget();
        // A proper showing shows the frame first and the reader right after, so the check waits
        // one turn of the event loop. By then the frame may be deleted, replaced or hidden, or the
        // reader visible, and each of these is tested before hiding.
        QTimer::singleShot(0, this, [this, frame] {
            if (frame && frame == parentWidget() && frame->isVisible() && isHidden()) {
                frame->hide();
            }
        });
    }
    return QWidget::eventFilter(watched, e);
}

void frmNewsReader::HideWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        QMdiArea* area = sub->mdiArea();
        sub->hide();
        // A hidden frame stays the area's active window otherwise, and the
        // next activation of the main window would bring it back.
        if (area && area->activeSubWindow() == sub) {
            const QList<QMdiSubWindow*> history =
                area->subWindowList(QMdiArea::ActivationHistoryOrder);
            QMdiSubWindow* next = nullptr;
            // The history ends with the window activated last, so it is walked backwards to find
            // the one used most recently that is visible and not minimized. When there is none,
            // next stays null and the area is left without an active window.
            for (auto it = history.crbegin(); it != history.crend() && !next; ++it) {
                if (*it != sub && (*it)->isVisible() && !(*it)->isMinimized()) {
                    next = *it;
                }
            }
            area->setActiveSubWindow(next);
        }
    }
    hide();
}

// ---------------------------------------------------------------------------
// Buttons

void frmNewsReader::button_close_Click() {
    // Unlike Form_QueryUnload, this does not empty the header list, so the rows are still there
    // when the window is shown again.
    conn_->CloseRequested();
    HideWindow();
    lineUse_.Release();
}

void frmNewsReader::button_online_Click() {
    // The button's caption is the state being toggled. It is compared with the text that
    // SetOnlineLook writes, so the two must be changed together.
    conn_->SetOnline(button_online->text() == QLatin1String("Go Online"));
}

void frmNewsReader::button_stop_Click() {
    conn_->ButtonStop();
}

void frmNewsReader::button_help_Click() {
    ShowHelpTopic(210);
}

void frmNewsReader::button_retrieve_Click() {
    GetArticles();
}

void frmNewsReader::GetArticles() {
    // Each run gets a new object, so the first failure text and the IDs of an earlier run cannot
    // leak into this one. It keeps a reference to this window during its waits, one reason why the
    // window must not be destroyed while one is running.
    ReaderRetrieval run(*this, *Decoder);
    run.Run();
}

void frmNewsReader::SetOnlineLook(bool online) {
    button_online->setText(online ? QStringLiteral("Go Offline") : QStringLiteral("Go Online"));
    button_online->setIcon(
        style()->standardIcon(online ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon));
}

// ---------------------------------------------------------------------------
// IReaderView

void frmNewsReader::SetStatus(const QString& text) {
    pacer_->SetText(StatusText, text);
}

void frmNewsReader::SetProgress(int percent) {
    pacer_->SetValue(Progress, qBound(0, percent, 100));
}

// Calls come in pairs, and busyPointer_ counts those still open. A false without a matching true
// is ignored, because it would take away an override cursor set by another part of the program.
void frmNewsReader::SetBusyPointer(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busyPointer_;
    } else if (busyPointer_ > 0) {
        QApplication::restoreOverrideCursor();
        --busyPointer_;
    }
}

void frmNewsReader::UnpaintQueuedRows() {
    for (qint32 number : std::as_const(retrieveQueue_)) {
        // A queued article may have no row, or one not yet added to the list. The default of -1
        // and the test against the row count skip both.
        const int row = articleRows_.value(QString::number(number), -1);
        if (row >= 0 && row < list_articles->ListCount()) {
            list_articles->setRowForeColor(row, kBlack);
        }
    }
}

bool frmNewsReader::AskHowMany(int count, bool* all, QString* text) {
    frmManyMessages dialog(this);
    // The dialog's result is not looked at. Cancel is recognised by the "-1" it leaves in the
    // count box, so a user who types -1 and confirms has cancelled as well.
    dialog.SetCount(count);
    Dialogs::ExecDialog(&dialog);
    *all = dialog.GetAll();
    *text = dialog.CountText();
    return *text != QLatin1String("-1");
}

// ---------------------------------------------------------------------------
// Group pane

void frmNewsReader::list_servers_DropDown() {
    // Signals are held back while the box is emptied and refilled, so listeners do not take the
    // passing changes of the current entry for a choice.
    const QSignalBlocker block(list_servers);
    list_servers->clear();
    list_servers->addItems(EnabledServers());
    list_servers->setCurrentIndex(-1);
}

void frmNewsReader::list_servers_Click() {
    const QString name =
        list_servers->currentIndex() >= 0 ? list_servers->currentText() : QString();
    if (conn_->Busy && serverChosen_) {
        // No other server while a retrieval runs.
        const QSignalBlocker block(list_servers);
        // The box already shows the new choice, so it is set back to the server in use, with
        // signals blocked.
        list_servers->setCurrentIndex(list_servers->findText(conn_->NewsServer));
        return;
    }
    // Choosing the current server again changes nothing. serverChosen_ lets the very first call
    // past this test, when NewsServer is still empty and could equal an empty name.
    if (serverChosen_ && name == conn_->NewsServer) {
        return;
    }
    serverChosen_ = true;
    // The old connection is dropped and its pending events are handled while NewsServer still
    // names the old server; only then is the name changed.
    conn_->News()->Disconnect();
    QCoreApplication::processEvents();
    conn_->NewsServer = name;
    const qint32 serverId = UseNetModule::GetNewsServerID(name);
    if (serverId != 0) {
        if (UseNetModule::ServerRequiresLogon(serverId)) {
            conn_->Username = UseNetModule::GetServerUserName(serverId);
            conn_->Password = UseNetModule::GetServerPassword(serverId);
        } else {
            // Left as they were, the name and password of the former server would still be set
            // when logging on to this one.
            conn_->Username.clear();
            conn_->Password.clear();
        }
    }
    list_articles->Clear();
    articleRows_.clear();
    ShowGroups();
    // ShowGroups may open a question and fetch a list, and the user can close the window
    // meanwhile. Filling the other two lists would then be wasted.
    if (conn_->Closing) {
        HideWindow();
        return;
    }
    ShowSubscribedGroups();
    ShowNewGroups();
}

// Reads the stored groups into the combo box. When there are none it offers to fetch them and,
// after a Yes, goes round again to read what was stored; if the list is still empty the question
// comes again. A No, or a dial-on-demand gate that does not let it through, ends the loop.
void frmNewsReader::ShowGroups() {
    // A request under way (the group list refreshed while headers come) keeps its status:
    // "Idle" would tell that its rows are all stored and listed.
    const QString running = StatusText->text();
    for (;;) {
        SetStatus(QStringLiteral("Building list of newsgroups..."));
        list_groups->hide();
        SetBusyPointer(true);
        const qint32 serverId = UseNetModule::GetNewsServerID(conn_->NewsServer);
        list_groups->setRecordSource(
            QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE NewsServerID = ? "
                           "ORDER BY NewsGroup"),
            {serverId});
        list_groups->setListField(QStringLiteral("NewsGroup"));
        list_groups->Refresh();
        list_groups->show();
        SetBusyPointer(false);
        bool again = false;
        if (list_groups->ListCount() == 0) {
            const int answer = Dialogs::MsgBox(
                QStringLiteral("You have not retrieved a list of the newsgroups from this News "
                               "Server.\r\nDo you want to retrieve a list now?"),
                Dialogs::vbYesNo | Dialogs::vbQuestion, Dialogs::ProductTitle());
            if (answer == Dialogs::vbYes && DialOnDemand::DialOnDemandGate()) {
                if (GroupRetrieval()) {
                    groupsFailure_ = GroupRetrieval()(UseNetModule::GetNewsServerName(serverId));
                }
                again = true;
            }
        }
        if (!again) {
            break;
        }
    }
    // A list that did not come whole says so over its rows, once.
    const QString failure = std::exchange(groupsFailure_, QString());
    if (conn_->Waiting()) {
        SetStatus(running);
        return;
    }
    SetProgress(0);
    SetStatus(failure.isEmpty() ? QStringLiteral("Idle")
                                : QStringLiteral("Not completed: ") + failure);
}

// Groups whose Subscribed field is null count as not subscribed. The whole list is read anew on
// each call, which keeps it in order of name.
void frmNewsReader::ShowSubscribedGroups() {
    list_subscribed->clear();
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    if (Catalogue::Exec(
            q,
            QStringLiteral("SELECT NewsGroup FROM NewsGroups WHERE COALESCE(Subscribed, "
                           "0) <> 0 AND NewsServerID = ? ORDER BY NewsGroup"),
            {UseNetModule::GetNewsServerID(conn_->NewsServer)})) {
        while (q.next()) {
            list_subscribed->addItem(q.value(0).toString());
        }
    }
    list_subscribed->update();
}

// Reads the stored new groups into their list one by one, running events in between. The list is
// hidden for the fill, so each way out has to show it again.
void frmNewsReader::ShowNewGroups() {
    const QString running = StatusText->text();
    SetStatus(QStringLiteral("Building list of new newsgroups."));
    list_new->hide();
    list_new->clear();
    QStringList names;
    {
        // All names are read inside this block, so the query is gone before the loop below lets
        // events run.
        QSqlQuery q = Catalogue::Query();
        q.setForwardOnly(true);
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT NewsGroup FROM NewNewsGroups WHERE "
                                           "NewsServerID = ? ORDER BY NewsGroup"),
                            {UseNetModule::GetNewsServerID(conn_->NewsServer)})) {
            while (q.next()) {
                names.append(q.value(0).toString());
            }
        }
    }
    const int n = int(names.size());
    for (int i = 1; i <= n; ++i) {
        if (conn_->Closing) {
            HideWindow();
            list_new->show();
            return;
        }
        if (conn_->StopRequested) {
            // A stop is used up here, unlike in ShowArticles, which leaves the flag set. The names
            // added so far stay in the list.
            conn_->StopRequested = false;
            SetProgress(0);
            list_new->show();
            return;
        }
        SetProgress(RoundHalfEven(double(i) / n * 100.0));
        // Events run on each 250th name only, four times for 1000 names, which keeps the fill
        // quick and the window still responsive.
        if (i % 250 == 0) {
            QCoreApplication::processEvents();
        }
        // The events just handled may have closed the window, so the flag is tested again before
        // the next name is added.
        if (conn_->Closing) {
            HideWindow();
            list_new->show();
            return;
        }
        list_new->addItem(names.at(i - 1));
    }
    list_new->show();
    if (conn_->Waiting()) {
        // As in ShowGroups: the request under way keeps its status.
        SetStatus(running);
        return;
    }
    SetProgress(0);
    SetStatus(QStringLiteral("Idle"));
}

void frmNewsReader::button_groups_Click() {
    if (Dialogs::MsgBox(QStringLiteral("Retrieving a list of the newsgroups on a server can take "
                                       "a considerable amount of time.\r\n\r\nAre you sure you "
                                       "want to continue?"),
                        Dialogs::vbYesNo | Dialogs::vbQuestion,
                        Dialogs::ProductTitle()) != Dialogs::vbYes) {
        return;
    }
    if (!conn_->GoOnlinePrompt(QStringLiteral("Before retrieving a list of newsgroups, you will "
                                              "need to log on to the news server."))) {
        return;
    }
    if (!DialOnDemand::DialOnDemandGate()) {
        return;
    }
    if (GroupRetrieval()) {
        // The reason is kept in a member and not shown at once, because ShowGroups writes its own
        // status while it reads the list. It shows the reason at its end and clears it.
        groupsFailure_ = GroupRetrieval()(conn_->NewsServer);
    }
    ShowGroups();
}

void frmNewsReader::button_newgroups_Click() {
    // Its request would give up the header fetch or article retrieval under way.
    if (conn_->Busy) {
        return;
    }
    if (!conn_->GoOnlinePrompt(QStringLiteral("Before retrieving a list of new newsgroups, you "
                                              "will need to log on to the news server."))) {
        return;
    }
    SetStatus(QStringLiteral("Updating headers..."));
    UseNetModule::MergeNewNewsGroups(UseNetModule::GetNewsServerID(conn_->NewsServer));
    if (!conn_->Logon()) {
        return;
    }
    conn_->GettingNewGroups = true;
    SetStatus(QStringLiteral("Retrieving list of new newsgroups..."));
    // The reference of the next request is the moment this one is sent, and
    // it is stored only once this one's groups are: a request that fails
    // leaves the old reference, so no group goes unannounced.
    const QDateTime sent = QDateTime::currentDateTime();
    NewsControl* news = conn_->News();
    // The request is answered after this method has returned, so what the two handlers share lives
    // in shared pointers. The connection handles are among it, since the finishing handler needs
    // them to disconnect both.
    auto stored = std::make_shared<QMetaObject::Connection>();
    auto failed = std::make_shared<bool>(false);
    auto why = std::make_shared<QString>();
    auto onError = std::make_shared<QMetaObject::Connection>();
    *onError = connect(news, &NewsControl::Error, this, [failed, why](const QString& text) {
        *failed = true;
        *why = text;
    });
    // Runs after the list of new groups is rebuilt: a list cut short (refused, closed or reset
    // before its final line) says so instead of "Idle"; a stopped one keeps Stop's "Idle".
    *stored =
        connect(news, &NewsControl::FinishedParsingGroups, this,
                [this, stored, onError, failed, why, sent] {
                    // Both handlers serve a single request. Left connected, they would run again
                    // for the next one and store this request's older time over the newer one.
                    QObject::disconnect(*stored);
                    QObject::disconnect(*onError);
                    if (!*failed) {
                        UseNetModule::SaveLastNewGroupsDate(sent);
                    } else if (!conn_->StopRequested && !conn_->Closing && !conn_->Waiting()) {
                        SetStatus(QStringLiteral("Not completed: ") + *why);
                    }
                });
    news->NewGroups(UseNetModule::GetLastNewGroupsDate());
}

// The cases follow the order in which buildLayout adds the tabs: all groups, new groups,
// subscribed groups. In the last two an entry that is current but not selected counts as no
// choice, and the result is empty.
QString frmNewsReader::SelectedGroup() const {
    switch (SSTab1->currentIndex()) {
    case 0:
        return list_groups->Text();
    case 1:
        return list_new->currentRow() >= 0 && list_new->currentItem()->isSelected()
                   ? list_new->currentItem()->text()
                   : QString();
    case 2:
        return list_subscribed->currentRow() >= 0 && list_subscribed->currentItem()->isSelected()
                   ? list_subscribed->currentItem()->text()
                   : QString();
    default:
        return {};
    }
}

void frmNewsReader::list_groups_DblClick() {
    // A retrieval fetches from the group it began on until it ends.
    if (conn_->Busy) {
        return;
    }
    const QString name = list_groups->Text();
    conn_->NewsGroup = name;
    conn_->GroupSelected = false;
    if (!conn_->OpenNewsGroup(name)) {
        SetStatus(QStringLiteral("Idle"));
    }
}

void frmNewsReader::list_groups_KeyPress(int& code) {
    // Return (13) opens the group like a double-click. The code is passed by reference, so the
    // combo box gets 0 back in place of the key.
    if (code == 13) {
        code = 0;
        list_groups_DblClick();
    }
}

void frmNewsReader::list_new_DblClick() {
    // A retrieval fetches from the group it began on until it ends.
    if (conn_->Busy) {
        return;
    }
    QListWidgetItem* item = list_new->currentItem();
    // Column 1 is the text before the first ESC, and a plain group name without one comes back
    // whole. With no current entry the name is empty.
    const QString name = item ? GetArticleInfo(item->text(), 1, kSep) : QString();
    conn_->GroupSelected = false;
    conn_->NewsGroup = name;
    UseNetModule::AddNewNewsGroup(UseNetModule::GetNewsServerID(conn_->NewsServer), name);
    if (!conn_->OpenNewsGroup(name)) {
        SetStatus(QStringLiteral("Idle"));
    }
}

void frmNewsReader::list_subscribed_DblClick() {
    // A retrieval fetches from the group it began on until it ends.
    if (conn_->Busy) {
        return;
    }
    QListWidgetItem* item = list_subscribed->currentItem();
    const QString name = item ? GetArticleInfo(item->text(), 1, kSep) : QString();
    conn_->GroupSelected = false;
    conn_->NewsGroup = name;
    if (!conn_->OpenNewsGroup(name)) {
        SetStatus(QStringLiteral("Idle"));
    }
}

void frmNewsReader::mnu_news_open_Click() {
    // A retrieval fetches from the group it began on until it ends.
    if (conn_->Busy) {
        return;
    }
    conn_->GroupSelected = false;
    if (!conn_->OpenNewsGroup(SelectedGroup())) {
        SetStatus(QStringLiteral("Idle"));
    }
}

namespace {

// Sets up the shared group menu for one group and pops it up; without a browser host there is no
// menu. A group that is not found in NewsGroups counts as not subscribed, so just one of the two
// subscription entries is enabled.
void GroupMenu(const QString& group, qint32 serverId, bool refreshVisible) {
    IBrowserHost* host = BrowserHost();
    if (!host) {
        return;
    }
    bool subscribed = false;
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT Subscribed FROM NewsGroups WHERE NewsGroupID = ?"),
                        {UseNetModule::GetNewsGroupID(group, serverId)}) &&
        q.next()) {
        subscribed = CatalogueValue::Bool(q.value(0));
    }
    // The query is finished before the menu opens, because the subscription commands write to the
    // table it reads from.
    q.finish();
    if (QAction* a = host->Item(QStringLiteral("mnu_news_subscribe"))) {
        a->setEnabled(!subscribed);
    }
    if (QAction* a = host->Item(QStringLiteral("mnu_news_unsubscribe"))) {
        a->setEnabled(subscribed);
    }
    if (QAction* a = host->Item(QStringLiteral("idm_refresh"))) {
        // The refresh entry leads to ShowGroups, which rebuilds only the list of all groups, so it
        // is shown for that list and hidden for the other two.
        a->setVisible(refreshVisible);
    }
    host->PopupMenu(QStringLiteral("mnu_news_level1"));
}

} // namespace

void frmNewsReader::list_groups_MouseDown(int button) {
    if (button != 2 || list_groups->Text().isEmpty()) {
        return;
    }
    GroupMenu(list_groups->Text(), UseNetModule::GetNewsServerID(conn_->NewsServer), true);
}

void frmNewsReader::list_new_MouseDown(int button) {
    QListWidgetItem* item = list_new->currentItem();
    if (button != 2 || !item || !item->isSelected()) {
        return;
    }
    const qint32 serverId = UseNetModule::GetNewsServerID(conn_->NewsServer);
    // This list is read from NewNewsGroups, whereas GroupMenu looks the group up in NewsGroups.
    // That is why the group goes through AddNewNewsGroup before the menu is built.
    UseNetModule::AddNewNewsGroup(serverId, item->text());
    GroupMenu(item->text(), serverId, false);
}

void frmNewsReader::list_subscribed_MouseDown(int button) {
    QListWidgetItem* item = list_subscribed->currentItem();
    if (button != 2 || !item || !item->isSelected()) {
        return;
    }
    GroupMenu(item->text(), UseNetModule::GetNewsServerID(conn_->NewsServer), false);
}

void frmNewsReader::PaintAllRows(const QColor& color) {
    for (int i = 0; i < list_articles->ListCount(); ++i) {
        list_articles->setRowForeColor(i, color);
    }
}

void frmNewsReader::mnu_news_read_Click() {
    MarkSelectedGroup(true);
}

void frmNewsReader::mnu_news_unread_Click() {
    MarkSelectedGroup(false);
}

// Every article of the group chosen in the groups list, read (red) or
// unread (black); its rows are repainted when it is the open group.
void frmNewsReader::MarkSelectedGroup(bool read) {
    const QString group = SelectedGroup();
    if (group.isEmpty()) {
        return;
    }
    const qint32 groupId =
        UseNetModule::GetNewsGroupID(group, UseNetModule::GetNewsServerID(conn_->NewsServer));
    if (read) {
        UseNetModule::MarkGroupRead(groupId);
    } else {
        UseNetModule::MarkGroupUnread(groupId);
    }
    // The group chosen in the lists need not be the open one. Without this test, marking another
    // group would recolour rows that were not changed.
    if (conn_->NewsGroup == group) {
        PaintAllRows(read ? kRed : kBlack);
    }
}

namespace {
void SetSubscribed(const QString& group, const QString& server, bool subscribed) {
    if (group.isEmpty()) {
        return;
    }
    const qint32 serverId = UseNetModule::GetNewsServerID(server);
    QSqlQuery q = Catalogue::Query();
    Catalogue::Exec(q,
                    QStringLiteral("UPDATE NewsGroups SET Subscribed = ? WHERE NewsGroupID = ? AND "
                                   "NewsServerID = ?"),
                    {subscribed ? 1 : 0, UseNetModule::GetNewsGroupID(group, serverId), serverId});
}
} // namespace

void frmNewsReader::mnu_news_subscribe_Click() {
    SetSubscribed(SelectedGroup(), conn_->NewsServer, true);
    // The list is read again from the catalogue instead of being edited, so the group appears in
    // its place by name.
    ShowSubscribedGroups();
}

void frmNewsReader::mnu_news_unsubscribe_Click() {
    SetSubscribed(SelectedGroup(), conn_->NewsServer, false);
    ShowSubscribedGroups();
}

void frmNewsReader::idm_refresh_Click() {
    ShowGroups();
}

// ---------------------------------------------------------------------------
// Header list

QString frmNewsReader::GetArticleInfo(const QString& row, int column, const QString& separator) {
    // Columns count from 1, and a number outside the row is brought back to its nearest end. With
    // the fields a, b and c, column 2 gives b, column 0 gives a and column 9 gives c. Splitting an
    // empty row still yields one empty field, so taking the first or last cannot fail.
    const QStringList fields = row.split(separator);
    if (column < 1) {
        return fields.constFirst();
    }
    return column <= fields.size() ? fields.at(column - 1) : fields.constLast();
}

// The article number is the last field of a row. A row without fields gives an empty text, which
// list_articles_Click takes as no article.
QString frmNewsReader::RowArticleNumber(int row) const {
    const QStringList fields = list_articles->Fields(row);
    return fields.isEmpty() ? QString() : fields.constLast();
}

QString frmNewsReader::RowSubject(int row) const {
    // This is the subject as listed: with its encoded words decoded and, for a reply, with four
    // spaces in front.
    return list_articles->Fields(row).value(0);
}

QStringList frmNewsReader::HeaderRow(const QVariant& subject, const QVariant& size,
                                     const QVariant& from, const QVariant& date,
                                     const QVariant& number, bool reply) const {
    // Every field keeps its column: a missing value leaves its cell empty,
    // and what a field holds (an ESC from a peer feed) never starts another.
    QString sizeText;
    // A missing size and a size of 0 both leave the cell empty. Others are grouped by the locale,
    // so 12345 reads "12,345" in an English one.
    if (!size.isNull()) {
        const qint64 bytes = CatalogueValue::Int(size, 0);
        sizeText = bytes == 0 ? QString() : QLocale().toString(bytes);
    }
    // Subject and sender as their poster wrote them; the stored headers keep the raw text.
    const QString subjectText =
        (reply ? QStringLiteral("    ") : QString()) +
        (subject.isNull() ? QString() : UseNetModule::DecodeHeaderWords(subject.toString()));
    return {subjectText, sizeText, UseNetModule::DecodeHeaderWords(from.toString()),
            date.toString(), QString::number(CatalogueValue::Int(number, 0))};
}

// Reads the group's stored headers in one go, arranges each post with its direct replies beneath
// it, and adds the rows in batches while events run in between. Once the rows are in, articles
// already read are painted red. The order matters: articleRows_ is rebuilt along with the rows and
// must describe this list and not the former one.
void frmNewsReader::ShowArticles(qint32 NewsServerID, qint32 NewsGroupID) {
    // A stop given before the list is touched keeps the old rows, and the flag stays set for the
    // caller.
    if (conn_->StopRequested) {
        return;
    }
    if (conn_->Closing) {
        HideWindow();
        return;
    }
    SetStatus(QStringLiteral("Loading headers...."));
    if (list_articles->ListCount() > 0) {
        list_articles->setListIndex(0);
    }
    list_articles->Clear();
    QCoreApplication::processEvents();
    update();
    articleRows_.clear();
    lastBatches_.clear();
    SetBusyPointer(true);

    struct Header {
        QVariant subject, size, from, date, number;
        QString messageId, reply;
        bool read = false;
    };
    QList<Header> headers;
    {
        // The headers are copied out and the query ends with this block, so it is no longer open
        // when the fill below runs events.
        QSqlQuery q = Catalogue::Query();
        q.setForwardOnly(true);
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT Subject, ArticleSize, \"From\", \"Date\", "
                                           "ArticleNumber, MessageID, Reply, Read FROM "
                                           "GroupHeaders WHERE NewsServerID = ? AND NewsGroupID = "
                                           "? ORDER BY Subject, ArticleNumber"),
                            {NewsServerID, NewsGroupID})) {
            while (q.next()) {
                Header h;
                h.subject = q.value(0);
                h.size = q.value(1);
                h.from = q.value(2);
                h.date = q.value(3);
                h.number = q.value(4);
                h.messageId = q.value(5).toString();
                h.reply = q.value(6).toString();
                h.read = CatalogueValue::Bool(q.value(7));
                headers.append(std::move(h));
            }
        }
    }
    // Top-level posts answer no other; their direct replies are found through
    // one hash. A header whose parent is not a top-level post of the group (a
    // reply to a reply, an orphan) is listed as a top-level post itself.
    QSet<QString> topIds;
    for (const Header& h : std::as_const(headers)) {
        if (h.reply.isEmpty()) {
            topIds.insert(h.messageId);
        }
    }
    QHash<QString, QList<int>> replies; // parent MessageID -> header indexes, in Subject order
    QList<int> tops;
    for (int i = 0; i < headers.size(); ++i) {
        const Header& h = headers.at(i);
        // If A answers nothing, B answers A and C answers B, then only A is in topIds. B is listed
        // beneath A, while C becomes an entry of its own, since its parent B is itself a reply.
        if (!h.reply.isEmpty() && topIds.contains(h.reply)) {
            replies[h.reply].append(i);
        } else {
            tops.append(i);
        }
    }

    QList<QStringList> buffer;
    QList<int> readRows;
    int rowIndex = 0;
    int shown = 0;
    const int n = int(tops.size());
    // Adds a row to the buffer and passes the buffer on when it holds 401 rows. rowIndex also
    // counts rows still in the buffer, so articleRows_ can name up to 400 rows that the list does
    // not have yet; code that uses the map therefore checks the index against the row count.
    auto addRow = [&](const Header& h, bool reply) {
        buffer.append(HeaderRow(h.subject, h.size, h.from, h.date, h.number, reply));
        const QString key = QString::number(CatalogueValue::Int(h.number, 0));
        // When an article number occurs twice, the map keeps its first row.
        if (!articleRows_.contains(key)) {
            articleRows_.insert(key, rowIndex);
        }
        if (h.read) {
            readRows.append(rowIndex);
        }
        ++rowIndex;
        if (buffer.size() == kBatch) {
            list_articles->AddRows(buffer, list_articles->ListCount());
            lastBatches_.append(int(buffer.size()));
            buffer.clear();
        }
    };
    bool stopped = false;
    if (n > 0) {
        QCoreApplication::processEvents();
        for (int v = 1; v <= n; ++v) {
            if (conn_->Closing || conn_->StopRequested) {
                stopped = true;
                break;
            }
            // The percentage counts top-level posts and not rows, because replies are added
            // together with their post. It is passed on only when the whole number changes.
            const int percent = RoundHalfEven(double(v) / n * 100.0);
            if (percent != shown) {
                SetProgress(percent);
                shown = percent;
            }
            // A stop or close that arrives in these events is noticed at the top of the next pass,
            // after this post and its replies have been added.
            if (v % 250 == 0) {
                QCoreApplication::processEvents();
            }
            const Header& top = headers.at(tops.at(v - 1));
            addRow(top, false);
            // Replies are gathered only beneath posts that answer nothing. A header that is listed
            // as an entry of its own although it has a parent needs no lookup.
            if (top.reply.isEmpty()) {
                for (int r : replies.value(top.messageId)) {
                    addRow(headers.at(r), true);
                }
            }
        }
    }
    // The batches handed over so far stay listed, while rows still in the buffer are dropped.
    // articleRows_ may name the dropped ones, and SelectFound turns those down.
    if (stopped) {
        SetBusyPointer(false);
        SetProgress(0);
        return;
    }
    if (!buffer.isEmpty()) {
        list_articles->AddRows(buffer, list_articles->ListCount());
        lastBatches_.append(int(buffer.size()));
    }
    // Colours wait until the last batch is in, because a row index noted in addRow may not have
    // existed in the list at that time.
    for (int row : std::as_const(readRows)) {
        list_articles->setRowForeColor(row, kRed);
    }
    SetBusyPointer(false);
    QCoreApplication::processEvents();
    SetProgress(0);
    // A fetch that ended short says so over its rows.
    SetStatus(conn_->HeadersFailure.isEmpty() ? QStringLiteral("Idle") : conn_->HeadersFailure);
}

void frmNewsReader::list_articles_Click() {
    // The stored copy of the current row's article, when there is one.
    const int row = list_articles->ListIndex();
    const QString number = row >= 0 ? RowArticleNumber(row) : QString();
    const qint32 serverId = UseNetModule::GetNewsServerID(conn_->NewsServer);
    const qint32 groupId = UseNetModule::GetNewsGroupID(conn_->NewsGroup, serverId);
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    if (!number.isEmpty() &&
        Catalogue::Exec(q,
                        QStringLiteral("SELECT \"Index\" FROM Articles WHERE ArticleNumber = ? AND "
                                       "NewsServerID = ? AND NewsGroupID = ? LIMIT 1"),
                        {number.toLongLong(), serverId, groupId}) &&
        q.next()) {
        // The value is copied and the query finished before the display is set to it. Without a
        // stored copy the panes are only reset: a click does not fetch anything, a double-click
        // does.
        const QVariant index = q.value(0);
        q.finish();
        Display->setArticleCounter(index);
        return;
    }
    q.finish();
    Display->ResetPanes();
}

void frmNewsReader::mnu_attach_open_Click() {
    Display->button_attachment_Click();
}

void frmNewsReader::mnu_attach_saveas_Click() {
    Display->mnu_attach_saveas_Click();
}

void frmNewsReader::mnu_attach_delete_Click() {
    Display->mnu_attach_delete_Click();
}

void frmNewsReader::list_articles_DblClick() {
    mnu_article_read_Click();
}

void frmNewsReader::mnu_article_read_Click() {
    GetArticles();
}

void frmNewsReader::list_articles_MouseDown(int button) {
    if (button != 2 || list_articles->ListIndex() < 0) {
        return;
    }
    IBrowserHost* host = BrowserHost();
    if (!host) {
        return;
    }
    int selected = 0;
    // Only the difference between one selected row and several matters, so counting stops at the
    // second.
    for (int i = 0; i < list_articles->ListCount() && selected < 2; ++i) {
        if (list_articles->Selected(i)) {
            ++selected;
        }
    }
    bool readEnabled = true;
    bool unreadEnabled = true;
    // With a single row, only the command that would change its state is enabled. With several,
    // which may be read and unread mixed, both stay enabled. A header that is not found counts as
    // unread.
    if (selected < 2) {
        const qint32 serverId = UseNetModule::GetNewsServerID(conn_->NewsServer);
        const qint32 groupId = UseNetModule::GetNewsGroupID(conn_->NewsGroup, serverId);
        const QString number = RowArticleNumber(list_articles->ListIndex());
        bool read = false;
        QSqlQuery q = Catalogue::Query();
        q.setForwardOnly(true);
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT Read FROM GroupHeaders WHERE NewsServerID = ? "
                                           "AND NewsGroupID = ? AND ArticleNumber = ?"),
                            {serverId, groupId, number.toLongLong()}) &&
            q.next()) {
            read = CatalogueValue::Bool(q.value(0));
        }
        q.finish();
        readEnabled = !read;
        unreadEnabled = read;
    }
    if (QAction* a = host->Item(QStringLiteral("mnu_article_markread"))) {
        a->setEnabled(readEnabled);
    }
    if (QAction* a = host->Item(QStringLiteral("mnu_article_markunread"))) {
        a->setEnabled(unreadEnabled);
    }
    host->PopupMenu(QStringLiteral("mnu_newsarticle_menu"));
}

void frmNewsReader::mnu_article_markread_Click() {
    MarkSelectedArticles(true);
}

void frmNewsReader::mnu_article_markunread_Click() {
    MarkSelectedArticles(false);
}

// The selected headers of the open group, read (red) or unread (black).
void frmNewsReader::MarkSelectedArticles(bool read) {
    // Rows are walked by index, and each selected one is stored and repainted in the same step, so
    // the list need not be loaded again.
    SetBusyPointer(true);
    const qint32 serverId = UseNetModule::GetNewsServerID(conn_->NewsServer);
    const qint32 groupId = UseNetModule::GetNewsGroupID(conn_->NewsGroup, serverId);
    for (int i = 0; i < list_articles->ListCount(); ++i) {
        if (list_articles->Selected(i)) {
            const QString number = RowArticleNumber(i);
            if (read) {
                UseNetModule::MarkArticleRead(serverId, groupId, number);
            } else {
                UseNetModule::MarkArticleUnread(serverId, groupId, number);
            }
            list_articles->setRowForeColor(i, read ? kRed : kBlack);
        }
    }
    SetBusyPointer(false);
}

void frmNewsReader::mnu_article_selectall_Click() {
    SetBusyPointer(true);
    for (int i = 0; i < list_articles->ListCount(); ++i) {
        list_articles->setSelected(i, true);
    }
    SetBusyPointer(false);
    list_articles->Refresh();
}

// ---------------------------------------------------------------------------
// Find

bool frmNewsReader::FindMatches(const FindHeader& h) const {
    // A plain, case-blind substring test: "%", "_" and "*" are characters
    // like any other.
    return (findSubject_ && h.subject.contains(findText_, Qt::CaseInsensitive)) ||
           (findFrom_ && h.from.contains(findText_, Qt::CaseInsensitive));
}

bool frmNewsReader::SelectFound(const QString& number) {
    const auto it = articleRows_.constFind(number);
    // The article may have no row, a row that was never added because the fill was stopped, or a
    // row that now holds another article. Each gives false, and the caller goes on to the next
    // match.
    if (it == articleRows_.constEnd() || *it >= list_articles->ListCount() ||
        RowArticleNumber(*it) != number) {
        return false;
    }
    list_articles->setSelected(*it, true);
    // The row is made current before the click handler runs, since that handler finds its article
    // through ListIndex.
    list_articles->setListIndex(*it);
    list_articles_Click();
    // Find Next uses this to take the selection off the old match.
    foundRow_ = *it;
    return true;
}

void frmNewsReader::mnu_article_find_Click() {
    // The IDs are taken before the dialog opens, so the search covers the group that was open when
    // it was asked for.
    const qint32 serverId = UseNetModule::GetNewsServerID(conn_->NewsServer);
    const qint32 groupId = UseNetModule::GetNewsGroupID(conn_->NewsGroup, serverId);
    QString text;
    bool subject = false;
    bool from = false;
    bool accepted = false;
    {
        // The dialog is destroyed at the end of this block, so its answers are copied out first.
        frmFind dialog(this);
        accepted = Dialogs::ExecDialog(&dialog) == QDialog::Accepted;
        text = dialog.txt_search->text();
        subject = dialog.chk_subject->isChecked();
        from = dialog.chk_from->isChecked();
    }
    // Repaints the area the dialog covered before the search keeps the window busy.
    update();
    QCoreApplication::processEvents();
    // A cancelled or empty search returns before anything is changed, so Find Next still continues
    // the previous one.
    if (!accepted || text.isEmpty()) {
        return;
    }
    SetBusyPointer(true);
    findText_ = text;
    findSubject_ = subject;
    findFrom_ = from;
    findHeaders_.clear();
    // Find Next starts at findAt_ + 1, so -1 stands for the position before the first header.
    findAt_ = -1;
    findKept_ = true;
    {
        QSqlQuery q = Catalogue::Query();
        q.setForwardOnly(true);
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT ArticleNumber, Subject, \"From\" FROM "
                                           "GroupHeaders WHERE NewsServerID = ? AND NewsGroupID "
                                           "= ? ORDER BY Subject, ArticleNumber"),
                            {serverId, groupId})) {
            // The headers are kept, and Find Next goes through this copy without another query;
            // headers stored later are found only by a new Find. The order is that of the raw
            // subjects, whereas the list puts replies beneath their post, so successive matches
            // need not go straight down the list.
            while (q.next()) {
                // Found as the list shows them.
                findHeaders_.append({QString::number(CatalogueValue::Int(q.value(0), 0)),
                                     UseNetModule::DecodeHeaderWords(q.value(1).toString()),
                                     UseNetModule::DecodeHeaderWords(q.value(2).toString())});
            }
        }
    }
    // The first match that the list shows; a match without a row (the list
    // was stopped while filling) is passed over.
    bool found = false;
    for (int i = 0; i < findHeaders_.size() && !found; ++i) {
        if (FindMatches(findHeaders_.at(i))) {
            findAt_ = i;
            found = SelectFound(findHeaders_.at(i).number);
        }
    }
    SetBusyPointer(false);
    if (!found) {
        // Placed past the end, so that Find Next reports at once that nothing was found.
        findAt_ = int(findHeaders_.size());
        Dialogs::MsgBox(QStringLiteral("Search not found."), Dialogs::vbInformation,
                        Dialogs::ProductTitle());
    }
}

void frmNewsReader::mnu_article_findnext_Click() {
    if (!findKept_) {
        return;
    }
    // Only the new match should be selected. The row is checked because the list may have been
    // refilled with fewer rows since it was found.
    if (foundRow_ >= 0 && foundRow_ < list_articles->ListCount()) {
        list_articles->setSelected(foundRow_, false);
    }
    // With matches at 2 and 5, Find leaves findAt_ at 2, and the next call starts at 3 and stops
    // at 5. The one after starts at 6, reaches the end and reports that nothing was found. The
    // search does not wrap round, so later calls report the same until a new Find.
    for (int i = findAt_ + 1; i < findHeaders_.size(); ++i) {
        if (FindMatches(findHeaders_.at(i))) {
            findAt_ = i;
            if (SelectFound(findHeaders_.at(i).number)) {
                return;
            }
        }
    }
    findAt_ = int(findHeaders_.size());
    Dialogs::MsgBox(QStringLiteral("Search not found."), Dialogs::vbInformation,
                    Dialogs::ProductTitle());
}
