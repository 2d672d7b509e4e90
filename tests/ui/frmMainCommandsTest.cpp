// The main window's other commands: Save Results, Select, the Help items, the keys, Compare
// Again, the run's options, File > Recent and the directories given on the command line.
#include <fcntl.h>
#include <sys/stat.h>

#include "ErrorFiles.h"
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, SaveResultsWritesTheReportAndReportsAFailure) {
  DifferentTrees trees;
  TempDir out;
  Open();
  Select(trees.A(), trees.B());
  Start();

  // A name without an extension gets ".txt".
  auto saveAs = [this](const std::string& path) {
    answers.Then([path](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
      // Typed into the name field, as a user would; selectFile leaves a focused field alone.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own checks run
    });
  };
  saveAs(out / "report");
  Action(names::kSave)->trigger();
  ASSERT_TRUE(Exists(out / "report.txt"));
  const std::string saved = ReadFile(out / "report.txt");
  EXPECT_EQ(
      saved.rfind(CrLfLines({"", "--------------------  DIRECTORY MISSING ERRORS", "", "", ""}), 0),
      0u);
  ASSERT_EQ(vantrel::BuildReport(S()), "");
  EXPECT_EQ(saved, ReadFile(vantrel::ReportPath(S())));

  // Saving over it again asks first.
  WriteFile(out / "report.txt", "old");
  saveAs(out / "report.txt");
  answers.AnswerBox(QMessageBox::Yes);
  Button(4)->click();
  EXPECT_EQ(ReadFile(out / "report.txt"), saved);
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_TRUE(answers.Boxes[0].Text.contains("report.txt"));

  // A place that cannot be written is reported with its reason.
  saveAs(out / "missing/report.txt");
  answers.AnswerBox(QMessageBox::Ok);
  Action(names::kSave)->trigger();
  ASSERT_EQ(answers.Boxes.size(), 2u);
  const SeenBox& failure = answers.Boxes[1];
  EXPECT_EQ(failure.Title, "Save Results");
  EXPECT_EQ(failure.Icon, QMessageBox::Critical);
  EXPECT_TRUE(failure.Informative.contains(QString::fromStdString(out / "missing")))
      << failure.Informative.toStdString();
  EXPECT_TRUE(failure.Informative.contains("No such file or directory"))
      << failure.Informative.toStdString();
  EXPECT_FALSE(Exists(out / "missing"));
  EXPECT_TRUE(Exists(vantrel::ReportPath(S())));

  // The report is built once, before the dialog: what is saved is what was built then, even
  // when an error file is gone by the time a name has been chosen.
  answers.Then([&](QWidget* modal) {
    ASSERT_EQ(unlink(vantrel::ErrorFilePath(S(), vantrel::ErrorKind::DirectoryMissing).c_str()), 0);
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QString::fromStdString(out / "once.txt"));
    static_cast<QDialog*>(dialog)->accept();
  });
  Action(names::kSave)->trigger();
  EXPECT_EQ(answers.Boxes.size(), 2u);
  EXPECT_EQ(ReadFile(out / "once.txt"), saved);
}

TEST_F(MainWindowTest, HelpItemsOpenTheirDialogsOverTheMainWindow) {
  Open();
  for (const char* item : {names::kAbout, names::kContact}) {
    QString shown;
    answers.Then([&shown, this](QWidget* modal) {
      shown = QString::fromLatin1(modal->metaObject()->className());
      EXPECT_EQ(modal->parentWidget(), window.get());
      qobject_cast<QDialog*>(modal)->reject();
    });
    const std::string before = States();
    Action(item)->trigger();
    EXPECT_EQ(shown, QString::fromLatin1(item) == names::kAbout ? "frmAbout" : "frmContact");
    EXPECT_EQ(States(), before);
  }
}

