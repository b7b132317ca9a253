#pragma once

#include <QString>
#include <QStringList>

// Small text and file routines shared by several windows. None keeps state.
namespace WebPrepModule {

// A run time in tenths of a second as "HH:MM:SS"; the remaining tenth is dropped and hours
// of 100 or more keep all their digits. 0 or a negative time gives "00:00:00".
QString FormatElapsedTime(qint32 tenths);

// Whether the entry is a dotted numeric IP address, optionally followed by "/" and a path.
bool IsIPAddress(const QString& entry);

// What follows the first "." of the file name ("" when there is none). For a path only the
// part after its last "/" is looked at, so a dot in a folder name (~/.local) counts for nothing.
QString GetExtensionAfterFirstDot(const QString& name);

// The type of a stored file: what follows the last "." of its file name, the part of the path
// after its last "/" ("" when the name has no dot). "email.mime.html" and "whatsnew/3.11.html"
// are of type "html"; a dot in a folder name counts for nothing.
QString GetFileType(const QString& path);

// Deletes every file or folder in paths, folders with everything in them, outright (not to
// the trash), without a question or a progress window. Failures are passed over.
void DeleteFileList(const QStringList& paths);

// Compare modes of ReplaceText.
inline constexpr int BinaryCompare = 0; // letter for letter, case counts
inline constexpr int TextCompare = 1;   // without regard to letter case

// The text with every occurrence of find replaced, left to right, without overlaps; text a
// replacement brought in is not searched again. An empty find text leaves the text unchanged.
QString ReplaceText(const QString& text, const QString& find, const QString& replacement,
                    int compareMode);

} // namespace WebPrepModule
