/*
 * Shows one search run in a small fixed window and passes the user's actions on to it. The run
 * reports through signals, which the constructor connects to the labels, status line, progress bar
 * and cursor; load, first activation and unload go the other way through LoadRun, ActivateRun and
 * UnloadRun. The project has to be set before the window is shown, because activation starts the
 * run. At the end either the window closes at once or it stays with a notice, and ShowingNotice_
 * then decides which handler releases it. An adapter at the end registers the window with
 * RetrievalComponents.
 */
#include "frmSearchEngineProject.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "CSearchEngineProject.h"
#include "FormPlacement.h"
#include "PaintPacer.h"
#include "RetrievalComponents.h"
#include "SearchRetrievalRun.h"
#include "Wait.h"

namespace {

// The one slot for the current window, handed by reference to the base class. QPointer turns null
// when the window is deleted, so no stale pointer stays behind.
QPointer<RetrievalWindow>& instance() {
    static QPointer<RetrievalWindow> window;
    return window;
}

constexpr int kHelpContextId = 360;
// Design size and the places of the two text lines, in twips.
constexpr int kWidthTwips = 7650;
constexpr int kHeightTwips = 2205;
constexpr int kTopPanelTwips = 840;
constexpr int kSearchLineTopTwips = 960;
constexpr int kLinkLineTopTwips = 1260;
constexpr int kGapTwips = 75;
constexpr int kEngineLeftTwips = 930;
constexpr int kProgressWidthTwips = 2000;

// No layout manages these labels, so each has to be sized to its text here and again after a
// change. Plain text format keeps Qt from rendering a query or engine name that contains tags as
// rich text.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    return label;
}

} // namespace

