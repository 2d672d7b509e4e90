// Run > Exclusions...: a line that cannot be used keeps the dialog open and is named.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "ExclusionsDialog.h"
#include "ModalAnswers.h"
#include "ObjectNames.h"

namespace {

using vantrel::test::ModalAnswers;

TEST(ExclusionsDialogTest, AReincludingLineIsRefusedWithItsNumber) {
  ExclusionsDialog dialog(nullptr, {"*.o", "", "!keep.o"});
  dialog.show();
  auto* lines =
      dialog.findChild<QPlainTextEdit*>(QString::fromLatin1(objectnames::exclusions::kPatterns));
  ASSERT_NE(lines, nullptr);
  ModalAnswers answers;
  answers.AnswerBox(QMessageBox::Ok);
  dialog.accept();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_EQ(answers.Boxes[0].Title, "Exclusions");
  EXPECT_EQ(answers.Boxes[0].Text,
            "Line 3: patterns beginning with '!' (re-inclusion) are not supported; write '\\!' "
            "for a name that begins with '!'");
  EXPECT_EQ(answers.Boxes[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(lines->textCursor().selectedText(), "!keep.o");

  // A "!" that is escaped, or not at the start, is a name like any other.
  lines->setPlainText("*.o\n\\!keep.o\n# !comment\nwhy!");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Patterns(), (QStringList{"*.o", "\\!keep.o", "# !comment", "why!"}));
  vantrel::test::ExpectAllAnswered(answers);
}

}  // namespace
