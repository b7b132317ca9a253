#pragma once
#include <QString>

// Text from outside as a window shows it: every control character (C0, DEL
// and C1, line breaks and tabs included) becomes the replacement mark U+FFFD,
// so that an ESC or a line break in a subject neither vanishes nor moves
// what follows it.
QString ShownText(const QString& text);
