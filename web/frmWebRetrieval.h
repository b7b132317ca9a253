#pragma once
#include "RetrievalWindow.h"
#include "RunStatisticsList.h"

class MList;
class PaintPacer;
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
class frmWebRetrieval final : public RetrievalWindow {
    Q_OBJECT
public:
    explicit frmWebRetrieval(QWidget* parent = nullptr);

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

    void Form_KeyPress(int keyAscii);
    void Command1_Click();
    void button_cancel_Click();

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
    void LoadRun() override;
    void ActivateRun() override;
    void UnloadRun() override;
    bool EscapePressed() override;

private:
    WebRetrievalRun* run_ = nullptr;
    PaintPacer* pacer_ = nullptr;
    PaintPacer* listPacer_ = nullptr;
    RunStatisticsList statistics_;
};

// Registers the window as the program's web retrieval component, for the run
// dispatch; called once at start-up.
void RegisterWebRetrieval();
