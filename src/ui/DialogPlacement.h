#pragma once

#include "Twips.h"

class QWidget;

// Places the dialog's frame centred over the main window's frame. Call it once the dialog has
// its size and before it is shown. Nothing happens without a main window.
void CentreOverMainWindow(QWidget* dialog, const QWidget* mainWindow);
