/*
 * Builds the retrieval window and wires it to the WebRetrievalRun that does the work. Signals from
 * the run update the caption, list, status text and bar, the frequent ones through two
 * PaintPacers; the buttons, Esc and the load, activate and unload hooks are forwarded to the run.
 * One shared pointer holds the current window, and the component at the end lets the run dispatch
 * reach it through the static functions.
 */
#include "frmWebRetrieval.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "FormPlacement.h"
#include "MList.h"
#include "NetProject.h"
#include "PaintPacer.h"
#include "RetrievalComponents.h"
#include "WebRetrievalRun.h"

namespace {

// A QPointer turns null when the window is destroyed, so a released window is never handed out
// again and the next request finds the place empty.
QPointer<RetrievalWindow>& instance() {
    static QPointer<RetrievalWindow> window;
    return window;
}

constexpr int kHelpContextId = 330;
// The least time between two paints of the statistics list.
constexpr int kListIntervalMs = 250;

} // namespace

// The statistics start without a list because List_files is made only in the body; they are bound
// to it further down, before the run's signals are connected.
frmWebRetrieval::frmWebRetrieval(QWidget* parent)
    : RetrievalWindow(instance(), kHelpContextId, parent),
      statistics_(nullptr, RunStatisticsKind::Web) {
    setObjectName(QStringLiteral("frmWebRetrieval"));
    setWindowTitle(QStringLiteral("Web Retrieval"));
    setFixedSize(TwipsToPixelsX(7680, this), TwipsToPixelsY(5130, this));

    // The run and both pacers are children of the window and are deleted with it. The list has a
    // pacer of its own, so its longer interval does not hold back the bar and the status text.
    run_ = new WebRetrievalRun(this);
    pacer_ = new PaintPacer(this);
    // A list of several two-line rows costs far more to paint than a bar or a line of text.
    listPacer_ = new PaintPacer(this, kListIntervalMs);

    IDP_Top = new QFrame(this);
    IDP_Top->setFrameShape(QFrame::StyledPanel);
    IDP_Top->setFixedHeight(TwipsToPixelsY(840, this));
    button_cancel = new QPushButton(QStringLiteral("Cancel"), IDP_Top);
    button_cancel->setToolTip(QStringLiteral("Stop the current activity"));
    button_help = new QPushButton(QStringLiteral("Help"), IDP_Top);
    button_help->setToolTip(QStringLiteral("Help about this screen"));
    // Hidden and in no layout, yet connected below, so a click made from code still reaches the
    // run.
    Command1 = new QPushButton(QStringLiteral("Start"), IDP_Top);
    Command1->setVisible(false);
    auto* top = new QHBoxLayout(IDP_Top);
    top->addWidget(button_cancel);
    top->addWidget(button_help);
    top->addStretch(1);

    List_files = new MList(this);
    statistics_ = RunStatisticsList(List_files, RunStatisticsKind::Web);
    Progress = new QProgressBar(this);
    // QProgressBar ignores a value outside its range, so the run's progress has to stay within 0
    // to 100 to be shown.
    Progress->setRange(0, 100);
    Progress->setValue(0);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar);
    StatusBar->addWidget(StatusPanel1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(IDP_Top);
    layout->addWidget(List_files, 1);
    layout->addWidget(Progress);
    layout->addWidget(StatusBar);

    connect(button_cancel, &QPushButton::clicked, this, &frmWebRetrieval::button_cancel_Click);
    connect(button_help, &QPushButton::clicked, this, &frmWebRetrieval::button_help_Click);
    connect(Command1, &QPushButton::clicked, this, &frmWebRetrieval::Command1_Click);

    connect(run_, &WebRetrievalRun::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(run_, &WebRetrievalRun::ListCaptionChanged, List_files, &MList::setCaption);
    // Headings count from 0 and the list's columns from 1: h.at(0) goes to Columns(1).
    connect(run_, &WebRetrievalRun::ColumnHeadingsChanged, this, [this](const QStringList& h) {
        for (qsizetype i = 0; i < h.size(); ++i) {
            List_files->Columns(int(i) + 1).setHeading(h.at(i));
        }
    });
    connect(run_, &WebRetrievalRun::ShowIconsRequested, this,
            [this] { statistics_.ShowIcons(run_->Project.FileTypes); });
    // What changes with every file is painted at the pacer's rate. The statistics, the
    // status text (which lays the window out again) and the bar are set with the paint; what
    // they last were is set when the run unloads.
    connect(run_, &WebRetrievalRun::FilesObjectChanged, this, [this] {
        // The inner function reads the run when it is called, not when the signal came, so it
        // shows the state of that moment.
        listPacer_->Later(List_files, [this] {
            statistics_.ShowFilesObject(run_->FilesObject, run_->Project.FileTypes);
        });
    });
    connect(run_, &WebRetrievalRun::StatusTextChanged, this, [this] {
        pacer_->Later(StatusPanel1, [this] { StatusPanel1->setText(run_->StatusText()); });
    });
    connect(run_, &WebRetrievalRun::RunUnloaded, pacer_, &PaintPacer::Flush);
    connect(run_, &WebRetrievalRun::RunUnloaded, listPacer_, &PaintPacer::Flush);
    // The bar moves twice for every file (to its share received and back to 0): it is set
    // with the paint, to where the run is then, not at every step.
    connect(run_, &WebRetrievalRun::ProgressChanged, this, [this] {
        pacer_->Later(Progress, [this] { Progress->setValue(run_->Progress()); });
    });
    connect(run_, &WebRetrievalRun::CloseRequested, this, &frmWebRetrieval::CloseForm);
    connect(run_, &WebRetrievalRun::RunReleased, this, &frmWebRetrieval::Release);
}

frmWebRetrieval* frmWebRetrieval::Instance() {
    return InstanceIn<frmWebRetrieval>(instance());
}

bool frmWebRetrieval::IsLoaded() {
    return IsLoadedIn(instance());
}

void frmWebRetrieval::ShowInstance() {
    ShowInMainWindow(Instance());
}

void frmWebRetrieval::setProject(const NetProject& project) {
    run_->setProject(project);
}

// The delimiter is copied after Load, so a value that Load sets is the one the list gets.
void frmWebRetrieval::LoadRun() {
    run_->Load();
    List_files->setDelimiter(run_->ListDelimiter);
}

void frmWebRetrieval::ActivateRun() {
    run_->Activate();
}

void frmWebRetrieval::UnloadRun() {
    run_->Unload();
}

// 27 is the character code of Esc. The key is reported as handled whatever the run makes of it.
bool frmWebRetrieval::EscapePressed() {
    Form_KeyPress(27);
    return true;
}

void frmWebRetrieval::Form_KeyPress(int keyAscii) {
    run_->Form_KeyPress(keyAscii);
}

void frmWebRetrieval::Command1_Click() {
    run_->Command1_Click();
}

void frmWebRetrieval::button_cancel_Click() {
    run_->button_cancel_Click();
}

namespace {

// Holds no state: each call goes to the window's static functions, so the one component serves
// every window that follows another.
class WebRetrievalComponent final : public RetrievalComponents::WebRetrieval {
public:
    bool IsOpen() const override { return frmWebRetrieval::IsLoaded(); }
    // Instance makes the window when there is none, so the project can be set before Show, which
    // then shows that same window.
    void SetProject(NetProject project) override {
        frmWebRetrieval::Instance()->setProject(project);
    }
    void Show() override { frmWebRetrieval::ShowInstance(); }
};

} // namespace

void RegisterWebRetrieval() {
    // Static, so the address handed over stays valid after this function returns.
    static WebRetrievalComponent component;
    RetrievalComponents::RegisterWebRetrieval(&component);
}