TEST_F(MainWindowTest, SelectWithTheDialogsOkMakesTheSessionReady) {
  Open();
  // Cancelled, the dialog leaves the session idle.
  answers.Then([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  Action(names::kSelect)->trigger();
  EXPECT_FALSE(S().DirsSelected);
  EXPECT_EQ(States(), kIdle);
  EXPECT_EQ(Find<QLineEdit>(names::kDir1PathBox)->text(), "");

  answers.Then([](QWidget* modal) {
    EXPECT_STREQ(modal->metaObject()->className(), "frmSelect");
    modal->findChild<QPushButton*>(QString::fromLatin1(objectnames::selection::kOK))->click();
  });
  Button(2)->click();
  ASSERT_TRUE(S().DirsSelected);
  EXPECT_EQ(States(), kReady);
  // The dialog starts in the program's working directory on both sides.
  const std::string here = vantrel::MakeRootPath(QDir::currentPath().toStdString());
  EXPECT_EQ(S().Tree[0].RootPath, here);
  auto* text6 = Find<QLineEdit>(names::kDir1PathBox);
  EXPECT_EQ(text6->text(), vantrel::PathDisplayForm(QString::fromStdString(here), text6->width()));
}

TEST_F(MainWindowTest, TheCommandLineChoosesTheDirectoriesAndStartsTheRun) {
  DifferentTrees trees;
  Open(disk, false);
  StartArguments given = ReadStartArguments({trees.A(), trees.B()}, true);
  ASSERT_EQ(given.Problem, "");
  window->TakeStartArguments(given);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(States(), kReady);
  ASSERT_TRUE(QTest::qWaitFor([&] { return S().Progress == 500.0f; }));
  EXPECT_EQ(States(), kFinishedWithErrors);
  EXPECT_EQ(S().Tree[0].RootPath, vantrel::MakeRootPath(trees.A()));
  EXPECT_EQ(S().Result.FileMissingCount, 2);
  window->close();
  window.reset();

  // One directory is the first side, waiting for the second; a problem is said in a box and
  // nothing is chosen or started.
  Open(disk, false);
  window->TakeStartArguments(ReadStartArguments({trees.A()}, false));
  EXPECT_EQ(States(), kIdle);
  auto* text6 = Find<QLineEdit>(names::kDir1PathBox);
  EXPECT_EQ(text6->text(),
            vantrel::PathDisplayForm(QString::fromStdString(vantrel::MakeRootPath(trees.A())),
                                     text6->width()));
  window->close();
  window.reset();

  Open(disk, false);
  answers.AnswerBox(QMessageBox::Ok);
  window->TakeStartArguments(ReadStartArguments({trees.A(), trees.A() + "/nothing"}, true));
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_EQ(answers.Boxes[0].Text.toStdString(), trees.A() + "/nothing: No such file or directory");
  QTest::qWait(20);
  EXPECT_EQ(States(), kIdle);
}

// The two lists of vantrel-compare --format, offered by the save dialog beside the report: the
// same bytes as the command line writes for the same pair.
TEST_F(MainWindowTest, SaveResultsWritesTheListsOfTheCommandLine) {
  DifferentTrees trees;
  WriteFile(trees.temp / "A/tab\tname.txt", "t");
  TempDir out;
  Open();
  Select(trees.A(), trees.B());
  Start();
  struct ListCase {
    const char* Filter;
    const char* Name;
    const char* Format;
  };
  for (const ListCase& c : {ListCase{"Tab-separated list (*.tsv)", "list.tsv", "tsv"},
                            {"JSON Lines (*.jsonl)", "list.jsonl", "json"}}) {
    answers.Then([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->selectNameFilter(QString::fromLatin1(c.Filter));
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
          ->setText(QString::fromStdString(out / c.Name));
      static_cast<QDialog*>(dialog)->accept();
    });
    Action(names::kSave)->trigger();
    const std::string expected = out / (std::string("cli.") + c.Format);
    const std::string command = std::string(VANTREL_COMPARE) + " -q --format " + c.Format +
                                " -o '" + expected + "' '" + trees.A() + "' '" + trees.B() + "'";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << command;
    const std::string saved = ReadFile(out / c.Name);
    EXPECT_EQ(saved, ReadFile(expected)) << c.Format;
    EXPECT_NE(saved.find("tab\\tname.txt"), std::string::npos) << saved;
  }
  // The report is offered again as before, whole.
  ASSERT_EQ(vantrel::BuildReport(S()), "");
  EXPECT_NE(ReadFile(vantrel::ReportPath(S())).find("DIRECTORY MISSING ERRORS"), std::string::npos);
}

// The options a run was made with are said in the status bar, as the report's section says
// them; a run without options says nothing of them.
TEST_F(MainWindowTest, TheStatusBarSaysWhichOptionsWereInForce) {
  DifferentTrees trees;
  Open();
  auto* panel = Find<QLabel>(names::kOptionsPanel);
  Select(trees.A(), trees.B());
  Action(names::kFollowLinks)->setChecked(true);
  Action(names::kCompareContents)->setChecked(true);
  Start();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), "Symbolic links followed; Contents of files of equal sizes compared");
  ASSERT_EQ(vantrel::BuildReport(S()), "");
  const std::string report = ReadFile(vantrel::ReportPath(S()));
  EXPECT_NE(report.find("Contents of files of equal sizes compared"), std::string::npos);

  Action(names::kFollowLinks)->setChecked(false);
  Action(names::kCompareContents)->setChecked(false);
  Action(names::kCompareAgain)->trigger();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->text(), "");
}

