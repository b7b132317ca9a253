/*
 * Turns fetched newsgroup articles into a stored text file, decoded attachment files and a
 * database row. A caller fills an ArticleWork through FetchSingle or FetchParts, passes it to
 * AnalyseAndDecode, and can then call Record, which reads further values from the driver's
 * control. Decoding tries yEnc first, then a uuencoded block, then MIME parts or a whole encoded
 * body, and rewrites the article file as data is taken out. Each attachment goes through Decode,
 * which makes an empty file, lets the shared decoder fill it, and asks the driver whether to go
 * on. Text travels as one character per byte, so files can be read, cut and written back without
 * changing their bytes.
 */
#include "ArticlePipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>

#include "AppFolder.h"
#include "Catalogue.h"
#include "ErrorReport.h"
#include "NewsControl.h"
#include "PathGuard.h"
#include "UseNetMIME.h"
#include "WebPrepEncoding.h"
#include "WebPrepFiles.h"
#include "WebPrepText.h"
#include "WebPrepUrl.h"
#include "mMail.h"

namespace UseNetModule {

namespace {

constexpr int kDecoderOptions = 34;
// Limits a post's AnalysisText. Code that has to see the whole post reads the article file again
// instead.
constexpr qsizetype kPostAnalysisChars = 8000;
constexpr qsizetype kNameSearchChars = 1024;
// Counted names tried in a row before a random one is taken.
constexpr int kCountedNameTries = 16;

// Latin-1 maps each byte to one character, so WriteFile gives the same bytes back. A negative
// maxBytes reads to the end. A file that can't be opened gives the same empty string as an empty
// one.
QString readLatin1(const QString& path, qint64 maxBytes = -1) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(maxBytes < 0 ? file.readAll() : file.read(maxBytes));
}

// One leading and one trailing double quote removed.
QString unquoted(QString text) {
    if (text.startsWith(QLatin1Char('"'))) {
        text.remove(0, 1);
    }
    if (text.endsWith(QLatin1Char('"'))) {
        text.chop(1);
    }
    return text;
}

// The value of a parameter of a header value ("name", "filename"): the
// parameter must stand at the start or after ";" or a blank; a quoted value
// runs to its closing quote, another to the next ";".
QString parameterValue(const QString& value, const QString& parameter) {
    // The search key includes "=", but "name=" is also found inside "filename=". The test of the
    // character before it rejects that: in `attachment; filename="a.jpg"` the match for "name="
    // follows an "e", so the search moves on.
    const QString key = parameter + QLatin1Char('=');
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = value.indexOf(key, from, Qt::CaseInsensitive);
        if (at < 0) {
            return {};
        }
        // Moves past this match before it is judged, so that a rejected one can't be found again
        // and the loop ends.
        from = at + 1;
        const QChar before = at > 0 ? value.at(at - 1) : QLatin1Char(';');
        if (before != QLatin1Char(';') && !before.isSpace()) {
            continue;
        }
        const qsizetype start = at + key.size();
        if (start < value.size() && value.at(start) == QLatin1Char('"')) {
            const qsizetype close = value.indexOf(QLatin1Char('"'), start + 1);
            // A quoted value with no closing quote runs to the end of the header value.
            return close < 0 ? value.mid(start + 1) : value.mid(start + 1, close - start - 1);
        }
        const qsizetype end = value.indexOf(QLatin1Char(';'), start);
        return (end < 0 ? value.mid(start) : value.mid(start, end - start)).trimmed();
    }
}

// Bytes of a text in a charset as UTF-8: the charset named, else UTF-8 where the bytes are
// valid UTF-8, else Latin-1.
QByteArray textAsUtf8(const QByteArray& bytes, const QString& charset) {
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        // A charset name the decoder doesn't know leaves it invalid, and the guess below is used
        // as if no charset had been named.
        if (named.isValid()) {
            const QString text = named(bytes);
            return text.toUtf8();
        }
    }
    // Stateless makes an incomplete sequence at the end of the bytes count as an error instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is stored in a QString, so this has to come before
    // hasError is asked.
    const QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return bytes;
    }
    return QString::fromLatin1(bytes).toUtf8();
}

