#pragma once
#include <QString>

// Local names of a website's files below its mirror folder, fitted to what the file system
// takes: a name (one path element) of at most 255 bytes, a whole path of at most 4095.
namespace MirrorNames {

constexpr int kMaxNameBytes = 255;
constexpr int kMaxPathBytes = 4095;

// A name longer than kMaxNameBytes bytes (in the file system's encoding) becomes its first
// bytes (cut at a character boundary), "~", eight hexadecimal digits of a hash of the whole
// name and its extension (the part from its last ".", when that is short), so that two long
// names that begin alike stay apart and the same name gives the same local name on every run.
// A shorter name comes back as it is.
QString FitName(const QString& name);

// The local path of a site path below siteFolder (PathGuard::ResolveInside), with every
// name fitted. "" when it would not lie strictly inside siteFolder, or when the whole path is
// still longer than kMaxPathBytes; *tooLong (when given) tells the second case.
QString LocalPath(const QString& siteFolder, const QString& sitePath, bool* tooLong = nullptr);

} // namespace MirrorNames
