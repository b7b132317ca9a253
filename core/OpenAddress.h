#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Handing addresses to the desktop: stored web pages and pictures and web
// addresses open at once; any other stored file only after asking, since
// opening it starts whatever program the desktop keeps for its kind.
namespace WebSearch {

// The desktop's open operation (QDesktopServices::openUrl by default);
// tests replace it so that nothing is ever opened.
void SetOpenUrlHook(std::function<bool(const QUrl&)> open);

// A stored web page or picture, by its extension: the kinds a browser shows
// without running anything. Every other stored file is opened only after
// asking.
bool IsPageOrPicture(const QString& path);
// Only http, https and file addresses are handed to the desktop.
bool IsAllowedAddress(const QUrl& url);
// The question asked before a stored file that is no page or picture is
// handed to the desktop.
QString OpenFileQuestion(const QString& path);
// Hands an address to the desktop under the two rules above. False when it
// was refused, declined or the desktop could not open it.
bool OpenAddress(const QUrl& url);

// What became of an address handed over.
enum class OpenResult { Opened, Refused, Declined, NoProgram };
OpenResult OpenAddressResult(const QUrl& url);
// The message shown when the desktop has no program for a stored file.
QString NoProgramMessage(const QString& path);
// A stored file opened as OpenAddress does; when the desktop has no program
// that opens it, the user is told so instead of nothing happening.
bool OpenStoredFile(const QString& path);

} // namespace WebSearch