// A text part as it is read: decoded by its transfer encoding, then from its charset, kept as
// UTF-8 bytes one character each (as article texts are kept). Other parts stay as they came.
QString decodedTextBody(const QString& body, const QString& transferEncoding,
                        const QString& contentType) {
    if (transferEncoding.trimmed().compare(QLatin1String("quoted-printable"),
                                           Qt::CaseInsensitive) != 0) {
        return body;
    }
    const QByteArray bytes = mMail::QuotedPrintableDecode(body.toLatin1());
    // The UTF-8 bytes are wrapped as Latin-1 characters so that WriteFile puts them out unchanged.
    // With charset iso-8859-1, "=E9" becomes the byte E9, then the UTF-8 bytes C3 A9, kept here as
    // two characters.
    return QString::fromLatin1(
        textAsUtf8(bytes, parameterValue(contentType, QStringLiteral("charset"))));
}

// The file name part of a path (the text after its last "/").
QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// The yEnc sections of a text: from each line that starts with "=ybegin " to the end of its
// "=yend" line (or of the text). Positions in the text, in order.
struct YEncSection {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// Sections come out in order and never overlap, because each search starts at the end of the
// section before. Another "=ybegin" that comes before the "=yend" line belongs to the section
// already open.
QList<YEncSection> yEncSections(const QString& text) {
    QList<YEncSection> sections;
    const QLatin1String beginKey("=ybegin "), endKey("=yend");
    qsizetype at = 0;
    const qsizetype n = text.size();
    while (at < n) {
        const qsizetype found = text.indexOf(beginKey, at);
        if (found < 0) {
            break;
        }
        // The key counts only at the start of a line; in running text it is skipped and the search
        // goes on one character later.
        if (found > 0 && text.at(found - 1) != QLatin1Char('\n')) {
            at = found + 1;
            continue;
        }
        // The end starts as the end of the text, which stands when no "=yend" line follows.
        YEncSection section{found, n};
        qsizetype line = found;
        for (;;) {
            const qsizetype lf = text.indexOf(QLatin1Char('\n'), line);
            // The position after the line feed, so a section takes its closing line break with it
            // and the text around it joins cleanly.
            const qsizetype next = lf < 0 ? n : lf + 1;
            if (line != found && QStringView(text).mid(line).startsWith(endKey)) {
                section.end = next;
                break;
            }
            if (lf < 0) {
                break;
            }
            line = next;
        }
        sections.append(section);
        at = section.end;
    }
    return sections;
}

// The value of name= on the first "=ybegin" line: the text after it to the line end.
QString yEncName(const QString& text, qsizetype lineStart) {
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), lineStart);
    QString line = lf < 0 ? text.mid(lineStart) : text.mid(lineStart, lf - lineStart);
    if (line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    // The blank in the key keeps it from matching the tail of a longer word, and 6 is the key's
    // length. "=ybegin line=128 size=5 name=a b.jpg" gives "a b.jpg", blanks inside the name
    // included.
    const qsizetype at = line.indexOf(QLatin1String(" name="));
    return at < 0 ? QString() : line.mid(at + 6).trimmed();
}

// The next counter to try for each name, so that the thousandth attachment of one name does
// not try the 999 names before it: constant time per attachment, never given up. The last
// file made for the name is remembered with the counter before it, so that a file given back
// unwritten frees its name again.
struct NameCounter {
    // 0 and 1 both stand for the plain name; from 2 on the value is the number in brackets.
    quint64 next = 0;
    QString lastPath;
    // The value of next when the call that made lastPath began, not merely one less: that call may
    // have stepped over several taken names.
    quint64 before = 0;
};

// One table for the whole process, shared by the static create and release functions. It isn't
// stored, so after a restart counting begins at the plain name again and steps over the files it
// finds.
QHash<QString, NameCounter>& nameCounters() {
    static QHash<QString, NameCounter> counters;
    return counters;
}

QString counterKey(const QString& safeName) {
    return ArticlePipeline::AttachmentsFolder() + QLatin1Char('/') + safeName;
}

} // namespace

QString ArticlePipelineDriver::PartLabel(int k, int n) {
    return QStringLiteral("Part ") + QString::number(k) + QStringLiteral(" of ") +
           QString::number(n);
}

// Both are kept as references, so the driver and the decoder must outlive the pipeline.
ArticlePipeline::ArticlePipeline(ArticlePipelineDriver& driver, mMail& decoder)
    : driver_(driver), decoder_(decoder) {}

