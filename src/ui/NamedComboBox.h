#pragma once

#include <QComboBox>

// A combo box read by assistive technology under its own accessible name, with its current
// entry as its value. A plain one is read under its current entry on Linux, which says
// nothing of what it is for: a drive list of the selection dialog would be read as "/".
class NamedComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit NamedComboBox(QWidget* parent = nullptr);
};
