/*
 * Builds page bodies in memory from nothing but their arguments, so equal calls give equal bytes.
 * Most sized bodies come from one routine that repeats a small numbered piece between a head and a
 * tail. What makes a body hard to read lies in the piece, or in a single link kept for the tail.
 * The bodies without a size argument are fixed texts.
 */
#include "HostilePages.h"

namespace {

// Repeats the pieces make(i) gives, i = 0, 1, ..., until the text holds `bytes` bytes.
template <typename Make>
QByteArray grow(qsizetype bytes, const QByteArray& head, const QByteArray& tail, Make make) {
    // The size is checked before each piece, so the last one may overshoot, and the tail comes on
    // top. ManyTags(20) starts from a 13-byte head, adds three "<b>" to reach 22 and ends at 37
    // with its tail. A size below the head's gives head and tail alone.
    QByteArray out = head;
    out.reserve(bytes + tail.size() + 64);
    for (qint64 i = 0; out.size() < bytes; ++i)
        out += make(i);
    return out + tail;
}

} // namespace

namespace HostilePages {

QByteArray HugeLine(qsizetype bytes) {
    // Every seventh letter is replaced so that the line is not uniform: positions 0, 7, 14, 21 and
    // 28 become a, h, o, v and c.
    QByteArray line(bytes, 'x');
    for (qsizetype i = 0; i < line.size(); i += 7)
        line[i] = char('a' + i % 26);
    return line;
}

QByteArray UnclosedMaps(qsizetype bytes) {
    return grow(bytes, "<html><body>\n", "</body></html>\n", [](qint64 i) {
        const QByteArray n = QByteArray::number(i);
        return "<map name=m" + n + "><area href=\"/a" + n + ".html\">\n";
    });
}

QByteArray UnclosedTitles(qsizetype bytes) {
    return grow(bytes, "<html><head>\n", "</head></html>\n",
                [](qint64 i) { return "<title>t" + QByteArray::number(i) + '\n'; });
}

// The only mailto stands in the tail, so a search for it from any earlier link crosses the rest of
// the page.
QByteArray LinksAndOneMailLink(qsizetype bytes) {
    return grow(
        bytes, "<html><body>\n", "<a href=\"mailto:someone@site.test\">mail</a>\n</body></html>\n",
        [](qint64 i) { return "<a href=\"/p" + QByteArray::number(i) + ".html\">x</a>\n"; });
}

QByteArray NamedAnchorsAndOneMailLink(qsizetype bytes) {
    return grow(
        bytes, "<html><body>\n", "<a href=\"mailto:someone@site.test\">mail</a>\n</body></html>\n",
        [](qint64 i) { return "<a name=\"s" + QByteArray::number(i) + "\">x</a>\n"; });
}

QByteArray BackgroundsAndOneMailLink(qsizetype bytes) {
    return grow(bytes, "<html><body><table>\n",
                "</table><a href=\"mailto:someone@site.test\">mail</a>\n</body></html>\n",
                [](qint64 i) {
                    // The number is the cell's text, not the attribute's value. No "=" comes
                    // before the one in the closing mail link.
                    return "<tr><td background>" + QByteArray::number(i) + "</td></tr>\n";
                });
}

QByteArray OrdinaryLinks(qsizetype bytes) {
    // Base 36 keeps the addresses short: 35 gives /z and 36 gives /10.
    return grow(bytes, "<html><body>\n", "</body></html>\n",
                [](qint64 i) { return "<a href=/" + QByteArray::number(i, 36) + ">\n"; });
}

QByteArray ManyTags(qsizetype bytes) {
    return grow(bytes, "<html><body>\n", "</body></html>\n", [](qint64) { return "<b>"; });
}

// The literals are split after some escapes because a hex escape takes in every hex digit that
// follows, and the next letter "e" would be one.
QByteArray RobotsWithSharpS() {
    // "ß" as Latin-1 and as UTF-8, as both kinds of server send it; upper-cased, each Latin-1
    // one becomes two letters.
    return "# Gro\xdf"
           "e Stra\xdf"
           "en, Ma\xdf"
           "e und Spa\xdf: \xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
           "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\n"
           "User-agent: Stra\xc3\x9f"
           "enbot\n"
           "Disallow: /\n"
           "\n"
           "User-agent: *\n"
           "Disallow: /private/\n"
           "Disallow: /tmp/\n";
}

// A zero byte in the literal would end the text there, so a marker holds its place until the array
// is built.
QByteArray ControlCharacterLinks() {
    return QByteArray("<html><body>\n"
                      "<a href=\"/nul@NUL@.html\">nul</a>\n"
                      "<a href=\"/cr\r.html\">cr</a>\n"
                      "<a href=\"/lf\n.html\">lf</a>\n"
                      "<a href=\"/tab\t.html\">tab</a>\n"
                      "<a href=\"/esc\x1b.html\">esc</a>\n"
                      "<img src=\"/esc\x1b.gif\">\n"
                      "<a href=\"/fine.html\">fine</a>\n"
                      "<img src=\"/fine.gif\">\n"
                      "</body></html>\n")
        .replace("@NUL@", QByteArray(1, '\0'));
}

// Two pictures share the name pic.gif, so a reader that confuses the two folders shows it.
QByteArray IncomingTmpPaths() {
    return "<html><body>\n"
           "<a href=\"/Incoming.tmp/x.html\">inside</a>\n"
           "<img src=\"/Incoming.tmp/pic.gif\">\n"
           "<img src=\"/pic.gif\">\n"
           "</body></html>\n";
}

} // namespace HostilePages
