/*
 * Runs a project's queries on its search engines one pair at a time, picks the result links out of
 * each engine's page and stores them as a page and a summary page, with catalogue rows and, if
 * wanted, pictures. Nothing blocks during a fetch: a request opens a wait, a control event or a
 * timer ends it, and a posted callback takes the next step. RunPair leads through
 * RetrieveSearchPage, NextLink, LinkFetched and StoreLink and back to itself. All fetches share
 * one control and one set of members, so a fetch must not start before the previous one has called
 * back.
 */
#include "SearchRetrievalRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>

#include <cstdio>

#include "AppFolder.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "HtmlTagScanner.h"
#include "IncomingFileRecorder.h"
#include "NetProject.h"
#include "PathGuard.h"
#include "RunEntry.h"
#include "RunStatus.h"
#include "Wait.h"
#include "WebPrepEncoding.h"
#include "WebPrepFiles.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using namespace WebPrepModule;

using SearchRunEntry = RunEntry<SearchRetrievalRun>;

// What RetrieveSearchPage keeps while it works through one engine's links.
struct SearchRetrievalRun::LinkWork {
    // Full addresses as SelectResultLinks returns them, without duplicates. The list may be longer
    // than count, which is capped by the project's maximum.
    QStringList links;
    int count = 0; // N: the links handled
    int index = 1; // i, from 1
    qint32 engineId = 0;
    // Called through Post when index has passed count; it moves RunPair on to the next engine.
    std::function<void()> done;
    // The link in hand.
    QString link;
    // Host as the control takes it, with brackets and port where the link has them; see HostOf.
    QString host;
    // Set when the catalogue has no row for the link. It decides whether file names are made,
    // whether rows are inserted and whether a failed write may remove the files.
    bool isNew = false;
    QString fileName;
    QString summaryFileName;
    QString title;
    QString text;
};

namespace {

// Each name serves twice: as the resource under :/images/ and as the copy in the results folder
// that the generated pages point at.
constexpr const char* kBanner = "background.jpg";
constexpr const char* kSummaryBanner = "background2.jpg";

// An address as the control takes it, read as a URL: without a scheme it is
// an http address.
QUrl addressUrl(const QString& address) {
    // Without the added scheme, "localhost:8080" would be parsed as the scheme "localhost" with
    // the path "8080"; with it the host is localhost and the port 8080.
    const QString text =
        address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address;
    return QUrl(text, QUrl::TolerantMode);
}

QString fileAddress(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller cannot
// tell the two apart.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file in one step once the new content is whole.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file beside the target and renames it in commit. If open,
    // write or commit fails, the target keeps its old content. The direct-write fallback is off
    // because it would write into the target itself where no temporary file can be made.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ReportError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                    file.errorString());
        return false;
    }
    return true;
}

// The media type of a header block, in lower case ("" when it names none).
QString ContentTypeOf(const QString& headerBlock) {
    // The search text starts with a line break, so a field whose name merely ends in
    // "Content-Type" does not match. Parameters stay in the result: "text/html; charset=utf-8"
    // comes back whole, which is why the caller tests for "html" with contains.
    const qsizetype field =
        headerBlock.indexOf(QLatin1String("\r\nContent-Type:"), 0, Qt::CaseInsensitive);
    if (field < 0) {
        return {};
    }
    // 15 is the length of the search text: two characters of line break and thirteen of
    // "Content-Type:".
    const qsizetype start = field + 15;
    const qsizetype end = headerBlock.indexOf(u'\r', start);
    return headerBlock.mid(start, end < 0 ? -1 : end - start).trimmed().toLower();
}