QString ArticlePipeline::UsenetFolder() {
    return AppFolder() + QStringLiteral("/Usenet");
}

QString ArticlePipeline::AttachmentsFolder() {
    return AppFolder() + QStringLiteral("/Usenet/Attachments");
}

// The sort is stable and drops nothing: two entries with the same part number both stay, in the
// order they were found.
QList<qint32> ArticlePipeline::OrderParts(const FoundArticleParts& parts) {
    QList<ArticlePart> ordered = parts.Parts;
    // By number, not by its text: part 1000 comes after part 999.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const ArticlePart& a, const ArticlePart& b) { return a.PartNumber < b.PartNumber; });
    QList<qint32> numbers;
    numbers.reserve(ordered.size());
    for (const ArticlePart& part : ordered) {
        numbers.append(part.ArticleNumber);
    }
    return numbers;
}

// The text must hold one character per byte, as a character above U+00FF would be lost in
// toLatin1. That also makes the byte count comparable with text.size(). Truncate removes the old
// contents before the first byte is written.
bool ArticlePipeline::WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.toLatin1()) != text.size()) {
        ReportError(QStringLiteral("The article could not be written to ") + path);
        return false;
    }
    return true;
}

bool ArticlePipeline::FetchSingle(ArticleWork& work, qint32 articleNumber) {
    // Set before the fetch, so the number is known even when nothing comes.
    work.ArticleNumber = articleNumber;
    const QString file = driver_.FetchArticle(articleNumber, QString(), true);
    if (file.isEmpty()) {
        return false;
    }
    // The control holds only the last article fetched, so its values are copied into work before
    // another fetch replaces them.
    NewsControl* news = driver_.Control();
    work.ArticleFile = file;
    work.AnalysisText = news->BodyText();
    WriteFile(file, work.AnalysisText);
    work.HeaderText = news->HeaderText();
    work.ContentType = news->ContentType();
    work.ContentTransferEncoding = news->ContentTransferEncoding();
    return true;
}

// The caller fills PartList beforehand; ArticleNumber isn't set here. If the second of three parts
// doesn't come, MissingPart becomes 2, the third is never asked for, and ArticleFile stays set so
// that the caller can remove the file.
bool ArticlePipeline::FetchParts(ArticleWork& work) {
    work.ArticleFile = WebPrepModule::GetUniqueFileName(UsenetFolder(), QStringLiteral("html"));
    if (work.ArticleFile.isEmpty()) {
        return false;
    }
    QFile file(work.ArticleFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ReportError(QStringLiteral("The article could not be written to ") + work.ArticleFile);
    }
    const int count = int(work.PartList.size());
    work.MissingPart = 0;
    for (int k = 1; k <= count; ++k) {
        const QString came =
            driver_.FetchArticle(work.PartList.at(k - 1), driver_.PartLabel(k, count), false);
        if (came.isEmpty()) {
            // Without this part the post is not whole: nothing of it is kept.
            work.MissingPart = k;
            // The driver is asked after a missing part too, so Stopped can be set along with
            // MissingPart.
            if (!driver_.AfterPart()) {
                work.Stopped = true;
            }
            break;
        }
        {
            NewsControl* news = driver_.Control();
            // Only the first entry's headers describe the post. They are taken now because the
            // next fetch overwrites them in the control.
            if (k == 1) {
                work.HeaderText = news->HeaderText();
                work.ContentType = news->ContentType();
                work.ContentTransferEncoding = news->ContentTransferEncoding();
            }
            if (file.isOpen()) {
                file.write(news->BodyText().toLatin1());
            }
        }
        // This is asked after the last part as well: a false there fails the fetch although each
        // part came.
        if (!driver_.AfterPart()) {
            work.Stopped = true;
            break;
        }
    }
    // Closing flushes the buffered parts to disk; the read below opens the file anew and could
    // otherwise miss the end.
    file.close();
    if (work.MissingPart > 0 || work.Stopped) {
        return false;
    }
    work.AnalysisText = readLatin1(work.ArticleFile, kPostAnalysisChars);
    return true;
}

