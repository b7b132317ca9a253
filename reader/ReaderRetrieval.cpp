/*
 * Fetches the articles selected in the header list and hands them to the shared article pipeline
 * to be decoded and recorded. Run takes down the selection, then each turn restores the connection
 * and sends the head of the queue to Single or Post, depending on the part count in its subject.
 * The pipeline calls back into FetchArticle, which waits in Retrieve and leaves the outcome in
 * last_. The waits run the event loop, so Closing, StopRequested and Busy can change in the middle
 * of a call and are tested again afterwards. Row colours follow the queue: blue is queued, red is
 * received, black is unread again.
 */
#include "ReaderRetrieval.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include "ArticleDisplay.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "MList.h"
#include "NewsControl.h"
#include "UseNetLookups.h"
#include "UseNetParts.h"
#include "UseNetReadFlags.h"
#include "Wait.h"
#include "WebPrepFiles.h"
#include "frmNewsReader.h"

namespace {
constexpr int kTimeoutMs = 30000;
} // namespace

ReaderRetrieval::ReaderRetrieval(frmNewsReader& reader, mMail& decoder)
    : reader_(reader), decoder_(decoder) {}

NewsControl* ReaderRetrieval::Control() {
    return reader_.Connection()->News();
}

QString ReaderRetrieval::PartLabel(int k, int n) {
    return QStringLiteral("Retrieving part ") + QString::number(k) + QStringLiteral(" of ") +
           QString::number(n);
}

void ReaderRetrieval::ShowStatus(const QString& text) {
    reader_.SetStatus(text);
}

// The answer rests on Closing alone, whatever path and result are passed in.
bool ReaderRetrieval::AttachmentWritten(const QString&, bool) {
    return !reader_.Connection()->Closing;
}

bool ReaderRetrieval::AfterPart() {
    ReaderConnection* c = reader_.Connection();
    if (c->StopRequested || c->Closing) {
        // The stop is used up here. The loop in Run no longer sees the flag, so a stopped post has
        // to end the run through the false that Post returns.
        c->StopRequested = false;
        return false;
    }
    return true;
}

// A failed query and a missing header row both count as unread.
bool ReaderRetrieval::IsRead(qint32 articleNumber) const {
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    return Catalogue::Exec(q,
                           QStringLiteral("SELECT Read FROM GroupHeaders WHERE NewsServerID = ? "
                                          "AND NewsGroupID = ? AND ArticleNumber = ? LIMIT 1"),
                           {serverId_, groupId_, articleNumber}) &&
           q.next() && CatalogueValue::Int(q.value(0), 0) != 0;
}

void ReaderRetrieval::PaintRow(qint32 articleNumber, bool red) {
    const auto it = reader_.ArticleRows().constFind(QString::number(articleNumber));
    // The row map can run ahead of the list while headers are still being added in batches, so an
    // index past the end of the list is skipped.
    if (it != reader_.ArticleRows().constEnd() && *it < reader_.list_articles->ListCount()) {
        reader_.list_articles->setRowForeColor(*it, red ? QColor(255, 0, 0) : QColor(0, 0, 255));
    }
}

void ReaderRetrieval::Received(qint32 articleNumber) {
    if (inPost_) {
        postParts_.append(articleNumber);
    } else {
        UseNetModule::MarkArticleRead(serverId_, groupId_, QString::number(articleNumber));
    }
    PaintRow(articleNumber, true);
    // Run works on the head of this queue, so an article that stayed in it would be fetched again
    // on the next turn.
    reader_.RetrieveQueue().removeAll(articleNumber);
}