// Compares the sizes first, which settles most differences without reading, then 64 KiB at a time
// so that large pictures are not held whole. A file that cannot be opened counts as different,
// which makes the caller replace the stored picture.
bool sameContent(const QString& a, const QString& b) {
    QFile one(a);
    QFile two(b);
    if (!one.open(QIODevice::ReadOnly) || !two.open(QIODevice::ReadOnly) ||
        one.size() != two.size()) {
        return false;
    }
    while (!one.atEnd()) {
        if (one.read(1 << 16) != two.read(1 << 16)) {
            return false;
        }
    }
    return true;
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// The site label of a host; hosts without one (localhost, a dotted quad's
// odd label) are told apart by the host itself.
bool sameSite(const QString& hostA, const QString& hostB) {
    if (hostA.compare(hostB, Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Two hosts without a site label would otherwise compare equal as two empty strings and pass
    // for one site.
    const QString site = GetSiteName(hostA);
    return !site.isEmpty() && site == GetSiteName(hostB);
}

// The values of src and background attributes in the tags of a page held as
// Latin-1 text, each with the span of the value inside its quotes. The page is
// read by the rules of the control's tag scanner (comments, unclosed quotes,
// a tag that never closes, the raw text of script, style and title), so that
// each value found here is the one the scanner reported.
struct AttributeValue {
    // Offsets into the text that was scanned, not into the tag. RewriteImageValues relies on them
    // to cut the value out and leave its quotes alone.
    qsizetype start = 0;
    qsizetype length = 0;
    QString name; // "src" or "background"
    QString value;
};

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Setting bit 0x20 folds upper case to lower: "A" is 0x41 and becomes 0x61. The neighbours of the
// capitals stay out, since "@" becomes 0x60 and "[" becomes 0x7B, both just outside a to z.
bool isAsciiLetter(char16_t c) {
    const char16_t l = c | 0x20;
    return l >= u'a' && l <= u'z';
}

// Where the raw text of an element ends: at the "<" of its end tag; -1 when
// the page has none.
qsizetype rawTextEnd(QStringView page, qsizetype from, QLatin1StringView name) {
    const qsizetype n = page.size();
    qsizetype p = from;
    for (;;) {
        const qsizetype lt = page.indexOf(u'<', p);
        if (lt < 0 || n - lt < 2) {
            return -1;
        }
        const qsizetype at = lt + 2;
        if (page[lt + 1] == u'/' && n - at >= name.size() &&
            page.mid(at, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
            // The name must end here, or "</scripts>" would close a script element. The end of the
            // page counts as an end of the name too.
            const qsizetype after = at + name.size();
            if (after == n || isBlank(page[after].unicode()) || page[after] == u'/' ||
                page[after] == u'>') {
                return lt;
            }
        }
        p = lt + 1;
    }
}

// Just past the "-->" of a comment whose "<!--" ends at open.
qsizetype commentEnd(QStringView page, qsizetype open) {
    // An unclosed comment returns the page size, so the caller's loop ends and nothing after it is
    // read as a tag. The two short forms need their own tests because their dashes belong to the
    // opening "<!--".
    const qsizetype n = page.size();
    if (open < n && page[open] == u'>') {
        return open + 1; // "<!-->"
    }
    if (n - open >= 2 && page[open] == u'-' && page[open + 1] == u'>') {
        return open + 2; // "<!--->"
    }
    qsizetype p = open;
    for (;;) {
        const qsizetype gt = page.indexOf(u'>', p);
        if (gt < 0) {
            return n;
        }
        // The two dashes must lie at or after open. In "<!-- a -->" open is 4 and the ">" is at 9,
        // with dashes at 7 and 8, so the result is 10.
        if (gt - open >= 2 && page[gt - 1] == u'-' && page[gt - 2] == u'-') {
            return gt + 1;
        }
        p = gt + 1;
    }
}

// Walks from one "<" to the next. Comments, declarations and stray "<" are stepped over; for a tag
// the attributes are collected and are added to the result once its ">" is found. After script,
// style and title the position jumps to the end tag, so markup quoted in a script yields no
// values. Results come in page order and do not overlap, which RewriteImageValues needs.
QList<AttributeValue> imageAttributeValues(QStringView page) {
    QList<AttributeValue> out;
    const qsizetype n = page.size();
    qsizetype p = 0;
    // As the scanner does: the first "</title>" found and where its search
    // began, so that a page of unclosed titles is read once.
    qsizetype titleSearchFrom = -1;
    qsizetype titleClose = -1;
    while (p < n) {
        const qsizetype lt = page.indexOf(u'<', p);
        if (lt < 0 || n - lt < 2) {
            break;
        }
        const char16_t next = page[lt + 1].unicode();
        if (next == u'!' || next == u'?') {
            if (next == u'!' && n - lt >= 4 && page[lt + 2] == u'-' && page[lt + 3] == u'-') {
                p = commentEnd(page, lt + 4);
                continue;
            }
            // Declarations such as a doctype and "<?" instructions end at the next ">", with no
            // regard to quotes. Without one the rest of the page is left unread.
            const qsizetype gt = page.indexOf(u'>', lt + 2);
            if (gt < 0) {
                break;
            }
            p = gt + 1;
            continue;
        }
        const bool endTag = next == u'/';
        const qsizetype name = endTag ? lt + 2 : lt + 1;
        // A "<" not followed by a letter is plain text, as in "a < b", and the search resumes one
        // character on.
        if (name >= n || !isAsciiLetter(page[name].unicode())) {
            p = lt + 1;
            continue;
        }
        qsizetype nameEnd = name;
        while (nameEnd < n && !isBlank(page[nameEnd].unicode()) && page[nameEnd] != u'>' &&
               page[nameEnd] != u'/') {
            ++nameEnd;
        }
        const QString tagName = page.mid(name, nameEnd - name).toString().toLower();
        // Held apart from the result until the tag proves to be closed; the values of an unclosed
        // tag are dropped.
        QList<AttributeValue> values;
        qsizetype q = nameEnd;
        qsizetype gt = -1;
        while (q < n) {
            const char16_t c = page[q].unicode();
            if (c == u'>') {
                gt = q;
                break;
            }
            if (isBlank(c) || c == u'/') {
                ++q;
                continue;
            }
            // The first character is taken whatever it is, so a stray "=" starts a name instead of
            // stopping the loop from moving on.
            const qsizetype attr = q++;
            while (q < n && !isBlank(page[q].unicode()) && page[q] != u'=' && page[q] != u'>' &&
                   page[q] != u'/') {
                ++q;
            }
            const qsizetype attrEnd = q;
            qsizetype v = q;
            while (v < n && isBlank(page[v].unicode())) {
                ++v;
            }
            // An attribute without a value, such as "ismap". Scanning resumes at the next
            // non-blank character, which starts another attribute or ends the tag.
            if (v >= n || page[v] != u'=') {
                q = v;
                continue;
            }
            ++v;
            while (v < n && isBlank(page[v].unicode())) {
                ++v;
            }
            qsizetype valueStart = v;
            qsizetype valueEnd = v;
            if (v < n && (page[v] == u'"' || page[v] == u'\'')) {
                valueStart = v + 1;
                const qsizetype close = page.indexOf(page[v], valueStart);
                if (close < 0) {
                    // An unclosed quote: the tag ends at the next ">".
                    gt = page.indexOf(u'>', valueStart);
                    valueEnd = gt < 0 ? n : gt;
                    q = valueEnd;
                } else {
                    valueEnd = close;
                    q = close + 1;
                }
            } else {
                // A "/" does not end an unquoted value, since paths are full of them:
                // src=img/a.gif gives "img/a.gif".
                while (valueEnd < n && !isBlank(page[valueEnd].unicode()) &&
                       page[valueEnd] != u'>') {
                    ++valueEnd;
                }
                q = valueEnd;
            }
            const QString attribute = page.mid(attr, attrEnd - attr).toString().toLower();
            // Both names are compared in lower case. Attributes on an end tag are parsed, to find
            // the right ">", but are not reported.
            if (!endTag && (attribute == u"src" || attribute == u"background")) {
                values.append({valueStart, valueEnd - valueStart, attribute,
                               page.mid(valueStart, valueEnd - valueStart).toString()});
            }
            if (gt >= 0) {
                break;
            }
        }
        if (gt < 0) {
            break; // a tag that never closes: the rest of the page is no tag
        }
        out.append(values);
        p = gt + 1;
        if (endTag) {
            continue;
        }
        if (tagName == u"script" || tagName == u"style") {
            // Without an end tag the whole rest of the page is raw text and the walk stops.
            const qsizetype close = rawTextEnd(page, p, QLatin1StringView(
                                                            tagName == u"script" ? "script"
                                                                                 : "style"));
            p = close < 0 ? n : close;
        } else if (tagName == u"title") {
            qsizetype close = -1;
            // The remembered end tag is still the next one when p lies between the start of that
            // search and its hit. A remembered miss holds for every later p as well. For a search
            // begun at 100 that hit 400, a title at 250 reuses 400 and one at 500 searches again.
            if (titleSearchFrom >= 0 && p >= titleSearchFrom && (titleClose < 0 || p <= titleClose)) {
                close = titleClose;
            } else {
                close = rawTextEnd(page, p, QLatin1StringView("title"));
                titleSearchFrom = p;
                titleClose = close;
            }
            if (close < 0) {
                // A title that is never closed does not swallow the page: reading goes on at the
                // next "<".
                close = page.indexOf(u'<', p);
            }
            p = close < 0 ? n : close;
        }
    }
    return out;
}

} // namespace

// The control is a child of the run and lives until the run is destroyed. Its events drive the
// waits, so the handlers are connected once here and stay connected until Form_Unload.
SearchRetrievalRun::SearchRetrievalRun(QObject* parent) : QObject(parent) {
    WebControl = new CIHTTP(this);
    connect(WebControl, &CIHTTP::HTTPServerConnection, this,
            &SearchRetrievalRun::WebControl_HTTPServerConnection);
    connect(WebControl, &CIHTTP::HTTPServerConnectionClosed, this,
            &SearchRetrievalRun::WebControl_HTTPServerConnectionClosed);
    connect(WebControl, &CIHTTP::SocketClosed, this, &SearchRetrievalRun::WebControl_SocketClosed);
    connect(WebControl, &CIHTTP::PacketReceived, this,
            &SearchRetrievalRun::WebControl_PacketReceived);
    connect(WebControl, &CIHTTP::FileClosed, this, &SearchRetrievalRun::WebControl_FileClosed);
    connect(WebControl, &CIHTTP::ListBoxesPopulated, this,
            &SearchRetrievalRun::WebControl_ListBoxesPopulated);
    connect(WebControl, &CIHTTP::WSAError, this, &SearchRetrievalRun::WebControl_WSAError);
    // An error page or a cut-off answer never takes the place of a file.
    WebControl->setReplaceOnSuccessOnly(true);

    // Both timers repeat. The receive timer depends on it, because it compares one tick with the
    // one before; the waits stop them explicitly.
    ConnectionTimer.setSingleShot(false);
    ReceiveTimer.setSingleShot(false);
    connect(&ConnectionTimer, &QTimer::timeout, this, &SearchRetrievalRun::ConnectionTimer_Timer);
    connect(&ReceiveTimer, &QTimer::timeout, this, &SearchRetrievalRun::ReceiveTimer_Timer);
}

SearchRetrievalRun::~SearchRetrievalRun() {
    ConnectionTimer.stop();
    ReceiveTimer.stop();
    if (WebControl) {
        // Disconnected first, so that whatever Abort makes the control emit does not reach an
        // object that is being destroyed.
        WebControl->disconnect(this);
        WebControl->Abort();
    }
}

QString SearchRetrievalRun::ResultsFolder() {
    return AppFolder() + QStringLiteral("/SearchResults");
}

// The three receive files have fixed names and are used again for each fetch. An engine's page, a
// result page and a picture need separate ones because a result page still waits in its file while
// its pictures are fetched.
QString SearchRetrievalRun::ReceiveFile() {
    return ResultsFolder() + QStringLiteral("/IncomingFile.tmp");
}

QString SearchRetrievalRun::PageReceiveFile() {
    return ResultsFolder() + QStringLiteral("/IncomingPage.tmp");
}

QString SearchRetrievalRun::PictureReceiveFile() {
    return ResultsFolder() + QStringLiteral("/IncomingPicture.tmp");
}

qint64 SearchRetrievalRun::MaxFileBytes() const {
    // The project's limit is in units of 1024 bytes, so 500 means 512000 bytes. Zero or a negative
    // value stands for no setting and gives the default.
    return SearchEngineProject.Limit_MaxFileSize > 0 ? SearchEngineProject.Limit_MaxFileSize * 1024
                                                     : kDefaultMaxFileBytes;
}

qint64 SearchRetrievalRun::MaxPageBytes() const {
    // A project limit below the page cap applies to pages too; a higher one does not raise the
    // page cap.
    return qMin(MaxFileBytes(), kMaxPageBytes);
}

qint64 SearchRetrievalRun::TickCount() {
    return RunStatus::TickCount();
}

void SearchRetrievalRun::SetStatusText(const QString& text) {
    StatusText_ = text;
    emit StatusTextChanged(text);
}

void SearchRetrievalRun::SetProgress(int percent) {
    // Called for each body packet, so listeners are told just when the percentage changes.
    if (Progress_ != percent) {
        Progress_ = percent;
        emit ProgressChanged(percent);
    }
}

void SearchRetrievalRun::SetBusy(bool busy) {
    emit BusyChanged(busy);
}

void SearchRetrievalRun::SetLinkProgressVisible(bool visible) {
    LinkProgressVisible_ = visible;
    emit LinkProgressVisibleChanged(visible);
}

void SearchRetrievalRun::Post(std::function<void()> step) {
    // Runs the step from the event loop, after the current handler has returned. This keeps the
    // stack flat over long runs and lets the control finish its own event before the next request
    // is set up. With the run as context object the step is dropped if the run is destroyed, and
    // the test inside drops it after an unload.
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        SearchRunEntry entry(this);
        if (!Unloaded) {
            step();
        }
    });
}

// There is one wait at a time. The raised serial also disowns a continuation that EndWait has
// posted but that has not run yet.
void SearchRetrievalRun::StartWait(WaitKind kind, Done done) {
    ++WaitSerial_;
    Waiting_ = kind;
    WaitDone_ = std::move(done);
}

void SearchRetrievalRun::EndWait(bool result) {
    // The first ending wins. A socket error that follows a time-out finds no wait and does
    // nothing, so a callback is not run twice.
    if (Waiting_ == WaitKind::None) {
        return;
    }
    Waiting_ = WaitKind::None;
    Done done = std::move(WaitDone_);
    WaitDone_ = nullptr;
    // Taken now and compared when the posted step runs. If EndWait posted under serial 5 and
    // AbandonTransfer has since raised it to 6, the result is dropped and the callback is not
    // called.
    const quint64 serial = WaitSerial_;
    Post([this, done = std::move(done), result, serial] {
        // A cancel or unload in between drops whatever was waiting.
        if (serial == WaitSerial_ && !CancelRequested && done) {
            done(result);
        }
    });
}

void SearchRetrievalRun::AbandonTransfer() {
    ConnectionTimer.stop();
    ReceiveTimer.stop();
    // The wait is cleared before Abort, so an error event raised by Abort finds nothing to end.
    // The callback is thrown away, not called with false: code that abandons a transfer must take
    // the run on or close it itself.
    ++WaitSerial_;
    Waiting_ = WaitKind::None;
    WaitDone_ = nullptr;
    if (WebControl) {
        WebControl->Abort();
    }
    SetBusy(false);
}

// ---------------------------------------------------------------------------
// Load, activation, the run, cancel, unload

void SearchRetrievalRun::Form_Load() {
    // Prepares the results folder before a run: it takes the line, clears half-written files and
    // puts the banners in place. The line is given back in Form_Unload.
    SearchRunEntry entry(this);
    LineUse_.Take();
    const QString folder = ResultsFolder();
    QDir().mkpath(folder);
    // A body is written beside its target as "." + name + ".part..." and
    // renamed over it once whole; a run that was killed left it there. No
    // stored file of the folder begins with a dot.
    static const QRegularExpression leftover(QStringLiteral("^\\..+\\.part[0-9a-z]+$"));
    // The wildcard is a coarse first filter and the expression decides: ".12.html.part3f" is
    // removed, while ".part" with nothing before or after it stays. Hidden has to be asked for
    // because names with a leading dot are hidden on Unix.
    for (const QFileInfo& file : QDir(folder).entryInfoList(
             {QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(file.fileName()).hasMatch()) {
            QFile::remove(file.filePath());
        }
    }
    // The stored pages refer to the two banners beside them.
    for (const char* name : {kBanner, kSummaryBanner}) {
        const QString target = folder + u'/' + QLatin1String(name);
        if (!QFileInfo::exists(target)) {
            // QFile::copy does not overwrite, and a banner already there is left as it is. A copy
            // made from a resource is read-only, hence the permissions set afterwards.
            if (QFile::copy(QStringLiteral(":/images/") + QLatin1String(name), target)) {
                QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
            } else {
                ReportError(QStringLiteral("Cannot copy the banner picture to ") + target);
            }
        }
    }
}

void SearchRetrievalRun::Form_Activate() {
    SearchRunEntry entry(this);
    // A window can be activated many times; only the first activation starts the run and its
    // clock.
    if (ActivatedOnce || Unloaded) {
        return;
    }
    ActivatedOnce = true;
    StartTicks = TickCount();
    // Posted, so that activation has finished before the run begins or, in an empty project,
    // before the window closes again.
    Post([this] { button_start_Click(); });
}

void SearchRetrievalRun::button_start_Click() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (SearchEngineProject.SearchEngines.Count() == 0 ||
        SearchEngineProject.SearchQueries.Count() == 0) {
        // A project without engines or queries has nothing to do. Marking the run as ended keeps
        // Form_Unload from recording it as canceled.
        RunEnded_ = true;
        CloseWindow();
        return;
    }
    RunImageUrls.clear();
    // The number of queries is fixed here for the run, while the number of engines is read again
    // at the start of each query. Items that are gone by the time they are reached come back null
    // and are skipped.
    QueryCount_ = SearchEngineProject.SearchQueries.Count();
    RunPair(1, 1);
}

// One step of two nested loops, engines inside queries, both counted from 1. With 2 queries and 2
// engines the order is (1,1), (1,2), (1,3) which moves on, (2,1), (2,2), (2,3) and then (3,1),
// which finishes the run. Each step ends by posting its successor or by handing RetrieveSearchPage
// a callback that does.
void SearchRetrievalRun::RunPair(int queryIndex, int engineIndex) {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (CancelRequested) {
        CloseWindow();
        return;
    }
    if (queryIndex > QueryCount_) {
        FinishRun();
        return;
    }
    const SearchQuery* query = SearchEngineProject.SearchQueries.Item(queryIndex);
    if (!query) {
        RunPair(queryIndex + 1, 1);
        return;
    }
    if (engineIndex == 1) {
        Caption_ = QStringLiteral("Web Search - ") + query->Query;
        emit CaptionChanged(Caption_);
        CurrentQueryID = query->QueryID;
        emit SearchQueryChanged(query->Query);
        EngineCount_ = SearchEngineProject.SearchEngines.Count();
    }
    if (engineIndex > EngineCount_) {
        Post([this, queryIndex] { RunPair(queryIndex + 1, 1); });
        return;
    }
    const CSearchEngine* engine = SearchEngineProject.SearchEngines.Item(engineIndex);
    if (!engine) {
        Post([this, queryIndex, engineIndex] { RunPair(queryIndex, engineIndex + 1); });
        return;
    }
    CurrentEngineIndex = engineIndex;
    emit SearchEngineChanged(engine->Name);
    // With address "search.test", prefix "find?q=", query "tea" and suffix "&n=20" this gives
    // "search.test/find?q=tea&n=20".
    const QString url = engine->Address + u'/' + engine->Prefix + query->Query + engine->Suffix;
    RetrieveSearchPage(
        url, engine->Address, engine->SearchEngineID, [this, queryIndex, engineIndex] {
            Post([this, queryIndex, engineIndex] { RunPair(queryIndex, engineIndex + 1); });
        });
}

// The loops ran to their end: the status line says what the run kept, and a
// run that kept nothing says why and leaves its window open for a while.
void SearchRetrievalRun::FinishRun() {
    RunEnded_ = true;
    QString notice;
    // The order of the tests matters. Without an answer from any engine there are no results
    // either, and the first message names the cause. ResultsFound_ counts links taken from result
    // pages, ResultsOffered_ those whose fetch was tried, so links already stored today are not
    // counted as failed fetches.
    if (EnginePagesAsked_ > 0 && EnginePagesAnswered_ == 0) {
        notice = QStringLiteral("Not completed: no search engine answered.");
        KeepNoticeShown_ = true;
    } else if (ResultsFound_ == 0) {
        notice = QStringLiteral("No results.");
        KeepNoticeShown_ = true;
    } else if (ResultsOffered_ > 0 && ResultsKept_ == 0) {
        notice = QStringLiteral("Not completed: no result could be fetched.");
        KeepNoticeShown_ = true;
    } else {
        notice = ResultsKept_ == 1 ? QStringLiteral("1 result kept.")
                                   : QStringLiteral("%1 results kept.").arg(ResultsKept_);
    }
    SetStatusText(notice);
    emit RunFinished(notice, KeepNoticeShown_);
    CloseWindow();
}

// Asks first, then drops the running transfer, and closes the window with CancelRequested set so
// that the project row says canceled.
void SearchRetrievalRun::button_cancel_Click() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    const bool confirmed = RunStatus::ConfirmCancel();
    // The run goes on while the question is open and may have ended by itself.
    if (!confirmed || Unloaded) {
        return;
    }
    AbandonTransfer();
    CancelRequested = true;
    CloseWindow();
}

