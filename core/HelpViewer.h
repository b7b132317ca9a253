#pragma once
#include <QString>

class QWidget;

// The program's help: our own HTML pages in the resources, one page per
// context id, shown in a help window of their own.
//   10 main window, 210 news reader, 330 web retrieval window,
//   350 news retrieval window, 360 search retrieval window.

// Remembers the window that owns the help (the main window); called once
// when it loads, before any other help routine.
void InitHelp(QWidget* owner);
// Closes the help window when it is open.
void QuitHelp();
// Shows the page of a context id; an id without a page shows the contents.
void ShowHelpTopic(int contextId);
// Shows the contents page.
void ShowHelpContents();

namespace HelpViewer {
// The resource page of a context id, or empty text for an unknown id.
QString PageForContext(int contextId);
QString ContentsPage();
// The help window when it is open (tests look at it), and the page it shows.
QWidget* Window();
QString CurrentPage();
} // namespace HelpViewer
