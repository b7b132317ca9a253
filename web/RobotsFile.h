#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// A website's robots file: the exclusions its record for all robots ("*")
// publishes, and the test that keeps the engine off them.
namespace RobotsFile {

// The Disallow values of the first record whose User-agent line names "*",
// in the order of the file. A value is the path from its first "/" to the
// end of its line, with a comment ("#" and what follows) and surrounding
// blanks removed; an empty value gives no entry. "/" is kept: it excludes
// the whole site. Field names match in any letter case; lines may end with
// CR LF or LF, and the last line needs no line end. Only the first 512 KiB
// of a text are read.
QStringList ParseRobotEntries(const QByteArray& text);

// Reads robots.txt in the mirror folder of the site label, one line at a
// time and at most its first 512 KiB; a missing, empty or unreadable file
// gives an empty list.
QStringList ProcessRobotFile(const QString& siteName);
// The same for a robots file given by its path.
QStringList ReadRobotFile(const QString& path);

// Whether a path on the site (beginning with "/") falls under one of the
// entries: an entry is a path prefix, compared with letter case.
bool IsExcluded(const QString& sitePath, const QStringList& entries);

} // namespace RobotsFile