TEST_F(MainWindowTest, StandardKeysGiveTheCommandsAndF5ComparesAgain) {
  DifferentTrees trees;
  Open();
  // Shortcuts go to the active window; after a dialog the window is made active again.
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), key, modifiers);
  };
  std::vector<QString> seen;
  RecordAndClose(answers, seen);
  press(Qt::Key_F1);
  RecordAndClose(answers, seen);
  press(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(seen,
            (std::vector<QString>{objectnames::about::kWindow, objectnames::selection::kWindow}));
  EXPECT_EQ(States(), kIdle);

  Select(trees.A(), trees.B());
  press(Qt::Key_F5);
  EXPECT_EQ(States(), kFinishedWithErrors);
  EXPECT_EQ(S().Result.SizeErrorCount, 1);
  EXPECT_EQ(Find<QLabel>(names::kCountLabels[0])->text(), "2 errors");
  EXPECT_EQ(Find<QLabel>(names::kCountLabels[2])->text(), "1 error");
  RecordAndClose(answers, seen);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(seen.back(), names::kSaveDialog);

  // F5 after a finished run compares the same pair anew; nothing else is asked.
  WriteFile(trees.temp / "B/size.txt", "333");
  const int64_t yieldsBefore = window->Yields();
  EXPECT_TRUE(Action(names::kCompareAgain)->isEnabled());
  press(Qt::Key_F5);
  EXPECT_GT(window->Yields(), yieldsBefore);
  EXPECT_EQ(S().Result.SizeErrorCount, 0);
  EXPECT_EQ(BoxText(3), "NO FILE SIZE ERRORS FOUND");
  EXPECT_EQ(Find<QLabel>(names::kCountLabels[2])->text(), "none");
  EXPECT_EQ(States(), kFinishedWithErrors);
  EXPECT_EQ(S().Tree[0].RootPath, vantrel::MakeRootPath(trees.A()));

  answers.AnswerBox(QMessageBox::Yes);
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(States(), kIdle);
  EXPECT_FALSE(Find<QLabel>(names::kCountLabels[0])->isVisible());
  EXPECT_FALSE(Action(names::kCompareAgain)->isEnabled());

  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(terminations, 1);  // closed after a reset, as File > Exit does
}

TEST_F(MainWindowTest, CompareAgainIsOnlyForAFinishedRunAndClearsSave) {
  SixMissingFiles trees;
  Open();
  QAction* again = Action(names::kCompareAgain);
  EXPECT_FALSE(again->isEnabled());
  Select(trees.A(), trees.B());
  EXPECT_FALSE(again->isEnabled());
  bool enabledDuringRun = true;
  window->OnYield = [&](int64_t) { enabledDuringRun = again->isEnabled(); };
  Start();
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(again->isEnabled());
  EXPECT_EQ(Find<QLabel>(names::kCountLabels[1])->text(), "6 errors");

  // The second run finds nothing: Save Results is no longer available.
  for (int i = 1; i <= 6; ++i)
    WriteFile(trees.temp / ("B/d" + std::to_string(i) + "/f.txt"), "f");
  std::string running;
  window->OnYield = [&](int64_t) {
    if (running.empty()) running = States();
  };
  again->trigger();
  EXPECT_EQ(running, kRunning);
  EXPECT_EQ(States(), kFinishedWithoutErrors);
  EXPECT_EQ(Find<QLabel>(names::kCountLabels[1])->text(), "none");
}