// Tries names until one can be created. For "a.jpg" in an empty folder the first call makes
// "a.jpg" and sets the counter to 2, and the second makes "a (2).jpg" and sets it to 3. The same
// name must be given to ReleaseAttachmentFile, which finds the counter by it.
QString ArticlePipeline::CreateAttachmentFile(const QString& name) {
    const QString safe = WebPrepModule::SafeBaseName(name);
    if (safe.isEmpty()) {
        return {};
    }
    const QString folder = AttachmentsFolder();
    QDir().mkpath(folder);
    // Only the last dot splits the name, so "a.tar.gz" becomes "a.tar (2).gz". A dot in first
    // place doesn't split: ".rc" is all stem and becomes ".rc (2)".
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? safe.left(dot) : safe;
    const QString extension = dot > 0 ? safe.mid(dot) : QString();
    // Adds a zeroed entry on first use. The reference is good only while nothing is inserted in
    // the table, so nothing in the loop may add an entry.
    NameCounter& counter = nameCounters()[counterKey(safe)];
    const quint64 before = counter.next;
    quint64& next = counter.next;
    int counted = 0;
    for (;;) {
        QString candidate;
        if (next <= 1) {
            // The plain name counts as a try too. Starting from 0 with all of them taken, the
            // plain name and (2) to (16) are tried, and then random suffixes.
            candidate = safe;
        } else if (counted < kCountedNameTries) {
            candidate = stem + QStringLiteral(" (") + QString::number(next) + QLatin1Char(')') +
                        extension;
        } else {
            // Many counted names taken by files from elsewhere: a random suffix instead.
            candidate = stem + QStringLiteral(" (") +
                        QString::number(QRandomGenerator::global()->generate64(), 36) +
                        QLatin1Char(')') + extension;
        }
        // A second check behind SafeBaseName: a candidate that doesn't resolve to a place inside
        // the attachments folder gives no file.
        bool inside = false;
        const QString path = PathGuard::ResolveInside(folder, candidate, &inside);
        if (!inside) {
            return {};
        }
        // NewOnly makes the test for an existing file and the creation one step, so no other
        // program can take the name in between.
        QFile file(path);
        // Made here and now, or never: an existing file keeps its contents.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            next = qMax<quint64>(next, 1) + 1;
            counter.lastPath = path;
            counter.before = before;
            return path;
        }
        // The open failed though nothing has this name, so the cause is not a clash and more names
        // wouldn't help. The link test is needed because exists() is false for a link whose target
        // is gone, yet its name is taken.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            ReportError(QStringLiteral("The attachment could not be created: ") + path);
            return {};
        }
        // The counter stands still while random names are tried, since those failures say nothing
        // about counted names.
        if (counted < kCountedNameTries) {
            next = qMax<quint64>(next, 1) + 1;
        }
        ++counted;
    }
}

void ArticlePipeline::ReleaseAttachmentFile(const QString& name, const QString& path) {
    QFile::remove(path);
    const QString safe = WebPrepModule::SafeBaseName(name);
    // If the file is still there after the removal, its name is still taken and the counter must
    // not go back.
    if (safe.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        return;
    }
    const auto it = nameCounters().find(counterKey(safe));
    // Only the latest file can give its number back. If "a (5).jpg" moved the counter from 5 to 6,
    // releasing it restores 5. Had "a (6).jpg" been made since, the counter would stay. Clearing
    // lastPath keeps a second release from rewinding again.
    if (it != nameCounters().end() && it->lastPath == path) {
        it->next = it->before;
        it->lastPath.clear();
    }
}

QString ArticlePipeline::AttachmentName(const QString& partContentType,
                                        const QString& partDisposition, const QString& contentType,
                                        const QString& analysisText) {
    QString name = parameterValue(partContentType, QStringLiteral("name"));
    if (name.isEmpty()) {
        name = parameterValue(partDisposition, QStringLiteral("filename"));
    }
    if (!name.isEmpty()) {
        return name;
    }
    const QString keyword = QStringLiteral("NAME");
    const qsizetype inType = contentType.indexOf(keyword, 0, Qt::CaseInsensitive);
    if (inType >= 0) {
        // The extra 1 skips the "=" after the keyword: `image/jpeg; name="a.jpg"` leaves
        // `"a.jpg"`, and then a.jpg without its quotes.
        name = unquoted(contentType.mid(inType + keyword.size() + 1));
        if (!name.isEmpty()) {
            return name;
        }
    }
    const QString head = analysisText.left(kNameSearchChars);
    const qsizetype inText = head.indexOf(keyword, 0, Qt::CaseInsensitive);
    if (inText >= 0) {
        const qsizetype cr = head.indexOf(QLatin1Char('\r'), inText);
        const QString line = cr < 0 ? head.mid(inText) : head.mid(inText, cr - inText);
        // 5 is the keyword plus the character after it, so a line with `name="b.gif"` gives b.gif.
        name = unquoted(line.mid(5));
        if (!name.isEmpty()) {
            return name;
        }
    }
    return GetFileNameFromSubject(QString());
}

