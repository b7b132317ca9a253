#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

// The decoder of the news run and the news reader: decodes InputFile into OutputFile by
// Encoding, all within Decode().
//
// - "x-uuencode" (also "uuencode", "x-uue"): the text from the first "begin <mode> <name>"
//   line that starts a block (WebPrepModule::FindUUBlock) to the "end" line; lines that are not uuencoded (the text between the parts of a
//   post, signatures) are skipped, CR LF and LF alike. Without an "end" line what was decoded
//   is kept and AsyncError is raised as well.
// - "base64": every character outside the alphabet is skipped; "=" ends the data.
// - "quoted-printable": "=XX" becomes the byte, "=" at a line end joins the lines.
// - "x-yenc" (also "yenc"): yEnc 1.3, the parts between "=ybegin" and "=yend" lines, in any
//   order, each placed by its "=ypart" range and checked (see YEncDecode); the file is
//   written only when every check passes, so a post that fails one keeps no file.
// - "7bit", "8bit", "binary" and "" are copied as they are; any other encoding raises
//   AsyncError and writes nothing.
// The output is written to a temporary file beside OutputFile and renamed over it once it is
// complete (an older file of that name is replaced, without sync to disk), with mode 0644: a
// decode that fails leaves no file and an older one as it was. AsyncError is raised before
// Decode() returns, Progress once when it is done.
class mMail : public QObject {
    Q_OBJECT
public:
    enum ErrorCode : qint16 {
        NoError = 0,
        CannotReadInput = 1,
        CannotWriteOutput = 2,
        UnknownEncoding = 3,
        NothingEncoded = 4,
        MissingEnd = 5,
        YEncBadCrc = 6,      // a part's pcrc32 or the file's crc32 does not match
        YEncBadSize = 7,     // a part or the file is not of the size its lines state
        YEncMissingPart = 8, // the parts leave a gap in the file or overlap
    };

    explicit mMail(QObject* parent = nullptr);

    QString InputFile() const { return inputFile_; }
    void setInputFile(const QString& path) { inputFile_ = path; }
    QString OutputFile() const { return outputFile_; }
    void setOutputFile(const QString& path) { outputFile_ = path; }
    QString Encoding() const { return encoding_; }
    void setEncoding(const QString& encoding) { encoding_ = encoding; }
    // Kept for the callers, which always set 34; it changes nothing.
    int Options() const { return options_; }
    void setOptions(int options) { options_ = options; }

    // The decoders on byte buffers, for the file decode and for callers that hold the text.
    // Each gives what it decoded; *error tells what went wrong (NoError when all went well).
    static QByteArray UUDecode(const QByteArray& text, ErrorCode* error);
    static QByteArray Base64Decode(const QByteArray& text, ErrorCode* error);
    static QByteArray QuotedPrintableDecode(const QByteArray& text);

    // yEnc 1.3. The text may hold other lines around the encoded parts (article text,
    // signatures) and one or more parts of one file in any order: each begins with a
    // "=ybegin" line (line=, size= of the whole file, name= to the line end; part= and total=
    // for a part, then a "=ypart begin= end=" line) and ends with a "=yend" line (size= of
    // the part, part=, pcrc32=, crc32= of the whole file). Data lines end in CR LF or LF; "="
    // escapes the next character; everything else is a byte plus 42. Checked: each part's
    // size and pcrc32, the file's size, that the parts cover it without gap or overlap, and
    // its crc32 (a value not given is not checked). On any failure nothing is returned and
    // *error tells which check failed, *check says so in words for a person ("the CRC of part
    // 2 of 3 did not match"; "" when nothing failed or no check did); *name gets the name of
    // the first =ybegin line.
    static QByteArray YEncDecode(const QByteArray& text, ErrorCode* error, QString* name = nullptr,
                                 QString* check = nullptr);
    // The same from a file into a file (a temporary beside target, renamed over it when all
    // checks passed, mode 0644), without holding either in memory as a whole. *message says
    // what went wrong, *check which check failed in words (as YEncDecode says it).
    static ErrorCode YEncDecodeFile(const QString& input, const QString& target, QString* name,
                                    QString* message, QString* check = nullptr);
    // yEnc of data as a poster writes it, for tests, fuzzing and benchmarks: the whole file
    // (part 0), or part of total covering data's bytes begin to end (1-based, inclusive),
    // with its pcrc32 and the whole file's crc32. Lines of lineLength characters (one more
    // where an escape ends them), CR LF line ends.
    static QByteArray YEncEncode(const QByteArray& data, const QString& name, int part = 0,
                                 int total = 0, qint64 begin = 0, qint64 end = 0,
                                 int lineLength = 128);
    // CRC-32 as yEnc and zlib compute it, continuing crc.
    static quint32 Crc32(const char* data, qint64 size, quint32 crc = 0);

    // After Decode(): the yEnc check that failed, in words ("the CRC of part 2 of 3 did not
    // match"); "" when none did.
    QString FailedCheck() const { return failedCheck_; }

public slots:
    void Decode();

signals:
    void AsyncError(qint16 code, const QString& message);
    void Progress(qint64 numerator, qint64 denominator);

private:
    QString inputFile_;
    QString outputFile_;
    QString encoding_;
    int options_ = 0;
    QString failedCheck_;
};
