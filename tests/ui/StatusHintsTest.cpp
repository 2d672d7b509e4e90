// The status bar's hints over the toolbar, the frames and the boxes of the main window.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, ToolbarHintsFollowTheButtonColumns) {
  Open();
  auto* toolbar = Find<QWidget>("tbToolBar");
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
    Find<QLabel>("Panel1")->setText("before");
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
      {"Frame1", "The directory missing errors will be displayed here",
       "Displaying directory missing errors"},
      {"Text1", "The directory missing errors will be displayed here",
       "Displaying directory missing errors"},
      {"Frame2", "The file missing errors will be displayed here",
       "Displaying file missing errors"},
      {"Text2", "The file missing errors will be displayed here", "Displaying file missing errors"},
      {"Frame3", "The file size errors will be displayed here", "Displaying file size errors"},
      {"Text3", "The file size errors will be displayed here", "Displaying file size errors"},
      {"Frame4", "The selected directories will be displayed here",
       "Displaying selected directories"},
      {"Text6", "The first selected directory will be displayed here",
       "Displaying first selected directory"},
      {"Text7", "The second selected directory will be displayed here",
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
      Find<QLabel>("Panel1")->setText("before");
      auto [widget, point] = pointAt(place.Widget);
      QTest::mouseMove(widget, point);
      const char* hint = full ? place.Full : place.Empty;
      SCOPED_TRACE(std::string(place.Widget) + (full ? " full" : " empty"));
      ExpectPanelAfterMove(hint, true);
      if (QString(place.Widget).startsWith("Text6") || QString(place.Widget).startsWith("Text7")) {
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
  EXPECT_EQ(Find<QLineEdit>("Text6")->toolTip(), Find<QLineEdit>("Text6")->text());
}