// The result tells only whether to go on, so true also covers an attachment that wasn't written;
// callers that care look at wrote. Both outputs are reset first, so they hold on the early return
// too.
bool ArticlePipeline::Decode(ArticleWork& work, const QString& input, const QString& rawName,
                             const QString& encoding, bool* wrote, QString* failedCheck) {
    if (wrote) {
        *wrote = false;
    }
    if (failedCheck) {
        failedCheck->clear();
    }
    const QString name = WebPrepModule::BytesAsUtf8Text(rawName);
    const QString path = CreateAttachmentFile(name);
    // Without a usable name or file the attachment is skipped, and the driver isn't asked about
    // it.
    if (path.isEmpty()) {
        return true;
    }
    driver_.ShowStatus(QStringLiteral("Decoding ") + fileNameOf(path));
    // The decoder is shared between attachments, so input, output, encoding and options are set
    // again before each run.
    decoder_.setInputFile(input);
    decoder_.setOutputFile(path);
    decoder_.setEncoding(encoding);
    decoder_.setOptions(kDecoderOptions);
    decoder_.Decode();
    if (failedCheck) {
        *failedCheck = decoder_.FailedCheck();
    }
    const QFileInfo info(path);
    // CreateAttachmentFile has already made the file, so its existence proves nothing; only a size
    // above zero shows that the decoder wrote something.
    const bool written = info.isFile() && info.size() > 0;
    if (!written) {
        // Released before the driver is called, because AttachmentWritten promises that an
        // unwritten file is already gone.
        ReleaseAttachmentFile(name, path);
    } else {
        work.AttachmentFile = path;
        // Appended together with the name, so that the same index in both lists means the same
        // attachment.
        work.AttachmentFiles.append(path);
        work.AttachmentNames.append(WebPrepModule::SafeBaseName(name));
        if (wrote) {
            *wrote = true;
        }
    }
    if (!driver_.AttachmentWritten(path, written)) {
        work.Stopped = true;
        return false;
    }
    return true;
}

bool ArticlePipeline::DecodeUUBlock(ArticleWork& work) {
    qint32 begin = 0;
    const QString uuName = WebPrepModule::FindUUEncodedName(work.AnalysisText, begin);
    // begin counts from 1, so zero or less means that no block was found.
    if (begin <= 0) {
        return true; // no block: the article is text
    }
    work.BeginPosition = begin;
    if (uuName.isEmpty()) {
        driver_.AddNote(QStringLiteral("The uuencoded attachment of article %1 has no usable "
                                           "name; the article is kept as text.")
                                .arg(work.ArticleNumber));
        return true;
    }
    bool wrote = false;
    if (!Decode(work, work.ArticleFile, uuName, QStringLiteral("x-uuencode"), &wrote)) {
        return false;
    }
    if (!wrote) {
        // Nothing came of the block: the article keeps every word of its text.
        driver_.AddNote(QStringLiteral("The uuencoded attachment %1 of article %2 decoded to "
                                           "nothing; the article is kept as text.")
                                .arg(uuName)
                                .arg(work.ArticleNumber));
        return true;
    }
    // The text before the block and the text after its "end" line stay the article's text.
    // A post's analysis text is only its beginning: its whole file is read for this.
    const QString whole =
        work.PartList.isEmpty() ? work.AnalysisText : readLatin1(work.ArticleFile);
    const WebPrepModule::UUBlock block = WebPrepModule::FindUUBlock(QStringView(whole));
    if (block.Begin < 0) {
        // The second search found no block, so the text is cut where the first one saw it start:
        // with begin 21 the first 20 characters are kept.
        WriteFile(work.ArticleFile, work.AnalysisText.left(qMax(0, begin - 1)));
        return true;
    }
    // A negative End means the block has no end in the text, so nothing after it is kept.
    // AnalysisText itself isn't changed here.
    WriteFile(work.ArticleFile,
              whole.left(block.Begin) + (block.End < 0 ? QString() : whole.mid(block.End)));
    return true;
}