void SearchRetrievalRun::Form_KeyPress(int keyAscii) {
    // 27 is the code of the Escape key, which acts like the cancel button, question included.
    if (keyAscii == 27) {
        button_cancel_Click();
    }
}

void SearchRetrievalRun::CloseWindow() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // A listener may unload the run while it handles the signal. The call below then finds
    // Unloaded set and returns, so the project row is written once.
    emit CloseRequested();
    Form_Unload();
}

// The single end of a run, however it was reached. Unloaded is set before anything else, because
// handlers and posted steps test it and must not start new work while the run is taken down.
void SearchRetrievalRun::Form_Unload() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    Unloaded = true;
    // Closed from outside before it ended by itself: the run did not
    // complete, and its row must not say so.
    if (!RunEnded_ && !LimitReached) {
        CancelRequested = true;
    }
    AbandonTransfer();
    WebControl->disconnect(this);
    LineUse_.Release();
    // The end time must be taken before the row is written, since the elapsed time is computed
    // from it.
    EndTicks = TickCount();
    WriteProjectRow();
    QFile::remove(ReceiveFile());
    QFile::remove(PageReceiveFile());
    emit RunUnloaded();
}

void SearchRetrievalRun::WriteProjectRow() {
    const QDateTime now = QDateTime::currentDateTime();
    // The total-size limit ends a run as completed.
    const bool canceled = CancelRequested && !LimitReached;
    // A run that asked engines and got no result page from any of them
    // fetched nothing it was meant to.
    // A run whose result links all failed kept nothing it was meant to either.
    QString status = RunStatus::ProjectStatusText(canceled, now);
    // These texts replace the normal status just for a run that was neither canceled nor stopped
    // by the limit. They follow the same conditions as in FinishRun, so the row and the notice
    // agree.
    if (!CancelRequested && EnginePagesAsked_ > 0 && EnginePagesAnswered_ == 0) {
        status = QStringLiteral("Not completed: no search engine answered.");
    } else if (!CancelRequested && ResultsOffered_ > 0 && ResultsKept_ == 0) {
        status = QStringLiteral("Not completed: no result could be fetched.");
    }
    RunStatus::WriteProjectRow(
        SearchEngineProject.ProjectID, RunStatus::RunColumns::Search, now,
        {status, RunStatus::ElapsedTenths(StartTicks, EndTicks), FilesRetrieved, RunBytes});
}

