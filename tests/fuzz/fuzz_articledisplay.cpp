// Showing a stored article and its attachment: the reader's article display
// and the news window's thumbnails take any article text and any attachment
// bytes (under a picture's name or another) and show them within a bounded
// time: the header labels read as stored (the subject with its encoded words
// decoded, and in the display each control character a replacement mark), the text as the file holds it, the
// attachment's button names its file, and a picture shows only when one
// could be read. The picture held is bounded by what the file can carry, and
// a thumbnail is quick. The input's
// first byte picks the attachment's file type; the rest, cut at the first NUL
// byte, is the article's text and the attachment's bytes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>

#include "AppFolder.h"
#include "ArticleDisplay.h"
#include "ArticlePreview.h"
#include "CatalogueRows.h"
#include "EncodedWords.h"
#include "FuzzSupport.h"
#include "ScriptedDialogs.h"

namespace {

// The time one show may take, however large the picture the file declares.
constexpr qint64 kShowLimitMs = 3000;
// A thumbnail: the inputs are at most 8 KB, so whatever the file can hold
// decodes in a few tens of milliseconds.
constexpr qint64 kThumbnailLimitMs = 250;
// The picture the display holds: a file's byte may declare at most 4096
// pixels of four bytes (a GIF's, LZW's most with a margin; a JPEG's 2048; a
// PNG's 2064 bytes of rows, each held in at most four bytes, as 2-bit samples
// become 8-bit indexes; uncompressed formats far fewer). The base is for an
// icon's picture and rounding.
constexpr qint64 kHeldBytesBase = 16 * 1024 * 1024;
constexpr qint64 kHeldBytesPerFileByte = 4096 * 4;

const char* const kExtensions[] = {"bmp", "png", "gif", "jpg", "jpeg", "ppm", "xpm",
                                   "svg", "ico", "txt", "bin", ""};

QString textOf(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The text without its line breaks, which the text pane writes its own way,
// and with no-break spaces read as spaces, as the pane gives them back.
QString plain(QString text) {
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator),
                          QChar(QChar::LineSeparator)}) {
        text.remove(c);
    }
    text.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
    return text;
}

// What a label shows for a text from outside: the text, each control
// character (C0, DEL, C1) one replacement mark in its place.
bool showsAs(const QString& shown, const QString& text) {
    if (shown.size() != text.size()) {
        return false;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar want =
            text.at(i).category() == QChar::Other_Control ? QChar(0xFFFD) : text.at(i);
        if (shown.at(i) != want) {
            return false;
        }
    }
    return true;
}

struct Windows {
    ArticleDisplay* display = nullptr;
    QWidget* newsWindow = nullptr;
    ArticlePreview* preview = nullptr;
    qint32 serverId = 0;
    qint32 groupId = 0;
};

