#include "ReaderConnection.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cmath>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "NewsControl.h"
#include "UseNetLookups.h"
#include "Wait.h"

namespace {

constexpr int kTimeoutMs = 30000;
constexpr int kAskAbove = 50;

void Message(const QString& text) {
    Dialogs::MsgBox(text, Dialogs::vbInformation, Dialogs::ProductTitle());
}

qint32 HighestStored(qint32 serverId, qint32 groupId) {
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT MAX(ArticleNumber) FROM GroupHeaders WHERE "
                                        "NewsServerID = ? AND NewsGroupID = ?"),
                         {serverId, groupId}) ||
        !q.next()) {
        return 0;
    }
    return qint32(CatalogueValue::Int(q.value(0), 0));
}

} // namespace

ReaderConnection::ReaderConnection(IReaderView* view, QObject* parent)
    : QObject(parent), view_(view), news_(new NewsControl(this)) {
    timeoutTimer_.setInterval(TimerHook::Scaled(kTimeoutMs));
    connect(&timeoutTimer_, &QTimer::timeout, this, &ReaderConnection::TimeoutTimer_Timer);
    news_->setDatabase(Catalogue::Db());
    connect(news_, &NewsControl::Connected, this, [this] { IsConnected = true; });
    connect(news_, &NewsControl::Disconnected, this, &ReaderConnection::News_Disconnected);
    connect(news_, &NewsControl::Authenticated, this, [this] { IsAuthenticated = true; });
    connect(news_, &NewsControl::GroupSelected, this, [this] { GroupSelected = true; });
    connect(news_, &NewsControl::IncomingData, this, &ReaderConnection::News_IncomingData);
    connect(news_, &NewsControl::XOVERStatus, this, &ReaderConnection::News_XOVERStatus);
    connect(news_, &NewsControl::XOVERFinished, this, [this] {
        view_->SetProgress(0);
        XoverDone = true;
    });
    connect(news_, &NewsControl::LinesReceived, this, &ReaderConnection::News_LinesReceived);
    connect(news_, &NewsControl::ArticleRetrieved, this, [this] {
        ArticleDone = true;
        view_->SetProgress(0);
    });
    connect(news_, &NewsControl::Error, this, [this](const QString& text) {
        LastError = text;
        ArticleFailed = true;
        ArticleDone = true;
    });
    connect(news_, &NewsControl::GroupsReceived, this, [this](int n) {
        view_->SetStatus(QStringLiteral("Groups received: ") + QString::number(n));
    });
    connect(news_, &NewsControl::FinishedRetrievingGroups, this, [this] {
        view_->SetStatus(GettingNewGroups ? QStringLiteral("Sorting new groups...")
                                          : QStringLiteral("Sorting groups..."));
    });
    connect(news_, &NewsControl::FinishedParsingGroups, this, [this] {
        GettingNewGroups = false;
        view_->ShowNewGroups();
    });
}

ReaderConnection::~ReaderConnection() {
    // The control's last events must not reach a window being destroyed.
    news_->disconnect(this);
}

ReaderConnection::WaitEnd ReaderConnection::ReaderWait(const std::function<bool()>& done,
                                                       bool stopEnds, const QString& status,
                                                       const std::function<void()>& request) {
    ++waitDepth_;
    TimedOut = false;
    DataSeen = false;
    timeoutTimer_.setInterval(TimerHook::Scaled(kTimeoutMs));
    timeoutTimer_.start();
    view_->SetBusyPointer(true);
    view_->SetStatus(status);
    request();
    bool closed = false;
    Wait::Until(
        [&] {
            if (Closing) {
                closed = true;
                return true;
            }
            return done() || TimedOut || (stopEnds && StopRequested);
        },
        -1);
    view_->SetBusyPointer(false);
    timeoutTimer_.stop();
    --waitDepth_;
    WaitEnd end = WaitEnd::Done;
    if (closed) {
        end = WaitEnd::Closing;
    } else if (stopEnds && StopRequested && !done()) {
        StopRequested = false;
        end = WaitEnd::Stopped;
    } else if (TimedOut && !done()) {
        end = WaitEnd::TimedOut;
    }
    if (waitDepth_ == 0) {
        emit WaitsEnded();
    }
    return end;
}

