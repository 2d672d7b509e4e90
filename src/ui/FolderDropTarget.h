#pragma once

#include <QObject>
#include <functional>
#include <string>

class QLineEdit;

// The main window's two path boxes as drop targets for folders dragged from a file manager.
// A folder dropped on a box chooses that box's side; two folders dropped at once fill both
// sides in their order, whichever box they land on. Only local directories count, and only
// while the window says that directories can be chosen; anything else is refused.
class FolderDropTarget : public QObject {
 public:
  struct Choices {
    // Whether a directory can be chosen now.
    std::function<bool()> Allowed;
    // One side (1 or 2) chosen, as the system names its directory.
    std::function<void(int side, const std::string& directory)> ChooseSide;
    // Both sides chosen at once.
    std::function<void(const std::string& first, const std::string& second)> ChoosePair;
  };

  // Takes the drops on box1 (side 1) and box2 (side 2); parent owns the target.
  FolderDropTarget(QLineEdit* box1, QLineEdit* box2, Choices choices, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int SideOf(const QObject* box) const;

  QLineEdit* box1_;
  QLineEdit* box2_;
  Choices choices_;
};