// ---------------------------------------------------------------------------
// The control's events and the timers

void SearchRetrievalRun::WebControl_HTTPServerConnection() {
    SearchRunEntry entry(this);
    IsConnected = true;
    // A connection event outside a connect wait updates IsConnected and nothing more.
    if (Waiting_ == WaitKind::Connect) {
        EndWait(true);
    }
}

void SearchRetrievalRun::WebControl_HTTPServerConnectionClosed() {
    IsConnected = false;
}

void SearchRetrievalRun::WebControl_SocketClosed() {
    IsConnected = false;
}

void SearchRetrievalRun::WebControl_WSAError(int /*errorCode*/) {
    SearchRunEntry entry(this);
    if (Unloaded || Waiting_ == WaitKind::None) {
        return;
    }
    // Refused, reset, unreachable or too slow: nothing more comes for this
    // request, so it ends now instead of at a timer.
    ConnectionTimer.stop();
    ReceiveTimer.stop();
    // Abort comes before EndWait, so the control is idle by the time the callback starts the next
    // request.
    WebControl->Abort();
    EndWait(false);
}

// Ends the current wait as failed, so RetrieveDocument's callback removes the local file and the
// run goes on with the next link or picture.
void SearchRetrievalRun::GiveUpResponse() {
    // The control drops what it wrote of the body; the target keeps what it had.
    ConnectionTimer.stop();
    ReceiveTimer.stop();
    WebControl->Abort();
    SetProgress(0);
    EndWait(false);
}

// Cuts the target out of a header block and trims it. found tells a field that is there but empty
// from none at all; a field without a closing line break counts as none, because its value may be
// cut off.
QString SearchRetrievalRun::LocationOf(const QString& headerBlock, bool* found) {
    if (found) {
        *found = false;
    }
    // Found and cut on the same text: an upper-cased copy can be longer
    // ("ß" becomes "SS") and would shift the cut.
    static const QLatin1String kField("LOCATION:");
    const qsizetype match = headerBlock.indexOf(kField, 0, Qt::CaseInsensitive);
    if (match < 0) {
        return {};
    }
    const qsizetype cr = headerBlock.indexOf(u'\r', match + 1);
    if (cr < 0) {
        return {};
    }
    if (found) {
        *found = true;
    }
    const qsizetype start = match + kField.size();
    return headerBlock.mid(start, cr - start).trimmed();
}

// The first packet after a request is the header block and later ones are body. The header sets
// the status, the expected length, a redirect target and the size cap; body packets are counted
// against that cap and against the run's total. AwaitingHeader, set by the sender of the request,
// tells the two apart.
void SearchRetrievalRun::WebControl_PacketReceived(const QString& packet, int byteCount) {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (!AwaitingHeader) {
        // Every body byte counts, whether or not the response announced a
        // length; only the bar needs one.
        DocumentBytes += byteCount;
        RunBytes += byteCount;
        if (ContentLength > 0) {
            // 300 of 400 bytes give 75. A body longer than announced is held at 100, and without a
            // length the bar stays where it is.
            SetProgress(int(qMin<qint64>(100, DocumentBytes * 100 / ContentLength)));
        }
        // Whatever length it announced, an answer that goes on past its cap
        // is given up before it fills the memory or the disk.
        if (ResponseCap_ > 0 && DocumentBytes > ResponseCap_) {
            GiveUpResponse();
            return;
        }
    } else {
        ContentLength = qMax<qint64>(0, GetContentLength(packet));
        DocumentBytes = 0;
        // In "HTTP/1.1 200 OK" the status code begins at position 9. A text that is no number
        // makes ResponseStatus 0, which isSuccess rejects.
        const QString status = packet.mid(9, 3);
        ResponseStatus = status.toInt();
        if (status == u"404") {
            NotFound = true;
        }
        // Any status but 304 counts as modified, errors included. A failed fetch afterwards leaves
        // the stored copy alone, so a 404 to the probe does no harm.
        PageModified = status != u"304";
        AwaitingHeader = false;
        if (status == u"301" || status == u"302") {
            Redirected = true;
            bool hasLocation = false;
            const QString location = LocationOf(packet, &hasLocation);
            if (hasLocation) {
                // Read against the address that answered, so a relative
                // target is a full address; anything but http and https
                // is no address to follow.
                const QUrl target = ReadLink(location, RequestUrl_);
                // An address that may not be followed is stored as empty. Redirected stays set,
                // and the callers treat that pair as a failed answer.
                RedirectAddress =
                    target.isValid() ? target.toString(QUrl::FullyEncoded) : QString();
            }
        }
        if (Waiting_ == WaitKind::Header) {
            // The probe wants nothing beyond its header block.
            WebControl->Abort();
            EndWait(true);
        } else {
            // A page is held whole: it gets the page cap. A result link that
            // is no page (a PDF, an archive) is a document.
            const QString type = ContentTypeOf(packet);
            const bool page = Fetching_ == FetchKind::EnginePage ||
                              (Fetching_ == FetchKind::ResultLink &&
                               (type.isEmpty() || type.contains(QLatin1String("html"))));
            ResponseCap_ = page ? MaxPageBytes() : MaxFileBytes();
            // An announced length over the cap ends the request here, before any body is taken.
            if (ContentLength > ResponseCap_) {
                GiveUpResponse();
                return;
            }
        }
    }
    // The total-size limit: what this response announces or has brought,
    // with what the run's earlier documents brought.
    const qint64 limit = SearchEngineProject.Limit_CombinedFileSize;
    // RunBytes already holds the bytes of this response, so they are subtracted before its full
    // size is added. With 5 MB in the run, 1 MB of them from a document announced at 3 MB, the sum
    // is 3 + (5 - 1) = 7 MB. An announced length thus stops the run before its body arrives.
    if (limit > 0 && qMax(ContentLength, DocumentBytes) + (RunBytes - DocumentBytes) >
                         limit * kBytesPerLimitMegabyte) {
        LimitReached = true;
        CancelRequested = true;
        AbandonTransfer();
        CloseWindow();
        return;
    }
    // Tells ReceiveTimer_Timer that the server is not silent; the timer clears it at each tick.
    PacketSeen = true;
}

void SearchRetrievalRun::WebControl_FileClosed() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // Kept as a flag too, because the close may come while no transfer wait is open;
    // RetrieveDocument looks at it after opening one.
    DocumentClosed = true;
    // Only a document that is kept counts; an error page is thrown away.
    if (isSuccess(ResponseStatus)) {
        ++FilesRetrieved;
    }
    // RunBytes keeps the bytes. With DocumentBytes back at 0 the limit test counts them as
    // belonging to an earlier document.
    DocumentBytes = 0;
    SetProgress(0);
    if (Waiting_ == WaitKind::Transfer) {
        EndWait(true);
    }
}

void SearchRetrievalRun::WebControl_ListBoxesPopulated() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // The lists may be ready before the parse wait begins. The flag lets RetrieveDocument end that
    // wait at once; it must be cleared before each request, which the callers do.
    ListsPopulated = true;
    DocumentBytes = 0;
    SetProgress(0);
    if (Waiting_ == WaitKind::Parse) {
        EndWait(true);
    }
}