TEST_F(MainWindowTest, FollowSymbolicLinksIsRememberedAndHoldsForWholeRuns) {
  TempDir temp;
  for (const char* dir : {"A", "A/real", "B", "B/real", "B/link", "elsewhere"})
    MakeDir(temp / dir);
  // To a directory outside A: followed, it is read where the link is.
  ASSERT_EQ(symlink("../elsewhere", (temp / "A/link").c_str()), 0);
  for (const char* file : {"A/real/f", "B/real/f", "B/link/f", "elsewhere/f"})
    WriteFile(temp / file, "f");
  Open();
  QAction* follow = Action(names::kFollowLinks);
  EXPECT_TRUE(follow->isCheckable());
  EXPECT_FALSE(follow->isChecked());

  // Not followed, A/link is a file where B has a directory.
  Select(temp / "A", temp / "B");
  Start();
  EXPECT_EQ(S().Result.DirMissingCount, 1);
  EXPECT_EQ(S().Result.FileMissingCount, 1);

  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  follow->trigger();
  EXPECT_TRUE(S().Options.FollowLinks);
  bool availableDuringRun = true;
  window->OnYield = [&](int64_t) { availableDuringRun = follow->isEnabled(); };
  Select(temp / "A", temp / "B");
  Start();
  EXPECT_FALSE(availableDuringRun);
  EXPECT_TRUE(follow->isEnabled());
  EXPECT_EQ(S().Result.DirMissingCount, 0);
  EXPECT_EQ(S().Result.FileMissingCount, 0);
  window->close();
  window.reset();

  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  EXPECT_TRUE(store.value("Settings/FollowLinks").toBool());
  Open();
  EXPECT_TRUE(Action(names::kFollowLinks)->isChecked());
  EXPECT_TRUE(S().Options.FollowLinks);
}

// The comparisons that are only made when asked for (Run > Compare Contents, Run > Compare
// Modification Times): each item is remembered and unavailable during a run; while it is
// checked its records have a result box of their own below the sizes' (the contents' above
// the times'), with its caption, count, record actions and spoken name, and the rows share
// the height; unchecked, the window is laid out exactly as without it.
namespace {

struct OptionalBox {
  const char* test;
  const char* action;
  const char* frame;
  const char* box;
  const char* caption;
  const char* setting;
  bool vantrel::RunOptions::*option;
  int32_t vantrel::RunResult::*count;
  vantrel::ErrorKind kind;
  // Makes A and B below the directory with one record of this kind between them.
  void (*makeTrees)(const TempDir& temp);
  const char* file1;  // the record's paths below the directory
  const char* file2;
  const char* shown;  // what the box shows of the record
};

void FilesOfEqualSizesThatDiffer(const TempDir& temp) {
  for (const char* dir : {"A", "B"})
    MakeDir(temp / dir);
  WriteFile(temp / "A/Same Size.txt", "abc");
  WriteFile(temp / "B/same size.TXT", "abd");
}

void FilesModifiedThreeSecondsApart(const TempDir& temp) {
  for (const char* dir : {"A", "B"}) {
    MakeDir(temp / dir);
    WriteFile(temp / dir + "/notes.txt", "abc");
  }
  const timespec stamps[2][2] = {{{0, UTIME_OMIT}, {1798184420, 0}},
                                 {{0, UTIME_OMIT}, {1798184423, 0}}};
  for (int side = 0; side < 2; ++side) {
    ASSERT_EQ(utimensat(AT_FDCWD, (temp / (side == 0 ? "A" : "B") + "/notes.txt").c_str(),
                        stamps[side], 0),
              0);
  }
}

void PrintTo(const OptionalBox& kind, std::ostream* out) {
  *out << kind.test;
}

class OptionalBoxTest : public MainWindowTest, public ::testing::WithParamInterface<OptionalBox> {};

}  // namespace

