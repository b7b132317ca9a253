#pragma once
#include <QString>

class QWidget;

// Window placement kept in the settings section "Settings" under keys made
// of the window's name (its objectName, such as "frmProjects") followed by
// "Height", "Width", "WindowState", "Left" and "Top". Sizes and positions
// are stored in twips and converted with the window's logical DPI. For a
// window inside the main window's MDI area the frame around it is placed.

// Twips and pixels: px = twips * logicalDpi / 1440.
int TwipsToPixelsX(double twips, const QWidget* window = nullptr);
int TwipsToPixelsY(double twips, const QWidget* window = nullptr);
double PixelsToTwipsX(int pixels, const QWidget* window = nullptr);
double PixelsToTwipsY(int pixels, const QWidget* window = nullptr);

// Restores a window's placement; with positionOnly only "Left" and "Top" are
// read. Absent keys give 5000 high, 8000 wide, state 0, at 0, 0. A stored
// value that is not a number leaves that property as it was (reported when
// ErrOn is set). A window restored maximised keeps the stored size as its
// normal size and is not moved.
void LoadFormPosition(QWidget* window, bool positionOnly);

// Saves all five keys; a minimised window saves nothing. The window is put
// into the normal state first, so the bounds saved are its normal ones.
void SaveFormPosition(QWidget* window);

// Deletes a closed window once control is back in the event loop, with the
// child-window frame around it where it has one, so that no empty frame is
// left in the main window.
void DeleteFormLater(QWidget* window);

// Whether a window of the program (a top-level window or a child window of
// the main window) has exactly this caption, letter case counting.
bool IsFormOpen(const QString& caption);

// A setting read as a truth value: "True"/"False" in any case, or a number
// (0 false, anything else true). *ok is false when the text is neither.
bool ToTruthValue(const QString& text, bool* ok);