bool ArticlePipeline::DecodeYEncParts(ArticleWork& work) {
    if (!work.AnalysisText.contains(QLatin1String("=ybegin "))) {
        return true;
    }
    // A post's analysis text is only its beginning: the whole file is looked at.
    const QString whole =
        work.PartList.isEmpty() ? work.AnalysisText : readLatin1(work.ArticleFile);
    const QList<YEncSection> sections = yEncSections(whole);
    if (sections.isEmpty()) {
        return true;
    }
    const QString rawName = yEncName(whole, sections.first().begin);
    // Tested before decoding because Decode also reports nothing written for an unusable name, and
    // the code below would take that for a failed check and refuse the article.
    if (WebPrepModule::SafeBaseName(WebPrepModule::BytesAsUtf8Text(rawName)).isEmpty()) {
        driver_.AddNote(QStringLiteral("The yEnc attachment of article %1 has no usable name; "
                                       "the article is kept as text.")
                            .arg(work.ArticleNumber));
        return true;
    }
    bool wrote = false;
    QString check;
    // The decoder gets the whole article file in one run, so the sections together give one
    // attachment, named by the first of them.
    if (!Decode(work, work.ArticleFile, rawName, QStringLiteral("x-yenc"), &wrote, &check)) {
        return false;
    }
    if (!wrote) {
        // The decoder writes a file only when every size and CRC check passed.
        work.Refused = true;
        const QString name = WebPrepModule::SafeBaseName(WebPrepModule::BytesAsUtf8Text(rawName));
        if (check.isEmpty()) {
            check = QStringLiteral("size or CRC");
        }
        work.RefusedText =
            work.Subject.isEmpty()
                ? QStringLiteral("The yEnc attachment %1 of article %2 failed its checks (%3); "
                                 "nothing of it was kept.")
                      .arg(name, QString::number(work.ArticleNumber), check)
                : QStringLiteral("The post \"%1\" was passed over: its yEnc attachment %2 "
                                 "failed its checks (%3); nothing of it was kept.")
                      .arg(work.Subject, name, check);
        driver_.AddNote(work.RefusedText);
        // A refusal isn't a stop, so the result is true; AnalyseAndDecode looks at Refused itself
        // and ends there, leaving the article file as it was.
        return true;
    }
    // The text before the first part, between the parts and after the last stays.
    QString text;
    qsizetype from = 0;
    // Copies the gaps between sections. In a text of 100 characters with sections 20 to 60 and 70
    // to 100, characters 0 to 20 and 60 to 70 stay.
    for (const YEncSection& section : sections) {
        text += QStringView(whole).mid(from, section.begin - from);
        from = section.end;
    }
    text += QStringView(whole).mid(from);
    WriteFile(work.ArticleFile, text);
    // Keeps the analysis text in step with the rewritten file, so that the search for a uuencoded
    // block sees only what is left. A post keeps its shorter limit.
    work.AnalysisText = text.left(work.PartList.isEmpty() ? text.size() : kPostAnalysisChars);
    return true;
}

