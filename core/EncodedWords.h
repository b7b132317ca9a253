#pragma once
#include <QString>

namespace UseNetModule {

// A header text (a Subject, a From, an attachment name) as its poster wrote it: every
// RFC 2047 encoded word ("=?charset?B?...?=" or "=?charset?Q?...?=", charset and encoding in
// any letter case, a "*language" after the charset ignored) is decoded from its charset, by
// any charset Qt's QStringDecoder knows. Blanks and line breaks between two encoded words
// go; those next to ordinary text stay. Adjacent words of one charset are decoded as one, so
// a character split between them comes out whole. A word that cannot be decoded (a charset
// Qt does not know, broken base64) stays as it is written, and so does everything else.
// Control characters a word decodes to become blanks, so a decoded text is always one line.
// The stored headers keep their raw text; this is for what a person sees, for matching and
// for file names.
QString DecodeHeaderWords(const QString& text);

} // namespace UseNetModule
