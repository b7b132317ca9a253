#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include "mMail.h"

namespace {

// Every byte value, then a stretch that is not a multiple of three long.
QByteArray Payload(int size = 5000) {
    QByteArray p;
    for (int i = 0; i < size; ++i)
        p += char((i * 7 + i / 256) & 0xff);
    return p;
}

// A plain uuencoder: 45 bytes a line.
QByteArray UULines(const QByteArray& data, const QByteArray& eol) {
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 45) {
        const QByteArray chunk = data.mid(at, 45);
        out += char(32 + chunk.size());
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            const unsigned char a = chunk[i];
            const unsigned char b = i + 1 < chunk.size() ? chunk[i + 1] : 0;
            const unsigned char c = i + 2 < chunk.size() ? chunk[i + 2] : 0;
            const unsigned v[4] = {unsigned(a >> 2), unsigned(((a & 3) << 4) | (b >> 4)),
                                   unsigned(((b & 15) << 2) | (c >> 6)), unsigned(c & 63)};
            for (unsigned x : v)
                out += char(x ? x + 32 : '`');
        }
        out += eol;
    }
    return out;
}

QByteArray Base64Lines(const QByteArray& data, const QByteArray& junkEvery) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype at = 0; at < b64.size(); at += 76) {
        out += b64.mid(at, 76);
        out += junkEvery;
        out += "\r\n";
    }
    return out;
}

QByteArray QuotedPrintable(const QByteArray& data) {
    QByteArray out;
    int column = 0;
    for (const char ch : data) {
        const unsigned char c = ch;
        QByteArray piece;
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ')
            piece = QByteArray(1, ch);
        else
            piece = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        if (column + piece.size() > 72) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

} // namespace

// The decoder writes what the encodings hold byte for byte, and never a partial or
// executable file.
class tst_mMail : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void failedDecodeKeepsTheOlderFile();
    void missingInputIsReported();
    void writeFailureKeepsTheOlderFile_data();
    void writeFailureKeepsTheOlderFile();
};

