#pragma once

class QDialog;
class QWidget;

// What the window manager may do with a window. Qt's window flags choose the buttons that
// are drawn, but under X11 a window without minimise, maximise or close buttons still lets
// the window manager minimise, maximise and close it (and some draw those buttons anyway);
// these rules take the functions away as well.
enum class WindowFunctions {
  None,            // not moved, resized, minimised, maximised or closed by the user
  Close,           // closed only, from the title bar's close button
  ResizeAndClose,  // enlarged (as far as its least size allows) and closed, never moved
  MoveAndClose,    // moved and closed
};

// Gives the window these rules each time it is shown, on its native window before the window
// manager maps it. Platforms without such hints (Wayland, offscreen) keep only Qt's flags.
void KeepWindowFunctions(QWidget* window, WindowFunctions functions);

// Makes dialog modal, with a title bar and a close button only, and keeps it to functions.
void SetUpModalDialog(QDialog* dialog, WindowFunctions functions);

// The rules a window keeps, as the bits of the hint's functions field; -1 when it keeps none.
int AppliedWindowFunctions(const QWidget* window);
