/*
 * Checks the yEnc encoder and decoder and the CRC-32 of mMail against hand-written text, against
 * each other and against zlib. Payload() makes repeatable bytes and Part() encodes one range of
 * them; the tests then join, reorder or damage the resulting text and decode it again. The
 * in-memory tests look at the returned bytes, error, name and failure text, while fileDecode()
 * goes through an mMail object, its signal and real files. Nearly all damaged inputs start from
 * valid encoder output, so each breaks one rule only.
 */
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <zlib.h>

#include "mMail.h"

// Lets the error code be a column of test data, which Qt Test stores by its meta type.
Q_DECLARE_METATYPE(mMail::ErrorCode)

namespace {

// Every byte value, the critical ones at line starts and ends too.
QByteArray Payload(int length, int seed) {
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
        data[i] = char((i * 7 + seed + (i / 13) * 31) & 0xFF);
    return data;
}

// Works on its own copy. Only line ends can match, since the encoder escapes CR and LF inside the
// data.
QByteArray LfOnly(QByteArray text) {
    return text.replace("\r\n", "\n");
}

// A part of data of `parts` equal parts (1-based).
QByteArray Part(const QByteArray& data, int part, int parts, int lineLength = 128) {
    // Rounded up, so the parts cover all the data and the last one may be shorter. 10000 bytes in
    // 3 parts give a step of 3334 and the ranges 1-3334, 3335-6668 and 6669-10000; begin and end
    // are both 1-based and inclusive.
    const qint64 step = (data.size() + parts - 1) / parts;
    const qint64 begin = (part - 1) * step + 1;
    const qint64 end = qMin<qint64>(part * step, data.size());
    return mMail::YEncEncode(data, "holiday.part01.rar", part, parts, begin, end, lineLength);
}

} // namespace

// yEnc as posting tools write it: escapes and line ends, single and multi-part posts in any
// order, and the size and CRC checks that keep a damaged post from giving a file.
class tst_YEnc : public QObject {
    Q_OBJECT
private slots:
    void knownText();
    void decoding_data();
    void decoding();
    void roundTrips_data();
    void roundTrips();
    void fileDecode_data();
    void fileDecode();
    void crcAsZlibGivesIt_data();
    void crcAsZlibGivesIt();
};

void tst_YEnc::knownText() {
    // Written by hand from the yEnc text: every byte plus 42, "=" and 64 more for the
    // critical ones; the CRC-32 of "123456789" is cbf43926.
    mMail::ErrorCode error = mMail::NoError;
    QString name;
    // "1" is 49, and 49 + 42 is 91, which is "[". The other digits follow up to "c" for "9".
    QByteArray out = mMail::YEncDecode("=ybegin line=128 size=9 name=check.txt\r\n"
                                       "[\\]^_`abc\r\n=yend size=9 crc32=cbf43926\r\n",
                                       &error, &name);
    QCOMPARE(error, mMail::NoError);
    QCOMPARE(out, QByteArray("123456789"));
    QCOMPARE(name, QStringLiteral("check.txt"));
    // 0xD6, 0xE0, 0xE3, 0x13 are NUL, LF, CR and "=" once 42 is added.
    out = mMail::YEncDecode("=ybegin line=128 size=4 name=c.bin\r\n=@=J=M=}\r\n=yend size=4\r\n",
                            &error);
    QCOMPARE(error, mMail::NoError);
    QCOMPARE(out, QByteArray("\xD6\xE0\xE3\x13"));
    QCOMPARE(mMail::YEncEncode(QByteArray("\xD6\xE0\xE3\x13"), "c.bin").split('\n').value(1),
             QByteArray("=@=J=M=}\r"));
}