// Sends one request and waits until the article is there, the server has been silent too long, or
// the user stops or closes. The outcomes are sorted in a fixed order: closing, stop, refusal,
// time-out, and what is left has come.
ReaderRetrieval::Fetched ReaderRetrieval::Retrieve(qint32 articleNumber, const QString& status) {
    ReaderConnection* c = reader_.Connection();
    c->ArticleFailed = false;
    c->LastError.clear();
    c->StopRequested = false;
    {
        QSqlQuery q = Catalogue::Query();
        q.setForwardOnly(true);
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT Lines FROM GroupHeaders WHERE NewsGroupID = ? "
                                           "AND ArticleNumber = ? LIMIT 1"),
                            {groupId_, articleNumber}) &&
            q.next() && !q.value(0).isNull()) {
            c->ExpectedLines = int(CatalogueValue::Int(q.value(0), 0));
        }
    }
    // The flags are cleared before the request goes out, since an ArticleDone or TimedOut left
    // from the last article would end the wait at once.
    c->TimedOut = false;
    c->DataSeen = false;
    c->ArticleDone = false;
    c->TimeoutTimer()->setInterval(TimerHook::Scaled(kTimeoutMs));
    c->TimeoutTimer()->start();
    reader_.SetBusyPointer(true);
    reader_.SetStatus(status.isEmpty() ? QStringLiteral("Retrieving article....") : status);
    Control()->RetrieveArticle(QString::number(articleNumber));
    Wait::Until([c] { return c->Closing || c->TimedOut || c->ArticleDone || c->StopRequested; },
                -1);
    // Pointer, timer and progress bar are put to rest before the outcome is sorted, so that none
    // of the returns below has to do it.
    reader_.SetBusyPointer(false);
    c->TimeoutTimer()->stop();
    reader_.SetProgress(0);
    if (c->Closing) {
        return Fetched::Closing;
    }
    // A fetch cut short by Stop is not taken as received: what the control
    // holds then is only part of the article.
    if (c->StopRequested && !(c->ArticleDone && !c->ArticleFailed)) {
        Control()->Abort();
        return Fetched::Stopped;
    }
    if (c->ArticleFailed) {
        // Refused, or cut off before its final line: nothing of it is taken.
        if (failure_.isEmpty()) {
            failure_ = c->LastError;
        }
        return Fetched::Refused;
    }
    if (!c->ArticleDone) {
        // The server went silent: a late answer must not be taken for the
        // next request, so the next turn starts on a new connection.
        Control()->Disconnect();
        return Fetched::TimedOut;
    }
    return Fetched::Came;
}

// An empty result means that the article did not come, and last_ then holds the reason for Single
// and Post. When no file is wanted, "1" merely serves as an answer that is not empty.
QString ReaderRetrieval::FetchArticle(qint32 articleNumber, const QString& label, bool makeFile) {
    last_ = Retrieve(articleNumber, label);
    if (last_ != Fetched::Came) {
        return {};
    }
    Received(articleNumber);
    if (!makeFile) {
        return QStringLiteral("1");
    }
    return WebPrepModule::GetUniqueFileName(UseNetModule::ArticlePipeline::UsenetFolder(),
                                            QStringLiteral("html"));
}

void ReaderRetrieval::Reconnect() {
    ReaderConnection* c = reader_.Connection();
    c->Logon();
    // The group is opened again only when the logon left none selected. It is group_, noted when
    // the run began, and not the connection's NewsGroup, which may have changed since.
    if (!c->GroupSelected && c->IsConnected) {
        c->OpenNewsGroup(group_);
        // The list may have been read again: the queue shows as queued.
        for (qint32 n : std::as_const(reader_.RetrieveQueue())) {
            PaintRow(n, false);
        }
    }
    // The run goes on whatever a failed logon cleared.
    c->Busy = true;
}

