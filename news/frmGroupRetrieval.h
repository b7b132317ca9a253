#pragma once
#include <QDialog>
#include <QString>

#include <memory>

#include "DialOnDemand.h"

class CAnimate;
class NewsControl;
class PaintPacer;
class QLabel;
class QFrame;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

// "Newsgroup List Retrieval": fetches the full list of newsgroups of one news server into
// NewsGroups. It connects on the server's stored port (119 when none is stored), logs on
// when a user name is stored for the server, has its news control fetch and store the list,
// and closes itself once the list is stored, when the logon fails, or on Cancel or Esc.
class frmGroupRetrieval final : public QDialog {
    Q_OBJECT
public:
    explicit frmGroupRetrieval(QWidget* parent = nullptr);
    ~frmGroupRetrieval() override;

    // The name of the server whose groups are fetched, as stored in NewsServers.
    QString NewsServer() const { return newsServer_; }
    void setNewsServer(const QString& name) { newsServer_ = name; }

    // Connects and logs on; false when that failed or was cancelled (its message shown).
    bool Logon();
    void button_cancel_Click();

    QString StatusText() const;
    // Why the list did not come whole (the news control's text): refused, or the connection
    // closed or reset before its final line. Empty when it came whole, was cancelled or was
    // never asked for.
    QString Failure() const { return failure_; }
    bool AnimationShown() const { return animation_ != nullptr; }

    NewsControl* News = nullptr;
    QTimer* TimeoutTimer = nullptr;
    QPushButton* button_cancel = nullptr;
    QFrame* SSPanel2 = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* Progress = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Activate();
    void ShowDownloadAnimation();
    void SetStatus(const QString& text);
    void Unload();

    QString newsServer_;
    QString userName_;
    QString password_;
    bool connected_ = false;
    bool authenticated_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool dataSeen_ = false;
    bool activated_ = false;
    bool unloaded_ = false;
    bool listing_ = false;
    QString failure_;
    QLabel* statusText_ = nullptr;
    PaintPacer* pacer_ = nullptr;
    std::unique_ptr<CAnimate> animation_;
    DialOnDemand::LineUse line_;
};

// Shows the window modally for the server of that name; returns when it has closed.
void ShowGroupRetrieval(const QString& newsServer);
// The same; returns the window's Failure().
QString RetrieveGroupList(const QString& newsServer);