frmSearchEngineProject::frmSearchEngineProject(QWidget* parent)
    : RetrievalWindow(instance(), kHelpContextId, parent) {
    setObjectName(QStringLiteral("frmSearchEngineProject"));
    setWindowTitle(QStringLiteral("Web Search"));
    // At 96 dots per inch 15 twips make one pixel, so 7650 by 2205 twips come to 510 by 147
    // pixels.
    setFixedSize(TwipsToPixelsX(kWidthTwips, this), TwipsToPixelsY(kHeightTwips, this));

    // A child of the window, so it is deleted along with it; it must exist before the connections
    // below.
    run_ = new SearchRetrievalRun(this);

    IDP_Top = new QFrame(this);
    IDP_Top->setObjectName(QStringLiteral("IDP_Top"));
    IDP_Top->setFrameShape(QFrame::StyledPanel);
    IDP_Top->setFrameShadow(QFrame::Raised);
    button_cancel = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop),
                                    QStringLiteral("Stop"), IDP_Top);
    button_cancel->setObjectName(QStringLiteral("button_cancel"));
    button_cancel->setToolTip(QStringLiteral("Stop current activity"));
    button_help = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton),
                                  QStringLiteral("Help"), IDP_Top);
    button_help->setObjectName(QStringLiteral("button_help"));
    button_help->setToolTip(QStringLiteral("Help about this screen"));
    button_start = new QPushButton(QStringLiteral("&Start"), IDP_Top);
    button_start->setObjectName(QStringLiteral("button_start"));
    // Stays hidden: the run begins with the first activation, though a click sent by code would
    // still reach the run.
    button_start->setVisible(false);
    auto* top = new QHBoxLayout(IDP_Top);
    top->addWidget(button_cancel);
    top->addWidget(button_help);
    top->addStretch(1);

    Label1_0 = makeLabel(this, QStringLiteral("Label1_0"), QStringLiteral("Searching"));
    lbl_SearchEngine = makeLabel(this, QStringLiteral("lbl_SearchEngine"), QString());
    lbl_info = makeLabel(this, QStringLiteral("lbl_info"), QStringLiteral("for the query:"));
    lbl_SearchQuery = makeLabel(this, QStringLiteral("lbl_SearchQuery"), QString());
    lbl_retrieving =
        makeLabel(this, QStringLiteral("lbl_retrieving"), QStringLiteral("Retrieving link"));
    lbl_current = makeLabel(this, QStringLiteral("lbl_current"), QStringLiteral("0"));
    lbl_of = makeLabel(this, QStringLiteral("lbl_of"), QStringLiteral("of"));
    lbl_total = makeLabel(this, QStringLiteral("lbl_total"), QStringLiteral("0"));
    // The link line stays hidden until the run emits LinkProgressVisibleChanged.
    for (QLabel* label : {lbl_retrieving, lbl_current, lbl_of, lbl_total}) {
        label->setVisible(false);
    }

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(StatusPanel1, 1);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);

    connect(button_cancel, &QPushButton::clicked, this,
            &frmSearchEngineProject::button_cancel_Click);
    connect(button_help, &QPushButton::clicked, this, &frmSearchEngineProject::button_help_Click);
    connect(button_start, &QPushButton::clicked, run_, &SearchRetrievalRun::button_start_Click);

    connect(run_, &SearchRetrievalRun::CaptionChanged, this, &QWidget::setWindowTitle);
    // A new name changes the width of its label, so everything to its right has to be moved as
    // well.
    connect(run_, &SearchRetrievalRun::SearchEngineChanged, this, [this](const QString& name) {
        lbl_SearchEngine->setText(name);
        PlaceSearchLine();
    });
    connect(run_, &SearchRetrievalRun::SearchQueryChanged, this, [this](const QString& query) {
        lbl_SearchQuery->setText(query);
        PlaceSearchLine();
    });
    // Progress and status change with every block received: painted at the pacer's rate.
    auto* pacer = new PaintPacer(this);
    connect(run_, &SearchRetrievalRun::StatusTextChanged, this,
            [this, pacer](const QString& text) { pacer->SetText(StatusPanel1, text); });
    connect(run_, &SearchRetrievalRun::ProgressChanged, this,
            [this, pacer](int percent) { pacer->SetValue(Progress, percent); });
    connect(run_, &SearchRetrievalRun::LinkProgressVisibleChanged, this, [this](bool visible) {
        for (QLabel* label : {lbl_retrieving, lbl_current, lbl_of, lbl_total}) {
            label->setVisible(visible);
        }
    });
    // Going from 9 to 10 widens the number, so "of" and the total have to shift right.
    connect(run_, &SearchRetrievalRun::CurrentLinkChanged, this, [this](int current) {
        lbl_current->setText(QString::number(current));
        PlaceLinkLine();
    });
    connect(run_, &SearchRetrievalRun::TotalLinksChanged, this, [this](int total) {
        lbl_total->setText(QString::number(total));
        PlaceLinkLine();
    });
    // The cursor is set on this window only, not as an application-wide override, so repeated busy
    // signals need no matching number of resets.
    connect(run_, &SearchRetrievalRun::BusyChanged, this, [this](bool busy) {
        if (busy) {
            setCursor(Qt::WaitCursor);
        } else {
            unsetCursor();
        }
    });
    connect(run_, &SearchRetrievalRun::CloseRequested, this, [this] {
        if (!run_->KeepsNoticeShown()) {
            CloseForm();
            return;
        }
        // A run that kept nothing leaves its window open with the reason on
        // the status line, until it is closed or a few seconds pass; the run
        // itself is over, so the next one gets a window of its own.
        ShowingNotice_ = true;
        // With this window as the context object, the delayed close is dropped if the window is
        // destroyed first.
        QTimer::singleShot(TimerHook::Scaled(SearchRetrievalRun::kNoticeMs), this,
                           &frmSearchEngineProject::CloseForm);
        // Comes after ShowingNotice_ is set, because unloading leads to RunReleased, whose handler
        // reads the flag; with the flag still false it would release the window while the notice
        // is being read.
        Form_Unload();
    });
    // Without a notice the window is released here. With one, the order decides: if the run is
    // released while the window is visible, closeEvent does it later; if the window was hidden
    // first, it is done here.
    connect(run_, &SearchRetrievalRun::RunReleased, this, [this] {
        if (ShowingNotice_ && isVisible()) {
            return; // released when the window closes
        }
        Release();
    });

    // These moves fix the height of both text lines. They have to precede the two Place calls,
    // which read y from lbl_SearchEngine and lbl_retrieving and put the other labels level with
    // them.
    Label1_0->move(TwipsToPixelsX(150, this), TwipsToPixelsY(kSearchLineTopTwips, this));
    lbl_SearchEngine->move(TwipsToPixelsX(kEngineLeftTwips, this),
                           TwipsToPixelsY(kSearchLineTopTwips, this));
    lbl_retrieving->move(TwipsToPixelsX(150, this), TwipsToPixelsY(kLinkLineTopTwips, this));
    PlaceSearchLine();
    PlaceLinkLine();
}

frmSearchEngineProject* frmSearchEngineProject::Instance() {
    return InstanceIn<frmSearchEngineProject>(instance());
}

bool frmSearchEngineProject::IsLoaded() {
    return IsLoadedIn(instance());
}

void frmSearchEngineProject::ShowInstance() {
    ShowInMainWindow(Instance());
}

// Assigns the project to the run's own member. It has to happen before the first activation, when
// the run starts working through it.
void frmSearchEngineProject::setSearchEngineProject(const CSearchEngineProject& project) {
    run_->setSearchEngineProject(project);
}

