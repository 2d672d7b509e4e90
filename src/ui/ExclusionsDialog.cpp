/*
 * Lets the user edit the exclusion patterns as plain text and holds the dialog open until
 * PatternRefusal() objects to no line. The constructor fills the box from the given list, OK runs
 * accept(), which tests the lines in order, and Patterns() reads the box again afterwards. The
 * text widget is the one place where the patterns are held, so Patterns() gives the edited text
 * after a cancel too, and the dialog's result has to be looked at first.
 */
#include "ExclusionsDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "ExclusionPatterns.h"
#include "ObjectNames.h"
#include "WindowRules.h"

namespace names = objectnames::exclusions;

ExclusionsDialog::ExclusionsDialog(QWidget* mainWindow, const QStringList& patterns)
    : QDialog(mainWindow) {
  setObjectName(QString::fromLatin1(names::kWindow));
  setWindowTitle(tr("Exclusions"));
  SetUpModalDialog(this, WindowFunctions::MoveAndClose);

  auto* explanation = new QLabel(
      tr("Entries to leave out of the comparison on both sides, one pattern a line, read as\n"
         "in .gitignore. A pattern matches a name at any depth (*.tmp, .git), and one ending\n"
         "in \"/\" only directories, still at any depth (build/, node_modules/). One with \"/\"\n"
         "at its start or in its middle matches the path below the chosen directory (/dist,\n"
         "docs/*.bak), where \"**\" stands for any number of directories (**/tmp/, src/**/*.o).\n"
         "Lines beginning with # are comments; \"!\" (re-inclusion) cannot be used."),
      this);
  lines_ = new QPlainTextEdit(this);
  lines_->setObjectName(QString::fromLatin1(names::kPatterns));
  lines_->setAccessibleName(tr("Exclusion patterns"));
  // Tab moves on to the buttons instead of typing a tab character into a pattern.
  lines_->setTabChangesFocus(true);
  // Without wrapping, one line on the screen is one pattern, and the line numbers in accept()'s
  // warning can be counted by eye.
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines_->setPlainText(patterns.join(QLatin1Char('\n')));
  explanation->setBuddy(lines_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept() is virtual, so this connection reaches the override below and its check.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explanation);
  layout->addWidget(lines_);
  layout->addWidget(buttons);
  resize(480, 300);
  CentreOverMainWindow(this, mainWindow);
  if (mainWindow != nullptr) setWindowIcon(mainWindow->windowIcon());
  lines_->setFocus();
}

void ExclusionsDialog::accept() {
  // Empty lines are kept in the split, so that index i is also the number of the text block looked
  // up below.
  const QStringList lines = lines_->toPlainText().split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    const std::string refusal = vantrel::PatternRefusal(QFile::encodeName(lines[i]).toStdString());
    if (refusal.empty()) continue;
    QTextCursor cursor(lines_->document()->findBlockByNumber(i));
    // The cursor starts at the beginning of the block; moving it with the anchor kept selects the
    // whole refused line.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    lines_->setTextCursor(cursor);
    QMessageBox::warning(this, tr("Exclusions"),
                         tr("Line %1: %2").arg(i + 1).arg(QString::fromStdString(refusal)));
    lines_->setFocus();
    return;
  }
  QDialog::accept();
}

QStringList ExclusionsDialog::Patterns() const {
  QStringList patterns;
  for (const QString& line : lines_->toPlainText().split(QLatin1Char('\n'))) {
    // Trimming serves the test alone: "a", "  " and "b " give "a" and "b ", the last with its
    // space.
    if (!line.trimmed().isEmpty()) patterns << line;
  }
  return patterns;
}