void SearchRetrievalRun::ConnectionTimer_Timer() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // Only a connect wait runs out: a tick that comes after its connection
    // was made must not undo it.
    if (Waiting_ != WaitKind::Connect) {
        return;
    }
    TimedOut = true;
    WebControl->Abort();
    EndWait(false);
}

void SearchRetrievalRun::ReceiveTimer_Timer() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // A request is given up when a whole interval brought no packet. With a last packet at 0.2 of
    // an interval, the tick at 1 clears the flag and the tick at 2 gives up, so the silence lasts
    // between one and two intervals.
    const bool seen = PacketSeen;
    PacketSeen = false;
    // A tick between the end of a wait and the step that goes on from it
    // changes nothing: the document is complete.
    if (Waiting_ != WaitKind::Transfer && Waiting_ != WaitKind::Parse &&
        Waiting_ != WaitKind::Header) {
        return;
    }
    if (!seen) {
        TimedOut = true;
        // The silent request is given up, so nothing of it arrives later.
        WebControl->Abort();
        EndWait(false);
    }
}

// ---------------------------------------------------------------------------
// Fetching

void SearchRetrievalRun::ConnectToServer(const QString& host, Done done) {
    WebControl->setHost(host);
    TimedOut = false;
    SetStatusText(QStringLiteral("Connecting to ") + host);
    ConnectionTimer.setInterval(TimerHook::Scaled(kConnectionTimeoutMs));
    ConnectionTimer.start();
    IsConnected = false;
    SetBusy(true);
    // The wait is opened before Connect, so a connection or an error reported from inside that
    // call is not lost. The callback looks at IsConnected instead of its argument, since the
    // socket may have closed between the event and this posted step.
    StartWait(WaitKind::Connect, [this, done = std::move(done)](bool) {
        ConnectionTimer.stop();
        SetBusy(false);
        done(IsConnected && !TimedOut);
    });
    WebControl->Connect();
}

// Fetches one document into localFile through three waits: connect, transfer and, when
// ParseDocument is set, parse. Callers must set ParseDocument and Fetching_ and clear
// ListsPopulated, Redirected and NotFound as they need them beforehand. done(true) means that an
// answer came in whole, not that its status was good; callers test ResponseStatus themselves.
void SearchRetrievalRun::RetrieveDocument(const QString& url, const QString& host,
                                          const QString& localFile, Done done) {
    // The control fills these through the pointers set below, so links of the document before must
    // be gone. Callers copy what they need before the next fetch.
    ListAnchors.clear();
    ListImages.clear();
    ListTags.clear();
    WebControl->setParseLinks(ParseDocument);
    WebControl->setHost(host);
    WebControl->setLocalFile(localFile);
    WebControl->setRequestFlag(true);
    WebControl->setDocument(url);
    WebControl->setAnchorList(&ListAnchors);
    WebControl->setImageList(&ListImages);
    WebControl->setTagList(&ListTags);
    // The control takes no more than the largest cap the answer can have;
    // the header's type decides the cap itself.
    ResponseCap_ = 0;
    WebControl->setMaxBodyBytes(Fetching_ == FetchKind::EnginePage ? MaxPageBytes()
                                                                    : MaxFileBytes());
    WebControl->setLowSpeedLimit(
        WebRetrievalRun::kLowSpeedBytes,
        qMax(1, TimerHook::Scaled(WebRetrievalRun::kLowSpeedSeconds * 1000) / 1000));
    ConnectToServer(host, [this, url, localFile, done = std::move(done)](bool connected) {
        if (!connected) {
            done(false);
            return;
        }
        ReceiveTimer.stop();
        SetStatusText(QStringLiteral("Retrieving: ") + url);
        AwaitingHeader = true;
        ResponseStatus = 0;
        // The base for a redirect target in the answer and for the relative links of an engine's
        // page. A followed redirect sends a new request and so replaces it with the target's
        // address.
        RequestUrl_ = addressUrl(WebControl->Document());
        WebControl->SendRequest();
        DocumentClosed = false;
        TimedOut = false;
        ReceiveTimer.setInterval(TimerHook::Scaled(kReceiveTimeoutMs));
        ReceiveTimer.start();
        StartWait(WaitKind::Transfer, [this, localFile, done](bool whole) {
            ReceiveTimer.stop();
            if (TimedOut || !whole) {
                // Whatever is in the file after a failed transfer is not the document, and no
                // later step may find it there.
                QFile::remove(localFile);
                done(false);
                return;
            }
            if (!ParseDocument) {
                done(true);
                return;
            }
            TimedOut = false;
            // The timer is started anew for parsing, so the lists are waited for with the same
            // limit on silence.
            ReceiveTimer.start();
            StartWait(WaitKind::Parse, [this, done](bool parsed) {
                ReceiveTimer.stop();
                done(parsed && !TimedOut);
            });
            // The lists may have come with the document.
            if (ListsPopulated) {
                EndWait(true);
            }
        });
        // The document may have been closed before this wait began.
        if (DocumentClosed) {
            EndWait(true);
        }
    });
}

// Asks the server with If-Modified-Since and calls done(true) when the page should be fetched
// again. No connection and no answer both give false, so an unreachable page keeps its stored
// copy.
void SearchRetrievalRun::HasFileBeenModified(const QString& url, const QString& host,
                                             const QDate& dateReceived, const QString& timeReceived,
                                             Done done) {
    WebControl->setHost(host);
    WebControl->setRequestFlag(true);
    WebControl->setDocument(url);
    // The probe only wants the status: no file, no parsing, and it is given
    // up once its header block is in.
    WebControl->setLocalFile(QString());
    WebControl->setParseLinks(false);
    WebControl->setLowSpeedLimit(
        WebRetrievalRun::kLowSpeedBytes,
        qMax(1, TimerHook::Scaled(WebRetrievalRun::kLowSpeedSeconds * 1000) / 1000));
    ConnectToServer(
        host, [this, url, dateReceived, timeReceived, done = std::move(done)](bool connected) {
            if (!connected) {
                done(false);
                return;
            }
            SetStatusText(QStringLiteral("Checking to see if page has been modified since ") +
                          QLocale::system().toString(dateReceived, QLocale::ShortFormat) +
                          QStringLiteral(" - ") + timeReceived);
            const QTime time = QTime::fromString(timeReceived, QStringLiteral("HH:mm:ss"));
            // An unreadable time falls back to midnight, the earliest moment of the day, so that a
            // change made later that day is not missed.
            const QDateTime stamp(dateReceived, time.isValid() ? time : QTime(0, 0), Qt::LocalTime);
            WebControl->setHeaderText(QStringLiteral("If-Modified-Since: ") +
                                      WebRetrievalRun::IfModifiedSinceText(stamp));
            AwaitingHeader = true;
            ResponseStatus = 0;
            RequestUrl_ = addressUrl(WebControl->Document());
            WebControl->SendRequest();
            TimedOut = false;
            ReceiveTimer.setInterval(TimerHook::Scaled(kReceiveTimeoutMs));
            ReceiveTimer.start();
            StartWait(WaitKind::Header, [this, done](bool) {
                ReceiveTimer.stop();
                WebControl->Abort();
                // Still set when the wait ended by time-out or error. It must be cleared, as no
                // header of this request will come.
                if (AwaitingHeader) {
                    AwaitingHeader = false;
                    done(false);
                    return;
                }
                done(PageModified);
            });
        });
}

// ---------------------------------------------------------------------------
// Result links

QString SearchRetrievalRun::HostOf(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':')) {
        host = u'[' + host + u']';
    }
    if (url.port() >= 0) {
        host += u':' + QString::number(url.port());
    }
    return host;
}

QUrl SearchRetrievalRun::ReadLink(const QString& anchor, const QUrl& base) {
    // The control hands links over one character per byte; a link written in
    // UTF-8 is read as such.
    QString text = anchor;
    bool latin1 = true;
    for (QChar c : anchor) {
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    }
    // The characters C3 BC become one "ü" when the bytes are valid UTF-8. A lone FC is not, and
    // stays the Latin-1 "ü" it was. Text with a character above FF cannot be bytes and is left as
    // it is.
    if (latin1) {
        const QByteArray bytes = anchor.toLatin1();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(bytes);
        if (!utf8.hasError()) {
            text = decoded;
        }
    }
    // Entities are decoded after the bytes: they can produce characters above FF, which would
    // defeat the test for byte text above.
    text = HtmlTagScanner::DecodeEntities(text).trimmed();
    if (text.isEmpty()) {
        return {};
    }
    const QUrl relative(text, QUrl::TolerantMode);
    if (!relative.isValid()) {
        return {};
    }
    QUrl url = base.isValid() ? base.resolved(relative) : relative;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return {};
    }
    url = url.adjusted(QUrl::RemoveFragment);
    if (url.path().isEmpty()) {
        url.setPath(QStringLiteral("/"));
    }
    return url;
}

