#pragma once

#include <QDialog>

class QPushButton;

// The About dialog: product name, version, author and a description of the program. OK
// (also Enter and Esc) closes it; CONTACT INFO closes it and opens the Contact dialog.
class frmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(QWidget* mainWindow);

  // The text of the description box, word for word, paragraphs joined by CR LF.
  static QString DescriptionText();

 private:
  void ContactInfoClicked();

  QWidget* mainWindow_;
};
