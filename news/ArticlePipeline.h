#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "UseNetParts.h"

class NewsControl;
class mMail;

namespace UseNetModule {

// What a driver of the article pipeline decides at its decision points. The
// news run is one driver; the news reader's fetch of selected articles is
// the other.
class ArticlePipelineDriver {
public:
    virtual ~ArticlePipelineDriver() = default;
    // Fetches one article of the current group into Control(). When it came:
    // with makeFile, a fresh article file's name (the file exists, empty),
    // otherwise any text that is not empty. "" when the fetch timed out or
    // the driver is stopping.
    virtual QString FetchArticle(qint32 articleNumber, const QString& label, bool makeFile) = 0;
    // The control that holds the last article fetched.
    virtual NewsControl* Control() = 0;
    // The text shown with part k of n of a post.
    virtual QString PartLabel(int k, int n);
    // After each part of a post; false stops the pipeline.
    virtual bool AfterPart() { return true; }
    // After each attachment the decoder was asked to write. written: it left a
    // file that is not empty there (a file that was not written is already
    // gone). False stops the pipeline.
    virtual bool AttachmentWritten(const QString& path, bool written) = 0;
    virtual void ShowStatus(const QString& text) { Q_UNUSED(text); }
    // Something the pipeline could not do with the article (an attachment that decoded to
    // nothing, a part that did not come); the driver keeps it in its notes.
    virtual void AddNote(const QString& text) { Q_UNUSED(text); }
};

// The working values of one article.
struct ArticleWork {
    qint32 ArticleNumber = 0; // the header that started it
    QList<qint32> PartList;   // a post's parts, in part order
    QString ArticleFile;      // the stored text in Usenet; "" when none
    QString AttachmentFile;   // the last attachment written; "" when none
    // Every attachment written, in order, with the name the article gave each
    // (the file itself may carry a fresh name beside an older file).
    QStringList AttachmentFiles;
    QStringList AttachmentNames;
    QString AnalysisText;
    QString HeaderText;
    QString ContentType;
    // The transfer encoding of the article or part that carries the content type.
    QString ContentTransferEncoding;
    qint32 BeginPosition = 0;
    bool Stopped = false; // a decision point stopped the pipeline
    // The first part of a post that did not come (1-based in PartList); 0 when all came.
    int MissingPart = 0;
    // The encoded data failed its checks (a yEnc post's size or CRC): nothing of the
    // article is to be kept, and its headers stay unread. RefusedText says so for a person
    // (also given to the driver as a note).
    bool Refused = false;
    QString RefusedText;
    // The post's subject as a person reads it, which RefusedText names; "" when the driver
    // gives none (the article number is named instead).
    QString Subject;
};

// Turns one wanted article (or the parts of a post) into an article file
// under Usenet, decoded attachments under Usenet/Attachments and a row of
// Articles. Article texts are bytes, one character each, written as they
// came. Every attachment name from the article is reduced to a safe base
// name, and a file of that name already there is never replaced: the new
// one gets a fresh name ("a (2).jpg"), created exclusively.
class ArticlePipeline {
public:
    ArticlePipeline(ArticlePipelineDriver& driver, mMail& decoder);

    static QString UsenetFolder();
    static QString AttachmentsFolder();

    // Stage 1: the parts found, as article numbers in ascending part number.
    static QList<qint32> OrderParts(const FoundArticleParts& parts);

    // Stage 2. A single article: the article file holds its body, the
    // analysis text is the body. False when nothing came.
    bool FetchSingle(ArticleWork& work, qint32 articleNumber);
    // A post: its parts one after another in one article file; header text
    // and content type of the first entry. A post is kept whole or not at
    // all: the first part that does not come ends the fetch (MissingPart
    // names it). False when stopped or a part did not come; the caller then
    // removes the article file.
    bool FetchParts(ArticleWork& work);

    // Stage 3: yEnc parts, a uuencoded block, then MIME parts or a whole encoded body.
    // The article file is rewritten without the encoded data.
    void AnalyseAndDecode(ArticleWork& work);

    // Stage 4: adds an Articles row and gives its Index (0 when it failed).
    qint32 Record(qint32 NewsServerID, qint32 NewsGroupID, qint32 articleNumber,
                  const QString& articleFile, const QString& attachmentFile);

    // A fresh, empty file in the attachments folder for a name from an
    // article: the safe base name, or "stem (k).ext" when that is taken.
    // "" when no safe name is left or no file can be made.
    static QString CreateAttachmentFile(const QString& name);
    // Removes a file CreateAttachmentFile made for name that was never written (a decode
    // refused or empty); when it was the last made for the name, its name is free again.
    static void ReleaseAttachmentFile(const QString& name, const QString& path);

    // The name of a MIME attachment part: its own name or filename
    // parameter, then the article's content type, then the first 1024
    // characters of the analysed text; "" when none gives one.
    static QString AttachmentName(const QString& partContentType, const QString& partDisposition,
                                  const QString& contentType, const QString& analysisText);

private:
    // False when the driver stopped the pipeline; *written tells whether a file came,
    // *failedCheck which check the decoder refused it by ("" when none, or it did not run).
    bool Decode(ArticleWork& work, const QString& input, const QString& name,
                const QString& encoding, bool* written = nullptr, QString* failedCheck = nullptr);
    // The uuencoded block: decoded, and the article file rewritten without it (the text
    // before and after it kept); kept whole when nothing decoded. False when stopped.
    bool DecodeUUBlock(ArticleWork& work);
    // The yEnc parts of the article: decoded and checked, the article file rewritten without
    // them. Sets Refused when a check fails. False when stopped.
    bool DecodeYEncParts(ArticleWork& work);
    static bool WriteFile(const QString& path, const QString& text);

    ArticlePipelineDriver& driver_;
    mMail& decoder_;
};

} // namespace UseNetModule
