#include "frmWebRetrieval.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "FormPlacement.h"
#include "HelpViewer.h"
#include "MList.h"
#include "NetProject.h"
#include "RetrievalComponents.h"
#include "WebRetrievalRun.h"

namespace {

QPointer<frmWebRetrieval>& instance() {
    static QPointer<frmWebRetrieval> window;
    return window;
}

constexpr int kHelpContextId = 330;

} // namespace

frmWebRetrieval::frmWebRetrieval(QWidget* parent)
    : QWidget(parent), statistics_(nullptr, RunStatisticsKind::Web) {
    setObjectName(QStringLiteral("frmWebRetrieval"));
    setWindowTitle(QStringLiteral("Web Retrieval"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(TwipsToPixelsX(7680, this), TwipsToPixelsY(5130, this));

    run_ = new WebRetrievalRun(this);

    IDP_Top = new QFrame(this);
    IDP_Top->setFrameShape(QFrame::StyledPanel);
    IDP_Top->setFixedHeight(TwipsToPixelsY(840, this));
    button_cancel = new QPushButton(QStringLiteral("Cancel"), IDP_Top);
    button_cancel->setToolTip(QStringLiteral("Stop the current activity"));
    button_help = new QPushButton(QStringLiteral("Help"), IDP_Top);
    button_help->setToolTip(QStringLiteral("Help about this screen"));
    Command1 = new QPushButton(QStringLiteral("Start"), IDP_Top);
    Command1->setVisible(false);
    auto* top = new QHBoxLayout(IDP_Top);
    top->addWidget(button_cancel);
    top->addWidget(button_help);
    top->addStretch(1);

    List_files = new MList(this);
    statistics_ = RunStatisticsList(List_files, RunStatisticsKind::Web);
    Progress = new QProgressBar(this);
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
    connect(run_, &WebRetrievalRun::ColumnHeadingsChanged, this, [this](const QStringList& h) {
        for (qsizetype i = 0; i < h.size(); ++i) {
            List_files->Columns(int(i) + 1).setHeading(h.at(i));
        }
    });
    connect(run_, &WebRetrievalRun::ShowIconsRequested, this,
            [this] { statistics_.ShowIcons(run_->Project.FileTypes); });
    connect(run_, &WebRetrievalRun::FilesObjectChanged, this,
            [this] { statistics_.ShowFilesObject(run_->FilesObject, run_->Project.FileTypes); });
    connect(run_, &WebRetrievalRun::StatusTextChanged, StatusPanel1, &QLabel::setText);
    connect(run_, &WebRetrievalRun::ProgressChanged, Progress, &QProgressBar::setValue);
    connect(run_, &WebRetrievalRun::CloseRequested, this, &frmWebRetrieval::CloseForm);
    connect(run_, &WebRetrievalRun::RunReleased, this, &frmWebRetrieval::Release);
}

frmWebRetrieval::~frmWebRetrieval() {
    if (instance() == this) {
        instance() = nullptr;
    }
}

frmWebRetrieval* frmWebRetrieval::Instance() {
    if (!instance()) {
        instance() = new frmWebRetrieval();
    }
    return instance();
}

bool frmWebRetrieval::IsLoaded() {
    const frmWebRetrieval* window = instance();
    return window && window->loaded_ && !window->unloaded_;
}

void frmWebRetrieval::ShowInstance() {
    frmWebRetrieval* window = Instance();
    if (!window->parentWidget()) {
        if (QWidget* main = Dialogs::DialogParent()) {
            if (auto* area = main->findChild<QMdiArea*>()) {
                QMdiSubWindow* sub = area->addSubWindow(window);
                sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            }
        }
    }
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->show();
    }
    window->show();
    window->activateWindow();
}

void frmWebRetrieval::setProject(const NetProject& project) {
    run_->setProject(project);
}

void frmWebRetrieval::Form_Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    LoadFormPosition(this, true);
    run_->Load();
    List_files->setDelimiter(run_->ListDelimiter);
}

void frmWebRetrieval::Form_Activate() {
    if (!unloaded_) {
        run_->Activate();
    }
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

void frmWebRetrieval::button_help_Click() {
    ShowHelpTopic(kHelpContextId);
}

void frmWebRetrieval::Form_Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    if (loaded_) {
        SaveFormPosition(this);
    }
    // The next run gets a fresh window.
    if (instance() == this) {
        instance() = nullptr;
    }
    run_->Unload();
}

void frmWebRetrieval::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Form_Load();
    // The first activation starts the run; where no window manager reports
    // activations (a test, a minimised main window) it comes from here.
    QTimer::singleShot(0, this, &frmWebRetrieval::Form_Activate);
}

void frmWebRetrieval::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) {
        Form_Activate();
    }
}

void frmWebRetrieval::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Form_KeyPress(27);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmWebRetrieval::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmWebRetrieval::CloseForm() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->close();
    }
    close();
}

void frmWebRetrieval::Release() {
    // Called once no routine of the run is on the stack any more.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->deleteLater();
    } else {
        deleteLater();
    }
}

namespace {

class WebRetrievalComponent final : public RetrievalComponents::WebRetrieval {
public:
    bool IsOpen() const override { return frmWebRetrieval::IsLoaded(); }
    void SetProject(NetProject project) override {
        frmWebRetrieval::Instance()->setProject(project);
    }
    void Show() override { frmWebRetrieval::ShowInstance(); }
};

} // namespace

void RegisterWebRetrieval() {
    static WebRetrievalComponent component;
    RetrievalComponents::RegisterWebRetrieval(&component);
}
