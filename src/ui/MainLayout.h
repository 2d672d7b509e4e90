#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "Twips.h"

class QWidget;
struct MainControls;

// Where the main window's controls go, and the window's own geometry. Inside the window the
// unit is the pixel of its client area (everything below the menu bar); the window's own
// position and size are kept in twips, 15 to a pixel.

inline constexpr int kStatusBarHeight = 17;

// The window is never left smaller than 6150 x 6500 twips; below 6000 x 6450 the user is
// told so. In whole pixels the limits round up, so that a clamped size passes its own test.
inline constexpr int kMinimumWidthTwips = 6150;
inline constexpr int kMinimumHeightTwips = 6500;
inline constexpr int kMinimumWidth = (kMinimumWidthTwips + kTwipsPerPixel - 1) / kTwipsPerPixel;
inline constexpr int kMinimumHeight = (kMinimumHeightTwips + kTwipsPerPixel - 1) / kTwipsPerPixel;
inline constexpr int kWarningWidthTwips = 6000;
inline constexpr int kWarningHeightTwips = 6450;

// The controls placed once, at load: the selected-directories frame and its two labels.
void PlaceFixedControls(const MainControls& controls);

// Places every control for the current client size. The path boxes show the given
// directories (as the system names them, each ending in "/"; empty for none) in the display
// form that fits their width, as their text and their tooltip.
void LayOutMainWindow(const MainControls& controls, const std::string& shownPath1,
                      const std::string& shownPath2);

// Where a window stands and how large it is: the top-left corner of its frame (the window
// manager's decoration, whose margins are known only once it is shown) and the size of the
// window itself, as the settings store keeps them.
struct WindowPlacement {
  QPoint FramePosition;
  QSize Size;
  bool operator==(const WindowPlacement&) const = default;
};

// The placement fitted into area, frame and all: the frame no larger than the area (unless
// the window's minimum size needs more) and moved inside it, as little as it can be.
WindowPlacement FitToArea(const WindowPlacement& placement, const QMargins& frame,
                          const QRect& area);
// The placement of a first start, when nothing is stored: two thirds of the area in each
// direction, but not below the minimum size, centred in it.
WindowPlacement FirstPlacement(const QMargins& frame, const QRect& area);

// The geometry from the settings store, with its defaults and the minimum size, fitted to
// the screen the window opens on; with nothing stored, the first placement on that screen.
// Returns whether it was the first placement.
bool RestoreMainGeometry(QWidget* window);
// A stored geometry may come from a larger screen or another scale factor: the window is
// made to fit the screen it opens on, with its frame once the window manager has put one
// around it, but never below its minimum size.
void KeepOnScreen(QWidget* window);
// The first placement again, once the frame is known.
void CentreOnScreen(QWidget* window);
// The margins of the frame the window manager put around the window; none before it is
// shown, or without a window manager.
QMargins FrameMargins(const QWidget* window);
// Stores the window's position and size, in twips.
void StoreMainGeometry(const QWidget* window);

// Whether a size in pixels is below the one at which the user is warned.
bool BelowWarningSize(QSize size);