void tst_YEnc::decoding_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<mMail::ErrorCode>("error");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("check"); // what failed, as a person is told
    const QByteArray data = Payload(10000, 1);
    // A name with spaces and brackets has to be read up to the end of its line, not to the next
    // blank.
    const QByteArray single = mMail::YEncEncode(data, "my holiday (1).jpg");
    const QByteArray p1 = Part(data, 1, 3), p2 = Part(data, 2, 3), p3 = Part(data, 3, 3);
    const QString rar = "holiday.part01.rar";

    QTest::newRow("single part") << single << data << mMail::NoError << "my holiday (1).jpg"
                                 << QString();
    QTest::newRow("LF line ends") << LfOnly(single) << data << mMail::NoError
                                  << "my holiday (1).jpg" << QString();
    QTest::newRow("article text and a signature around it")
        << "Here it is.\r\n\r\n" + single + "-- \r\nposter\r\n"
        << data << mMail::NoError << "my holiday (1).jpg" << QString();
    QTest::newRow("parts in order") << p1 + p2 + p3 << data << mMail::NoError << rar << QString();
    QTest::newRow("parts out of order")
        << p3 + "\r\n" + p1 + p2 << data << mMail::NoError << rar << QString();
    // A repeated part is tolerated and must not be written or counted twice.
    QTest::newRow("a part posted twice")
        << p1 + p2 + p2 + p3 << data << mMail::NoError << rar << QString();
    // The two halves use different line lengths, 7 and 61, so the decoder cannot carry a line
    // length over from one part to the next.
    QTest::newRow("short lines") << Part(data, 1, 2, 7) + Part(data, 2, 2, 61) << data
                                 << mMail::NoError << rar << QString();
    // Empty output with NoError is a valid result. Only the error code tells it from a failed
    // decode, which returns no bytes either.
    QTest::newRow("empty file") << mMail::YEncEncode({}, "empty") << QByteArray() << mMail::NoError
                                << "empty" << QString();

    // One data character changed, neither an escape nor escaped: the size stays.
    QByteArray badPart = p2;
    // Starts 40 bytes after the end of the =ypart line, within the data. The loop moves past
    // escapes, the characters they escape and line ends, which would alter the size, and past "x",
    // which the replacement would leave unchanged.
    qsizetype at = badPart.indexOf("\r\n", badPart.indexOf("=ypart")) + 40;
    while (QByteArray("=\r\nxy").contains(badPart[at]) || badPart[at - 1] == '=')
        ++at;
    badPart[at] = 'x';
    QTest::newRow("a part with a bad CRC")
        << p1 + badPart + p3 << QByteArray() << mMail::YEncBadCrc << rar
        << QString("the CRC of part 2 of 3 did not match");
    QByteArray badFile = single;
    badFile.replace(badFile.indexOf("crc32=") + 6, 8, "00000000");
    QTest::newRow("a file with a bad CRC")
        << badFile << QByteArray() << mMail::YEncBadCrc << "my holiday (1).jpg"
        << QString("the CRC of the file did not match");
    QByteArray badWhole = p3;
    // The last match is needed because "pcrc32=", the CRC of the part, contains "crc32=" too. The
    // part's own CRC stays right and only that of the whole file fails.
    badWhole.replace(badWhole.lastIndexOf("crc32=") + 6, 8, "12345678");
    QTest::newRow("parts whose whole-file CRC fails")
        << p1 + p2 + badWhole << QByteArray() << mMail::YEncBadCrc << rar
        << QString("the CRC of the whole file did not match");
    QByteArray shortLine = single;
    // Skips the header and the first data line, so this is where the second data line starts. It
    // is removed together with its line end. The CRC is wrong then as well, but the size is what
    // must be reported.
    const qsizetype second = shortLine.indexOf("\r\n", shortLine.indexOf("\r\n") + 2) + 2;
    shortLine.remove(second, shortLine.indexOf("\r\n", second) + 2 - second);
    QTest::newRow("a line lost") << shortLine << QByteArray() << mMail::YEncBadSize
                                 << "my holiday (1).jpg"
                                 << QString("the file is not of the size it states");
    QTest::newRow("a part missing") << p1 + p3 << QByteArray() << mMail::YEncMissingPart << rar
                                    << QString("the parts do not make up the whole file");
    QByteArray overlap = p2;
    // Part 2 now claims to begin at 3000 although part 1 runs to 3334. The new number also has
    // four digits, and "begin=" occurs only in the =ypart line, since =ybegin is followed by a
    // blank.
    overlap.replace(overlap.indexOf("begin=") + 6, 4, "3000");
    QTest::newRow("parts that overlap")
        << p1 + overlap + p3 << QByteArray() << mMail::YEncMissingPart << rar
        << QString("the parts do not make up the whole file");
    QTest::newRow("no end line") << single.left(single.indexOf("=yend")) << QByteArray()
                                 << mMail::MissingEnd << "my holiday (1).jpg"
                                 << QString("the data has no end line");
    // The =ybegin of part 2 arrives while part 1 is still open. The missing end must be blamed on
    // part 1 and not be hidden by the complete parts after it.
    QTest::newRow("no end line before the next part")
        << p1.left(p1.indexOf("=yend")) + p2 + p3 << QByteArray() << mMail::MissingEnd << rar
        << QString("part 1 of 3 has no end line");
    QTest::newRow("no yEnc at all") << QByteArray("Just words.\r\n=y not a keyword\r\n")
                                    << QByteArray() << mMail::NothingEncoded << "" << QString();
    // The stated size may only be compared with what was decoded. Reserving it in advance would
    // ask for about a terabyte.
    QTest::newRow("a size far above what the text holds")
        << QByteArray("=ybegin line=128 size=999999999999 name=big\r\nabc\r\n=yend\r\n")
        << QByteArray() << mMail::YEncBadSize << "big"
        << QString("the file is not of the size it states");
    // Its three characters match the stated size, yet a part without a =ypart line has no known
    // place in the file and is refused.
    QTest::newRow("a part without its range")
        << QByteArray("=ybegin part=1 total=1 line=128 size=3 name=a\r\n[\\]\r\n=yend\r\n")
        << QByteArray() << mMail::YEncMissingPart << "a"
        << QString("the parts do not make up the whole file");
    const QByteArray ones(20, '[');
    // The "=" before the line end escapes nothing and is dropped. In "==}" the first "=" escapes
    // the second: 61 - 64 - 42 is -45, or 0xD3 as a byte, and "}" is then plain: 125 - 42 is 0x53.
    // That makes 40 + 2 + 20 = 62 bytes, as stated.
    QTest::newRow("odd escapes inside long lines")
        << "=ybegin line=128 size=62 name=a\r\n" + ones + "=\r\n" + ones + "==}" + ones +
               "\r\n=yend size=62\r\n"
        << QByteArray(40, '1') + "\xD3\x53" + QByteArray(20, '1') << mMail::NoError << "a"
        << QString();
    // The pending escape must not reach across the line end, or the "]" on the next line would
    // decode to something other than "3".
    QTest::newRow("an escape of nothing at a line end")
        << QByteArray("=ybegin line=128 size=3 name=a\r\n[\\=\r\n]\r\n=yend size=3\r\n")
        << QByteArray("123") << mMail::NoError << "a" << QString();
}