void tst_mMail::decode_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("written");

    const QByteArray p = Payload();
    const QByteArray lf = UULines(p, "\n");
    const QByteArray crlf = UULines(p, "\r\n");
    QTest::newRow("uu, text around, LF")
        << "x-uuencode"
        << QByteArray("Here is the picture.\nbegin the story\nbegin 644 pic.jpg\n" + lf +
                      "`\nend\n-- \nposter's signature\n")
        << p << 0 << true;
    QTest::newRow("uu, CR LF, encoding in capitals")
        << "X-UUENCODE" << QByteArray("text\r\nbegin 0644 pic.jpg\r\n" + crlf + "`\r\nend\r\n") << p
        << 0 << true;
    // A post of two parts, fetched one after the other into one file: the second part's
    // headers and text stand between the lines.
    const qsizetype half = crlf.indexOf("\r\n", crlf.size() / 2) + 2;
    QTest::newRow("uu, text between parts")
        << "x-uuencode"
        << QByteArray("Part 1 of 2\r\nbegin 644 pic.jpg\r\n" + crlf.left(half) +
                      "\r\n-- end of part 1 --\r\nSubject: pic.jpg (2/2)\r\nPart 2 of 2\r\n\r\n" +
                      crlf.mid(half) + "`\r\nend\r\nthanks\r\n")
        << p << 0 << true;
    QTest::newRow("uu, no end line") << "x-uuencode" << QByteArray("begin 644 cut.bin\n" + lf) << p
                                     << int(mMail::MissingEnd) << true;
    // Lines that end in zero bytes, written with blanks for zero bits, whose trailing blanks
    // were stripped on the way: each is padded with the blanks it lost.
    QByteArray zeros = p.left(90);
    for (int i : {38, 39, 40, 41, 42, 43, 44, 84, 85, 86, 87, 88, 89}) {
        zeros[i] = '\0';
    }
    QByteArray stripped;
    for (QByteArray l : UULines(zeros, "\n").split('\n')) {
        if (l.isEmpty()) {
            continue;
        }
        for (qsizetype i = 1; i < l.size(); ++i) {
            if (l[i] == '`') {
                l[i] = ' ';
            }
        }
        while (l.endsWith(' ')) {
            l.chop(1);
        }
        stripped += l + "\n";
    }
    QTest::newRow("uu, trailing blanks stripped")
        << "x-uuencode" << QByteArray("begin 644 z.bin\n" + stripped + "`\nend\n") << zeros << 0
        << true;
    // A line of zero bytes, blanks for zero bits, stripped to its length character alone: the
    // blanks it lost are all of it. The first such line still starts the block.
    const QByteArray zeroLines = QByteArray(45, '\0') + p.left(45) + QByteArray(45, '\0') +
                                 QByteArray(1, '\0');
    QTest::newRow("uu, lines of zeros stripped to their length character")
        << "x-uuencode"
        << QByteArray("begin 644 z.bin\nM\n" + UULines(p.left(45), "\n") + "M\r\n!\n`\nend\n")
        << zeroLines << 0 << true;
    // An attachment of no bytes is none, its last line written either way or stripped.
    QTest::newRow("uu, no data") << "x-uuencode" << QByteArray("begin 644 e.bin\n`\nend\n")
                                 << QByteArray() << int(mMail::NothingEncoded) << false;
    QTest::newRow("uu, no data, its blank stripped")
        << "x-uuencode" << QByteArray("begin 644 e.bin\n\nend\n") << QByteArray()
        << int(mMail::NothingEncoded) << false;
    // Only a begin line at the start of a line, with data after it, starts a block.
    QTest::newRow("uu, begin inside a sentence")
        << "x-uuencode" << QByteArray("We begin 644 minutes late\n" + lf + "`\nend\n")
        << QByteArray() << int(mMail::NothingEncoded) << false;
    QTest::newRow("uu, quoted block")
        << "x-uuencode" << QByteArray("> begin 644 pic.jpg\n> " + lf.left(62) + "> end\n")
        << QByteArray() << int(mMail::NothingEncoded) << false;
    // Every line longer than its length character allows: nothing decodes, nothing is written.
    QTest::newRow("uu, every line of a bad length")
        << "x-uuencode"
        << QByteArray("begin 644 bad.bin\n" + QByteArray("#") + QByteArray(60, 'A') + "\n#" +
                      QByteArray(60, 'B') + "\n`\nend\n")
        << QByteArray() << int(mMail::NothingEncoded) << false;
    // A character outside " " to "`" anywhere in a line makes it text, whichever part of the
    // line it is in: the third line loses one early, the fifth one late.
    QByteArray spoilt = lf;
    QList<QByteArray> spoiltLines = spoilt.split('\n');
    spoiltLines[2][4] = 'a';
    spoiltLines[4][58] = '~';
    spoilt = spoiltLines.join('\n');
    QTest::newRow("uu, lines with a character out of range")
        << "x-uuencode" << QByteArray("begin 644 pic.jpg\n" + spoilt + "`\nend\n")
        << QByteArray(p.left(90) + p.mid(135, 45) + p.mid(225)) << 0 << true;
    QTest::newRow("uu, no begin line") << "x-uuencode" << QByteArray("just text\n" + lf)
                                       << QByteArray() << int(mMail::NothingEncoded) << false;
    QTest::newRow("base64 with junk") << "base64"
                                      << QByteArray("  \r\n" + Base64Lines(p, " !*\t") +
                                                    "\r\n--=_boundary--\r\ntrailing text\r\n")
                                      << p << 0 << true;
    QTest::newRow("base64, one byte short of a group")
        << "Base64" << Base64Lines(p.left(4999), "") << p.left(4999) << 0 << true;
    QTest::newRow("base64, two bytes short, no padding")
        << "base64" << Base64Lines(p.left(4998), "").replace("=", "") << p.left(4998) << 0 << true;
    QTest::newRow("base64 of nothing")
        << "base64" << QByteArray("\r\n") << QByteArray() << 0 << true;
    QTest::newRow("quoted-printable") << "quoted-printable" << QuotedPrintable(p) << p << 0 << true;
    QTest::newRow("quoted-printable, soft break after blanks, lone =")
        << "quoted-printable" << QByteArray("a=3Db =  \r\nc = d=\nend=0D=0A")
        << QByteArray("a=b c = dend\r\n") << 0 << true;
    // Escapes in either case, soft line breaks of each kind and "=" that is neither, at every
    // place of a longer stretch of text.
    QByteArray mixed, mixedDecoded;
    for (int filler = 0; filler <= 40; ++filler) {
        mixed += QByteArray(filler, 'x') + "=3d=C3=a9=\r\nq=\n=  \r\nr=G1=z";
        mixedDecoded += QByteArray(filler, 'x') + "=\xC3\xA9qr=G1=z";
    }
    QTest::newRow("quoted-printable, escapes and breaks at every place")
        << "quoted-printable" << mixed << mixedDecoded << 0 << true;
    for (const char* copy : {"7bit", "8bit", "binary", ""}) {
        QTest::addRow("copied: \"%s\"", copy) << QString::fromLatin1(copy) << p << p << 0 << true;
    }
    // Larger than the file decode's buffers, so that lines, groups and escapes fall across
    // the places where it takes its input and writes its output piece by piece.
    const QByteArray big = Payload(3'000'000);
    QTest::newRow("uu, several MB")
        << "x-uuencode" << QByteArray("begin 644 big.bin\n" + UULines(big, "\n") + "`\nend\n")
        << big << 0 << true;
    QTest::newRow("base64, several MB, junk in the lines")
        << "base64" << Base64Lines(big, " *") << big << 0 << true;
    QTest::newRow("quoted-printable, several MB")
        << "quoted-printable" << QuotedPrintable(big) << big << 0 << true;
    QTest::newRow("unknown encoding")
        << "x-gzip64" << p << QByteArray() << int(mMail::UnknownEncoding) << false;
}

