#pragma once

#include <QDialog>

// The Contact dialog: a request for comments and the address to send them to.
class frmContact : public QDialog {
  Q_OBJECT

 public:
  explicit frmContact(QWidget* mainWindow);

  // Where comments go. A fixed address of the project's own; no setting changes it.
  static QString ContactAddress();
};