// The order matters: yEnc data is removed first, the text for the MIME split is saved next, and
// only then may DecodeUUBlock rewrite the file. A stop or a refusal ends the work at once.
void ArticlePipeline::AnalyseAndDecode(ArticleWork& work) {
    if (work.ArticleFile.isEmpty()) {
        return;
    }
    if (!DecodeYEncParts(work) || work.Refused) {
        return;
    }
    const QString boundary =
        work.ContentType.isEmpty() ? QString() : GetMIMEBoundary(work.HeaderText);
    // A post's MIME split takes its whole text, read before the uuencoded
    // block is cut off.
    QString splitText = work.AnalysisText;
    if (!boundary.isEmpty() && !work.PartList.isEmpty()) {
        splitText = readLatin1(work.ArticleFile);
    }

    if (!DecodeUUBlock(work)) {
        return;
    }

    // Without a content type there is neither a MIME split nor a transfer encoding to undo, so the
    // work ends after the uuencoded block.
    if (work.ContentType.isEmpty()) {
        return;
    }
    if (!boundary.isEmpty()) {
        driver_.ShowStatus(QStringLiteral("Retrieving MIME bodies"));
        QStringList attachmentBodies, textBodies;
        QList<MIMEHeader> attachmentHeaders, textHeaders;
        SplitMIMEParts(splitText, boundary, attachmentBodies, textBodies, attachmentHeaders,
                       textHeaders);
        splitText.clear();
        QString text;
        // Bodies and headers are parallel lists: index i in one belongs to index i in the other.
        for (qsizetype i = 0; i < textBodies.size(); ++i) {
            text += decodedTextBody(textBodies.at(i), textHeaders.at(i).ContentTransferEncoding,
                                    textHeaders.at(i).ContentType);
        }
        WriteFile(work.ArticleFile, text);
        for (qsizetype i = 0; i < attachmentBodies.size(); ++i) {
            const MIMEHeader& header = attachmentHeaders.at(i);
            const QString name = AttachmentName(header.ContentType, header.ContentDisposition,
                                                work.ContentType, work.AnalysisText);
            if (WebPrepModule::SafeBaseName(name).isEmpty()) {
                continue;
            }
            // Each body goes to a scratch file of its own for the decoder.
            QTemporaryFile body(UsenetFolder() + QStringLiteral("/mime-XXXXXX.txt"));
            // The decoder opens the file by name, so the bytes must have left this object's buffer
            // first; hence the flush.
            if (!body.open() || body.write(attachmentBodies.at(i).toLatin1()) < 0 ||
                !body.flush()) {
                ReportError(QStringLiteral("A MIME body could not be written."));
                continue;
            }
            if (!Decode(work, body.fileName(), name, header.ContentTransferEncoding)) {
                return;
            }
        }
        return;
    }
    // There is no boundary but the content type carries a name, so the whole body is taken as one
    // encoded attachment.
    if (work.ContentType.contains(QLatin1String("NAME"), Qt::CaseInsensitive)) {
        const QString name = AttachmentName(QString(), QString(), work.ContentType, QString());
        if (WebPrepModule::SafeBaseName(name).isEmpty()) {
            return;
        }
        const qsizetype before = work.AttachmentFiles.size();
        if (!Decode(work, work.ArticleFile, name, work.ContentTransferEncoding)) {
            return;
        }
        // Decode returns true for an unwritten file as well, so growth of the list shows that one
        // came. Only then is the body replaced by a single blank; otherwise the encoded text stays
        // in the article file.
        if (work.AttachmentFiles.size() > before) {
            WriteFile(work.ArticleFile, QStringLiteral(" "));
        }
        return;
    }
    // A text article of one part: its text as it is read, once the uuencoded block is out.
    const QString& encoding = work.ContentTransferEncoding;
    if (encoding.trimmed().compare(QLatin1String("quoted-printable"), Qt::CaseInsensitive) == 0) {
        // Read from the file, not from AnalysisText: DecodeUUBlock may have rewritten the file,
        // and a post's analysis text is only its beginning.
        WriteFile(work.ArticleFile,
                  decodedTextBody(readLatin1(work.ArticleFile), encoding, work.ContentType));
    }
}

// Organization and time come from the control, so this has to run before another article is
// fetched into it. An empty attachmentFile gives an empty extension.
qint32 ArticlePipeline::Record(qint32 NewsServerID, qint32 NewsGroupID, qint32 articleNumber,
                               const QString& articleFile, const QString& attachmentFile) {
    NewsControl* news = driver_.Control();
    const QString extension =
        attachmentFile.isEmpty()
            ? QString()
            : WebPrepModule::GetExtensionAfterFirstDot(fileNameOf(attachmentFile));
    QSqlQuery query;
    // The values are bound by position, and the group comes before the server here, the reverse of
    // the parameter order above.
    if (!Catalogue::Exec(query,
                         QStringLiteral("INSERT INTO Articles (NewsGroupID, NewsServerID, "
                                        "ArticleNumber, Organization, ArticleFileName, \"Time\", "
                                        "AttachmentFileName, Extension) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                         {NewsGroupID, NewsServerID, articleNumber, news->Organization(),
                          articleFile, news->ArticleTime(), attachmentFile, extension})) {
        return 0;
    }
    return qint32(query.lastInsertId().toLongLong());
}

} // namespace UseNetModule