// False ends the whole run and stands for a stop or a closing window. After a refusal or a
// time-out the run goes on, and *index keeps the 0 set by Run, so nothing is displayed for that
// turn.
bool ReaderRetrieval::Single(qint32 articleNumber, qint32* index) {
    UseNetModule::ArticlePipeline pipeline(*this, decoder_);
    UseNetModule::ArticleWork work;
    if (!pipeline.FetchSingle(work, articleNumber)) {
        if (last_ == Fetched::Refused) {
            // The server has no such article: it leaves the queue unread.
            reader_.RetrieveQueue().removeAll(articleNumber);
            const auto it = reader_.ArticleRows().constFind(QString::number(articleNumber));
            if (it != reader_.ArticleRows().constEnd() &&
                *it < reader_.list_articles->ListCount()) {
                reader_.list_articles->setRowForeColor(*it, QColor(0, 0, 0));
            }
        }
        return last_ != Fetched::Stopped && last_ != Fetched::Closing;
    }
    pipeline.AnalyseAndDecode(work);
    if (work.Refused) {
        // Data that failed its checks keeps nothing, and the header is unread again (an older
        // stored copy of the article stays).
        QFile::remove(work.ArticleFile);
        QSqlQuery q;
        Catalogue::Exec(q,
                        QStringLiteral("UPDATE GroupHeaders SET Read = 0 WHERE NewsServerID = ? "
                                       "AND NewsGroupID = ? AND ArticleNumber = ?"),
                        {serverId_, groupId_, articleNumber});
        const auto it = reader_.ArticleRows().constFind(QString::number(articleNumber));
        if (it != reader_.ArticleRows().constEnd() && *it < reader_.list_articles->ListCount()) {
            reader_.list_articles->setRowForeColor(*it, QColor(0, 0, 0));
        }
        return !work.Stopped;
    }
    *index =
        pipeline.Record(serverId_, groupId_, articleNumber, work.ArticleFile, work.AttachmentFile);
    return true;
}

// Finds all parts of the post among the stored headers, queues them, has them fetched into one
// piece of work, and marks them read only after decoding. A post with a missing part is not
// fetched at all, and the false returned for it ends the run.
bool ReaderRetrieval::Post(qint32 articleNumber, const QString& subject, qint32* index) {
    ReaderConnection* c = reader_.Connection();
    const QString base = UseNetModule::GetBaseSubject(subject);
    const qint16 count = UseNetModule::GetPartCount(subject);
    reader_.SetStatus(QStringLiteral("Examining headers for rest of article parts....."));
    const UseNetModule::FoundArticleParts parts = UseNetModule::FindArticleParts(
        base, groupId_, count, [this](const QString& t) { reader_.SetStatus(t); },
        [this](int p) { reader_.SetProgress(p); });
    reader_.SetProgress(0);
    if (c->Closing) {
        reader_.HideWindow();
        return false;
    }
    if (!parts.HasAllParts(count)) {
        Dialogs::MsgBox(QStringLiteral("Not all of the article parts were found on the server."),
                        Dialogs::vbInformation, Dialogs::ProductTitle());
        reader_.SetStatus(QStringLiteral("Idle"));
        return false;
    }
    reader_.SetStatus(QStringLiteral("Analyzing articles..."));
    UseNetModule::ArticleWork work;
    work.ArticleNumber = articleNumber;
    work.PartList = UseNetModule::ArticlePipeline::OrderParts(parts);
    for (qint32 part : std::as_const(work.PartList)) {
        // Parts that the user did not select join the queue too. With parts 1 and 2 of 3 selected,
        // part 3 is appended, Received takes out all three as they come, and the next turn finds
        // the queue empty instead of fetching part 2 again.
        if (!reader_.RetrieveQueue().contains(part)) {
            reader_.RetrieveQueue().append(part);
        }
        PaintRow(part, false);
        QCoreApplication::processEvents();
    }
    UseNetModule::ArticlePipeline pipeline(*this, decoder_);
    // From here until FetchParts returns, Received collects part numbers instead of storing read
    // marks. The list is emptied first, or the parts of an earlier post would be marked along with
    // this one.
    inPost_ = true;
    postParts_.clear();
    const bool came = pipeline.FetchParts(work);
    inPost_ = false;
    if (!came) {
        // A stopped or empty post leaves no file behind, and its parts that
        // came are as unread as before.
        QFile::remove(work.ArticleFile);
        // Received has painted these rows red without storing a mark. Only a part that was already
        // read before this post may stay red, which is why IsRead is asked for each.
        for (qint32 part : std::as_const(postParts_)) {
            const auto it = reader_.ArticleRows().constFind(QString::number(part));
            if (it != reader_.ArticleRows().constEnd() &&
                *it < reader_.list_articles->ListCount() && !IsRead(part)) {
                reader_.list_articles->setRowForeColor(*it, QColor(0, 0, 0));
            }
        }
        return !work.Stopped && last_ != Fetched::Closing;
    }
    pipeline.AnalyseAndDecode(work);
    if (work.Refused) {
        // A post whose data failed its checks keeps nothing and stays unread.
        QFile::remove(work.ArticleFile);
        return !work.Stopped;
    }
    for (qint32 part : std::as_const(postParts_)) {
        UseNetModule::MarkArticleRead(serverId_, groupId_, QString::number(part));
    }
    *index =
        pipeline.Record(serverId_, groupId_, articleNumber, work.ArticleFile, work.AttachmentFile);
    return true;
}