TEST_P(OptionalBoxTest, IsRememberedAndHasAResultBoxOfItsOwn) {
  const OptionalBox& kind = GetParam();
  TempDir temp;
  ASSERT_NO_FATAL_FAILURE(kind.makeTrees(temp));
  Open();
  QAction* item = Action(kind.action);
  auto* frame = Find<QGroupBox>(kind.frame);
  auto* box = Find<ResultView>(kind.box);
  auto* count = Find<QLabel>(names::kCountLabels[static_cast<int>(kind.kind) - 1]);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(frame->isVisible() || box->isVisible());
  auto geometries = [&] {
    std::vector<QRect> all;
    for (const char* name :
         {names::kDirMissingFrame, names::kFileMissingFrame, names::kSizeErrorFrame,
          names::kDirMissingBox, names::kFileMissingBox, names::kSizeErrorBox})
      all.push_back(Find<QWidget>(name)->geometry());
    return all;
  };
  const std::vector<QRect> before = geometries();

  Select(temp / "A", temp / "B");
  Start();
  EXPECT_EQ(S().Result.*kind.count, 0) << "not compared unless asked for";
  EXPECT_FALSE(count->isVisible());

  item->trigger();
  EXPECT_TRUE(S().Options.*kind.option);
  EXPECT_TRUE(frame->isVisible() && box->isVisible());
  EXPECT_EQ(frame->title(), kind.caption);
  EXPECT_EQ(box->accessibleName(), kind.caption);
  const QRect sizes = Find<QWidget>(names::kSizeErrorFrame)->geometry();
  EXPECT_EQ(frame->geometry().top(), sizes.bottom() + 1 + 10);
  // Each edge is rounded on its own: the rows' heights differ by a pixel at most.
  EXPECT_NEAR(frame->geometry().height(), sizes.height(), 1);
  EXPECT_EQ(frame->geometry().width(), sizes.width());
  EXPECT_LT(sizes.height(), before[2].height());
  EXPECT_EQ(frame->geometry().bottom() + 1, window->centralWidget()->height() - 25);

  bool availableDuringRun = true;
  window->OnYield = [&](int64_t) { availableDuringRun = item->isEnabled(); };
  Action(names::kCompareAgain)->trigger();
  EXPECT_FALSE(availableDuringRun);
  EXPECT_TRUE(item->isEnabled());
  ASSERT_EQ(S().Result.*kind.count, 1);
  EXPECT_EQ(box->toPlainText(),
            AsShown(ReadFile(workDir + "/" + std::to_string(static_cast<int>(kind.kind)))));
  EXPECT_TRUE(box->toPlainText().contains(kind.shown));
  EXPECT_EQ(count->text(), "1 error");
  EXPECT_TRUE(count->isVisible());
  window->Records().CopyPath(kind.kind, 1);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), temp / kind.file2);
  EXPECT_EQ(box->LineToolTip(0), QString::fromStdString(temp / kind.file1) + "\n" +
                                     QString::fromStdString(temp / kind.file2));

  // With both compared, the times' row is the last of five.
  QAction* other = Action(kind.kind == vantrel::ErrorKind::FileContent ? names::kCompareTimes
                                                                       : names::kCompareContents);
  other->trigger();
  const QRect contents = Find<QWidget>(names::kContentErrorFrame)->geometry();
  const QRect times = Find<QWidget>(names::kTimeErrorFrame)->geometry();
  EXPECT_EQ(contents.top(), Find<QWidget>(names::kSizeErrorFrame)->geometry().bottom() + 1 + 10);
  EXPECT_EQ(times.top(), contents.bottom() + 1 + 10);
  EXPECT_NEAR(times.height(), contents.height(), 1);
  EXPECT_EQ(times.bottom() + 1, window->centralWidget()->height() - 25);
  other->trigger();

  item->trigger();
  EXPECT_FALSE(S().Options.*kind.option);
  EXPECT_FALSE(frame->isVisible() || box->isVisible() || count->isVisible());
  EXPECT_EQ(geometries(), before);
  item->trigger();
  window->close();
  window.reset();

  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  EXPECT_TRUE(store.value(kind.setting).toBool());
  Open();
  EXPECT_TRUE(Action(kind.action)->isChecked());
  EXPECT_TRUE(S().Options.*kind.option);
  EXPECT_TRUE(Find<QGroupBox>(kind.frame)->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OptionalBoxTest,
    ::testing::Values(
        OptionalBox{"CompareContents", names::kCompareContents, names::kContentErrorFrame,
                    names::kContentErrorBox, "File Content Errors", "Settings/CompareContents",
                    &vantrel::RunOptions::CompareContents, &vantrel::RunResult::ContentErrorCount,
                    vantrel::ErrorKind::FileContent, FilesOfEqualSizesThatDiffer, "A/Same Size.txt",
                    "B/same size.TXT", "differs at byte    3"},
        OptionalBox{"CompareModificationTimes", names::kCompareTimes, names::kTimeErrorFrame,
                    names::kTimeErrorBox, "File Time Errors", "Settings/CompareTimes",
                    &vantrel::RunOptions::CompareTimes, &vantrel::RunResult::TimeErrorCount,
                    vantrel::ErrorKind::FileTime, FilesModifiedThreeSecondsApart, "A/notes.txt",
                    "B/notes.txt", "modified    2026-12-25T07:40:23Z"}),
    [](const ::testing::TestParamInfo<OptionalBox>& info) { return std::string(info.param.test); });

