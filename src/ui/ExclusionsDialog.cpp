#include "ExclusionsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "ObjectNames.h"
#include "WindowRules.h"

namespace names = objectnames::exclusions;

ExclusionsDialog::ExclusionsDialog(QWidget* mainWindow, const QStringList& patterns)
    : QDialog(mainWindow) {
  setObjectName(QString::fromLatin1(names::kWindow));
  setWindowTitle(tr("Exclusions"));
  SetUpModalDialog(this, WindowFunctions::MoveAndClose);

  auto* explanation = new QLabel(
      tr("Entries to leave out of the comparison on both sides, one pattern a line.\n"
         "A pattern without \"/\" matches a name at any depth (*.tmp, .git); one with \"/\"\n"
         "matches the path below the chosen directory (build/, docs/*.bak).\n"
         "Lines beginning with # are comments."),
      this);
  lines_ = new QPlainTextEdit(this);
  lines_->setObjectName(QString::fromLatin1(names::kPatterns));
  lines_->setAccessibleName(tr("Exclusion patterns"));
  lines_->setTabChangesFocus(true);
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines_->setPlainText(patterns.join(QLatin1Char('\n')));
  explanation->setBuddy(lines_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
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

QStringList ExclusionsDialog::Patterns() const {
  QStringList patterns;
  for (const QString& line : lines_->toPlainText().split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) patterns << line;
  }
  return patterns;
}
