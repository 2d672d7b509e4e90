#pragma once

#include <QComboBox>

// The drive list of one side of the selection dialog: the mounted volumes, shown by their
// root paths. A combo box is read by assistive technology under its current entry ("/")
// on Linux, which says nothing of what the list is for; this one is read under its own
// accessible name, with the current entry as its value.
class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent = nullptr);
};
