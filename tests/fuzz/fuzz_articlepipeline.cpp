// The article pipeline on a real fetch: an article (or, with NUL bytes in
// the input, the parts of a post, one article each) is served by the news
// server on the loopback, fetched by the news client, analysed and decoded
// into Usenet/Attachments. Whatever the article holds, the pipeline writes
// only inside Usenet/, leaves every older attachment as it was, and gives
// each attachment it writes a safe, non-empty name of a file that is there
// and not empty. And a post built around the input's bytes (uuencoded,
// base64 in the whole body or in a MIME part, or over two parts) gives them
// back as its attachment. An attachment finds a free name however many of
// its name are there; and a text post without an encoded block is kept
// whole, without a box.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AppFolder.h"
#include "ArticlePipeline.h"
#include "FuzzNews.h"
#include "FuzzSupport.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "PathGuard.h"
#include "ScriptedDialogs.h"
#include "WebPrepFiles.h"
#include "mMail.h"

using namespace UseNetModule;

namespace {

constexpr qint64 kFirstArticle = 100;
constexpr int kMaxParts = 8;
constexpr qint64 kBuiltArticle = 200;

class Driver final : public ArticlePipelineDriver {
public:
    QString FetchArticle(qint32 articleNumber, const QString& label, bool makeFile) override {
        Q_UNUSED(label);
        if (!FuzzNews::Get().Fetch(articleNumber)) {
            return {};
        }
        if (!makeFile) {
            return QStringLiteral("1");
        }
        return WebPrepModule::GetUniqueFileName(ArticlePipeline::UsenetFolder(),
                                                QStringLiteral("html"));
    }
    NewsControl* Control() override { return FuzzNews::Get().control; }
    bool AttachmentWritten(const QString& path, bool written) override {
        reported.append({path, written});
        return true;
    }
    QList<QPair<QString, bool>> reported;
};

// Every file below the folder with a digest of its contents.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& relative : FuzzSupport::FilesBelow(folder)) {
        QFile file(folder + QLatin1Char('/') + relative);
        QByteArray digest = "unreadable";
        if (file.open(QIODevice::ReadOnly)) {
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
        }
        files.insert(relative, digest);
    }
    return files;
}

// Attachments from earlier runs, named as articles name theirs.
const QMap<QString, QByteArray>& olderAttachments() {
    static const QMap<QString, QByteArray> older = [] {
        const QString folder = ArticlePipeline::AttachmentsFolder();
        QDir().mkpath(folder);
        const QStringList names = {QStringLiteral("a.jpg"),     QStringLiteral("a (2).jpg"),
                                   QStringLiteral("data.bin"),  QStringLiteral("picture.png"),
                                   QStringLiteral("x"),         QStringLiteral("file.txt"),
                                   QStringLiteral("Pic 1.jpg"), QStringLiteral("_")};
        for (const QString& name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write("older " + name.toUtf8()) <= 0) {
                FuzzSupport::Fail("an older attachment is made", name);
            }
        }
        return snapshot(folder);
    }();
    return older;
}

// 45 bytes a line, "`" for zero bits.
QByteArray uuencoded(const QByteArray& data) {
    auto c = [](unsigned bits) { return bits ? char(32 + bits) : '`'; };
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 45) {
        const QByteArray chunk = data.mid(at, 45);
        out += char(32 + chunk.size());
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            const unsigned a = uchar(chunk[i]);
            const unsigned b = i + 1 < chunk.size() ? uchar(chunk[i + 1]) : 0;
            const unsigned d = i + 2 < chunk.size() ? uchar(chunk[i + 2]) : 0;
            out += c(a >> 2);
            out += c(((a & 3) << 4) | (b >> 4));
            out += c(((b & 15) << 2) | (d >> 6));
            out += c(d & 63);
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype at = 0; at < b64.size(); at += 76) {
        out += b64.mid(at, 76) + "\r\n";
    }
    return out;
}

// Posts built around the payload, as posters' programs send them: the
// attachment each gives is the payload, under its name.
struct BuiltPost {
    const char* what;
    QList<QByteArray> articles; // one, or the parts of a post
};

