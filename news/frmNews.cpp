/*
 * Puts a news run on screen and passes the user's actions back to it. The constructor makes the
 * controls and the run, then connects the run's signals to them, so progress travels from run to
 * window by signals alone. LoadRun, ActivateRun and UnloadRun hand the window's life cycle on to
 * the run. When the run reports its release, the window gives back the wait cursor and lets itself
 * go. A small component object at the end offers the same window to the program through
 * RetrievalComponents.
 */
#include "frmNews.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>
#include <QVBoxLayout>

#include "ArticlePreview.h"
#include "FormPlacement.h"
#include "ListFormat.h"
#include "MList.h"
#include "NewsGroupProject.h"
#include "NewsRetrievalRun.h"
#include "PaintPacer.h"
#include "RetrievalComponents.h"

namespace {

// Returned by reference, because the base class constructor, Instance and IsLoaded must all work
// on this one variable. A QPointer turns null by itself when the window is destroyed, so no
// dangling pointer is left behind.
QPointer<RetrievalWindow>& instance() {
    static QPointer<RetrievalWindow> window;
    return window;
}

constexpr int kHelpContextId = 350;

} // namespace

// statistics_ starts without a list because List_files does not exist yet; the body assigns the
// real one as soon as the list has been made.
frmNews::frmNews(QWidget* parent)
    : RetrievalWindow(instance(), kHelpContextId, parent),
      statistics_(nullptr, RunStatisticsKind::News) {
    setObjectName(QStringLiteral("frmNews"));
    setWindowTitle(QStringLiteral("Newsgroups"));
    // The design size, which the window may grow from: the statistics list
    // grows with it.
    setMinimumSize(TwipsToPixelsX(9300, this), TwipsToPixelsY(5025, this));
    resize(minimumSize());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(background);
    // A child widget does not paint its palette's window colour unless told to fill its
    // background, so the grey set above depends on this.
    setAutoFillBackground(true);

    // A child of the window, so it is destroyed with it. It has to exist before the connections
    // below and before preview_->Follow.
    run_ = new NewsRetrievalRun(this);

    IDP_Top = new QFrame(this);
    IDP_Top->setFrameShape(QFrame::StyledPanel);
    IDP_Top->setFixedHeight(TwipsToPixelsY(840, this));
    button_cancel = new QPushButton(QStringLiteral("Cancel"), IDP_Top);
    button_cancel->setToolTip(QStringLiteral("Stoptthe current activity"));
    button_help = new QPushButton(QStringLiteral("Help"), IDP_Top);
    button_help->setToolTip(QStringLiteral("Help about this screen"));
    auto* top = new QHBoxLayout(IDP_Top);
    top->addWidget(button_cancel);
    top->addWidget(button_help);
    top->addStretch(1);

    // The article being considered and the latest attachments, at the left, placed in
    // twips as the window's layout gives them.
    preview_ = new ArticlePreview(this);
    // These members are second pointers to the preview's own labels, not further labels.
    lbl_CurrentArticle = preview_->lbl_CurrentArticle;
    lbl_of = preview_->lbl_of;
    lbl_TotalArticles = preview_->lbl_TotalArticles;
    lbl_Subject = preview_->lbl_Subject;
    lbl_From = preview_->lbl_From;
    lbl_Date = preview_->lbl_Date;
    lbl_articlesize = preview_->lbl_articlesize;
    lbl_Bytes = preview_->lbl_Bytes;

    List_files = new MList(this);
    List_files->setMinimumSize(TwipsToPixelsX(3225, this), TwipsToPixelsY(3645, this));
    // The viewport is watched rather than the view, since its width is what the columns must
    // share; it also changes when a vertical scroll bar comes or goes.
    List_files->view()->viewport()->installEventFilter(this);
    statistics_ = RunStatisticsList(List_files, RunStatisticsKind::News);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setFixedWidth(TwipsToPixelsX(3615, this));
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar);
    // Keeps a status text with characters such as < from being read as markup.
    StatusPanel1->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(StatusPanel1, 1);

    auto* middle = new QHBoxLayout();
    middle->addSpacing(TwipsToPixelsX(5940, this)); // the preview's place
    middle->addWidget(List_files, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    bottom->addWidget(Progress);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(IDP_Top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar);

    connect(button_cancel, &QPushButton::clicked, this, &frmNews::button_cancel_Click);
    connect(button_help, &QPushButton::clicked, this, &frmNews::button_help_Click);

    connect(run_, &NewsRetrievalRun::CaptionChanged, this, &QWidget::setWindowTitle);
    // The columns are fitted again here because FitStatisticsColumns leaves a list of fewer than
    // three columns alone, so a resize that came before the headings had no effect.
    connect(run_, &NewsRetrievalRun::StatisticsStarted, this, [this](const QString& title) {
        statistics_.SetCaptionAndHeadings(title);
        FitStatisticsColumns();
    });
    connect(run_, &NewsRetrievalRun::ShowIconsRequested, this,
            [this] { statistics_.ShowIcons(run_->Project.FileTypes); });
    // What changes with every header or article is painted at the pacer's rate.
    auto* pacer = new PaintPacer(this);
    preview_->SetPacer(pacer);
    connect(run_, &NewsRetrievalRun::FilesObjectChanged, this, [this, pacer] {
        // Held and painted again only when a row's figures changed.
        if (statistics_.Shows(run_->FilesObject)) {
            return;
        }
        // The function reads run_->FilesObject when it is run, not when it is handed over, so a
        // held change paints the figures of that later moment.
        pacer->Change(List_files, [this] {
            statistics_.ShowFilesObject(run_->FilesObject, run_->Project.FileTypes);
        });
    });
    connect(run_, &NewsRetrievalRun::StatusTextChanged, this,
            [this, pacer](const QString& text) { pacer->SetText(StatusPanel1, text); });
    connect(run_, &NewsRetrievalRun::ProgressChanged, this,
            [this, pacer](int percent) { pacer->SetValue(Progress, percent); });
    connect(run_, &NewsRetrievalRun::BusyChanged, this, &frmNews::SetBusy);
    preview_->Follow(run_);
    connect(run_, &NewsRetrievalRun::CloseRequested, this, &frmNews::CloseForm);
    connect(run_, &NewsRetrievalRun::RunReleased, this, [this] {
        // The cursor is given back before the window is released, because it belongs to the whole
        // application and would outlast the window. The destructor's second call then finds busy_
        // already false and does nothing.
        SetBusy(false);
        Release();
    });
}

