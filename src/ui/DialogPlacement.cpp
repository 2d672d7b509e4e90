#include "DialogPlacement.h"

#include <QMargins>
#include <QWidget>
#include <cmath>

void CentreOverMainWindow(QWidget* dialog, const QWidget* mainWindow) {
  if (mainWindow == nullptr) return;
  const QRect mainFrame = mainWindow->frameGeometry();
  const QRect mainClient = mainWindow->geometry();
  // The dialog is not decorated until it is shown; the window manager will give it the same
  // borders and title bar as the main window, so those stand in for its own. The client
  // area is placed rather than the frame, because platforms differ in whether a position
  // given before the first show includes a frame that is not yet known.
  const QMargins frame(mainClient.left() - mainFrame.left(), mainClient.top() - mainFrame.top(),
                       mainFrame.right() - mainClient.right(),
                       mainFrame.bottom() - mainClient.bottom());
  const double width = dialog->width() + frame.left() + frame.right();
  const double height = dialog->height() + frame.top() + frame.bottom();
  const double left = mainFrame.x() + (mainFrame.width() - width) / 2;
  const double top = mainFrame.y() + (mainFrame.height() - height) / 2;
  const QPoint client(static_cast<int>(std::nearbyint(left)) + frame.left(),
                      static_cast<int>(std::nearbyint(top)) + frame.top());
  dialog->setGeometry(QRect(client, dialog->size()));
}