bool ReaderConnection::Logon() {
    if (!IsOnline) {
        return true;
    }
    if (!IsConnected) {
        news_->Disconnect();
        QCoreApplication::processEvents();
        // The port stored with the server, as the news runs use it.
        const qint32 serverId = UseNetModule::GetNewsServerID(NewsServer);
        const quint16 stored = UseNetModule::GetServerPort(serverId);
        const bool secure = UseNetModule::ServerUsesTLS(serverId);
        news_->setUseTLS(secure);
        news_->setPort(stored ? stored : (secure ? 563 : 119));
        news_->setHost(NewsServer);
        IsConnected = false;
        // A secure connection that failed is an answer: no waiting for the time-out.
        const WaitEnd end = ReaderWait(
            [this] { return IsConnected || !news_->SecureFailure().isEmpty(); }, true,
            QStringLiteral("Connecting to ") + news_->Host(), [this] { news_->Connect(); });
        if (end == WaitEnd::Closing) {
            return false;
        }
        if (end == WaitEnd::Done && !IsConnected) {
            Message(news_->SecureFailure());
            Busy = false;
            return false;
        }
        if (end == WaitEnd::Stopped) {
            Busy = false;
            IsConnected = false;
            return false;
        }
        if (end == WaitEnd::TimedOut || TimedOut) {
            Message(QStringLiteral("Could not connect to host."));
            Busy = false;
            IsConnected = false;
            return false;
        }
    }
    news_->setUserName(Username);
    news_->setPassword(Password);
    if (!IsAuthenticated) {
        if (news_->UserName().isEmpty()) {
            IsAuthenticated = true;
        } else {
            IsAuthenticated = false;
            const WaitEnd end = ReaderWait([this] { return IsAuthenticated; }, true,
                                           QStringLiteral("Authenticating ") + news_->UserName(),
                                           [this] { news_->Authenticate(); });
            if (end == WaitEnd::Closing) {
                return false;
            }
            if (end == WaitEnd::Stopped) {
                IsConnected = false;
                IsAuthenticated = false;
                Busy = false;
                return false;
            }
        }
    }
    if (IsAuthenticated) {
        return true;
    }
    Message(QStringLiteral("Could not authenticate user."));
    Busy = false;
    IsConnected = false;
    IsAuthenticated = false;
    return false;
}

bool ReaderConnection::OpenNewsGroup(const QString& name) {
    // Opening the group, fetching its new headers and listing them is one request of the
    // reader. The control serves one request at a time, so an article retrieval, another group
    // or "New Groups" sent meanwhile would give up the fetch, its rest read and dropped, and
    // leave a short list under "Idle": those commands are not carried out while Busy is set.
    // A failure that clears Busy below keeps it cleared, as it does for a retrieval.
    struct HoldBusy {
        bool& busy;
        const bool was;
        explicit HoldBusy(bool& flag) : busy(flag), was(flag) { busy = true; }
        ~HoldBusy() { busy = busy && was; }
    } hold(Busy);
    HeadersFailure.clear();
    NewsGroup = name;
    const qint32 serverId = UseNetModule::GetNewsServerID(NewsServer);
    const qint32 groupId = UseNetModule::GetNewsGroupID(name, serverId);
    if (!IsOnline) {
        view_->ShowArticles(serverId, groupId);
        return true;
    }
    if (!Logon()) {
        view_->SetStatus(QStringLiteral("Idle"));
        return false;
    }
    if (GroupSelected) {
        return true;
    }
    GroupSelected = false;
    ArticleFailed = false;
    const WaitEnd end =
        ReaderWait([this] { return GroupSelected; }, true, QStringLiteral("Opening ") + name,
                   [this, name] { news_->setGroup(name); });
    if (end == WaitEnd::Closing) {
        return false;
    }
    if (end == WaitEnd::Stopped) {
        Busy = false;
        return false;
    }
    if (end == WaitEnd::TimedOut) {
        Message(QStringLiteral("Could not open the group."));
        Busy = false;
        return false;
    }
    // A group holding any article has its new headers fetched; the list is
    // rebuilt either way, so no row of the group shown before stays.
    if (news_->LastArticle() > 0 && news_->LastArticle() >= news_->FirstArticle()) {
        GetHeaders();
    }
    if (Closing) {
        return false;
    }
    view_->ShowArticles(serverId, groupId);
    return true;
}