void tst_YEnc::decoding() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, file);
    QFETCH(mMail::ErrorCode, error);
    QFETCH(QString, name);
    QFETCH(QString, check);
    mMail::ErrorCode got = mMail::NoError;
    QString gotName, gotCheck;
    const QByteArray out = mMail::YEncDecode(text, &got, &gotName, &gotCheck);
    QCOMPARE(got, error);
    QCOMPARE(out, file);
    QCOMPARE(gotName, name);
    QCOMPARE(gotCheck, check);
}

void tst_YEnc::roundTrips_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("lineLength");
    QTest::newRow("one byte") << 1 << 1 << 128;
    QTest::newRow("a line exactly") << 128 << 1 << 128;
    QTest::newRow("large, one part") << 3'000'000 << 1 << 128;
    // 3,000,000 does not divide by 7: six parts of 428572 bytes are followed by one of 428568, so
    // the shorter last part is tested too.
    QTest::newRow("large, many parts") << 3'000'000 << 7 << 128;
    QTest::newRow("odd line length") << 100'001 << 3 << 255;
}

void tst_YEnc::roundTrips() {
    QFETCH(int, length);
    QFETCH(int, parts);
    QFETCH(int, lineLength);
    const QByteArray data = Payload(length, length);
    QByteArray text;
    // Joins the parts last to first, so the decoder has to place them by their ranges and not by
    // their order in the text.
    for (int p = parts; p >= 1; --p)
        text += parts == 1 ? mMail::YEncEncode(data, "f.bin", 0, 0, 0, 0, lineLength)
                           : Part(data, p, parts, lineLength);
    // No data line begins with a keyword or a dot, none ends in a blank.
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("=y"))
            QVERIFY(line.startsWith("=ybegin ") || line.startsWith("=ypart ") ||
                    line.startsWith("=yend "));
        // In news and mail transfer a line with a single dot ends the message and leading dots are
        // doubled, so data must not begin a line with one.
        QVERIFY(!line.startsWith('.'));
        // The lines still carry their CR, so a trailing blank or tab stands just before it.
        QVERIFY(!line.endsWith(" \r") && !line.endsWith("\t\r"));
    }
    mMail::ErrorCode error = mMail::NoError;
    QCOMPARE(mMail::YEncDecode(text, &error), data);
    QCOMPARE(error, mMail::NoError);
}