void ReaderRetrieval::Run() {
    ReaderConnection* c = reader_.Connection();
    MList* list = reader_.list_articles;
    serverId_ = UseNetModule::GetNewsServerID(c->NewsServer);
    group_ = c->NewsGroup;
    groupId_ = UseNetModule::GetNewsGroupID(group_, serverId_);
    // The rows selected now are the ones fetched, even when going online
    // rebuilds the list.
    QList<qint32> numbers;
    QHash<qint32, QString> subjects;
    for (int i = 0; i < list->ListCount(); ++i) {
        if (list->Selected(i)) {
            const qint32 n = reader_.RowArticleNumber(i).toInt();
            numbers.append(n);
            subjects.insert(n, reader_.RowSubject(i));
        }
    }
    if (!c->IsOnline) {
        if (!c->GoOnlinePrompt(QStringLiteral("Before retrieving this article, you will need to "
                                              "log on to the news server."))) {
            return;
        }
        // Other work may have begun while the question was open, so Busy is tested before logging
        // on and once more after the group is opened.
        if (c->Busy) {
            return;
        }
        c->Logon();
        c->OpenNewsGroup(group_);
    }
    if (c->Busy) {
        return;
    }
    // From here on Busy keeps the user from choosing another server or group in the window, and a
    // second Run returns early.
    c->Busy = true;
    c->StopRequested = false;
    QDir().mkpath(UseNetModule::ArticlePipeline::AttachmentsFolder());
    // This is the reader's own list and not a copy: Received and Single shorten it while the loop
    // runs, so each turn first checks that something is left.
    QList<qint32>& queue = reader_.RetrieveQueue();
    queue.clear();
    for (qint32 n : std::as_const(numbers)) {
        if (!queue.contains(n)) {
            queue.append(n);
            PaintRow(n, false);
        }
    }
    // The turns are counted before the loop. An article that timed out stays at the head and is
    // tried again, but with three queued there are at most three turns, so a silent server cannot
    // keep the run going for ever.
    const int turns = int(queue.size());
    for (int turn = 0; turn < turns; ++turn) {
        if (c->StopRequested || c->Closing) {
            break;
        }
        if (queue.isEmpty()) {
            break;
        }
        const qint32 number = queue.first();
        const QString subject = subjects.value(number);
        Reconnect();
        qint32 index = 0;
        bool goOn = true;
        if (UseNetModule::GetPartCount(subject) > 1) {
            goOn = Post(number, subject, &index);
        } else {
            goOn = Single(number, &index);
        }
        c->Busy = true;
        if (index > 0) {
            reader_.Display->setArticleCounter(index);
        }
        if (!goOn) {
            c->Busy = false;
            return;
        }
    }
    if (!c->StopRequested) {
        reader_.SetStatus(failure_.isEmpty() ? QStringLiteral("Idle")
                                             : QStringLiteral("Not completed: ") + failure_);
    }
    c->Busy = false;
}
