#pragma once
#include <QString>

// Containment of local paths built from outside text (a URL path, a redirect,
// an attachment name, a path stored in the catalogue).
//
// Every file the program writes, replaces or deletes under such a name must lie
// strictly inside the folder it belongs to: a website's mirror folder, the
// Usenet folder, the search-results folder. A name that would land anywhere
// else is refused, and the caller skips the file.
//
// Both functions make their arguments absolute (against the current folder)
// and compare them by their components once "." and ".." are resolved (".."
// at the root stays at the root); symbolic links are not
// followed, since the folders checked are the program's own. A "\" is a
// legitimate file-name character on Linux but was a separator where such names
// were first written, so a path is judged both as written and with every "\"
// read as "/", and must be inside under both readings. A NUL anywhere refuses
// the path outright.
namespace PathGuard {

// True when path lies strictly below folder. The folder itself is not inside;
// neither is a sibling that merely shares its name as a prefix (".../ex2" is
// not inside ".../ex"). An empty folder or path gives false.
bool IsInside(const QString& folder, const QString& path);

// The path of relative below folder: folder, "/", relative with every "\"
// read as "/", cleaned. A leading "/" on relative (a URL path) is allowed and
// stays below folder. When the result lies strictly inside folder it is
// returned and *ok (when given) is set to true; otherwise the result is the
// empty text and *ok is false. Climbing out ("../x", "a/../../x", "..\x"), a
// NUL, and a relative part that cleans away to the folder itself are refused.
QString ResolveInside(const QString& folder, const QString& relative, bool* ok = nullptr);

} // namespace PathGuard
