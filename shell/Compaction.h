#pragma once
#include <QString>
#include <functional>

// Tools > "&Compact Database": writes a compacted copy of the catalogue
// (VACUUM INTO the compaction copy) and renames it over the old file in one
// step, then opens the catalogue again with the whole start-up
// initialisation. The old file is never deleted first: a failed compaction
// leaves it in place and in use.
namespace Compaction {

// The error message's first line; the error's description follows after a
// blank line.
QString CompactionErrorMessage(const QString& description);
// Told when the command is refused because a window works on the catalogue.
QString RefusedMessage();
// What a compaction that ran says: the catalogue's size before and after.
QString CompactedMessage(qint64 bytesBefore, qint64 bytesAfter);

// Why the catalogue cannot be closed now: a retrieval window or the news
// reader is open. Empty when nothing stands in the way.
QString WindowsHoldingCatalogue();

// MI_TOOLS_COMPACT_Click. False when the catalogue was not compacted (the
// command was refused, or the compaction failed).
bool MI_TOOLS_COMPACT_Click();

// Test seams. Each defaults to the program's own behaviour when unset.
// What reopens the application state (InitApplication; true = failed).
void SetInitHook(std::function<bool()> init);
// What ends the program after the catalogue could not be opened again.
void SetFatalExitHook(std::function<void()> exit);
// What tells whether windows hold the catalogue (WindowsHoldingCatalogue).
void SetOpenWindowsHook(std::function<QString()> check);

// Registers the command with the main window.
void RegisterCompactionService();

} // namespace Compaction
