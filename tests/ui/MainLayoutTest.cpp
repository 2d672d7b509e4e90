// The main window's layout and geometry: where each control goes, the stored geometry with
// its defaults and limits, the resize warning and the fit to the screen.
#include "MainLayout.h"
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, LayoutDividesTheClientAreaAndShortensPaths) {
  Open();
  window->resize(560, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(560, 700); }));
  auto* client = window->centralWidget();
  const int width = client->width();
  const int height = client->height();
  auto* frame1 = Find<QGroupBox>(names::kDirMissingFrame);
  auto* frame2 = Find<QGroupBox>(names::kFileMissingFrame);
  auto* frame3 = Find<QGroupBox>(names::kSizeErrorFrame);
  const double third = (height - 170) / 3.0;
  EXPECT_EQ(frame1->geometry(), QRect(15, 125, width - 30, qRound(125 + third) - 125));
  EXPECT_EQ(frame2->y(), qRound(125 + third + 10));
  EXPECT_EQ(frame3->y(), qRound(125 + 2 * third + 20));
  EXPECT_EQ(frame3->geometry().bottom() + 1, height - 25);
  EXPECT_EQ(Box(2)->geometry(), QRect(25, qRound(165 + third), width - 50,
                                      qRound(125 + 2 * third) - qRound(165 + third)));
  EXPECT_EQ(Find<QWidget>(names::kToolBar)->geometry(), QRect(0, 0, width, 42));
  EXPECT_EQ(Find<QWidget>(names::kStatusBar)->geometry(), QRect(0, height - 17, width, 17));
  EXPECT_EQ(Find<QWidget>(names::kSelectedDirsFrame)->geometry(), QRect(15, 45, width - 30, 70));
  EXPECT_EQ(Find<QWidget>(names::kDir1Label)->geometry(), QRect(25, 72, 80, 20));
  EXPECT_EQ(Find<QWidget>(names::kDir2Label)->geometry(), QRect(25, 93, 80, 20));
  auto* text6 = Find<QLineEdit>(names::kDir1PathBox);
  auto* text7 = Find<QLineEdit>(names::kDir2PathBox);
  EXPECT_EQ(text6->geometry(), QRect(115, 70, width - 150, 20));
  EXPECT_EQ(text7->geometry(), QRect(115, 90, width - 150, 20));
  EXPECT_TRUE(text6->isReadOnly());
  EXPECT_EQ(text6->text(), "");

  // A long path keeps its tail: (width - 150) / 7 - 5 characters of it.
  const std::string longPath =
      "/srv/archive/projects/customers/2001/reports/quarterly/summaries/final/";
  const std::string shortPath = "/srv/b";
  S().Tree[0].RootPath = longPath;
  S().Tree[1].RootPath = vantrel::MakeRootPath(shortPath);
  S().DirsSelected = true;
  window->Layout();
  const QString expected = vantrel::PathDisplayForm(QString::fromStdString(longPath), width - 150);
  ASSERT_TRUE(expected.startsWith("/..."));
  EXPECT_EQ(expected.size() - 4, qRound((width - 150) / 7.0 - 5));
  EXPECT_EQ(text6->text(), expected);
  EXPECT_EQ(text6->toolTip(), expected);
  EXPECT_EQ(text7->text(), "/srv/b/");
  S().DirsSelected = false;
}

TEST_F(MainWindowTest, GeometryComesFromTheStoreWithDefaultsAndMinimums) {
  // With nothing stored, two thirds of the screen, centred, but not below the minimum.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize first(std::max(410, area.width() * 2 / 3), std::max(434, area.height() * 2 / 3));
  Open(disk, false);
  EXPECT_EQ(window->size(), first);
  EXPECT_EQ(window->geometry().center(), area.center());
  // The window manager is told the minimum.
  EXPECT_EQ(window->minimumSize(), QSize(410, 434));
  window->show();
  window->close();
  const QPoint at = window->pos();
  EXPECT_EQ(
      StoredSettings(),
      QStringList({QString::number(at.x() * 15), QString::number(at.y() * 15),
                   QString::number(first.width() * 15), QString::number(first.height() * 15)}));
  window.reset();

  // What was stored is used exactly, the default size included.
  StoreSettings("1005", "1005", "7005", "7995");
  Open(disk, false);
  EXPECT_EQ(window->pos(), QPoint(67, 67));
  EXPECT_EQ(window->size(), QSize(467, 533));
  window.reset();

  StoreSettings("1500", "3000", "5000", "6000");
  Open(disk, false);
  EXPECT_EQ(window->pos(), QPoint(100, 200));
  EXPECT_EQ(window->width() * 15, 6150);
  EXPECT_EQ(window->height(), 434);  // the first whole pixel of at least 6500 twips
  window.reset();

  StoreSettings("x", "", "wide", "9000");
  Open(disk, false);
  EXPECT_EQ(window->pos(), QPoint(67, 67));
  EXPECT_EQ(window->size(), QSize(467, 600));
}

