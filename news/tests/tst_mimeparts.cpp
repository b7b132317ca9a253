/*
 * Pins down how UseNetMIME cuts up message text, character by character, including what it does
 * with input that is malformed or cut short. Most cases are rows of a table: boundary() feeds
 * header blocks to GetMIMEBoundary(), and split() feeds bodies to SplitMIMEParts() and compares
 * both result lists. There each part is flattened by describe() into type|encoding|body, so one
 * string shows the header fields and the exact line breaks. The remaining tests cover lists that
 * are not empty beforehand, the other header fields, and file names from subjects.
 */
#include <QTest>

#include "UseNetMIME.h"

using namespace UseNetModule;

// The boundary of a header block and the split of a MIME body into text and
// attachment parts.
class tst_MimeParts : public QObject {
    Q_OBJECT
private slots:
    void boundary_data();
    void boundary();
    void split_data();
    void split();
    void splitReplacesWhatTheListsHeld();
    void headerFieldsKeepTheirValues();
    void fileNameFromSubjectGivesNone();
};

namespace {

// Lines joined with CR LF after each.
QString crlf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

// One part as the tests write it: its Content-Type, its transfer encoding
// and its body with CR and LF spelled out.
QString describe(const MIMEHeader& header, const QString& body) {
    // Spelled-out line breaks make a stray or lost CR or LF visible in a failure. A part with no
    // fields and no body comes out as "||".
    QString shown = body;
    shown.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
    shown.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    return header.ContentType + QLatin1Char('|') + header.ContentTransferEncoding +
           QLatin1Char('|') + shown;
}

// Walks the bodies, and value() supplies an empty header where one is lacking. A mismatch in
// length would be hidden here, which is why split() compares the sizes first.
QStringList describeAll(const QList<MIMEHeader>& headers, const QStringList& bodies) {
    QStringList parts;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        parts << describe(headers.value(i), bodies.at(i));
    }
    return parts;
}

// Parted by "B", in upper case. The base64 lines contain a lower-case b and are still expected
// whole, so the boundary is matched with regard to case.
const QStringList kExampleLines = {
    "a preamble sentence without a colon",
    "",
    "--B",
    "Content-Type: text/plain",
    "",
    "Hello",
    "--B",
    "Content-Type: image/jpeg; name=a.jpg",
    "Content-Transfer-Encoding: base64",
    "",
    "/9j/4AAQSkZJRgA=",
    "aGVsbG8gd29ybGQ=",
    "--B--",
};

} // namespace

void tst_MimeParts::boundary_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quoted") << "Content-Type: multipart/mixed; boundary=\"=_Part_1\"\r\n"
                            << "=_Part_1";
    QTest::newRow("name in any case, value keeps its own")
        << "Subject: x\r\nContent-Type: multipart/mixed;\r\n\tBoUnDaRy=AbC-def\r\nX: y\r\n"
        << "AbC-def";
    // The value runs to the CR, not to the closing quotation mark or the semicolon. A quotation
    // mark is dropped only at either end of that stretch, so the inner one stays.
    QTest::newRow("quoted, then more parameters")
        << "Content-Type: multipart/mixed; boundary=\"xyz\"; charset=us-ascii\r\n"
        << "xyz\"; charset=us-ascii";
    QTest::newRow("quote on one side only") << "Content-Type: m/m; boundary=\"abc\r\n"
                                            << "abc";
    // The whole block is searched and the first hit wins, whichever header line it stands in.
    QTest::newRow("found outside Content-Type")
        << "X-Note: boundary=elsewhere\r\nContent-Type: multipart/mixed; boundary=real\r\n"
        << "elsewhere";
    // The value is delimited by a CR; without one the result is empty, not "last".
    QTest::newRow("at the end, no CR after it") << "Content-Type: m/m; boundary=last"
                                                << "";
    QTest::newRow("no boundary") << "Content-Type: text/plain\r\n"
                                 << "";
    QTest::newRow("empty header") << ""
                                  << "";
    QTest::newRow("empty value") << "Content-Type: m/m; boundary=\r\n"
                                 << "";
}

void tst_MimeParts::boundary() {
    QFETCH(QString, header);
    QFETCH(QString, expected);
    QCOMPARE(GetMIMEBoundary(header), expected);
}

