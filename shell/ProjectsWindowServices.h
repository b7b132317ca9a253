#pragma once

class frmMain;

// Wires the projects window to the main window: the main window's menus
// and child-window area for the window, the window for the main window's
// commands (View > Projects, the Projects button, the first activation,
// the file list's "&Open..." items), its file list for the commands that
// open its files in the desktop's browser, and the built-in browser for
// View > Browser and the stored pages the projects window opens. Called once at start-up, before
// the main window starts up.
void RegisterProjectsWindowServices(frmMain* main);