// a.txt and A.txt pair by default and not with Case-Sensitive File Names; café written
// precomposed and decomposed pair only with Unicode-Equivalent File Names. Each item is off
// at first, unavailable during a run, and remembered.
TEST_F(MainWindowTest, HowNamesPairIsChosenInTheRunMenuAndRemembered) {
  TempDir temp;
  MakeDir(temp / "A");
  MakeDir(temp / "B");
  WriteFile(temp / "A/a.txt", "1");
  WriteFile(temp / "B/A.txt", "1");
  WriteFile(temp / "A/caf\xC3\xA9", "1");
  WriteFile(temp / "B/cafe\xCC\x81", "1");
  struct Item {
    const char* name;
    const char* key;
    bool vantrel::RunOptions::*option;
    int32_t missing;  // files missing with only this item checked
  };
  for (const Item& item :
       {Item{names::kCaseSensitive, "CaseSensitive", &vantrel::RunOptions::CaseSensitive, 4},
        Item{names::kUnicodeEquivalent, "UnicodeEquivalent",
             &vantrel::RunOptions::UnicodeEquivalent, 0}}) {
    SCOPED_TRACE(item.name);
    ClearSettings();
    Open();
    QAction* action = Action(item.name);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    Select(temp / "A", temp / "B");
    Start();
    EXPECT_EQ(S().Result.FileMissingCount, 2);

    answers.AnswerBox(QMessageBox::Yes);
    Action(names::kNewSession)->trigger();
    action->trigger();
    EXPECT_TRUE(S().Options.*item.option);
    bool availableDuringRun = true;
    window->OnYield = [&](int64_t) { availableDuringRun = action->isEnabled(); };
    Select(temp / "A", temp / "B");
    Start();
    EXPECT_FALSE(availableDuringRun);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(S().Result.FileMissingCount, item.missing);
    window->close();
    window.reset();

    QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
    EXPECT_TRUE(store.value(QStringLiteral("Settings/") + QLatin1String(item.key)).toBool());
    Open();
    EXPECT_TRUE(Action(item.name)->isChecked());
    EXPECT_TRUE(S().Options.*item.option);
    window->close();
    window.reset();
  }
}

TEST_F(MainWindowTest, ExclusionsAreEditedOneALineAndRemembered) {
  DifferentTrees trees;
  Open();
  answers.Then([](QWidget* modal) {
    auto* lines =
        modal->findChild<QPlainTextEdit*>(QString::fromLatin1(objectnames::exclusions::kPatterns));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->toPlainText(), "");
    lines->setPlainText("gone\n\n*.txt\n");
    qobject_cast<QDialog*>(modal)->accept();
  });
  Action(names::kExclusions)->trigger();
  EXPECT_EQ(S().Options.ExcludePatterns.Lines(), (std::vector<std::string>{"gone", "*.txt"}));
  bool availableDuringRun = true;
  window->OnYield = [&](int64_t) { availableDuringRun = Action(names::kExclusions)->isEnabled(); };
  Select(trees.A(), trees.B());
  Start();
  EXPECT_FALSE(availableDuringRun);
  EXPECT_EQ(S().Result.DirMissingCount, 1);  // only "extra"
  EXPECT_EQ(S().Result.FileMissingCount, 0);
  EXPECT_EQ(S().Result.SizeErrorCount, 0);
  window->close();
  window.reset();

  // The next window starts with them, and shows them when the dialog opens again; Cancel
  // keeps them.
  Open();
  EXPECT_EQ(S().Options.ExcludePatterns.Lines(), (std::vector<std::string>{"gone", "*.txt"}));
  answers.Then([](QWidget* modal) {
    EXPECT_EQ(
        modal->findChild<QPlainTextEdit*>(QString::fromLatin1(objectnames::exclusions::kPatterns))
            ->toPlainText(),
        "gone\n*.txt");
    qobject_cast<QDialog*>(modal)->reject();
  });
  Action(names::kExclusions)->trigger();
  EXPECT_EQ(S().Options.ExcludePatterns.Lines().size(), 2u);
}