// Keeps the order of the page, which matters because the caller takes links from the front up to
// the project's maximum. Links to the engine's own site are dropped unless the engine allows them,
// as are sites on its ignore list; both are compared by site label, not by full host.
QStringList SearchRetrievalRun::SelectResultLinks(const QStringList& anchors,
                                                  const QUrl& fetchedFrom,
                                                  const CSearchEngine& engine) {
    const QString engineSite = GetSiteName(addressUrl(engine.Address).host());
    QStringList kept;
    QSet<QString> seen;
    for (const QString& anchor : anchors) {
        const QUrl url = ReadLink(anchor, fetchedFrom);
        if (!url.isValid()) {
            continue;
        }
        const QString site = GetSiteName(url.host());
        if (!engine.AllowLocalLinks && site == engineSite) {
            continue;
        }
        if (engine.IgnoredDomains.contains(site)) {
            continue;
        }
        // A hit listed twice (some engines list each one twice, or once
        // more with a fragment) is handled once.
        QString address = url.toString(QUrl::FullyEncoded);
        if (!seen.contains(address)) {
            seen.insert(address);
            kept.append(std::move(address));
        }
    }
    return kept;
}

// ---------------------------------------------------------------------------
// Generated pages

QByteArray SearchRetrievalRun::HtmlText(const QString& text) {
    return escaped(text, true);
}

// For page text, where "&" and quotes are left as they are. Angle brackets are still escaped, so
// no tag can arise from the text.
QByteArray SearchRetrievalRun::HtmlPageText(const QString& text) {
    return escaped(text, false);
}

QByteArray SearchRetrievalRun::escaped(const QString& text, bool references) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The continue statements act on the loop, not on the switch; a character that was escaped
        // never reaches the code below.
        switch (c) {
        case u'&':
            out += references ? "&amp;" : "&";
            continue;
        case u'<':
            out += "&lt;";
            continue;
        case u'>':
            out += "&gt;";
            continue;
        case u'"':
            out += references ? "&quot;" : "\"";
            continue;
        case u'\'':
            out += references ? "&#39;" : "'";
            continue;
        default:
            break;
        }
        // Characters up to FF are written as one Latin-1 byte and the rest as numeric references:
        // "é" becomes the byte E9 and "€" becomes "&#8364;".
        if (c < 0x100) {
            out += char(c);
            continue;
        }
        char32_t code = c;
        // A surrogate pair is one character and gives one reference, so the second half is
        // skipped. Half a pair is no character and becomes U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            code = 0xFFFD;
        }
        out += "&#" + QByteArray::number(quint32(code)) + ';';
    }
    return out;
}

// Builds the summary page: a banner with an image map, then the text of the page. The upper area
// leads to the live address, the lower one to the stored copy.
QByteArray SearchRetrievalRun::SearchSummaryPage(const QString& link, const QString& pageFile,
                                                 const QString& pageText) {
    const QByteArray crlf = "\r\n";
    QByteArray out;
    out += "<MAP NAME=wendrin>" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"81,14,309,43\" HREF=\"" + HtmlText(link) + "\">" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"83,44,371,72\" HREF=\"" + HtmlText(fileAddress(pageFile)) +
           "\">" + crlf;
    out += "</MAP>" + crlf;
    out += "<TABLE ALIGN=CENTER> <TR> <TD> <img src=\"" +
           HtmlText(fileAddress(ResultsFolder() + u'/' + QLatin1String(kSummaryBanner))) +
           "\" USEMAP=#wendrin> </TD> </TR> </TABLE>";
    out += "<BR>";
    out += HtmlPageText(pageText);
    return out;
}

// Goes in front of the stored page's own bytes. Its lower area leads to the summary file, so the
// two files point at each other and both names must be known before either is written.
QByteArray SearchRetrievalRun::SearchResultPageHeader(const QString& link,
                                                      const QString& summaryFile) {
    const QByteArray crlf = "\r\n";
    QByteArray out;
    out += "<MAP NAME=wendrin>" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"89,13,314,40\" HREF=\"" + HtmlText(link) + "\">" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"90,40,351,73\" HREF=\"" +
           HtmlText(fileAddress(summaryFile)) + "\">" + crlf;
    out += "</MAP>" + crlf;
    out += "<TABLE ALIGN=CENTER> <TR> <TD> <img src=\"" +
           HtmlText(fileAddress(ResultsFolder() + u'/' + QLatin1String(kBanner))) +
           "\" USEMAP=#wendrin> </TD> </TR> </TABLE>";
    out += "<BR>";
    return out;
}

// ---------------------------------------------------------------------------
// One query on one engine

void SearchRetrievalRun::RetrieveSearchPage(const QString& url, const QString& address,
                                            qint32 engineId, std::function<void()> done) {
    SearchRunEntry entry(this);
    emit SearchPageStarted(url, address, engineId);
    ++EnginePagesAsked_;
    // These flags belong to the last answer and are only ever set by the event handlers. Left over
    // from an earlier fetch, Redirected would send this one to an old target.
    ListsPopulated = false;
    Redirected = false;
    NotFound = false;
    RedirectAddress.clear();
    ParseDocument = true;
    Fetching_ = FetchKind::EnginePage;
    RetrieveDocument(url, address, ReceiveFile(),
                     [this, address, engineId, done = std::move(done)](bool ok) {
                         EngineAnswered_ = ok;
                         EnginePageFetched(address, engineId, false, done);
                     });
}

// Takes the engine's answer, follows one redirect, and sets up the link work. redirectFollowed is
// true on the second pass; a second redirect is then not followed, and its 3xx status yields no
// links.
void SearchRetrievalRun::EnginePageFetched(const QString& address, qint32 engineId,
                                           bool redirectFollowed, std::function<void()> done) {
    SearchRunEntry entry(this);
    if (CancelRequested) {
        CloseWindow();
        return;
    }
    if (!redirectFollowed && Redirected) {
        Redirected = false;
        ListsPopulated = false;
        NotFound = false;
        QFile::remove(ReceiveFile());
        if (!RedirectAddress.isEmpty()) {
            const QString target = RedirectAddress;
            RedirectAddress.clear();
            RetrieveDocument(target, HostOf(QUrl(target)), ReceiveFile(),
                             [this, address, engineId, done](bool ok) {
                                 EngineAnswered_ = ok;
                                 EnginePageFetched(address, engineId, true, done);
                             });
            return;
        }
        EngineAnswered_ = false;
    }
    // Only a good answer has result links; an error page has none.
    QStringList anchors;
    if (EngineAnswered_ && isSuccess(ResponseStatus)) {
        anchors = ListAnchors;
        ++EnginePagesAnswered_;
    }
    // Looked up again by index, since the fetch took time and the list may have changed. Without
    // the engine there are no links, and NextLink goes straight to done.
    const CSearchEngine* engine = SearchEngineProject.SearchEngines.Item(CurrentEngineIndex);
    auto work = std::make_shared<LinkWork>();
    if (engine) {
        // RequestUrl_ is the address that answered, after a redirect the target, so relative links
        // resolve against the right page.
        work->links = SelectResultLinks(anchors, RequestUrl_, *engine);
    }
    work->count = qMin<int>(SearchEngineProject.MaxSearchResults, int(work->links.size()));
    ResultsFound_ += work->count;
    work->engineId = engineId;
    work->done = std::move(done);
    TotalLinks_ = work->count;
    emit TotalLinksChanged(work->count);
    if (work->count > 1) {
        SetLinkProgressVisible(true);
    }
    NextLink(work);
}