void tst_YEnc::fileDecode_data() {
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("length");
    QTest::newRow("whole post") << false << 700'000;
    QTest::newRow("a damaged part") << true << 700'000;
    // Larger than the buffers the file is written from.
    QTest::newRow("whole post, several MB") << false << 5'000'000;
    QTest::newRow("a damaged part, several MB") << true << 5'000'000;
}

void tst_YEnc::fileDecode() {
    QFETCH(bool, damaged);
    QFETCH(int, length);
    QTemporaryDir dir;
    const QByteArray data = Payload(length, 3);
    // Only the middle part is ever damaged; the sound parts on either side must not be enough to
    // produce a file.
    QByteArray p2 = Part(data, 2, 3);
    if (damaged)
        p2.replace(p2.indexOf("pcrc32=") + 7, 8, "deadbeef");
    const QString in = dir.filePath("in.txt");
    const QString out = dir.filePath("holiday.rar");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The parts are stored in the order 3, 2, 1 after a line of ordinary text.
    f.write("Subject text\r\n" + Part(data, 3, 3) + p2 + Part(data, 1, 3));
    f.close();
    // An older file of the name is replaced only by a whole decode.
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    ::chmod(QFile::encodeName(out).constData(), 0700);
    mMail decoder;
    // Has to be connected before Decode() runs, or an error sent during the call would not be
    // counted.
    QSignalSpy errors(&decoder, &mMail::AsyncError);
    decoder.setInputFile(in);
    decoder.setOutputFile(out);
    decoder.setEncoding("x-yEnc");
    decoder.setOptions(34);
    decoder.Decode();
    QFile result(out);
    QVERIFY(result.open(QIODevice::ReadOnly));
    if (damaged) {
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).value<qint16>(), qint16(mMail::YEncBadCrc));
        QCOMPARE(decoder.FailedCheck(), QStringLiteral("the CRC of part 2 of 3 did not match"));
        // After a failed decode the earlier file must still have its old content.
        QCOMPARE(result.readAll(), QByteArray("older"));
    } else {
        QCOMPARE(errors.size(), 0);
        QCOMPARE(decoder.FailedCheck(), QString());
        QCOMPARE(result.readAll(), data);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
        // The old file was set to 0700, so this shows that the new one has ordinary permissions
        // and does not inherit those of the file it replaces.
        QCOMPARE(int(st.st_mode & 0777), 0644);
    }
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_YEnc::crcAsZlibGivesIt_data() {
    QTest::addColumn<int>("length");
    // Around the steps of 16 and 64 bytes the fast CRC works in, and well past them.
    for (const int length : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 191, 1000, 100'003})
        QTest::newRow(QByteArray::number(length).constData()) << length;
}

void tst_YEnc::crcAsZlibGivesIt() {
    QFETCH(int, length);
    // Three spare bytes let the window of the given length start at offsets 0 to 2 and still lie
    // inside the buffer.
    const QByteArray data = Payload(length + 3, length);
    // At every alignment, in one go and continued from a first piece.
    for (int offset = 0; offset < 3; ++offset) {
        const char* at = data.constData() + offset;
        const auto bytes = reinterpret_cast<const Bytef*>(at);
        // The inner call, with a null buffer, returns the start value that zlib prescribes.
        const quint32 zlib = quint32(crc32(crc32(0L, Z_NULL, 0), bytes, uInt(length)));
        QCOMPARE(mMail::Crc32(at, length), zlib);
        // For lengths 0 and 1 the first piece is empty, so the CRC of nothing must work as a start
        // value. A length of 64 is split into 21 and 43 bytes, which puts the second piece off the
        // fast steps.
        const int first = length / 3;
        QCOMPARE(mMail::Crc32(at + first, length - first, mMail::Crc32(at, first)), zlib);
    }
}

QTEST_MAIN(tst_YEnc)
#include "tst_yenc.moc"