void tst_mMail::decode() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, error);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("article.html");
    const QString out = dir.filePath("Attachments/pic.jpg");
    QVERIFY(QDir().mkpath(dir.filePath("Attachments")));
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(input);
    f.close();

    mMail decoder;
    decoder.setInputFile(in);
    decoder.setOutputFile(out);
    decoder.setEncoding(encoding);
    decoder.setOptions(34);
    QList<int> codes;
    connect(&decoder, &mMail::AsyncError, this, [&](qint16 code, const QString& message) {
        codes << code;
        QVERIFY(!message.isEmpty());
    });
    decoder.Decode();
    // Reported before Decode returned, with no event loop in between.
    QCOMPARE(codes, error ? QList<int>({error}) : QList<int>());
    // The decoder on a buffer reads the text as the file decode does.
    if (encoding.compare("x-uuencode", Qt::CaseInsensitive) == 0) {
        mMail::ErrorCode bufferError = mMail::NoError;
        const QByteArray decoded = mMail::UUDecode(input, &bufferError);
        QCOMPARE(int(bufferError), error);
        QVERIFY(decoded == (written ? expected : QByteArray()));
    }
    QCOMPARE(QFile::exists(out), written);
    // No temporary file stays behind, whatever happened.
    QCOMPARE(QDir(dir.filePath("Attachments")).entryList(QDir::Files | QDir::Hidden).size(),
             written ? 1 : 0);
    if (!written)
        return;
    QFile result(out);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QByteArray got = result.readAll();
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(result.permissions() &
                 (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther |
                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(result.permissions() & QFileDevice::ReadOther);
}

void tst_mMail::failedDecodeKeepsTheOlderFile() {
    QTemporaryDir dir;
    const QString in = dir.filePath("article.html");
    const QString out = dir.filePath("pic.jpg");
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the older picture");
    old.close();
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner));
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no encoded data here\n");
    f.close();
    mMail decoder;
    decoder.setInputFile(in);
    decoder.setOutputFile(out);
    decoder.setEncoding("x-uuencode");
    int errors = 0;
    connect(&decoder, &mMail::AsyncError, this, [&] { ++errors; });
    decoder.Decode();
    QCOMPARE(errors, 1);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the older picture"));
    old.close();
    // A decode that works replaces it, and the execute bit of the old file is gone.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("begin 755 pic.jpg\n" + UULines("new", "\n") + "`\nend\n");
    f.close();
    decoder.Decode();
    QCOMPARE(errors, 1);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("new"));
    QVERIFY(!(old.permissions() & QFileDevice::ExeOwner));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_mMail::missingInputIsReported() {
    QTemporaryDir dir;
    mMail decoder;
    decoder.setInputFile(dir.filePath("missing.html"));
    decoder.setOutputFile(dir.filePath("out.bin"));
    decoder.setEncoding("base64");
    QList<int> codes;
    connect(&decoder, &mMail::AsyncError, this,
            [&](qint16 code, const QString&) { codes << code; });
    decoder.Decode();
    QCOMPARE(codes, QList<int>({mMail::CannotReadInput}));
    QVERIFY(!QFile::exists(dir.filePath("out.bin")));
    // An output folder that does not exist is reported the same way, with no file left.
    QFile f(dir.filePath("in.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("aGVsbG8=");
    f.close();
    decoder.setInputFile(f.fileName());
    decoder.setOutputFile(dir.filePath("no/such/folder/out.bin"));
    decoder.Decode();
    QCOMPARE(codes, QList<int>({mMail::CannotReadInput, mMail::CannotWriteOutput}));
}

void tst_mMail::writeFailureKeepsTheOlderFile_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("input");
    // Several of the buffers the output is written from, so that the write fails while
    // the decoding goes on.
    const QByteArray big = Payload(6'000'000);
    QTest::newRow("uu") << "x-uuencode"
                        << QByteArray("begin 644 big.bin\n" + UULines(big, "\n") + "`\nend\n");
    QTest::newRow("base64") << "base64" << Base64Lines(big, "");
    QTest::newRow("quoted-printable") << "quoted-printable" << QuotedPrintable(big);
    QTest::newRow("yEnc") << "x-yenc" << mMail::YEncEncode(big, "big.bin");
}

void tst_mMail::writeFailureKeepsTheOlderFile() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString in = dir.filePath("article.txt");
    const QString out = dir.filePath("big.bin");
    for (const auto& [path, text] : {std::pair{in, input}, std::pair{out, QByteArray("older")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), text.size());
    }
    mMail decoder;
    decoder.setInputFile(in);
    decoder.setOutputFile(out);
    decoder.setEncoding(encoding);
    QList<int> codes;
    QString message;
    connect(&decoder, &mMail::AsyncError, this, [&](qint16 code, const QString& text) {
        codes << code;
        message = text;
    });
    // No file of this process may grow past 2 MB while it decodes: its writes fail.
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 2'000'000;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    decoder.Decode();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(codes, QList<int>({mMail::CannotWriteOutput}));
    QVERIFY2(message.contains(out), qPrintable(message));
    QFile older(out);
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("older"));
    // Nothing but the input and the older file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_GUILESS_MAIN(tst_mMail)
#include "tst_mmail.moc"
