// A result box as a screen reader reads it: the records line by line, with the caret and the
// selection.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, ScreenReadersReadTheRecordsLineByLineWithTheCaret) {
  DifferentTrees trees;
  Open();
  Select(trees.A(), trees.B());
  Start();
  ResultView* box = Box(2);
  ASSERT_GE(box->lineCount(), 3);
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), BoxText(2));

  int start = 0;
  int end = 0;
  const QString first = box->line(0) + "\n";
  const QString second = box->line(1) + "\n";
  EXPECT_EQ(text->textAtOffset(3, QAccessible::LineBoundary, &start, &end), first);
  EXPECT_EQ(std::pair(start, end), std::pair(0, int(first.size())));
  EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &start, &end), second);
  EXPECT_EQ(start, first.size());
  EXPECT_EQ(text->textBeforeOffset(first.size(), QAccessible::LineBoundary, &start, &end), first);
  EXPECT_EQ(text->textBeforeOffset(0, QAccessible::LineBoundary, &start, &end), "");

  // The caret goes down line by line with the arrow key (records are followed by an empty
  // line); Shift+End selects the rest of the line.
  box->setFocus();
  EXPECT_EQ(text->cursorPosition(), 0);
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(text->cursorPosition(), first.size());
  QTest::keyClick(box, Qt::Key_Down);
  const int third = static_cast<int>(first.size() + second.size());
  EXPECT_EQ(text->cursorPosition(), third);
  QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(third, third + int(box->line(2).size())));
  EXPECT_EQ(box->selectedText(), box->line(2));
  EXPECT_FALSE(box->line(2).isEmpty());

  // Assistive technology can place the selection and the caret itself.
  text->setSelection(0, 2, 9);
  EXPECT_EQ(box->selectedText(), BoxText(2).mid(2, 7));
  text->setCursorPosition(5);
  EXPECT_EQ(text->selectionCount(), 0);
  EXPECT_EQ(box->CursorOffset(), 5);

  // The status panels are read by their text; the description says which panel it is.
  QAccessibleInterface* panel =
      QAccessible::queryAccessibleInterface(Find<QWidget>(names::kRunStatePanel));
  EXPECT_EQ(panel->text(QAccessible::Name), "Idle");
}