QList<BuiltPost> builtPosts(const QByteArray& payload) {
    const QByteArray head = "From: poster@site-a.test\r\nDate: Sun, 27 Dec 2026 05:00:00 +0000\r\n";
    const QByteArray named = "Content-Type: application/octet-stream; name=\"built.bin\"\r\n";
    const QByteArray base64 = "Content-Transfer-Encoding: base64\r\n";
    const QByteArray b64 = base64Lines(payload);
    const qsizetype half = (b64.size() / 2) / 78 * 78;
    return {
        {"uuencoded",
         {head + "Subject: built.bin\r\n\r\nThe file:\r\n\r\nbegin 644 built.bin\r\n" +
          uuencoded(payload)}},
        {"whole-body base64",
         {head + "Subject: built.bin\r\nMIME-Version: 1.0\r\n" + named + base64 + "\r\n" + b64}},
        {"MIME base64 part",
         {head + "Subject: built.bin\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                 "boundary=\"=_b\"\r\n\r\n--=_b\r\nContent-Type: text/plain\r\n\r\nThe file."
                 "\r\n--=_b\r\n" +
          named + base64 + "\r\n" + b64 + "--=_b--\r\n"}},
        {"whole-body base64 in two parts",
         {head + "Subject: built.bin (1/2)\r\nMIME-Version: 1.0\r\n" + named + base64 + "\r\n" +
              b64.left(half),
          head + "Subject: built.bin (2/2)\r\n\r\n" + b64.mid(half)}},
    };
}

