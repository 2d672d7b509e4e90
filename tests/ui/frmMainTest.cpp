// The run as the main window lives it: the commands' states through a session, the results
// in their boxes, pause, resume, stop and New Session inside a run, a run that cannot go on,
// the problems met, and the close sequence with and without a run below it.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, CommandsFollowTheStateTableThroughASession) {
  SixMissingFiles trees;
  Open();
  EXPECT_EQ(States(), kIdle);
  EXPECT_EQ(Panel(1), "Welcome");
  EXPECT_TRUE(S().FreshStart);
  EXPECT_EQ(S().Progress, 10.0f);

  Select(trees.A(), trees.B());
  EXPECT_EQ(States(), kReady);

  std::string running, paused, stopping;
  window->OnYield = [&](int64_t yield) {
    if (yield == 1) running = States();
  };
  Start();
  EXPECT_EQ(running, kRunning);
  EXPECT_EQ(States(), kFinishedWithErrors);
  EXPECT_EQ(S().Progress, 500.0f);

  // A second session through New Session, this time paused and stopped.
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  EXPECT_EQ(States(), kIdle);
  Select(trees.A(), trees.B());
  PauseWhen([&] { return S().Result.FileMissingCount == 2; },
            [&] {
              paused = States();
              Action(names::kStop)->trigger();
              stopping = States();
            });
  Start();
  EXPECT_EQ(paused, kPaused);
  EXPECT_EQ(stopping, kStopping);
  EXPECT_EQ(States(), kStoppedWithErrors);
}

TEST_F(MainWindowTest, ARunShowsEachKindInItsBox) {
  DifferentTrees trees;
  Open();
  Select(trees.A(), trees.B());
  Start();

  ASSERT_EQ(S().Result.DirMissingCount, 2);
  ASSERT_EQ(S().Result.FileMissingCount, 2);
  ASSERT_EQ(S().Result.SizeErrorCount, 1);
  const std::string a = vantrel::MakeRootPath(trees.A());
  const std::string b = vantrel::MakeRootPath(trees.B());
  auto upper = [](const std::string& path) { return QString::fromStdString(path).toUpper(); };
  auto upperBytes = [&](const std::string& path) { return upper(path).toStdString(); };
  const std::string directories =
      CrLfLines({MissingRecordLine(1, upperBytes(a + "gone/"), upperBytes(b)), "",
                 MissingRecordLine(2, upperBytes(b + "extra/"), upperBytes(a)), ""});
  EXPECT_EQ(BoxText(1), AsShown(directories));
  EXPECT_EQ(BoxText(2), AsShown(ReadFile(workDir + "/2")));
  EXPECT_TRUE(BoxText(2).contains(upper("common/onlya.txt")));
  EXPECT_TRUE(BoxText(2).contains(upper("only.txt")));
  EXPECT_EQ(BoxText(3), AsShown(ReadFile(workDir + "/3")));
  EXPECT_EQ(BoxText(3), AsShown(CrLfLines(SizeRecordLines(1, upperBytes(a + "size.txt"), " 3",
                                                          upperBytes(b + "size.txt"), " 5"))));
  EXPECT_EQ(Progress(), nullptr);
  EXPECT_FALSE(S().ProgressVisible);

  // With nothing to report, each box says so.
  DifferentTrees same;
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  Select(same.A(), same.A());
  Start();
  EXPECT_EQ(BoxText(1), "NO DIRECTORY MISSING ERRORS FOUND");
  EXPECT_EQ(BoxText(2), "NO FILE MISSING ERRORS FOUND");
  EXPECT_EQ(BoxText(3), "NO FILE SIZE ERRORS FOUND");
  EXPECT_EQ(States(), kFinishedWithoutErrors);
}