TEST_F(MainWindowTest, GeometryIsNotStoredWhenMaximisedOrMinimised) {
  for (const bool maximise : {true, false}) {
    StoreSettings("1500", "1500", "9000", "9000");
    Open(disk, false);
    if (maximise) {
      window->showMaximized();
    } else {
      window->showMinimized();
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return maximise ? window->isMaximized() : window->isMinimized(); }));
    DeliverPendingEvents();
    window->close();
    EXPECT_EQ(StoredSettings(), QStringList({"1500", "1500", "9000", "9000"})) << maximise;
    window.reset();
  }
}

TEST_F(MainWindowTest, ShrinkingTooFarWarnsOnceAndClamps) {
  Open();
  // The window manager keeps the window to its minimum size; these are the resizes of one
  // that does not.
  QWindow* native = window->windowHandle();
  answers.AnswerBox(QMessageBox::Ok);
  native->resize(390, 533);  // 5850 twips wide
  // The box is answered inside the resize, before the clamp that follows it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == 410; }));
  DeliverPendingEvents();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_EQ(answers.Boxes[0].Title, "Resizing Error");
  EXPECT_EQ(answers.Boxes[0].Text, "Cannot be further resized");
  EXPECT_EQ(answers.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(answers.Boxes[0].Buttons, QMessageBox::Ok);
  EXPECT_FALSE(window->ResizeWarningShown);

  // Between the limits: clamped without a word.
  native->resize(406, 533);  // 6090 twips
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == 410; }));
  DeliverPendingEvents();
  EXPECT_EQ(answers.Boxes.size(), 1u);

  answers.AnswerBox(QMessageBox::Ok);
  native->resize(467, 420);  // 6300 twips high
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->height() == 434; }));
  DeliverPendingEvents();
  EXPECT_EQ(answers.Boxes.size(), 2u);
}

TEST_F(MainWindowTest, AMinimisedWindowIsNeitherWarnedAboutNorClamped) {
  Open();
  window->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }));
  // Without the minimum the window manager is told, as one that ignores it would resize.
  window->setMinimumSize(0, 0);
  window->resize(300, 300);
  DeliverPendingEvents();
  EXPECT_EQ(window->size(), QSize(300, 300));
}

TEST_F(MainWindowTest, AStoredGeometryLargerThanTheScreenIsFittedToIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const auto twips = [](int pixels) { return QByteArray::number(pixels * 15); };
  StoreSettings(twips(area.left() + 200).constData(), twips(area.top() + 100).constData(),
                twips(area.width() * 2).constData(), twips(area.height() + 300).constData());
  Open(disk, false);
  EXPECT_EQ(window->geometry(), area);
  window.reset();

  // A window that fits keeps its place; one that would reach past the edge moves in.
  StoreSettings("1500", "1500", twips(area.width() - 50).constData(), "7000");
  Open(disk, false);
  EXPECT_EQ(window->geometry(), QRect(area.left() + 50, 100, area.width() - 50, 467));
  window.reset();

  // The minimum size holds on any screen.
  StoreSettings("0", "0", "6150", "6500");
  Open(disk, false);
  EXPECT_EQ(window->size(), QSize(410, 434));
}

// The frame the window manager draws counts: a window is fitted to the screen frame and all,
// never below its minimum size, and moved in as little as it can be.
TEST(MainWindowPlacement, TheFrameIsFittedIntoTheScreen) {
  const QRect area(0, 24, 1280, 1000);  // a panel takes the top 24 pixels
  const QMargins frame(4, 26, 4, 4);
  struct Case {
    const char* What;
    WindowPlacement Given;
    WindowPlacement Fitted;
  };
  const Case cases[] = {
      {"fits as it is", {{100, 100}, {600, 500}}, {{100, 100}, {600, 500}}},
      {"taller than the screen", {{100, 24}, {600, 1000}}, {{100, 24}, {600, 970}}},
      {"wider and taller", {{0, 0}, {3000, 3000}}, {{0, 24}, {1272, 970}}},
      {"reaching past the lower right", {{1000, 800}, {600, 500}}, {{672, 494}, {600, 500}}},
      {"above and left of the area", {{-50, 0}, {600, 500}}, {{0, 24}, {600, 500}}},
      {"the minimum beyond a small screen", {{0, 0}, {410, 434}}, {{0, 24}, {410, 434}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitToArea(c.Given, frame, area), c.Fitted) << c.What;
  const WindowPlacement small = FitToArea({{0, 0}, {410, 434}}, frame, QRect(0, 0, 400, 300));
  EXPECT_EQ(small.Size, QSize(410, 434));

  // A first start: two thirds of the area, the frame centred in it.
  const WindowPlacement first = FirstPlacement(frame, area);
  EXPECT_EQ(first.Size, QSize(853, 666));
  EXPECT_EQ(first.FramePosition, QPoint((1280 - 861) / 2, 24 + (1000 - 696) / 2));
}
