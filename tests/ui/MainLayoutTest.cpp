// The main window's layout and geometry: where each control goes, the stored geometry with
// its defaults and limits, the resize warning and the fit to the screen.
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
  Open(disk, false);
  EXPECT_EQ(window->pos(), QPoint(67, 67));    // 1000 twips
  EXPECT_EQ(window->size(), QSize(467, 533));  // 7000 x 8000 twips
  window->show();
  window->close();
  EXPECT_EQ(StoredSettings(), QStringList({"1005", "1005", "7005", "7995"}));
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
  answers.AnswerBox(QMessageBox::Ok);
  window->resize(390, 533);  // 5850 twips wide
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
  window->resize(406, 533);  // 6090 twips
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == 410; }));
  DeliverPendingEvents();
  EXPECT_EQ(answers.Boxes.size(), 1u);

  answers.AnswerBox(QMessageBox::Ok);
  window->resize(467, 420);  // 6300 twips high
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->height() == 434; }));
  DeliverPendingEvents();
  EXPECT_EQ(answers.Boxes.size(), 2u);
}

TEST_F(MainWindowTest, AMinimisedWindowIsNeitherWarnedAboutNorClamped) {
  Open();
  window->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }));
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