TEST_F(MainWindowTest, ResumeContinuesTheNumberingAndAppends) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  QString shownInPause;
  bool hiddenInPause = false;
  QString others;
  PauseWhen([&] { return S().Result.FileMissingCount == 2; },
            [&] {
              shownInPause = BoxText(2);
              others = BoxText(1) + BoxText(3);  // the empty error files
              hiddenInPause = Progress() && !Progress()->isVisible();
              // Toolbar button 6 reads "Resume" and resumes.
              Button(6)->click();
              EXPECT_EQ(States(), kRunning);
              EXPECT_TRUE(Progress()->isVisible());
            });
  Start();

  EXPECT_TRUE(hiddenInPause);
  EXPECT_EQ(shownInPause.count(QStringLiteral("does not exist in")), 2);
  EXPECT_EQ(others, "");
  ASSERT_EQ(S().Result.FileMissingCount, 6);
  const QString final = BoxText(2);
  EXPECT_TRUE(final.startsWith(shownInPause));
  EXPECT_EQ(final, AsShown(ReadFile(workDir + "/2")));
  std::vector<std::string> records;
  for (int i = 1; i <= 6; ++i) {
    const std::string dir = "/D" + std::to_string(i) + "/";
    records.push_back(MissingRecordLine(
        i, QString::fromStdString(trees.A() + dir + "F.TXT").toUpper().toStdString(),
        QString::fromStdString(trees.B() + dir).toUpper().toStdString()));
    records.push_back("");
  }
  EXPECT_EQ(final, AsShown(CrLfLines(records)));
}

TEST_F(MainWindowTest, StopInAPauseKeepsTheRecordsSoFar) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  QString shownInPause;
  PauseWhen([&] { return S().Result.FileMissingCount == 2; },
            [&] {
              shownInPause = BoxText(2);
              Action(names::kStop)->trigger();
            });
  Start();
  EXPECT_EQ(S().Result.FileMissingCount, 2);
  EXPECT_EQ(BoxText(2), shownInPause);
  // An empty kind of a stopped run says that nothing was found up to the stop, and the
  // status bar that the run was stopped.
  EXPECT_EQ(BoxText(1), "No directories missing were found before the comparison was stopped.");
  EXPECT_EQ(BoxText(3), "No files of different size were found before the comparison was stopped.");
  EXPECT_EQ(States(), kStoppedWithErrors);
}

TEST_F(MainWindowTest, StopWhileReadingSaysNothingWasFoundBeforeTheStopNotThatNoneExist) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  bool readingPhase = false;
  PauseWhen(
      [] { return true; },
      [&] {
        frmProgress* progress = Progress();
        readingPhase =
            progress->findChild<QLabel*>(progressnames::kReadingLabel)->isVisibleTo(progress) &&
            !progress->findChild<QLabel*>(progressnames::kComparingLabel)->isVisibleTo(progress);
        EXPECT_EQ(BoxText(2), "");  // the empty error files, loaded
        Action(names::kStop)->trigger();
      });
  Start();
  EXPECT_TRUE(readingPhase);
  EXPECT_EQ(BoxText(1), "No directories missing were found before the comparison was stopped.");
  EXPECT_EQ(BoxText(2), "No files missing were found before the comparison was stopped.");
  EXPECT_EQ(BoxText(3), "No files of different size were found before the comparison was stopped.");
  EXPECT_EQ(States(), kStoppedWithoutErrors);
}

// The run's last yield is counted on a first run; a stop there still leaves the run
// unfinished, while the complete run keeps the fixed lines and "Idle".
TEST_F(MainWindowTest, AStopAtTheLastYieldIsNotAComparisonThatEnded) {
  FakeFileSystem fake;
  fake.AddFile("/a/sub/f.txt", 1);
  fake.AddFile("/b/sub/f.txt", 1);
  Open(fake);
  Select("/a", "/b");
  int64_t yields = 0;
  window->OnYield = [&](int64_t n) { yields = n; };
  Start();
  ASSERT_GT(yields, 0);
  EXPECT_EQ(BoxText(2), "NO FILE MISSING ERRORS FOUND");
  EXPECT_EQ(Panel(2), "Idle");

  const int64_t last = yields;
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  Select("/a", "/b");
  window->OnYield = [&, first = yields](int64_t n) {
    if (n - first == last) Action(names::kStop)->trigger();
  };
  Start();
  EXPECT_EQ(BoxText(1), "No directories missing were found before the comparison was stopped.");
  EXPECT_EQ(BoxText(2), "No files missing were found before the comparison was stopped.");
  EXPECT_EQ(Panel(2), "Stopped");
}