bool safeName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.toUtf8().size() > 255) {
        return false;
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(true);
    static ScriptedDialogs* dialogs = [] {
        auto* d = new ScriptedDialogs;
        d->allowAnyMsgBox();
        return d;
    }();
    Q_UNUSED(dialogs);
    FuzzNews::Session& news = FuzzNews::Get();
    const QString home = AppFolder();
    const QString usenet = ArticlePipeline::UsenetFolder();
    const QString attachments = ArticlePipeline::AttachmentsFolder();
    const QMap<QString, QByteArray>& older = olderAttachments();

    // The server's copies; each a whole article, header block and body.
    const QList<QByteArray> articles = QByteArray(reinterpret_cast<const char*>(data),
                                                  qsizetype(size))
                                           .split('\0')
                                           .mid(0, kMaxParts);
    for (qsizetype i = 0; i < articles.size(); ++i) {
        news.server->addArticle(FuzzNews::kGroup, kFirstArticle + i, articles.at(i));
    }

    // However many attachments of one name are there, a new one gets a free
    // name: checked once a run, with 9,999 files of one name, which are taken
    // away again so that the inputs' snapshots stay small.
    static const bool freeNameChecked = [&] {
        QStringList made;
        for (int k = 1; k <= 9999; ++k) {
            made.append(attachments + (k == 1 ? QStringLiteral("/same.bin")
                                              : QStringLiteral("/same (%1).bin").arg(k)));
            QFile file(made.last());
            FUZZ_CHECK(file.open(QIODevice::WriteOnly), made.last());
        }
        const QString fresh = ArticlePipeline::CreateAttachmentFile(QStringLiteral("same.bin"));
        FUZZ_CHECK(!fresh.isEmpty() && PathGuard::IsInside(attachments, fresh),
                   QStringLiteral("no free name after 9,999 of one name: \"%1\"").arg(fresh));
        made.append(fresh);
        for (const QString& path : std::as_const(made)) {
            QFile::remove(path);
        }
        return true;
    }();
    Q_UNUSED(freeNameChecked);

    const QMap<QString, QByteArray> before = snapshot(home);
    Driver driver;
    mMail decoder;
    ArticlePipeline pipeline(driver, decoder);
    ArticleWork work;
    bool came = false;
    if (articles.size() == 1) {
        came = pipeline.FetchSingle(work, qint32(kFirstArticle));
    } else {
        work.ArticleNumber = qint32(kFirstArticle);
        for (qsizetype i = 0; i < articles.size(); ++i) {
            work.PartList.append(qint32(kFirstArticle + i));
        }
        came = pipeline.FetchParts(work);
    }
    const int boxesBefore = int(dialogs->messages().size());
    if (came) {
        pipeline.AnalyseAndDecode(work);
    }
    // An article that gave no attachment and names no content type is a text
    // post: its text is kept whole, and no box is shown for it.
    if (came && articles.size() == 1 && work.AttachmentFiles.isEmpty() &&
        work.ContentType.isEmpty()) {
        QFile file(work.ArticleFile);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) &&
                       QString::fromLatin1(file.readAll()) == work.AnalysisText,
                   QStringLiteral("a text post cut: ") + work.AnalysisText.left(300));
        FUZZ_CHECK(dialogs->messages().size() == boxesBefore,
                   dialogs->messages().mid(boxesBefore).join(QLatin1Char('\n')));
    }

    // The posts built around the input give it back as their attachment.
    if (!articles.first().isEmpty()) {
        for (const BuiltPost& post : builtPosts(articles.first())) {
            for (qsizetype i = 0; i < post.articles.size(); ++i) {
                news.server->addArticle(FuzzNews::kGroup, kBuiltArticle + i, post.articles.at(i));
            }
            ArticleWork built;
            bool fetched = false;
            if (post.articles.size() == 1) {
                fetched = pipeline.FetchSingle(built, qint32(kBuiltArticle));
            } else {
                built.ArticleNumber = qint32(kBuiltArticle);
                for (qsizetype i = 0; i < post.articles.size(); ++i) {
                    built.PartList.append(qint32(kBuiltArticle + i));
                }
                fetched = pipeline.FetchParts(built);
            }
            FUZZ_CHECK(fetched, QString::fromLatin1(post.what));
            pipeline.AnalyseAndDecode(built);
            FUZZ_CHECK(built.AttachmentFiles.size() == 1 &&
                           built.AttachmentNames.first() == QLatin1String("built.bin"),
                       QString::fromLatin1(post.what) + QLatin1Char(' ') +
                           built.AttachmentNames.join(QLatin1Char(' ')));
            QFile file(built.AttachmentFiles.first());
            FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == articles.first(),
                       QString::fromLatin1(post.what) + QStringLiteral(": the attachment differs"));
        }
    }
    const QMap<QString, QByteArray> after = snapshot(home);

    // Nothing outside Usenet/ is made or changed (but the catalogue's own files).
    const QString usenetPrefix = QStringLiteral("Usenet/");
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (it.key().startsWith(usenetPrefix)) {
            continue;
        }
        const QString name = QFileInfo(it.key()).fileName();
        const bool catalogue = name.startsWith(QLatin1String("Wendrin.db"));
        FUZZ_CHECK(catalogue || before.value(it.key()) == it.value(),
                   QStringLiteral("written outside Usenet/: ") + it.key());
    }
    // Every older attachment as it was.
    for (auto it = older.constBegin(); it != older.constEnd(); ++it) {
        FUZZ_CHECK(after.value(QStringLiteral("Usenet/Attachments/") + it.key()) == it.value(),
                   QStringLiteral("older attachment changed: ") + it.key());
    }
    // Each attachment written: a safe name of a file there, not empty, inside
    // the attachments folder; and it was reported as written.
    FUZZ_CHECK(work.AttachmentFiles.size() == work.AttachmentNames.size(), work.ArticleFile);
    for (qsizetype i = 0; i < work.AttachmentFiles.size(); ++i) {
        const QString& path = work.AttachmentFiles.at(i);
        const QFileInfo info(path);
        FUZZ_CHECK(PathGuard::IsInside(attachments, path) &&
                       FuzzSupport::LexicallyInside(attachments, path) &&
                       info.absolutePath() == QFileInfo(attachments).absoluteFilePath(),
                   path);
        FUZZ_CHECK(safeName(info.fileName()), path);
        FUZZ_CHECK(safeName(work.AttachmentNames.at(i)), work.AttachmentNames.at(i));
        FUZZ_CHECK(info.isFile() && info.size() > 0, path);
        FUZZ_CHECK(driver.reported.contains(qMakePair(path, true)), path);
    }
    // An attachment reported as not written left no file (its name is free
    // again: a later attachment may take it).
    QHash<QString, bool> lastReport;
    for (const auto& [path, written] : std::as_const(driver.reported)) {
        lastReport.insert(path, written);
    }
    for (auto it = lastReport.constBegin(); it != lastReport.constEnd(); ++it) {
        FUZZ_CHECK(it.value() || !QFileInfo::exists(it.key()), it.key());
    }
    FUZZ_CHECK(work.ArticleFile.isEmpty() || (PathGuard::IsInside(usenet, work.ArticleFile) &&
                                              FuzzSupport::LexicallyInside(usenet, work.ArticleFile)),
               work.ArticleFile);

    // The next input starts from the older attachments alone.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (it.key().startsWith(usenetPrefix) && !before.contains(it.key())) {
            QFile::remove(home + QLatin1Char('/') + it.key());
        }
    }
    return 0;
}
