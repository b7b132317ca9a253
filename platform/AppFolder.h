#pragma once
#include <QString>

// The program's data folder: $WENDRIN_HOME when set (tests point it at a
// temporary folder), otherwise the per-user application data location. The
// catalogue, WebPages/, Usenet/ and SearchResults/ live here. No trailing "/".
QString AppFolder();

// The folder that holds the per-user settings file and the password key.
QString ConfigFolder();
