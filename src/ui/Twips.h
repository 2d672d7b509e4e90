#pragma once

#include <QRect>

// Window positions and sizes, the stored geometry and the dialogs' layouts are in twips, 15
// to a device-independent pixel.

inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) {
  return twips / kTwipsPerPixel;
}

constexpr int PixelsToTwips(int pixels) {
  return pixels * kTwipsPerPixel;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}