// Handles links until one needs the network. A link stored today is settled inside the loop; a new
// one goes to FetchLink and an older one to HasFileBeenModified, and the loop is left because
// their callbacks call NextLink again. Whoever finishes a link must raise index first, or the same
// link would be handled forever.
void SearchRetrievalRun::NextLink(std::shared_ptr<LinkWork> work) {
    SearchRunEntry entry(this);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (;;) {
        if (Unloaded) {
            return;
        }
        if (work->index > work->count) {
            SetLinkProgressVisible(false);
            Post(work->done);
            return;
        }
        // The code that set the flag also closes the window, so there is nothing left to do here.
        if (CancelRequested) {
            return;
        }
        work->link = work->links.at(work->index - 1);
        work->host = HostOf(QUrl(work->link));
        work->isNew = false;
        work->fileName.clear();
        work->summaryFileName.clear();

        qint64 key = 0;
        bool found = false;
        QString dateReceived;
        QString timeReceived;
        // The lookup covers all projects, not just this one. If several rows hold the address, the
        // one with the lowest key is used.
        QSqlQuery* row = Catalogue::ExecCached(
            QStringLiteral("SELECT SearchEnginesFound, FileName, SummaryFileName, DateReceived, "
                           "TimeReceived FROM SearchEngineResults WHERE URL = ? "
                           "ORDER BY SearchEnginesFound LIMIT 1"),
            {work->link});
        if (row && row->next()) {
            found = true;
            key = row->value(0).toLongLong();
            work->fileName = row->value(1).toString();
            work->summaryFileName = row->value(2).toString();
            dateReceived = row->value(3).toString();
            timeReceived = row->value(4).toString();
        }
        if (row) {
            // The cached statement is kept for later calls, so it is reset here instead of being
            // left open on its row.
            row->finish();
        }

        if (!found) {
            work->isNew = true;
            CurrentLink_ = work->index;
            emit CurrentLinkChanged(work->index);
            FetchLink(work);
            return;
        }
        if (dateReceived == today) {
            // Stored today: only the engine is added to what found it.
            QSqlQuery engines(Catalogue::Db());
            bool any = false;
            bool thisEngine = false;
            if (Catalogue::Exec(engines,
                                QStringLiteral("SELECT SearchEngineID FROM SearchEnginesFound "
                                               "WHERE SearchEnginesFound = ?"),
                                {key})) {
                while (engines.next()) {
                    any = true;
                    thisEngine = thisEngine || engines.value(0).toLongLong() == work->engineId;
                }
            }
            engines.finish();
            // Nothing is added when the key has no entries at all, which is also what a failed
            // query looks like. An engine already entered is not entered twice.
            if (any && !thisEngine) {
                QSqlQuery insert(Catalogue::Db());
                Catalogue::Exec(insert,
                                QStringLiteral("INSERT INTO SearchEnginesFound "
                                               "(SearchEnginesFound, SearchEngineID, QueryID) "
                                               "VALUES (?, ?, ?)"),
                                {key, work->engineId, CurrentQueryID});
            }
            CurrentLink_ = work->index;
            emit CurrentLinkChanged(work->index);
            ++work->index;
            continue;
        }
        // Stored on an earlier day: fetched again only when it changed.
        HasFileBeenModified(work->link, work->host, QDate::fromString(dateReceived, Qt::ISODate),
                            timeReceived, [this, work](bool modified) {
                                CurrentLink_ = work->index;
                                emit CurrentLinkChanged(work->index);
                                const QString folder = ResultsFolder();
                                // Both names come from the catalogue and are about to be
                                // overwritten, so they must lie inside the results folder. The
                                // test is needed only when a fetch will follow.
                                if (modified &&
                                    (!PathGuard::IsInside(folder, work->fileName) ||
                                     !PathGuard::IsInside(folder, work->summaryFileName))) {
                                    ReportError(QStringLiteral("A stored search result outside "
                                                               "the SearchResults folder was "
                                                               "skipped: ") +
                                                work->link);
                                    modified = false;
                                }
                                if (!modified) {
                                    ++work->index;
                                    NextLink(work);
                                    return;
                                }
                                FetchLink(work);
                            });
        return;
    }
}

void SearchRetrievalRun::FetchLink(std::shared_ptr<LinkWork> work) {
    // Cleared after the probe, whose own answer may have set NotFound or Redirected.
    ListsPopulated = false;
    NotFound = false;
    Redirected = false;
    RedirectAddress.clear();
    ParseDocument = true;
    Fetching_ = FetchKind::ResultLink;
    ++ResultsOffered_;
    QFile::remove(PageReceiveFile());
    RetrieveDocument(work->link, work->host, PageReceiveFile(),
                     [this, work](bool ok) { LinkFetched(work, ok, false); });
}

// Decides what becomes of a fetched link: follow one redirect, give the link up, or take names and
// go on to the pictures and the store. Even after a redirect the link keeps its original address,
// under which the next run looks it up.
void SearchRetrievalRun::LinkFetched(std::shared_ptr<LinkWork> work, bool ok,
                                     bool redirectFollowed) {
    SearchRunEntry entry(this);
    if (CancelRequested || Unloaded) {
        return;
    }
    if (!redirectFollowed && Redirected) {
        QFile::remove(PageReceiveFile());
        ListsPopulated = false;
        NotFound = false;
        Redirected = false;
        const QString target = RedirectAddress;
        RedirectAddress.clear();
        if (!target.isEmpty()) {
            RetrieveDocument(target, HostOf(QUrl(target)), PageReceiveFile(),
                             [this, work](bool fetched) { LinkFetched(work, fetched, true); });
            return;
        }
        // A redirect without a usable target counts as a failed fetch.
        ok = false;
    }
    // Anything but a good answer after the one redirect is a page not found:
    // no error page is ever stored, and a stored copy stays as it was.
    if (!ok || NotFound || !isSuccess(ResponseStatus)) {
        QFile::remove(PageReceiveFile());
        ++work->index;
        NextLink(work);
        return;
    }
    // Taken before any picture is fetched, because the pictures go through the same control.
    work->title = WebControl->Title();
    work->text = WebControl->Text();

    if (work->isNew) {
        const QString folder = ResultsFolder();
        // Both names are taken before either file is written: the second
        // must not be the first again.
        work->fileName = GetUniqueFileName(folder, QStringLiteral("html"));
        work->summaryFileName = GetUniqueFileName(folder, QStringLiteral("html"));
        // Eight tries bound the search for a second, different name; if they all give the first
        // name again, the link is skipped.
        for (int attempt = 0; attempt < 8 && work->summaryFileName == work->fileName; ++attempt) {
            work->summaryFileName = GetUniqueFileName(folder, QStringLiteral("html"));
        }
        if (work->fileName.isEmpty() || work->summaryFileName.isEmpty() ||
            work->summaryFileName == work->fileName) {
            ReportError(QStringLiteral("No file name for the search result ") + work->link);
            QFile::remove(PageReceiveFile());
            ++work->index;
            NextLink(work);
            return;
        }
    }

    // The pictures come before the store because the page is rewritten to their local names.
    // Without pictures PageImages is emptied, so no names of an earlier page remain.
    if (SearchEngineProject.RetrieveGraphics) {
        GetImages(work->link, work->host, [this, work] { StoreLink(work); });
        return;
    }
    PageImages.clear();
    StoreLink(work);
}

// Writes the two files, then the rows, then reports both files as incoming. A stored link keeps
// its row, whose file names still hold because the files were replaced in place.
void SearchRetrievalRun::StoreLink(std::shared_ptr<LinkWork> work) {
    SearchRunEntry entry(this);
    if (CancelRequested || Unloaded) {
        return;
    }
    QByteArray page = readWhole(PageReceiveFile());
    if (SearchEngineProject.RetrieveGraphics) {
        page = RewriteImageValues(page, QUrl(work->link), PageImages);
    }
    // The row is written once both files are in place, so that no row ever
    // names a file that is not whole.
    const bool written =
        writeWhole(work->summaryFileName,
                   SearchSummaryPage(work->link, work->fileName, work->text)) &&
        writeWhole(work->fileName, SearchResultPageHeader(work->link, work->summaryFileName) + page);
    page.clear();
    QFile::remove(PageReceiveFile());
    if (!written) {
        // Files of a link that has a row are not removed: each still holds either its old or its
        // new content whole, and the row names them.
        if (work->isNew) {
            QFile::remove(work->summaryFileName);
            QFile::remove(work->fileName);
        }
        ++work->index;
        Post([this, work] { NextLink(work); });
        return;
    }
    if (work->isNew) {
        const QDateTime now = QDateTime::currentDateTime();
        // Joins the two inserts, so that a result and the engine that found it are committed
        // together.
        Catalogue::Transaction rows;
        QSqlQuery insert(Catalogue::Db());
        if (Catalogue::Exec(insert,
                            QStringLiteral("INSERT INTO SearchEngineResults (ProjectID, QueryID, "
                                           "URL, FileName, SummaryFileName, Title, DateReceived, "
                                           "TimeReceived, InCurrentProject) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                            {SearchEngineProject.ProjectID, CurrentQueryID, work->link,
                             work->fileName, work->summaryFileName, work->title,
                             now.date().toString(Qt::ISODate),
                             now.time().toString(QStringLiteral("HH:mm:ss"))})) {
            // The key SQLite gave the new result row is what SearchEnginesFound uses to tie
            // engines to it.
            const QVariant key = insert.lastInsertId();
            QSqlQuery found(Catalogue::Db());
            Catalogue::Exec(found,
                            QStringLiteral("INSERT INTO SearchEnginesFound (SearchEnginesFound, "
                                           "SearchEngineID, QueryID) VALUES (?, ?, ?)"),
                            {key, work->engineId, CurrentQueryID});
        }
        rows.commit();
    }
    ++ResultsKept_;

    CIncomingFile file;
    file.SourceType = SourceWebSearch;
    file.SourceID = CurrentQueryID;
    file.ProjectID = SearchEngineProject.ProjectID;
    file.FullPathname = work->fileName;
    file.URL = work->link;
    file.Title = work->title;
    file.SearchEngineView = 1;
    file.AddFile = true;
    modIncomingFile::RecordIncomingFile(file);
    file.FullPathname = work->summaryFileName;
    // The same record is sent a second time for the summary page; just the path and the view
    // number differ, 1 for the page and 2 for the summary.
    file.SearchEngineView = 2;
    modIncomingFile::RecordIncomingFile(file);

    ++work->index;
    Post([this, work] { NextLink(work); });
}

