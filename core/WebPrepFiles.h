#pragma once
#include <QIcon>
#include <QString>

class QLabel;
class QPixmap;
class QRandomGenerator;

// Routines for the local disk: fresh file names, folders, the drive part of a
// path, and the icon that goes with a file's type.
namespace WebPrepModule {

// A fresh file in folder: folder, "/", a random whole number from 1 to
// 99,999,999 (no sign, blank or leading zero), "." and the extension. The file
// is created empty, exclusively, before the name is returned, so no other
// caller (or other running copy) can be handed the same name; a name already
// taken, even by an empty file, is drawn again. When the folder cannot take a
// new file (it is missing, say), the first free name is returned without
// being created. A name that would not lie inside folder (an extension such as
// "x/../../y") is refused with "" and reported. The number is drawn from gen
// when given (tests pass a seeded generator), else from the system's.
QString GetUniqueFileName(const QString& folder, const QString& extension,
                          QRandomGenerator* gen = nullptr);

// True when the file's length can be read and is not 0: a missing file, a
// folder and an empty file all give false.
bool FileExists(const QString& path);

// True when the folder can be made the process's current folder, which it then
// stays, or, failing that, was made (only its last level; its parent must
// exist), in which case the current folder is not changed.
bool EnsureFolder(const QString& folder);

// Creates every missing folder of a file path: the folders up to its last "/"
// (a path ending in "/" has all its folders made; the text after the last "/"
// is never created). Only folders inside the data folder are made; a path
// that lies elsewhere, or climbs out with "..", is skipped and reported.
// Always true.
bool CreatePath(const QString& path);

// The first two characters when the second is ":"; otherwise "".
QString GetDriveLetter(const QString& path);

// The icon that goes with a file's type, chosen by its name (and content when
// the file exists): the icon theme's icon for its MIME type, else the
// theme's generic icon for the type, else a plain file icon. A null icon for
// an empty path.
QIcon AssociatedIcon(const QString& filePath);

// Draws AssociatedIcon at 32 by 32 at the top-left corner (0, 0) of the
// picture, over what it already shows; a label without a picture gets one of
// its own size. Nothing is drawn, and the target stays as it was, when there
// is no icon. No file is needed: the type is told by the name.
void DrawAssociatedIcon(const QString& filePath, QLabel* pictureBox);
void DrawAssociatedIcon(const QString& filePath, QPixmap* picture);

} // namespace WebPrepModule
