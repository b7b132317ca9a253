#pragma once

class frmNewsReader;

// Registers the news reader for the main window's Newsgroups command, its
// close and the reader's context menus. Called once at start-up.
void RegisterNewsReaderServices();

// The reader window while it is loaded (tests).
frmNewsReader* LoadedNewsReader();
