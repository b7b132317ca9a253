/*
 * Swaps control characters for U+FFFD one for one, so the length stays unchanged.
 */
#include "ShownText.h"

QString ShownText(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            c = QChar(0xFFFD);
        }
    }
    return shown;
}
