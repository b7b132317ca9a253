#pragma once
#include <QList>
#include <QString>
#include <QStringView>

// A small reader of stylesheets that finds the addresses a stylesheet loads: every url(...)
// and every @import, with the place of each address in the text, so that a caller can fetch
// them and rewrite them where they stand. Comments and strings are passed over, so an
// address that is only mentioned in them is not one. One pass, linear in the text's length.
namespace CssReader {

struct CssLink {
    qsizetype start = 0;  // where the address's own characters begin in the text
    qsizetype length = 0; // how many they are (quotes and blanks around them excluded)
    QString url;          // the address as written
    bool isImport = false; // named by an @import (string or url() form)
};

// Every address of the stylesheet text, in text order. A url( or a string that the text
// ends inside gives no address; an unclosed comment hides the rest of the text.
QList<CssLink> FindLinks(QStringView css);

} // namespace CssReader
