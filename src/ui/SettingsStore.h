#pragma once

// The per-user settings store: the main window's geometry in twips (15 to a pixel), kept as
// decimal text under "Settings" of the application "Vantrel".
namespace vantrel {

constexpr int kTwipsPerPixel = 15;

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
