#pragma once
#include <QString>

// The program's data folder: $WENDRIN_HOME when set (tests point it at a
// temporary folder), otherwise the per-user application data location. The
// catalogue, WebPages/, Usenet/ and SearchResults/ live here. No trailing "/".
QString AppFolder();
// The same path without making sure the folder exists: for the text routines
// that only compare a path with it, once per link of a page.
QString AppFolderPath();

// The folder that holds the per-user settings file and the password key.
QString ConfigFolder();