// ---------------------------------------------------------------------------
// Pictures

QString SearchRetrievalRun::SafePictureName(const QUrl& address) {
    const QString path = address.path(QUrl::FullyDecoded);
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'_';
        if (!plain) {
            c = u'_';
        }
    }
    // A leading dot would hide the file and could make it look like one of the leftovers that
    // Form_Load removes.
    while (name.startsWith(u'.')) {
        name.remove(0, 1);
    }
    constexpr qsizetype kMaxLength = 100;
    if (name.size() > kMaxLength) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // A short extension survives the cut: a name of 150 characters ending in ".jpeg" keeps its
        // first 95 and the 5 of the extension. A last part longer than 10 characters, dot
        // included, is not taken for an extension.
        const QString extension = dot > 0 && name.size() - dot <= 10 ? name.mid(dot) : QString();
        name = name.left(kMaxLength - extension.size()) + extension;
    }
    return name.isEmpty() ? QStringLiteral("picture") : name;
}

// Replaces addresses that have a local copy with its name and leaves every other byte as it was.
// names maps full addresses, in the form ReadLink gives, to file names.
QByteArray SearchRetrievalRun::RewriteImageValues(const QByteArray& page, const QUrl& base,
                                                  const QHash<QString, QString>& names) {
    if (names.isEmpty()) {
        return page;
    }
    // Latin-1 maps each byte to one character and back, so the page survives the round trip
    // whatever its real encoding is.
    const QString text = QString::fromLatin1(page);
    const QList<AttributeValue> values = imageAttributeValues(text);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const AttributeValue& value : values) {
        const QUrl address = ReadLink(value.value, base);
        if (!address.isValid()) {
            continue;
        }
        const auto name = names.constFind(address.toString(QUrl::FullyEncoded));
        if (name == names.constEnd()) {
            continue;
        }
        // Only the value itself changes, inside the quotes it had (or none):
        // a quote written here could close an unclosed one before it and
        // change what the rest of the page is. A local name needs no quotes.
        out += QStringView(text).mid(at, value.start - at);
        out += name.value();
        at = value.start + value.length;
    }
    out += QStringView(text).mid(at);
    return out.toLatin1();
}

// Gathers the picture addresses of the page in hand and fetches them one after another before done
// is called. The full list is made first, because each fetch empties ListImages and ListTags.
void SearchRetrievalRun::GetImages(const QString& url, const QString& host,
                                   std::function<void()> done) {
    NamePairs.clear();
    PageImages.clear();
    const QUrl page(url);
    // The page's pictures and background pictures on its own site, read
    // against the result link (not a redirect's target), in order.
    QStringList raw = ListImages;
    // Background pictures are taken from the tags, as ListImages alone does not supply them here;
    // the src values of these tags are passed over.
    for (const QString& tag : std::as_const(ListTags)) {
        for (const AttributeValue& value : imageAttributeValues(tag)) {
            if (value.name == u"background") {
                raw.append(value.value);
            }
        }
    }
    auto addresses = std::make_shared<QStringList>();
    for (const QString& link : std::as_const(raw)) {
        const QUrl address = ReadLink(link, page);
        if (address.isValid() && sameSite(address.host(), page.host())) {
            addresses->append(address.toString(QUrl::FullyEncoded));
        }
    }
    if (addresses->isEmpty()) {
        Post(std::move(done));
        return;
    }
    NextImage(addresses, 0, host, std::move(done));
}

// Fetches the picture at index and calls itself with the next index from the callback. Pictures
// that need no request are settled inside the loop, as in NextLink.
void SearchRetrievalRun::NextImage(std::shared_ptr<QStringList> addresses, int index, QString host,
                                   std::function<void()> done) {
    SearchRunEntry entry(this);
    const QString folder = ResultsFolder();
    for (;;) {
        if (Unloaded) {
            return;
        }
        if (CancelRequested) {
            CloseWindow();
            return;
        }
        if (index >= addresses->size()) {
            Post(std::move(done));
            return;
        }
        const QString address = addresses->at(index);
        const QString own = SafePictureName(QUrl(address));
        // Also catches a picture that appears twice on one page.
        const auto met = RunImageUrls.constFind(address);
        if (met != RunImageUrls.constEnd()) {
            // Fetched earlier in this run: the page points at the name it
            // was stored under.
            PageImages.insert(address, met.value());
            if (met.value() != own) {
                NamePairs << own << met.value();
            }
            ++index;
            continue;
        }
        // A picture stored for this project from the same address before is
        // replaced in place; any other file of its name is left alone and the
        // picture gets a fresh number name.
        QString local = StoredPicture(address);
        // A replaced picture keeps its path, so other stored pages that point at it stay right.
        const bool replacing = !local.isEmpty();
        if (!replacing) {
            bool ok = false;
            const QString inside = PathGuard::ResolveInside(folder, own, &ok);
            if (!ok || inside.isEmpty()) {
                ReportError(QStringLiteral("A picture outside the SearchResults folder was "
                                           "skipped: ") +
                            address);
                ++index;
                continue;
            }
            local = inside;
            // The name is taken by a file that does not belong to this address, such as another
            // "logo.gif" from a different folder of the site.
            if (QFileInfo::exists(local)) {
                const QString extension = QFileInfo(own).suffix();
                local = GetUniqueFileName(folder, extension.isEmpty() ? QStringLiteral("img")
                                                                      : extension);
                if (local.isEmpty()) {
                    ++index;
                    continue;
                }
            }
        }
        const QString stored = QFileInfo(local).fileName();
        if (stored != own) {
            NamePairs << own << stored;
        }
        // Entered before the fetch, so a picture is asked for once in a run whether it arrives or
        // not.
        RunImageUrls.insert(address, stored);
        PageImages.insert(address, stored);
        // A picture has no links. Without the parse wait the transfer alone completes
        // RetrieveDocument.
        ParseDocument = false;
        Fetching_ = FetchKind::Picture;
        const QString incoming = PictureReceiveFile();
        QFile::remove(incoming);
        if (replacing) {
            // Unchanged since it was stored: a 304 keeps the file as it is.
            WebControl->setHeaderText(
                QStringLiteral("If-Modified-Since: ") +
                WebRetrievalRun::IfModifiedSinceText(QFileInfo(local).lastModified()));
        }
        RetrieveDocument(
            address, HostOf(QUrl(address)), incoming,
            [this, addresses, index, host, local, address, incoming, done](bool fetched) {
                // Only a whole good answer takes the place of the picture; an
                // identical body leaves the stored file as it was.
                if (fetched && isSuccess(ResponseStatus) && QFileInfo(incoming).isFile()) {
                    if (QFileInfo(local).isFile() && sameContent(incoming, local)) {
                        // Leaving the stored file untouched also keeps its modification time,
                        // which the next If-Modified-Since is made from.
                        QFile::remove(incoming);
                    } else if (std::rename(QFile::encodeName(incoming).constData(),
                                           QFile::encodeName(local).constData()) != 0) {
                        ReportError(QStringLiteral("Cannot write ") + local);
                        QFile::remove(incoming);
                    }
                }
                QFile::remove(incoming);
                // True after a 304 or a failed replacement as well, when the earlier file still
                // stands; its row is then written again with the same path.
                if (QFileInfo(local).isFile()) {
                    NotePicture(address, local);
                }
                NextImage(addresses, index + 1, host, done);
            });
        return;
    }
}

// Returns the path under which this project stored the picture before, or an empty string, which
// makes NextImage choose a new name.
QString SearchRetrievalRun::StoredPicture(const QString& address) const {
    QSqlQuery* row = Catalogue::ExecCached(
        QStringLiteral("SELECT FileName FROM SearchResultPictures WHERE ProjectID = ? AND URL = ?"),
        {SearchEngineProject.ProjectID, address});
    QString path;
    if (row && row->next()) {
        path = row->value(0).toString();
    }
    if (row) {
        row->finish();
    }
    // Only a file that is still there, and inside the folder, is replaced.
    if (path.isEmpty() || !PathGuard::IsInside(ResultsFolder(), path) ||
        !QFileInfo(path).isFile()) {
        return {};
    }
    return path;
}

// Replaces the earlier row instead of adding a second one, so that StoredPicture finds the path
// written last.
void SearchRetrievalRun::NotePicture(const QString& address, const QString& path) {
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q,
                    QStringLiteral("INSERT OR REPLACE INTO SearchResultPictures (ProjectID, URL, "
                                   "FileName) VALUES (?, ?, ?)"),
                    {SearchEngineProject.ProjectID, address, path});
}
