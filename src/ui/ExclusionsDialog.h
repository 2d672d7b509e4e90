#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// Run > Exclusions...: the patterns of entries to leave out of a comparison, one a line.
// OK accepts the dialog with the lines as they stand, unless one of them cannot be used (a
// "!" pattern): that is said, with its line, and the dialog stays. What they mean is the
// engine's.
class ExclusionsDialog : public QDialog {
  Q_OBJECT

 public:
  ExclusionsDialog(QWidget* mainWindow, const QStringList& patterns);

  void accept() override;

  // The lines of the box, empty ones left out.
  QStringList Patterns() const;

 private:
  QPlainTextEdit* lines_ = nullptr;
};