// A root that cannot be read, or an error file that cannot be made, ends the run: the boxes
// and the status bar say it is not complete, and the problem box does not claim the rest
// was compared.
TEST_F(MainWindowTest, ARunThatCouldNotGoOnIsNotComplete) {
  for (const bool rootFails : {true, false}) {
    SCOPED_TRACE(rootFails ? "unreadable root" : "error file that cannot be made");
    FakeFileSystem fake;
    fake.AddFile("/a/x", 1);
    fake.AddDir("/b/");
    if (rootFails) fake.FailListing("/b/", EACCES);
    Open(fake);
    const std::string errorFile = workDir + "/2";
    if (!rootFails) MakeDir(errorFile);
    Select("/a", "/b");
    answers.AnswerBox(QMessageBox::Ok);
    Start();
    ASSERT_EQ(answers.Boxes.size(), 1u);
    EXPECT_EQ(answers.Boxes[0].Text, "1 entry could not be read and was not compared.");
    EXPECT_EQ(answers.Boxes[0].Informative,
              "The comparison could not go on, so the results are not complete. "
              "Show Details lists each entry with the reason.");
    EXPECT_EQ(answers.Boxes[0].Details,
              rootFails ? QStringLiteral("/b/: Permission denied\n")
                        : QString::fromStdString(errorFile) + QStringLiteral(": Is a directory\n"));
    EXPECT_EQ(BoxText(1), "No directories missing were found before the comparison ended early.");
    EXPECT_EQ(BoxText(2), "No files missing were found before the comparison ended early.");
    EXPECT_EQ(BoxText(3),
              "No files of different size were found before the comparison ended early.");
    EXPECT_EQ(Panel(2), "Not complete");
    answers.Boxes.clear();
    rmdir(errorFile.c_str());
    window->close();
    window.reset();
  }
}

TEST_F(MainWindowTest, NewSessionAsksFirstAndEndsAPausedRun) {
  SixMissingFiles trees;
  Open();
  // Nothing selected: nothing happens, and no box is shown.
  Action(names::kNewSession)->trigger();
  EXPECT_EQ(States(), kIdle);

  Select(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::No);
  Action(names::kNewSession)->trigger();
  EXPECT_EQ(States(), kReady);
  ASSERT_EQ(answers.Boxes.size(), 1u);
  const SeenBox& box = answers.Boxes[0];
  EXPECT_EQ(box.Title, "Warning");
  EXPECT_EQ(box.Text,
            "This will end the current session.\nAre you sure you want to end the current "
            "session?");
  EXPECT_EQ(box.Icon, QMessageBox::Warning);
  EXPECT_EQ(box.Buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.Default, QMessageBox::No);

  PauseWhen([&] { return S().Result.FileMissingCount == 2; },
            [&] {
              answers.AnswerBox(QMessageBox::Yes);
              Action(names::kNewSession)->trigger();
            });
  Start();
  EXPECT_EQ(answers.Boxes.size(), 2u);
  EXPECT_EQ(States(), kIdle);
  EXPECT_EQ(S().Progress, 10.0f);
  EXPECT_FALSE(S().DirsSelected);
  EXPECT_FALSE(S().RunActive);
  EXPECT_TRUE(S().FreshStart);
  for (int box : {1, 2, 3})
    EXPECT_EQ(BoxText(box), "") << box;
  EXPECT_EQ(Find<QLineEdit>(names::kDir1PathBox)->text(), "");
  EXPECT_EQ(Find<QLineEdit>(names::kDir2PathBox)->text(), "");

  // The next Start begins a new run.
  Select(trees.A(), trees.B());
  Start();
  EXPECT_EQ(S().Result.FileMissingCount, 6);
}

TEST_F(MainWindowTest, ReadProblemsAreListedInOneBoxAtTheEnd) {
  FakeFileSystem fake;
  fake.AddDir("/a/sub/");
  fake.AddFile("/a/sub/f.txt", 1);
  fake.AddFile("/a/x.bin", 4);
  fake.AddFile("/a/y.txt", 2);
  fake.AddDir("/b/sub/");
  fake.AddFile("/b/y.txt", 3);
  fake.FailListing("/a/sub/", EACCES);
  fake.FailQuery("/a/x.bin", EIO);
  Open(fake);
  Select("/a", "/b");
  answers.AnswerBox(QMessageBox::Ok);
  Start();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  const SeenBox& box = answers.Boxes[0];
  EXPECT_EQ(box.Title, "Entries Not Read");
  EXPECT_EQ(box.Icon, QMessageBox::Warning);
  EXPECT_EQ(box.Text, "2 entries could not be read and were not compared.");
  // In the order met: the root's files while scanning it, then the directory below.
  EXPECT_EQ(box.Details, "/a/x.bin: Input/output error\n/a/sub/: Permission denied\n");
  // What could be read was compared.
  EXPECT_EQ(S().Result.SizeErrorCount, 1);
}

