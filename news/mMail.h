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
};