void ReaderConnection::GetHeaders() {
    if (!IsOnline) {
        return;
    }
    const qint32 serverId = UseNetModule::GetNewsServerID(NewsServer);
    const qint32 groupId = UseNetModule::GetNewsGroupID(NewsGroup, serverId);
    qint32 start = HighestStored(serverId, groupId);
    if (!Logon()) {
        view_->SetStatus(QStringLiteral("Idle"));
        return;
    }
    const qint64 newHeaders = start != 0 ? qint64(news_->LastArticle()) - start
                                         : qint64(news_->LastArticle()) - news_->FirstArticle();
    qint64 toFetch = 0;
    if (newHeaders > kAskAbove) {
        bool all = false;
        QString text;
        const bool accepted =
            view_->AskHowMany(int(qMin<qint64>(newHeaders, INT32_MAX)), &all, &text);
        if (!accepted || text.trimmed() == QLatin1String("-1")) {
            view_->SetBusyPointer(false);
            return;
        }
        if (all) {
            toFetch = newHeaders;
        } else {
            bool ok = false;
            const qint64 typed = text.trimmed().toLongLong(&ok);
            // Text that is no whole number, 0 or less fetches them all.
            toFetch = (ok && typed > 0) ? typed : 0;
        }
    }
    if (Closing) {
        return;
    }
    if (start == 0) {
        start = news_->FirstArticle();
    }
    XoverDone = false;
    LastError.clear();
    HeadersFailure.clear();
    const qint64 last = toFetch == 0 ? 0 : qMin<qint64>(qint64(start) + toFetch, INT32_MAX);
    // Stop and a dropped connection end this wait too: the control reports the fetch
    // finished when it can, but a connection lost after the last progress tick must not
    // leave the reader waiting.
    const WaitEnd end =
        ReaderWait([this] { return XoverDone || !IsConnected; }, true,
                   QStringLiteral("Retrieving headers for ") + NewsGroup + QStringLiteral("..."),
                   [this, start, last] {
                       QCoreApplication::processEvents();
                       news_->XOVER(start, qint32(last));
                   });
    if (end == WaitEnd::Closing) {
        return;
    }
    // Stop aborts the fetch, whose end then arrives at once: the wait has
    // ended because of it either way.
    const bool stopped = end == WaitEnd::Stopped || StopRequested;
    StopRequested = false;
    if (end == WaitEnd::TimedOut) {
        // A late answer must not be taken for the next request: the next fetch starts on a
        // new connection, from the highest row stored.
        news_->Disconnect();
        HeadersFailure = QStringLiteral("Not completed: Timed out while retrieving XOVER data.");
        Message(QStringLiteral("Timed out while retrieving XOVER data."));
    } else if (!stopped && (!XoverDone || !LastError.isEmpty())) {
        // Refused, or the connection closed or reset before the final line: the rows that came
        // stay stored and listed, and the next fetch asks for the rest.
        HeadersFailure =
            QStringLiteral("Not completed: ") + NewsGroup + QStringLiteral(": ") +
            (LastError.isEmpty() ? QStringLiteral("The connection was closed.") : LastError);
    }
    view_->SetStatus(HeadersFailure.isEmpty() ? QStringLiteral("Idle") : HeadersFailure);
}

void ReaderConnection::ButtonStop() {
    StopRequested = true;
    news_->Abort();
    view_->UnpaintQueuedRows();
    view_->SetStatus(QStringLiteral("Idle"));
    view_->SetProgress(0);
    view_->SetBusyPointer(false);
}

void ReaderConnection::CloseRequested() {
    GettingNewGroups = false;
    Busy = false;
    TimedOut = false;
    IsConnected = false;
    GroupSelected = false;
    ArticleDone = false;
    StopRequested = true;
    Closing = true;
}

void ReaderConnection::SetOnline(bool online) {
    if (online) {
        IsOnline = true;
        view_->SetOnlineLook(true);
        return;
    }
    view_->SetOnlineLook(false);
    news_->Disconnect();
    IsOnline = false;
}

bool ReaderConnection::GoOnlinePrompt(const QString& sentence) {
    if (IsOnline) {
        return true;
    }
    const int answer =
        Dialogs::MsgBox(QStringLiteral("You are currently working offline.\r\n") + sentence +
                            QStringLiteral("\r\n\r\nDo you wish to log on now?"),
                        Dialogs::vbYesNoCancel | Dialogs::vbQuestion, Dialogs::ProductTitle());
    if (answer != Dialogs::vbYes) {
        return false;
    }
    IsOnline = true;
    view_->SetOnlineLook(true);
    return true;
}

void ReaderConnection::TimeoutTimer_Timer() {
    if (!DataSeen) {
        TimedOut = true;
    }
    DataSeen = false;
}

void ReaderConnection::News_Disconnected() {
    IsConnected = false;
    IsAuthenticated = false;
    GroupSelected = false;
}

void ReaderConnection::News_IncomingData() {
    if (Closing || StopRequested) {
        news_->Abort();
        QCoreApplication::processEvents();
        news_->Disconnect();
        if (Closing) {
            view_->HideWindow();
        }
    }
    DataSeen = true;
}

void ReaderConnection::News_XOVERStatus(int PercentComplete) {
    const int percent = qBound(0, PercentComplete, 100);
    view_->SetProgress(percent);
    if (percent == 100) {
        // Every line has come and is stored (the control stores a read's lines before its
        // events): only the final line is missing. The inactivity time-out keeps running, so
        // an answer that never ends does not leave the reader waiting for good.
        view_->SetProgress(0);
        view_->SetStatus(QStringLiteral("Sorting headers"));
    }
    QCoreApplication::processEvents();
}

void ReaderConnection::News_LinesReceived(int LinesReceived) {
    if (ExpectedLines <= 0) {
        return;
    }
    const double percent = std::nearbyint(double(LinesReceived) / ExpectedLines * 100.0);
    if (percent >= 0 && percent <= 100) {
        view_->SetProgress(int(percent));
    }
}
