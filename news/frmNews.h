#pragma once
#include "RetrievalWindow.h"
#include "RunStatisticsList.h"

class ArticlePreview;
class MList;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class NewsRetrievalRun;
struct NewsGroupProject;
namespace UseNetModule {
struct ArticleHeader;
}

// The news retrieval window: a child window of the main window that shows a
// news run's progress (caption, status text, progress bar, the article being
// considered, statistics) and forwards Cancel and Help. The run is a
// NewsRetrievalRun owned by the window. One program-wide instance, made on
// first use and released once its run has ended, so the next run gets a
// fresh window.
class frmNews final : public RetrievalWindow {
    Q_OBJECT
public:
    explicit frmNews(QWidget* parent = nullptr);
    ~frmNews() override;

    static frmNews* Instance();
    // An instance exists, has been shown, and its run has not unloaded.
    static bool IsLoaded();
    static void ShowInstance();

    void setNewsGroupProject(const NewsGroupProject& project);
    NewsRetrievalRun* Run() const { return run_; }

    void button_cancel_Click();

    // Controls.
    QFrame* IDP_Top = nullptr;
    QPushButton* button_cancel = nullptr;
    QPushButton* button_help = nullptr;
    MList* List_files = nullptr;
    QLabel* lbl_CurrentArticle = nullptr;
    QLabel* lbl_of = nullptr;
    QLabel* lbl_TotalArticles = nullptr;
    QLabel* lbl_Subject = nullptr;
    QLabel* lbl_From = nullptr;
    QLabel* lbl_Date = nullptr;
    QLabel* lbl_articlesize = nullptr;
    QLabel* lbl_Bytes = nullptr;
    QProgressBar* Progress = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel1 = nullptr;
    // The article being considered and thumbnails of the latest attachments.
    ArticlePreview* Preview() const { return preview_; }

protected:
    void LoadRun() override;
    void ActivateRun() override;
    void UnloadRun() override;

private:
    void ShowHeader(const UseNetModule::ArticleHeader& header, const QString& extraText);
    void SetBusy(bool busy);
    // The statistics list's columns within its width, so the counts can be
    // read at any size of the window.
    void FitStatisticsColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;

    NewsRetrievalRun* run_ = nullptr;
    ArticlePreview* preview_ = nullptr;
    RunStatisticsList statistics_;
    bool busy_ = false;
};

// Registers the window as the program's news retrieval component, for the
// run dispatch; called once at start-up.
void RegisterNewsRetrieval();