frmNews::~frmNews() {
    // Covers a window destroyed while its run is still busy.
    SetBusy(false);
}

frmNews* frmNews::Instance() {
    return InstanceIn<frmNews>(instance());
}

bool frmNews::IsLoaded() {
    return IsLoadedIn(instance());
}

void frmNews::ShowInstance() {
    ShowInMainWindow(Instance());
}

void frmNews::setNewsGroupProject(const NewsGroupProject& project) {
    run_->setNewsGroupProject(project);
}

void frmNews::LoadRun() {
    run_->Load();
    // Read after Load, so that a delimiter set during loading is the one the list gets.
    List_files->setDelimiter(run_->ListDelimiter);
}

void frmNews::ActivateRun() {
    run_->Activate();
}

void frmNews::UnloadRun() {
    run_->Unload();
}

void frmNews::button_cancel_Click() {
    run_->button_cancel_Click();
}

void frmNews::ShowHeader(const UseNetModule::ArticleHeader& header, const QString& extraText) {
    preview_->ShowHeader(header, extraText);
}

void frmNews::FitStatisticsColumns() {
    QTreeView* view = List_files->view();
    const int available = view->viewport()->width();
    if (available <= 0 || List_files->ColumnCount() < 3) {
        return;
    }
    // The icon, the type, and the counts in what is left (the last column
    // takes the rest of the width by itself).
    const QFontMetrics metrics(view->font());
    const int icon = 28;
    // The type column gets two fifths of what the icon leaves, but at least its heading's width
    // plus 16. With 400 pixels available and a heading of 60, that is max(76, 148) = 148, which
    // leaves 224 for the counts.
    const int type = std::max(metrics.horizontalAdvance(QStringLiteral("File Type")) + 16,
                              (available - icon) * 2 / 5);
    List_files->Columns(0).setWidth(icon);
    // At least 40 pixels are kept for the counts. With 100 available and a wanted 76, the type
    // column gets 100 - 28 - 40 = 32; below 68 the difference turns negative and the width stays
    // at 0.
    List_files->Columns(1).setWidth(std::max(0, std::min(type, available - icon - 40)));
}

bool frmNews::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List_files->view()->viewport() && event->type() == QEvent::Resize) {
        FitStatisticsColumns();
    }
    // The resize is only observed; it goes on so that the viewport still handles it.
    return RetrievalWindow::eventFilter(watched, event);
}

// Override cursors form a stack, so each one set needs exactly one restore. Without the
// comparison, two busy reports followed by one idle report would leave a wait cursor on the stack.
void frmNews::SetBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

namespace {

// Each setter goes through Instance(), so the project and the unattended flag reach the window
// that Show() then displays. A released window takes both with it, so they have to be given again
// for the next run.
class NewsRetrievalComponent final : public RetrievalComponents::NewsRetrieval {
public:
    bool IsOpen() const override { return frmNews::IsLoaded(); }
    void SetNewsGroupProject(NewsGroupProject project) override {
        frmNews::Instance()->setNewsGroupProject(project);
    }
    void SetUnattended(bool unattended) override {
        frmNews::Instance()->Run()->Unattended = unattended;
    }
    void Show() override { frmNews::ShowInstance(); }
};

} // namespace

void RegisterNewsRetrieval() {
    // Static because only its address is registered; the object has to outlive this call.
    static NewsRetrievalComponent component;
    RetrievalComponents::RegisterNewsRetrieval(&component);
}
