#pragma once

#include <QRect>

class QWidget;

// The dialogs are laid out in twips, 15 to a device-independent pixel.
constexpr int TwipsToPixels(int twips) {
  return twips / 15;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

// Places the dialog's frame centred over the main window's frame. Call it once the dialog has
// its size and before it is shown. Nothing happens without a main window.
void CentreOverMainWindow(QWidget* dialog, const QWidget* mainWindow);
