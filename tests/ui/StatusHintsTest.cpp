// The status bar's hints over the toolbar, the frames and the boxes of the main window.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, ToolbarHintsFollowTheButtonColumns) {
  Open();
  auto* toolbar = Find<QWidget>(names::kToolBar);
  struct Column {
    int Pixel;
    const char* Hint;  // nullptr: the panel keeps what it had
  };
  const Column columns[] = {
      {7, nullptr},                               // X = 105, the first separator
      {8, "Select the directories to compare"},   // X = 120
      {97, "Select the directories to compare"},  // X = 1455
      {98, nullptr},                              // X = 1470
      {106, "Save results"},                      // disabled, hinted all the same
      {293, "Start comparing directories"},       // X = 4395
      {294, nullptr},
      {302, "Stop comparing directories"},
      {391, "Stop comparing directories"},
      {392, nullptr},  // the free part of the toolbar
  };
  for (const Column& column : columns) {
    Find<QLabel>(names::kMessagePanel)->setText("before");
    QTest::mouseMove(toolbar, QPoint(column.Pixel, 20));
    ExpectPanelAfterMove(column.Hint ? column.Hint : "before", column.Hint != nullptr);
  }
  // Between whole pixels the ends of the ranges hold as well.
  EXPECT_EQ(window->Hints().ToolbarHint(4395), "Start comparing directories");
  EXPECT_EQ(window->Hints().ToolbarHint(4396), "");
  EXPECT_EQ(window->Hints().ToolbarHint(4529), "");
}

TEST_F(MainWindowTest, BoxHintsSayWhetherTheBoxHasSomethingToShow) {
  DifferentTrees trees;
  Open();
  struct Over {
    const char* Widget;
    const char* Empty;
    const char* Full;
  };
  const Over places[] = {
      {names::kDirMissingFrame, "The directory missing errors will be displayed here",
       "Displaying directory missing errors"},
      {names::kDirMissingBox, "The directory missing errors will be displayed here",
       "Displaying directory missing errors"},
      {names::kFileMissingFrame, "The file missing errors will be displayed here",
       "Displaying file missing errors"},
      {names::kFileMissingBox, "The file missing errors will be displayed here",
       "Displaying file missing errors"},
      {names::kSizeErrorFrame, "The file size errors will be displayed here",
       "Displaying file size errors"},
      {names::kSizeErrorBox, "The file size errors will be displayed here",
       "Displaying file size errors"},
      {names::kSelectedDirsFrame, "The selected directories will be displayed here",
       "Displaying selected directories"},
      {names::kDir1PathBox, "The first selected directory will be displayed here",
       "Displaying first selected directory"},
      {names::kDir2PathBox, "The second selected directory will be displayed here",
       "Displaying second selected directory"},
  };
  auto pointAt = [this](const char* name) {
    QWidget* widget = Find<QWidget>(name);
    if (auto* box = qobject_cast<ResultView*>(widget))
      return std::make_pair(box->viewport(), QPoint(20, 20));
    return std::make_pair(widget, QPoint(5, 5));
  };
  auto check = [&](bool full) {
    for (const Over& place : places) {
      Find<QLabel>(names::kMessagePanel)->setText("before");
      auto [widget, point] = pointAt(place.Widget);
      QTest::mouseMove(widget, point);
      const char* hint = full ? place.Full : place.Empty;
      SCOPED_TRACE(std::string(place.Widget) + (full ? " full" : " empty"));
      ExpectPanelAfterMove(hint, true);
      if (QString(place.Widget).startsWith(names::kDir1PathBox) ||
          QString(place.Widget).startsWith(names::kDir2PathBox)) {
        EXPECT_EQ(widget->toolTip(), hint);
      }
    }
  };
  check(false);
  Select(trees.A(), trees.B());
  Start();
  check(true);
  // The next layout gives the path box its path back as its tooltip.
  window->Layout();
  EXPECT_EQ(Find<QLineEdit>(names::kDir1PathBox)->toolTip(),
            Find<QLineEdit>(names::kDir1PathBox)->text());
}

// The keyboard moved into a box by the user gives the box's hint, as the pointer does; the
// window handing the keyboard back (on its activation, after a run) leaves the panel as it is.
TEST_F(MainWindowTest, BoxHintsFollowTheKeyboard) {
  SixMissingFiles trees;
  Open();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(Panel(1), "Welcome");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Box(2));
  EXPECT_EQ(Panel(1), "The file missing errors will be displayed here");
  QTest::keyClick(Box(2), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Panel(1), "The directory missing errors will be displayed here");

  Select(trees.A(), trees.B());
  Find<QLabel>(names::kMessagePanel)->setText("before");
  Start();
  EXPECT_EQ(Panel(1), "before");
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(Panel(1), "Displaying file missing errors");
}
