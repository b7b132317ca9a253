#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class NewsControl;

// What the news reader's connection needs of its window: status, progress,
// the pointer, the header list and the how-many question. The window
// implements it; tests may too.
class IReaderView {
public:
    virtual ~IReaderView() = default;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void SetBusyPointer(bool busy) = 0;
    virtual void ShowArticles(qint32 NewsServerID, qint32 NewsGroupID) = 0;
    virtual void ShowNewGroups() = 0;
    virtual void HideWindow() = 0;
    // Gives the online button its online (true) or offline look.
    virtual void SetOnlineLook(bool online) = 0;
    // Paints the rows queued for retrieval in the normal colour again.
    virtual void UnpaintQueuedRows() = 0;
    // The how-many dialog for count new headers: false when cancelled;
    // otherwise *all tells "Get all messages" and *text the count typed.
    virtual bool AskHowMany(int count, bool* all, QString* text) = 0;
};

// The news reader's connection to the chosen server, without widgets: the
// reader state, logging on, opening a group, fetching new headers, Stop, and
// the handlers of the news control's events. Every wait runs the event loop
// until its flag, a stop, the window closing or the inactivity time-out:
// TimeoutTimer (30 s, scaled by TimerHook) sets TimedOut on a tick that saw
// no data since the one before.
class ReaderConnection : public QObject {
    Q_OBJECT
public:
    explicit ReaderConnection(IReaderView* view, QObject* parent = nullptr);
    ~ReaderConnection() override;

    NewsControl* News() const { return news_; }
    QTimer* TimeoutTimer() { return &timeoutTimer_; }

    bool Logon();
    bool OpenNewsGroup(const QString& name);
    void GetHeaders();
    void ButtonStop();
    // The Close button's part: every wait ends at its next turn, silently.
    void CloseRequested();
    // Goes online ("Go Offline" look) or offline (the connection dropped).
    void SetOnline(bool online);
    // The question asked before a server command given offline; true when
    // the reader is (now) online.
    bool GoOnlinePrompt(const QString& sentence);

    // True while one of the waits runs (the window must not be destroyed).
    bool Waiting() const { return waitDepth_ > 0; }

    // The reader state (false, 0 or empty when the window is created).
    bool IsOnline = false;
    bool IsConnected = false;
    bool IsAuthenticated = false;
    bool GroupSelected = false;
    bool TimedOut = false;
    bool DataSeen = false;
    bool XoverDone = false;
    bool ArticleDone = false;
    bool ArticleFailed = false;
    int ExpectedLines = 0;
    bool Busy = false;
    bool Closing = false;
    bool StopRequested = false;
    bool GettingNewGroups = false;
    QString NewsServer;
    QString Username;
    QString Password;
    QString NewsGroup;
    // The text of the control's last Error.
    QString LastError;
    // Why the last header fetch ended short of its final line ("Not completed: ..."); empty
    // when it came whole, was stopped or was not made. The header list shows it in place of
    // "Idle", since its rows are then fewer than the server has.
    QString HeadersFailure;

signals:
    // The last wait has returned (a deferred unload may run now).
    void WaitsEnded();

private:
    enum class WaitEnd { Done, Stopped, TimedOut, Closing };
    WaitEnd ReaderWait(const std::function<bool()>& done, bool stopEnds, const QString& status,
                       const std::function<void()>& request);
    void TimeoutTimer_Timer();
    void News_Disconnected();
    void News_IncomingData();
    void News_XOVERStatus(int PercentComplete);
    void News_LinesReceived(int LinesReceived);

    IReaderView* view_;
    NewsControl* news_;
    QTimer timeoutTimer_;
    int waitDepth_ = 0;
};