void tst_MimeParts::split_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("boundary");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("attachments");

    // The preamble line ends its header block and is dropped, leaving its CR LF and the blank line
    // as the first text part. The "--" after the final boundary is read as one more part, which
    // comes out as "||"; other rows with a closing delimiter end their texts the same way.
    QTest::newRow("worked example")
        << crlf(kExampleLines) << "B"
        << QStringList{"||<CR><LF><CR><LF>", "text/plain||<CR><LF>Hello<CR><LF>", "||"}
        << QStringList{"image/jpeg; name=a.jpg|base64|<CR><LF>/9j/4AAQSkZJRgA=<CR><LF>"
                       "aGVsbG8gd29ybGQ=<CR><LF>"};
    // With the two preamble lines gone nothing precedes the first delimiter, and no empty part is
    // reported for it.
    QTest::newRow("body starting with the delimiter")
        << crlf(kExampleLines.mid(2)) << "B"
        << QStringList{"text/plain||<CR><LF>Hello<CR><LF>", "||"}
        << QStringList{"image/jpeg; name=a.jpg|base64|<CR><LF>/9j/4AAQSkZJRgA=<CR><LF>"
                       "aGVsbG8gd29ybGQ=<CR><LF>"};
    // Header names are matched without regard to letter case.
    QTest::newRow("header names in lower case")
        << crlf({"--sep", "content-type: image/gif", "CONTENT-TRANSFER-ENCODING: base64", "",
                 "R0lGODlh", "--sep--"})
        << "sep" << QStringList{"||"}
        << QStringList{"image/gif|base64|<CR><LF>R0lGODlh<CR><LF>"};
    // The continuation line is no known field, so it ends the block and is lost. The encoding line
    // after it then counts as body, and without a base64 encoding the part lands among the texts.
    QTest::newRow("folded Content-Type ends the block")
        << crlf({"--sep", "Content-Type: image/gif;", "\tname=\"x.gif\"",
                 "Content-Transfer-Encoding: base64", "", "R0lGODlh", "--sep--"})
        << "sep"
        << QStringList{"image/gif;||<CR><LF>Content-Transfer-Encoding: base64<CR><LF><CR><LF>"
                       "R0lGODlh<CR><LF>",
                       "||"}
        << QStringList{};
    // Base64 in any spelling is enough to make an attachment, even with no Content-Type; the field
    // keeps the spelling it came with.
    QTest::newRow("encoding in any letter case")
        << crlf({"--sep", "Content-Transfer-Encoding: BaSe64", "", "AAAA", "--sep--"}) << "sep"
        << QStringList{"||"} << QStringList{"|BaSe64|<CR><LF>AAAA<CR><LF>"};
    // The value is taken from two characters after the field name, for the colon and a blank.
    // Without the blank the second character skipped is the t of "text".
    QTest::newRow("colon without blank loses a character")
        << crlf({"--sep", "Content-Type:text/plain", "", "hi", "--sep--"}) << "sep"
        << QStringList{"ext/plain||<CR><LF>hi<CR><LF>", "||"} << QStringList{};
    // The line that ends the block appears in neither header nor body; the Content-Type after it
    // is plain body text.
    QTest::newRow("other header line ends the block")
        << crlf({"--sep", "MIME-Version: 1.0", "Content-Type: text/plain", "", "hi", "--sep--"})
        << "sep"
        << QStringList{"||<CR><LF>Content-Type: text/plain<CR><LF><CR><LF>hi<CR><LF>", "||"}
        << QStringList{};
    // A part with no boundary after it loses its last three characters: "second li" gives
    // "second".
    QTest::newRow("text cut off inside a part")
        << crlf({"--sep", "Content-Type: text/plain", "", "first line"}) + "second li"
        << "sep" << QStringList{"text/plain||<CR><LF>first line<CR><LF>second"} << QStringList{};
    // The boundary is found anywhere, not only at the start of a line, and the two characters
    // before it are taken for the dashes. "see the " therefore shrinks to "see th", and " here"
    // becomes the line that ends the next header block.
    QTest::newRow("boundary inside the content ends the part")
        << crlf({"--sep", "Content-Type: text/plain", "", "see the sep here", "--sep--"}) << "sep"
        << QStringList{"text/plain||<CR><LF>see th", "||<CR><LF>", "||"} << QStringList{};
    // An empty boundary splits nothing, so the one part runs to the end and loses three characters
    // there: the e of "more", the CR and the LF.
    QTest::newRow("empty boundary: one part after the first header block")
        << crlf({"Content-Type: text/plain", "", "body line", "more"}) << ""
        << QStringList{"text/plain||<CR><LF>body line<CR><LF>mor"} << QStringList{};
    // The first line is used up as the end of a header block, and the tail again loses three
    // characters, giving "secon".
    QTest::newRow("boundary never mentioned") << crlf({"plain text", "second"}) << "sep"
                                              << QStringList{"||<CR><LF>secon"} << QStringList{};
    QTest::newRow("no CR at all") << "no line breaks here"
                                  << "sep" << QStringList{"||"} << QStringList{};
    // Even an empty text yields one empty text part, so the text list is not empty here.
    QTest::newRow("empty text") << ""
                                << "sep" << QStringList{"||"} << QStringList{};
    QTest::newRow("two attachments in order")
        << crlf({"--b1", "Content-Type: image/png; name=\"one.png\"",
                 "Content-Transfer-Encoding: base64", "", "AAAA", "--b1",
                 "Content-Type: image/png; name=\"two.png\"", "Content-Transfer-Encoding: base64",
                 "", "ZZZZ", "--b1--"})
        << "b1" << QStringList{"||"}
        << QStringList{"image/png; name=\"one.png\"|base64|<CR><LF>AAAA<CR><LF>",
                       "image/png; name=\"two.png\"|base64|<CR><LF>ZZZZ<CR><LF>"};
}