TEST_F(MainWindowTest, TheRecentListOffersTheLastPairsAgain) {
  DifferentTrees trees;
  MakeDir(trees.temp / "C");
  Open();
  auto recent = [&] {
    emit Find<QMenu>(names::kFileMenu)->aboutToShow();
    std::vector<QString> items;
    for (QAction* item : Find<QMenu>(names::kRecentMenu)->actions())
      items.push_back(item->text());
    return items;
  };
  EXPECT_TRUE(recent().empty());
  EXPECT_FALSE(Find<QMenu>(names::kRecentMenu)->menuAction()->isEnabled());

  const std::string a = vantrel::MakeRootPath(trees.A());
  const std::string b = vantrel::MakeRootPath(trees.B());
  const std::string c = vantrel::MakeRootPath(trees.temp / "C");
  Select(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  Select(trees.temp / "C", trees.A());
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  const std::vector<QString> items = recent();
  EXPECT_EQ(items, (std::vector<QString>{QString::fromStdString("&1  " + c + "  with  " + a),
                                         QString::fromStdString("&2  " + a + "  with  " + b)}));
  EXPECT_TRUE(Find<QMenu>(names::kRecentMenu)->menuAction()->isEnabled());

  Find<QAction>(RecentPairItem(2).c_str())->trigger();
  EXPECT_EQ(States(), kReady);
  EXPECT_EQ(S().Tree[0].RootPath, a);
  EXPECT_EQ(S().Tree[1].RootPath, b);
  EXPECT_EQ(recent().front(), QString::fromStdString("&1  " + a + "  with  " + b));

  // A pair of which one side has gone is said so, and nothing is chosen.
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  recent();
  ASSERT_EQ(rmdir((trees.temp / "C").c_str()), 0);
  answers.AnswerBox(QMessageBox::Ok);
  Find<QAction>(RecentPairItem(2).c_str())->trigger();
  ASSERT_EQ(answers.Boxes.size(), 4u);
  EXPECT_EQ(answers.Boxes.back().Text.toStdString(), c + ": No such file or directory");
  EXPECT_EQ(States(), kIdle);
}

TEST_F(MainWindowTest, TheSelectionDialogOpensAtTheLastPairOrTheSideWaiting) {
  DifferentTrees trees;
  MakeDir(trees.temp / "C");
  Open();
  QByteArray opened1, opened2;
  auto look = [&] {
    answers.Then([&](QWidget* modal) {
      opened1 = modal->findChild<DirectoryList*>(QString::fromLatin1(objectnames::selection::kDir1))
                    ->Path();
      opened2 = modal->findChild<DirectoryList*>(QString::fromLatin1(objectnames::selection::kDir2))
                    ->Path();
      qobject_cast<QDialog*>(modal)->reject();
    });
    window->SelectDirectories();
  };
  Select(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  look();
  EXPECT_EQ(opened1.toStdString(), trees.A());
  EXPECT_EQ(opened2.toStdString(), trees.B());

  DropOn(Find<QLineEdit>(names::kDir2PathBox), {trees.temp / "C"});
  look();
  EXPECT_EQ(opened1.toStdString(), trees.A());
  EXPECT_EQ(opened2.toStdString(), trees.temp / "C");
}

// A run whose only findings are entries not read has a report worth saving (as one that did
// not complete has: kStoppedWithoutErrors), and the entries not read can be seen again once
// their box is closed.
TEST_F(MainWindowTest, SaveAndTheEntriesNotReadAfterARunThatFoundOnlyTrouble) {
  FakeFileSystem fake;
  fake.AddDir("/a/locked/");
  fake.AddDir("/b/locked/");
  fake.FailListing("/a/locked/", EACCES);
  Open(fake);
  QAction* notRead = Action(names::kShowNotRead);
  EXPECT_FALSE(notRead->isEnabled());
  Select("/a", "/b");
  answers.AnswerBox(QMessageBox::Ok);
  Start();
  ASSERT_EQ(S().Result.FileMissingCount + S().Result.DirMissingCount + S().Result.SizeErrorCount,
            0);
  EXPECT_TRUE(Action(names::kSave)->isEnabled());
  EXPECT_TRUE(Button(4)->isEnabledTo(window.get()));
  EXPECT_TRUE(notRead->isEnabled());
  answers.AnswerBox(QMessageBox::Ok);
  notRead->trigger();
  ASSERT_EQ(answers.Boxes.size(), 2u);
  EXPECT_EQ(answers.Boxes[1].Title, "Entries Not Read");
  EXPECT_EQ(answers.Boxes[1].Details, "/a/locked/: Permission denied\n");

  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  EXPECT_FALSE(notRead->isEnabled());
}
