// The progress window during a run of the main window: where it stands, what it shows, and
// that it can neither be minimised nor closed while Esc pauses.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, TheProgressWindowStandsAloneCentredAndShowsTheRun) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  bool checked = false;
  window->OnYield = [&](int64_t) {
    frmProgress* progress = Progress();
    if (checked || S().Result.FileMissingCount < 1) return;
    checked = true;
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->isWindow());
    EXPECT_EQ(progress->parentWidget(), nullptr);
    EXPECT_EQ(progress->windowTitle(), "Comparing Directories");
    EXPECT_FALSE(progress->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(progress->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_NEAR(progress->frameGeometry().center().x(), window->frameGeometry().center().x(), 1);
    EXPECT_NEAR(progress->frameGeometry().center().y(), window->frameGeometry().center().y(), 1);

    progress->Tick();
    auto* label2 = progress->findChild<QLabel*>(progressnames::kPath1Label);
    auto* label4 = progress->findChild<QLabel*>(progressnames::kPath2Label);
    EXPECT_TRUE(label2->isVisibleTo(progress));
    EXPECT_FALSE(progress->findChild<QLabel*>(progressnames::kReadingLabel)->isVisibleTo(progress));
    EXPECT_EQ(label2->text(),
              vantrel::ProgressLabelText(QString::fromStdString(S().Tree[0].CurrentPath)));
    EXPECT_EQ(label4->text(),
              vantrel::ProgressLabelText(QString::fromStdString(S().Tree[1].CurrentPath)));
    EXPECT_TRUE(label2->text().contains(QStringLiteral("/d1/")));
    EXPECT_NEAR(progress->BarValue(), S().Progress, 0.01);
    auto* timer = progress->findChild<QTimer*>(progressnames::kTimer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    EXPECT_EQ(progress->findChild<QProgressBar*>(progressnames::kBar)->minimum(),
              frmProgress::kBarScale);
  };
  Start();
  EXPECT_TRUE(checked);

  // Once Progress is 500 a tick unloads the window, even with nothing else unloading it.
  frmProgress alone(window.get(), S());
  alone.show();
  EXPECT_TRUE(S().ProgressVisible);
  S().Progress = 500.0f;
  alone.Tick();
  EXPECT_FALSE(alone.Loaded());
  EXPECT_FALSE(alone.isVisible());
  EXPECT_FALSE(S().ProgressVisible);
}

// The shares of a walk over hundreds of thousands of directories can fill the bar before the
// last of them is compared (at directory 297,891 of 300,000). The run has not finished: the
// progress window stays, so that the run can still be paused, and a close ends the program
// at once, as it does anywhere in a run.
TEST_F(MainWindowTest, ABarFilledBeforeTheRunsEndKeepsTheWindowAndTheForcedEnd) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  bool filled = false;
  window->OnYield = [&](int64_t) {
    if (filled || S().Result.FileMissingCount < 1) return;
    filled = true;
    S().Progress = vantrel::kProgressDone;
    frmProgress* progress = Progress();
    progress->Tick();
    ASSERT_NE(Progress(), nullptr) << "unloaded while the run goes on";
    EXPECT_TRUE(progress->isVisible());
    window->close();
    EXPECT_EQ(terminations, 1);
  };
  Start();
  EXPECT_TRUE(filled);
  EXPECT_EQ(terminations, 1);
}

TEST_F(MainWindowTest, TheProgressWindowCannotBeMinimisedAndEscPauses) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  bool checked = false;
  bool paused = false;
  window->OnYield = [&](int64_t) {
    if (checked) return;
    checked = true;
    frmProgress* progress = Progress();
    const Qt::WindowFlags flags = progress->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(AppliedWindowFunctions(progress), 0);
    progress->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !progress->isMinimized(); }));
    EXPECT_TRUE(progress->isVisible());
    Later([&] {
      paused = S().RunActive && !S().Proceed && !Progress()->isVisible();
      Action(names::kStart)->trigger();
    });
    QTest::keyClick(progress, Qt::Key_Escape);
  };
  Start();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(paused);
  EXPECT_EQ(S().Result.FileMissingCount, 6);
}

// A close asked for by the window manager (its close button, Alt+F4) is refused, and pauses
// the run as Esc does.
TEST_F(MainWindowTest, AskedToCloseTheProgressWindowPauses) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  bool refused = false;
  bool paused = false;
  window->OnYield = [&](int64_t) {
    if (refused) return;
    refused = !Progress()->close();  // refused while loaded
    // Queued behind the pause that the close asked for.
    Later([&] {
      paused = vantrel::StateOf(S()) == vantrel::RunState::Paused && !Progress()->isVisible() &&
               Find<QLabel>(names::kPausedPanel)->isVisible() && Panel(2) == "Idle";
      Start();
    });
  };
  Start();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(paused);
  EXPECT_FALSE(Find<QLabel>(names::kPausedPanel)->isVisible());
  EXPECT_EQ(S().Result.FileMissingCount, 6);
}