void tst_MimeParts::split() {
    QFETCH(QString, body);
    QFETCH(QString, boundary);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, attachments);

    QStringList attachmentBodies, textBodies;
    QList<MIMEHeader> attachmentHeaders, textHeaders;
    // The attachment list comes before the text list in both pairs. The lists of a pair have the
    // same type, so swapping them would still compile.
    SplitMIMEParts(body, boundary, attachmentBodies, textBodies, attachmentHeaders, textHeaders);
    QCOMPARE(textHeaders.size(), textBodies.size());
    QCOMPARE(attachmentHeaders.size(), attachmentBodies.size());
    QCOMPARE(describeAll(textHeaders, textBodies), texts);
    QCOMPARE(describeAll(attachmentHeaders, attachmentBodies), attachments);
}

void tst_MimeParts::splitReplacesWhatTheListsHeld() {
    // The lists start with entries of unequal number, so leftovers would show in either pair.
    QStringList attachmentBodies{"old"}, textBodies{"old", "older"};
    QList<MIMEHeader> attachmentHeaders(1), textHeaders(2);
    SplitMIMEParts(QString(), QStringLiteral("b"), attachmentBodies, textBodies, attachmentHeaders,
                   textHeaders);
    QVERIFY(attachmentBodies.isEmpty());
    QVERIFY(attachmentHeaders.isEmpty());
    QCOMPARE(textBodies, QStringList{QString()});
    QCOMPARE(textHeaders.size(), 1);
}

void tst_MimeParts::headerFieldsKeepTheirValues() {
    const QString body =
        crlf({"--sep", "Content-Base: http://a.test/", "Content-Type: x/y",
              "Content-Type: image/jpeg; name=\"A B.jpg\"", "Content-Transfer-Encoding: base64",
              "Content-Subtype: jpeg", "Content-ID: <id@a.test>",
              "Content-Disposition: attachment; filename=\"A B.jpg\"",
              "Content-Description: a picture", "", "AAAA", "--sep--"});
    QStringList attachmentBodies, textBodies;
    QList<MIMEHeader> attachmentHeaders, textHeaders;
    SplitMIMEParts(body, QStringLiteral("sep"), attachmentBodies, textBodies, attachmentHeaders,
                   textHeaders);
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(attachmentHeaders.size(), 1);
    const MIMEHeader& h = attachmentHeaders.first();
    QCOMPARE(h.ContentBase, QStringLiteral("http://a.test/"));
    // A repeated line overwrites the earlier value.
    QCOMPARE(h.ContentType, QStringLiteral("image/jpeg; name=\"A B.jpg\""));
    QCOMPARE(h.ContentTransferEncoding, QStringLiteral("base64"));
    QCOMPARE(h.ContentSubtype, QStringLiteral("jpeg"));
    QCOMPARE(h.ContentID, QStringLiteral("<id@a.test>"));
    QCOMPARE(h.ContentDisposition, QStringLiteral("attachment; filename=\"A B.jpg\""));
    QCOMPARE(h.ContentDescription, QStringLiteral("a picture"));
    // No line in the block sets this field, so it must stay empty and not be filled from the
    // Content-Type parameters.
    QVERIFY(h.ContentSubtypeParameters.isEmpty());
}

void tst_MimeParts::fileNameFromSubjectGivesNone() {
    // Empty even though the subject holds a quoted name: callers get no file name from this
    // function for either subject tried here.
    QCOMPARE(GetFileNameFromSubject(QStringLiteral("Pic.jpg (1/3) \"pic.jpg\"")), QString());
    QCOMPARE(GetFileNameFromSubject(QString()), QString());
}

// These tests work on strings alone, so a QCoreApplication without any GUI will do. The .moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_MimeParts)
#include "tst_mimeparts.moc"