TEST_F(MainWindowTest, ClosingRemovesTheWorkDirectoryAndEndsAtOnceUnlessARunFinished) {
  // Before any run Progress is 10: the end is forced.
  Open();
  ASSERT_TRUE(Exists(workDir));
  window->close();
  EXPECT_FALSE(Exists(workDir));
  EXPECT_EQ(terminations, 1);
  window.reset();

  // After a finished run (Progress exactly 500) the program ends normally.
  DifferentTrees trees;
  terminations = 0;
  Open();
  Select(trees.A(), trees.B());
  Start();
  ASSERT_TRUE(Exists(workDir + "/1"));
  window->close();
  EXPECT_FALSE(Exists(workDir));
  EXPECT_EQ(terminations, 0);
  EXPECT_NE(StoredSettings().front(), "absent");
  window.reset();

  // Closing in a pause ends the program there; the run never resumes.
  SixMissingFiles six;
  terminations = 0;
  Open();
  Select(six.A(), six.B());
  int recordsAtClose = -1;
  PauseWhen([&] { return S().Result.FileMissingCount == 2; },
            [&] {
              recordsAtClose = S().Result.FileMissingCount;
              Action(names::kExit)->trigger();
              EXPECT_EQ(terminations, 1);
              EXPECT_FALSE(Exists(workDir));
              EXPECT_FALSE(S().ProgressVisible);
            });
  Start();
  EXPECT_EQ(recordsAtClose, 2);
  EXPECT_EQ(S().Result.FileMissingCount, 2);
}

TEST_F(MainWindowTest, ASignalInAPauseClosesTheWindowAsExitDoes) {
  SixMissingFiles six;
  Open();
  SignalWatcher watcher([this](int) { window->close(); });
  Select(six.A(), six.B());
  PauseWhen([&] { return S().Result.FileMissingCount == 2; }, [] { raise(SIGTERM); });
  ASSERT_EQ(StoredSettings().front(), "absent");
  Start();
  // The pause's wait woke for the signal: the window closed as Exit closes it, and the run
  // never resumed.
  EXPECT_EQ(terminations, 1);
  EXPECT_FALSE(Exists(workDir));
  EXPECT_NE(StoredSettings().front(), "absent");
  EXPECT_EQ(S().Result.FileMissingCount, 2);
}

TEST_F(MainWindowTest, AWorkDirectoryThatCannotBeMadeIsReported) {
  const QByteArray saved = qgetenv("TMPDIR");
  TempDir temp;
  qputenv("TMPDIR", QByteArray::fromStdString(temp / "missing"));
  frmMain failing(disk);
  const QString failed = failing.Load();
  qputenv("TMPDIR", saved);
  EXPECT_EQ(failed, QString::fromStdString("Cannot create the work directory " +
                                           temp / "missing/vantrel1: No such file or directory"));
  EXPECT_FALSE(Exists(temp / "missing"));
}

// After a run, and in a pause, the keyboard is in the result box it was in when the run
// began, or else in the first box with records: never nowhere, also run after run.
TEST_F(MainWindowTest, TheKeyboardComesBackToItsBoxOrTheFirstBoxWithRecords) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  Box(3)->setFocus();
  Start();
  EXPECT_EQ(window->focusWidget(), Box(3));
  for (int run = 1; run <= 11; ++run) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F5);  // Compare Again
    ASSERT_EQ(vantrel::StateOf(S()), vantrel::RunState::Finished);
    EXPECT_EQ(window->focusWidget(), Box(3)) << "run " << run;
  }

  // The keyboard was in a path box: the first box with records is the file-missing one.
  Find<QLineEdit>(names::kDir1PathBox)->setFocus();
  Action(names::kCompareAgain)->trigger();
  EXPECT_EQ(window->focusWidget(), Box(2));

  // In a pause, the box it was in, whether or not it has records.
  Box(1)->setFocus();
  QWidget* inPause = nullptr;
  PauseWhen([&] { return S().Result.FileMissingCount == 1; },
            [&] {
              inPause = window->focusWidget();
              Start();
            });
  Action(names::kCompareAgain)->trigger();
  EXPECT_EQ(inPause, Box(1));
  EXPECT_EQ(window->focusWidget(), Box(1));
}