Windows& windows() {
    static Windows* w = [] {
        auto* made = new Windows;
        made->display = new ArticleDisplay(QStringLiteral("SSPanel3"));
        made->display->resize(800, 600);
        made->display->show();
        made->newsWindow = new QWidget;
        made->newsWindow->resize(700, 500);
        made->preview = new ArticlePreview(made->newsWindow);
        made->newsWindow->show();
        made->serverId = CatalogueRows::Run(QStringLiteral(
            "INSERT INTO NewsServers (NewsServer, Port) VALUES ('news.site-a.test', 119)"));
        made->groupId = CatalogueRows::Run(
            QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.test')"),
            {made->serverId});
        QDir().mkpath(AppFolder() + QStringLiteral("/Usenet/Attachments"));
        return made;
    }();
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::StartWidgets(true);
    static ScriptedDialogs* dialogs = [] {
        auto* d = new ScriptedDialogs;
        d->allowAnyMsgBox();
        return d;
    }();
    Q_UNUSED(dialogs);
    if (size == 0) {
        return 0;
    }
    Windows& w = windows();
    const QString extension = QString::fromLatin1(kExtensions[data[0] % std::size(kExtensions)]);
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    const QByteArray articleBytes = nul < 0 ? rest : rest.left(nul);
    const QByteArray attachmentBytes = nul < 0 ? QByteArray() : rest.mid(nul + 1);

    const QString folder = AppFolder() + QStringLiteral("/Usenet");
    const QString articleFile = folder + QStringLiteral("/article.html");
    const QString attachmentName =
        extension.isEmpty() ? QStringLiteral("attachment") : QStringLiteral("attachment.") + extension;
    const QString attachmentFile = folder + QStringLiteral("/Attachments/") + attachmentName;
    for (const auto& [path, bytes] : {std::pair{articleFile, articleBytes},
                                      std::pair{attachmentFile, attachmentBytes}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            FuzzSupport::Fail("the article's files are written", path);
        }
    }
    const QString subject = textOf(articleBytes.left(80));
    CatalogueRows::Exec(QStringLiteral("DELETE FROM GroupHeaders"));
    CatalogueRows::Exec(QStringLiteral("DELETE FROM Articles"));
    CatalogueRows::Exec(QStringLiteral("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, "
                                       "ArticleNumber, Subject, \"From\", \"Date\") VALUES (?, ?, "
                                       "42, ?, 'poster@site-a.test', 'Sun, 27 Dec 2026')"),
                        {w.serverId, w.groupId, subject});
    const int index = CatalogueRows::Run(
        QStringLiteral("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber, "
                       "Organization, ArticleFileName, \"Time\", AttachmentFileName, Extension) "
                       "VALUES (?, ?, 42, 'Site A', ?, '2026-12-27T05:00:00Z', ?, ?)"),
        {w.groupId, w.serverId, articleFile, attachmentFile, extension});
    FUZZ_CHECK(index > 0, QString());

    QElapsedTimer timer;
    timer.start();
    w.display->setArticleCounter(index);
    const qint64 shown = timer.elapsed();
    FUZZ_CHECK(shown < kShowLimitMs, QStringLiteral("the article took %1 ms").arg(shown));
    const QString decodedSubject = UseNetModule::DecodeHeaderWords(subject);
    FUZZ_CHECK(showsAs(w.display->lbl_Subject->text(), decodedSubject),
               w.display->lbl_Subject->text());
    FUZZ_CHECK(w.display->lbl_ArticleNumber->text() == QLatin1String("42"),
               w.display->lbl_ArticleNumber->text());
    FUZZ_CHECK(w.display->AttachmentPath() == attachmentFile, w.display->AttachmentPath());
    FUZZ_CHECK(w.display->button_attachment->text() == attachmentName,
               w.display->button_attachment->text());
    // An empty article file is not read: the text pane keeps what it showed.
    FUZZ_CHECK(articleBytes.isEmpty() ||
                   plain(w.display->web1->toPlainText()) == plain(textOf(articleBytes)),
               QStringLiteral("text shown differs"));
    // A picture shows only when one was read (the pane may keep an earlier
    // one hidden).
    const QImage& picture = w.display->Image1->Picture();
    FUZZ_CHECK(!w.display->Image1->isVisible() || !picture.isNull(), QString());
    {
        const qint64 held = picture.sizeInBytes();
        FUZZ_CHECK(held <= kHeldBytesBase + kHeldBytesPerFileByte * attachmentBytes.size(),
                   QStringLiteral("%1 bytes held for a picture of %2 bytes (%3 x %4)")
                       .arg(held)
                       .arg(attachmentBytes.size())
                       .arg(picture.width())
                       .arg(picture.height()));
    }

    timer.restart();
    UseNetModule::ArticleHeader header;
    header.Subject = subject;
    header.From = QStringLiteral("poster@site-a.test");
    header.ArticleSize = qint32(size);
    w.preview->ShowHeader(header, QStringLiteral("Part 1 of 1"));
    w.preview->MoveImages(attachmentFile);
    const qint64 thumbnail = timer.elapsed();
    FUZZ_CHECK(thumbnail < kThumbnailLimitMs,
               QStringLiteral("the thumbnail took %1 ms").arg(thumbnail));
    FUZZ_CHECK(w.preview->Image1[1]->Tag() == attachmentFile, w.preview->Image1[1]->Tag());
    FUZZ_CHECK(w.preview->lbl_Subject->text() == decodedSubject + QStringLiteral(" - Part 1 of 1"),
               w.preview->lbl_Subject->text());
    return 0;
}
