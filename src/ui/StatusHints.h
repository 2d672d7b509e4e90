#pragma once

#include <QObject>
#include <QString>

class QPoint;
struct MainControls;

// The status bar's hints. As the pointer moves over the main window's toolbar, frames and
// boxes, panel 1 says what the thing under it is for: over a toolbar button the button's
// tooltip, over a result area or a path box whether the box has something to show yet. The
// keyboard moved into a box by the user (Tab, Shift+Tab, a shortcut) gives the box's hint
// as the pointer does. A path box also takes its hint as its tooltip. A hint stays until the
// next one (or until something else writes the panel); moving away does not clear it.
class StatusHints : public QObject {
 public:
  // Watches the pointer over the controls; parent owns the hints.
  StatusHints(const MainControls& controls, QObject* parent);

  // The hint for a pointer X twips from the toolbar's left edge; empty over a separator or
  // the free part of the toolbar.
  QString ToolbarHint(int xTwips) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The hint over a frame or a box, from the text of the box it stands for; empty for any
  // other control.
  QString BoxHint(const QObject* over) const;
  void ShowHint(QObject* over, const QPoint& pos);

  const MainControls& controls_;
};
