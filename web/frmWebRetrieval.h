#pragma once
#include <QPointer>
#include <QWidget>

#include "RunStatisticsList.h"

class MList;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class WebRetrievalRun;
struct NetProject;

// The web retrieval window: a child window of the main window that shows a
// run's progress (captions, status text, progress bar, statistics) and
// forwards Cancel, Esc and Help. The run itself is a WebRetrievalRun owned by
// the window. One program-wide instance, made on first use and released when
// its run unloads, so the next run gets a fresh window.
class frmWebRetrieval final : public QWidget {
    Q_OBJECT
public:
    explicit frmWebRetrieval(QWidget* parent = nullptr);
    ~frmWebRetrieval() override;

    // The program-wide instance, made when needed.
    static frmWebRetrieval* Instance();
    // An instance exists, has been shown, and its run has not unloaded.
    static bool IsLoaded();
    // Shows the instance modeless, inside the main window's child-window
    // area when there is one.
    static void ShowInstance();

    // The project to run, read when the window is first activated.
    void setProject(const NetProject& project);
    WebRetrievalRun* Run() const { return run_; }

    void Form_Load();
    void Form_Activate();
    void Form_KeyPress(int keyAscii);
    void Form_Unload();
    void Command1_Click();
    void button_cancel_Click();
    void button_help_Click();

    // Controls.
    QFrame* IDP_Top = nullptr;
    QPushButton* button_cancel = nullptr;
    QPushButton* button_help = nullptr;
    QPushButton* Command1 = nullptr;
    MList* List_files = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QProgressBar* Progress = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CloseForm();
    void Release();

    WebRetrievalRun* run_ = nullptr;
    RunStatisticsList statistics_;
    bool loaded_ = false;
    bool unloaded_ = false;
};

// Registers the window as the program's web retrieval component, for the run
// dispatch; called once at start-up.
void RegisterWebRetrieval();