// The search line reads "Searching", the engine, "for the query:", the query.
void frmSearchEngineProject::PlaceSearchLine() {
    const int gap = TwipsToPixelsX(kGapTwips, this);
    Label1_0->adjustSize();
    lbl_SearchEngine->adjustSize();
    lbl_info->adjustSize();
    lbl_SearchQuery->adjustSize();
    const int y = lbl_SearchEngine->y();
    // At its design place unless "Searching" is wider in this font than the
    // room left for it.
    lbl_SearchEngine->move(qMax(TwipsToPixelsX(kEngineLeftTwips, this),
                                Label1_0->x() + Label1_0->width() + gap),
                           y);
    // Each label starts where the one before it ends, so the moves must run from left to right.
    lbl_info->move(lbl_SearchEngine->x() + lbl_SearchEngine->width() + gap, y);
    lbl_SearchQuery->move(lbl_info->x() + lbl_info->width() + gap, y);
}

// "Retrieving link", the current number, "of", the total.
void frmSearchEngineProject::PlaceLinkLine() {
    const int gap = TwipsToPixelsX(kGapTwips, this);
    // Hidden labels are sized and placed too, so the line is already in order when it appears.
    for (QLabel* label : {lbl_retrieving, lbl_current, lbl_of, lbl_total}) {
        label->adjustSize();
    }
    const int y = lbl_retrieving->y();
    lbl_current->move(lbl_retrieving->x() + lbl_retrieving->width() + gap, y);
    lbl_of->move(lbl_current->x() + lbl_current->width() + gap, y);
    lbl_total->move(lbl_of->x() + lbl_of->width() + gap, y);
}

void frmSearchEngineProject::changeEvent(QEvent* event) {
    RetrievalWindow::changeEvent(event);
    // The labels size themselves to their captions in the window's font.
    if (event->type() == QEvent::FontChange) {
        PlaceSearchLine();
        PlaceLinkLine();
    }
}

// Finishes the notice case, where the run was released earlier and its handler left the window
// alone. The flag is cleared before Release so that another close event cannot release a second
// time. On an ordinary close the flag is false and RunReleased does the work.
void frmSearchEngineProject::closeEvent(QCloseEvent* event) {
    RetrievalWindow::closeEvent(event);
    if (ShowingNotice_ && run_->IsReleased()) {
        ShowingNotice_ = false;
        Release();
    }
}

// Qt holds back the resize event of a hidden widget until it is shown, so the children used here
// exist even though the constructor sets the size before making them.
void frmSearchEngineProject::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    IDP_Top->setGeometry(0, 0, width(), TwipsToPixelsY(kTopPanelTwips, this));
    // The status bar's panel takes the window's width; the bar of the
    // current document lies over its right end.
    const int barHeight = StatusBar->sizeHint().height();
    StatusBar->setGeometry(0, height() - barHeight, width(), barHeight);
    const int progressWidth = TwipsToPixelsX(kProgressWidthTwips, this);
    // Leaves 4 pixels free at the right and 2 above and below. At 96 dots per inch the bar is
    // about 133 pixels wide, so in a 510 pixel window it starts near 373.
    Progress->setGeometry(width() - progressWidth - 4, height() - barHeight + 2, progressWidth,
                          barHeight - 4);
    // The status bar and the progress bar are siblings that overlap, so the progress bar has to be
    // on top to be seen.
    Progress->raise();
}

void frmSearchEngineProject::LoadRun() {
    run_->Form_Load();
}

void frmSearchEngineProject::ActivateRun() {
    run_->Form_Activate();
}

// After a notice the run has already been unloaded by the CloseRequested handler, so this relies
// on Form_Unload doing its work only once.
void frmSearchEngineProject::UnloadRun() {
    run_->Form_Unload();
}

// Sends Esc, key code 27, down the same path as a key press and returns true whether it closed a
// notice or went to the run.
bool frmSearchEngineProject::EscapePressed() {
    Form_KeyPress(27);
    return true;
}

void frmSearchEngineProject::Form_KeyPress(int keyAscii) {
    // With the run over, Esc only closes the notice.
    if (ShowingNotice_ && keyAscii == 27) {
        CloseForm();
        return;
    }
    run_->Form_KeyPress(keyAscii);
}

void frmSearchEngineProject::button_cancel_Click() {
    // Nothing is left to stop: Stop closes the notice.
    if (ShowingNotice_) {
        CloseForm();
        return;
    }
    run_->button_cancel_Click();
}

namespace {

// Holds no state of its own: each call goes to the shared window, so the project set through
// Instance belongs to the window that Show brings up. Callers set the project first, then show.
class SearchRetrievalComponent final : public RetrievalComponents::SearchRetrieval {
public:
    bool IsOpen() const override { return frmSearchEngineProject::IsLoaded(); }
    void SetSearchEngineProject(CSearchEngineProject project) override {
        frmSearchEngineProject::Instance()->setSearchEngineProject(project);
    }
    void Show() override { frmSearchEngineProject::ShowInstance(); }
};

} // namespace

// The registry is given the component's address, so the object is static and lasts until the
// program ends. A second call passes the same address again.
void RegisterSearchRetrieval() {
    static SearchRetrievalComponent component;
    RetrievalComponents::RegisterSearchRetrieval(&component);
}
