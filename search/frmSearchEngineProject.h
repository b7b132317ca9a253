#pragma once
#include "RetrievalWindow.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class SearchRetrievalRun;
struct CSearchEngineProject;

// The search retrieval window: a child window of the main window that shows
// which engine is being asked for which query, the progress through the
// result links and the current document, and forwards Stop, Esc and Help.
// The run itself is a SearchRetrievalRun owned by the window. One
// program-wide instance, made on first use and released when its run
// unloads, so the next run gets a fresh window.
class frmSearchEngineProject final : public RetrievalWindow {
    Q_OBJECT
public:
    explicit frmSearchEngineProject(QWidget* parent = nullptr);

    static frmSearchEngineProject* Instance();
    // An instance exists, has been shown, and its run has not unloaded.
    static bool IsLoaded();
    // Shows the instance modeless, inside the main window's child-window
    // area when there is one.
    static void ShowInstance();

    void setSearchEngineProject(const CSearchEngineProject& project);
    SearchRetrievalRun* Run() const { return run_; }

    void Form_KeyPress(int keyAscii);
    void button_cancel_Click();

    // Controls.
    QFrame* IDP_Top = nullptr;
    QPushButton* button_cancel = nullptr;
    QPushButton* button_help = nullptr;
    QPushButton* button_start = nullptr;
    QLabel* Label1_0 = nullptr;
    QLabel* lbl_SearchEngine = nullptr;
    QLabel* lbl_info = nullptr;
    QLabel* lbl_SearchQuery = nullptr;
    QLabel* lbl_retrieving = nullptr;
    QLabel* lbl_current = nullptr;
    QLabel* lbl_of = nullptr;
    QLabel* lbl_total = nullptr;
    QProgressBar* Progress = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel1 = nullptr;

protected:
    void LoadRun() override;
    void ActivateRun() override;
    void UnloadRun() override;
    bool EscapePressed() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceSearchLine();
    void PlaceLinkLine();

    SearchRetrievalRun* run_ = nullptr;
    // The run ended with a notice that the window keeps shown for a while.
    bool ShowingNotice_ = false;
};

// Registers the window as the program's search retrieval component, for the
// run dispatch; called once at start-up.
void RegisterSearchRetrieval();
