#pragma once
#include <QByteArray>

// Bodies a misbehaving or hostile website serves, for the robustness tests and the
// benchmarks. Each builder grows its shape until the body reaches about `bytes` bytes.
namespace HostilePages {

// One line of `bytes` letters with no line break, no tag and no blank.
QByteArray HugeLine(qsizetype bytes);

// Unclosed <map> tags, each with one area link.
QByteArray UnclosedMaps(qsizetype bytes);
// Unclosed <title> tags, each followed by a little text.
QByteArray UnclosedTitles(qsizetype bytes);
// Ordinary on-site links (distinct short site paths, every one rewritten), then one mail
// link at the end.
QByteArray LinksAndOneMailLink(qsizetype bytes);
// Named anchors (<a name=...> without a link), then one mail link at the end: every anchor
// finds the same far HREF.
QByteArray NamedAnchorsAndOneMailLink(qsizetype bytes);
// Table cells with a BACKGROUND attribute of no value, then one mail link at the end: every
// attribute finds the same far "=".
QByteArray BackgroundsAndOneMailLink(qsizetype bytes);
// Short ordinary on-site links, /0 to /N, about ten bytes each.
QByteArray OrdinaryLinks(qsizetype bytes);
// Tags of no meaning, "<b>" after "<b>".
QByteArray ManyTags(qsizetype bytes);

// A robots file whose comment holds "ß" two dozen times, then a named robot (with a "ß"
// in its name) kept off the whole site, then the record for all robots, which disallows
// /private/ and /tmp/.
QByteArray RobotsWithSharpS();
// A page whose links hold a NUL, a raw CR, a raw LF, a tab and an escape character, plus
// the ordinary link /fine.html and the picture /fine.gif.
QByteArray ControlCharacterLinks();
// A page linking /Incoming.tmp/x.html and showing /Incoming.tmp/pic.gif and /pic.gif.
QByteArray IncomingTmpPaths();

} // namespace HostilePages
