#pragma once

// The per-user settings store: the main window's geometry in twips, kept as decimal text
// under "Settings" of the application "Vantrel".
namespace vantrel {

struct MainGeometry {
  double Left = 1000;
  double Top = 1000;
  double Width = 7000;
  double Height = 8000;
};

// The stored geometry; a value that is absent or not a number gives its default.
MainGeometry ReadMainGeometry();

// Stores the four values as decimal text, in the order Left, Top, Width, Height.
void SaveMainGeometry(int left, int top, int width, int height);

// Writes everything pending to the store, before the program ends without unwinding.
void FlushSettings();

}  // namespace vantrel
