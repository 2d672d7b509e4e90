#include "DialogPlacement.h"

#include <QWidget>
#include <cmath>

void CentreOverMainWindow(QWidget* dialog, const QWidget* mainWindow) {
  if (mainWindow == nullptr) return;
  const QRect mainFrame = mainWindow->frameGeometry();
  const QRect mainClient = mainWindow->geometry();
  // The dialog is not decorated until it is shown; the window manager will give it the same
  // borders and title bar as the main window, so those stand in for its own.
  const int frameWidth = mainFrame.width() - mainClient.width();
  const int frameHeight = mainFrame.height() - mainClient.height();
  const double width = dialog->width() + frameWidth;
  const double height = dialog->height() + frameHeight;
  const double left = mainFrame.x() + (mainFrame.width() - width) / 2;
  const double top = mainFrame.y() + (mainFrame.height() - height) / 2;
  dialog->move(static_cast<int>(std::nearbyint(left)), static_cast<int>(std::nearbyint(top)));
}
