// The main window, the session commands, the progress window and the status bar hints, on
// the offscreen platform. Runs go over small trees on disk (or an in-memory file system where
// a failure is needed); message boxes and the save dialog are answered from a timer after
// what they show has been recorded.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "DirectoryList.h"
#include "DisplayForms.h"
#include "ErrorRecord.h"
#include "FileSystem.h"
#include "ModalAnswers.h"
#include "Report.h"
#include "ResultView.h"
#include "SignalWatcher.h"
#include "StartArguments.h"
#include "TestSupport.h"
#include "WindowRules.h"
#include "frmMain.h"
#include "frmProgress.h"

// Failures show the text, not its bytes.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

namespace {

using vantrel::test::CrLfLines;
using vantrel::test::Exists;
using vantrel::test::FakeFileSystem;
using vantrel::test::MakeDir;
using vantrel::test::MissingRecordLine;
using vantrel::test::ModalAnswers;
using vantrel::test::ReadFile;
using vantrel::test::SeenBox;
using vantrel::test::SizeRecordLines;
using vantrel::test::TempDir;
using vantrel::test::WriteFile;

void ClearSettings() {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.clear();
  store.sync();
}

void StoreSettings(const char* left, const char* top, const char* width, const char* height) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue("Settings/MainLeft", left);
  store.setValue("Settings/MainTop", top);
  store.setValue("Settings/MainWidth", width);
  store.setValue("Settings/MainHeight", height);
  store.sync();
}

QStringList StoredSettings() {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  QStringList values;
  for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight"}) {
    values << store.value(QStringLiteral("Settings/") + key, "absent").toString();
  }
  return values;
}

// An error file as a result box shows it: CR LF read as a line end.
QString AsShown(const std::string& bytes) {
  QString text = QString::fromUtf8(QByteArray::fromStdString(bytes));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSettings(); }

  void TearDown() override {
    if (window) window->close();
    window.reset();
    vantrel::test::ExpectAllAnswered(answers);
  }

  // Opens the main window as the program does, with the forced end of the close sequence
  // observed instead of taken. Like the real end, the observer lets nothing of a suspended
  // run go on: it asks the run to stop and releases a pause.
  void Open(vantrel::FileSystem& fileSystem, bool show = true) {
    window = std::make_unique<frmMain>(fileSystem);
    window->Terminate = [this] {
      ++terminations;
      window->session().StopRequested = true;
      window->session().Proceed = true;
    };
    ASSERT_EQ(window->Load(), QString());
    workDir = window->session().WorkDir;
    if (show) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
  }
  void Open() { Open(disk); }

  vantrel::Session& S() { return window->session(); }
  QAction* Action(const char* name) {
    auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  // Toolbar button 2, 4, 6 or 8, found by its key.
  QToolButton* Button(int index) {
    const char* keys[] = {"Select", "Save", "Start", "Stop"};
    return Find<QToolButton>(keys[index / 2 - 1]);
  }
  template <class T>
  T* Find(const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  ResultView* Box(int number) {
    return Find<ResultView>(qPrintable(QStringLiteral("Text%1").arg(number)));
  }
  QString BoxText(int number) { return Box(number)->toPlainText(); }
  QString Panel(int number) {
    return Find<QLabel>(qPrintable(QStringLiteral("Panel%1").arg(number)))->text();
  }
  frmProgress* Progress() { return window->ProgressWindow(); }

  // Lets every event already queued run, without waiting for more: what follows checks that
  // nothing further happened.
  static void DeliverPendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // After a pointer move: the panel comes to show the hint; with no hint expected, it still
  // shows what it had once the move has been handled.
  void ExpectPanelAfterMove(const QString& expected, bool changes) {
    if (changes) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return Panel(1) == expected; }))
          << "panel 1 shows " << Panel(1).toStdString();
    } else {
      DeliverPendingEvents();
      EXPECT_EQ(Panel(1), expected);
    }
  }

  // Chooses two directories as the selection dialog's OK would, with the Select command's
  // own steps after it. The dialog has tests of its own.
  void Select(const std::string& first, const std::string& second) {
    window->ChooseDirectories(first, second);
  }

  // Start or Resume from the Run menu; a run stays inside until it has finished.
  void Start() { Action("mnuRunStart")->trigger(); }

  // Runs a command from the event loop, as the user's click inside a pause would.
  void Later(std::function<void()> command) {
    QTimer::singleShot(0, window.get(), std::move(command));
  }

  // Pauses the run at the first yield where the condition holds, and runs the commands of
  // `whilePaused` from inside the pause.
  void PauseWhen(std::function<bool()> condition, std::function<void()> whilePaused) {
    window->OnYield = [this, condition, whilePaused, paused = false](int64_t) mutable {
      if (paused || !condition()) return;
      paused = true;
      Later(whilePaused);
      Progress()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    };
  }

  // Menu items and toolbar buttons in a line, for comparison with a row of the state table.
  // A button's own state counts, not that of the window around it.
  std::string States() {
    auto on = [](bool enabled) { return enabled ? "on" : "off"; };
    auto enabled = [this](QToolButton* button) { return button->isEnabledTo(window.get()); };
    std::ostringstream line;
    line << "window " << on(window->isEnabled()) << ", select "
         << on(Action("mnuFileSelect")->isEnabled()) << "/" << on(enabled(Button(2))) << ", save "
         << on(Action("mnuFileSave")->isEnabled()) << "/" << on(enabled(Button(4))) << ", start "
         << on(Action("mnuRunStart")->isEnabled()) << " "
         << Action("mnuRunStart")->text().toStdString() << ", button 6 " << on(enabled(Button(6)))
         << " " << Button(6)->text().toStdString() << " (" << Button(6)->toolTip().toStdString()
         << "), stop " << on(Action("mnuRunStop")->isEnabled()) << "/" << on(enabled(Button(8)))
         << ", panel 2 " << Panel(2).toStdString();
    for (const char* always : {"mnuFileNew", "mnuFileExit", "mnuHelpAbout", "mnuHelpContact"}) {
      if (!Action(always)->isEnabled()) line << ", " << always << " off";
    }
    return line.str();
  }

  std::unique_ptr<vantrel::FileSystem> ownDisk = vantrel::MakeDiskFileSystem(1);
  vantrel::FileSystem& disk = *ownDisk;
  ModalAnswers answers;
  std::unique_ptr<frmMain> window;
  std::string workDir;
  int terminations = 0;
};

// Two small trees with a difference of every kind: "gone" exists only in A and "extra" only
// in B, "only.txt" only in B's root and "common/onlyA.txt" only in A, and "size.txt" has 3
// bytes in A and 5 in B.
struct DifferentTrees {
  DifferentTrees() {
    for (const char* dir : {"A", "A/common", "A/gone", "B", "B/common", "B/extra"}) {
      MakeDir(temp / dir);
    }
    WriteFile(temp / "A/common/x.txt", "x");
    WriteFile(temp / "B/common/x.txt", "x");
    WriteFile(temp / "A/common/onlyA.txt", "aa");
    WriteFile(temp / "A/size.txt", "333");
    WriteFile(temp / "B/size.txt", "55555");
    WriteFile(temp / "A/same.txt", "4444");
    WriteFile(temp / "B/same.txt", "4444");
    WriteFile(temp / "B/only.txt", "1");
  }
  std::string A() const { return temp / "A"; }
  std::string B() const { return temp / "B"; }
  TempDir temp;
};

// Six directories on both sides; each has a file in A that B lacks, so the run writes one
// file-missing record per directory, in directory order.
struct SixMissingFiles {
  SixMissingFiles() {
    MakeDir(temp / "A");
    MakeDir(temp / "B");
    for (int i = 1; i <= 6; ++i) {
      const std::string dir = "d" + std::to_string(i);
      MakeDir(temp / ("A/" + dir));
      MakeDir(temp / ("B/" + dir));
      WriteFile(temp / ("A/" + dir + "/f.txt"), "f");
    }
  }
  std::string A() const { return temp / "A"; }
  std::string B() const { return temp / "B"; }
  TempDir temp;
};

const char* const kIdle =
    "window on, select on/on, save off/off, start off &Start, button 6 off Start (Start "
    "comparing directories), stop off/off, panel 2 Idle";
const char* const kReady =
    "window on, select off/off, save off/off, start on &Start, button 6 on Start (Start "
    "comparing directories), stop off/off, panel 2 Idle";
const char* const kRunning =
    "window off, select off/off, save off/off, start on &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop on/on, panel 2 Working...";
const char* const kPaused =
    "window on, select off/off, save off/off, start on &Resume, button 6 on Resume (Resume "
    "Comparing Directories), stop on/on, panel 2 Idle";
const char* const kStopping =
    "window on, select off/off, save off/off, start on &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop on/on, panel 2 Idle";
const char* const kFinishedWithErrors =
    "window on, select off/off, save on/on, start off &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop off/off, panel 2 Idle";
const char* const kFinishedWithoutErrors =
    "window on, select off/off, save off/off, start off &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop off/off, panel 2 Idle";
// A stopped run ends in the finished states, with the status bar saying it was stopped.
const char* const kStoppedWithErrors =
    "window on, select off/off, save on/on, start off &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop off/off, panel 2 Stopped";
const char* const kStoppedWithoutErrors =
    "window on, select off/off, save off/off, start off &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop off/off, panel 2 Stopped";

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
  Action("mnuFileNew")->trigger();
  EXPECT_EQ(States(), kIdle);
  Select(trees.A(), trees.B());
  PauseWhen([&] { return S().FileMissingCount == 2; },
            [&] {
              paused = States();
              Action("mnuRunStop")->trigger();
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

  ASSERT_EQ(S().DirMissingCount, 2);
  ASSERT_EQ(S().FileMissingCount, 2);
  ASSERT_EQ(S().SizeErrorCount, 1);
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
  Action("mnuFileNew")->trigger();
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
  PauseWhen([&] { return S().FileMissingCount == 2; },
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
  ASSERT_EQ(S().FileMissingCount, 6);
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
  PauseWhen([&] { return S().FileMissingCount == 2; },
            [&] {
              shownInPause = BoxText(2);
              Action("mnuRunStop")->trigger();
            });
  Start();
  EXPECT_EQ(S().FileMissingCount, 2);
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
  PauseWhen([] { return true; },
            [&] {
              frmProgress* progress = Progress();
              readingPhase = progress->findChild<QLabel*>("Label5")->isVisibleTo(progress) &&
                             !progress->findChild<QLabel*>("Label1")->isVisibleTo(progress);
              EXPECT_EQ(BoxText(2), "");  // the empty error files, loaded
              Action("mnuRunStop")->trigger();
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
  Action("mnuFileNew")->trigger();
  Select("/a", "/b");
  window->OnYield = [&, first = yields](int64_t n) {
    if (n - first == last) Action("mnuRunStop")->trigger();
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
  Action("mnuFileNew")->trigger();
  EXPECT_EQ(States(), kIdle);

  Select(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::No);
  Action("mnuFileNew")->trigger();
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

  PauseWhen([&] { return S().FileMissingCount == 2; },
            [&] {
              answers.AnswerBox(QMessageBox::Yes);
              Action("mnuFileNew")->trigger();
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
  EXPECT_EQ(Find<QLineEdit>("Text6")->text(), "");
  EXPECT_EQ(Find<QLineEdit>("Text7")->text(), "");

  // The next Start begins a new run.
  Select(trees.A(), trees.B());
  Start();
  EXPECT_EQ(S().FileMissingCount, 6);
}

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
  Action("mnuFileSave")->trigger();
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
  Action("mnuFileSave")->trigger();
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
  EXPECT_EQ(S().SizeErrorCount, 1);
}

TEST_F(MainWindowTest, TheProgressWindowStandsAloneCentredAndShowsTheRun) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  bool checked = false;
  window->OnYield = [&](int64_t) {
    frmProgress* progress = Progress();
    if (checked || S().FileMissingCount < 1) return;
    checked = true;
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->isWindow());
    EXPECT_EQ(progress->parentWidget(), nullptr);
    EXPECT_EQ(progress->windowTitle(), "Comparing Directories");
    EXPECT_FALSE(progress->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(progress->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(progress->close());  // refused while loaded
    EXPECT_NEAR(progress->frameGeometry().center().x(), window->frameGeometry().center().x(), 1);
    EXPECT_NEAR(progress->frameGeometry().center().y(), window->frameGeometry().center().y(), 1);

    progress->Tick();
    auto* label2 = progress->findChild<QLabel*>("Label2");
    auto* label4 = progress->findChild<QLabel*>("Label4");
    EXPECT_TRUE(label2->isVisibleTo(progress));
    EXPECT_FALSE(progress->findChild<QLabel*>("Label5")->isVisibleTo(progress));
    EXPECT_EQ(label2->text(), vantrel::ProgressLabelText(QString::fromStdString(S().CurrentPath1)));
    EXPECT_EQ(label4->text(), vantrel::ProgressLabelText(QString::fromStdString(S().CurrentPath2)));
    EXPECT_TRUE(label2->text().contains(QStringLiteral("/d1/")));
    EXPECT_NEAR(progress->BarValue(), S().Progress, 0.01);
    auto* timer = progress->findChild<QTimer*>("Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    EXPECT_EQ(progress->findChild<QProgressBar*>("Status")->minimum(), frmProgress::kBarScale);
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

TEST_F(MainWindowTest, LayoutDividesTheClientAreaAndShortensPaths) {
  Open();
  window->resize(560, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(560, 700); }));
  auto* client = window->centralWidget();
  const int width = client->width();
  const int height = client->height();
  auto* frame1 = Find<QGroupBox>("Frame1");
  auto* frame2 = Find<QGroupBox>("Frame2");
  auto* frame3 = Find<QGroupBox>("Frame3");
  const double third = (height - 170) / 3.0;
  EXPECT_EQ(frame1->geometry(), QRect(15, 125, width - 30, qRound(125 + third) - 125));
  EXPECT_EQ(frame2->y(), qRound(125 + third + 10));
  EXPECT_EQ(frame3->y(), qRound(125 + 2 * third + 20));
  EXPECT_EQ(frame3->geometry().bottom() + 1, height - 25);
  EXPECT_EQ(Box(2)->geometry(), QRect(25, qRound(165 + third), width - 50,
                                      qRound(125 + 2 * third) - qRound(165 + third)));
  EXPECT_EQ(Find<QWidget>("tbToolBar")->geometry(), QRect(0, 0, width, 42));
  EXPECT_EQ(Find<QWidget>("StatusBar1")->geometry(), QRect(0, height - 17, width, 17));
  EXPECT_EQ(Find<QWidget>("Frame4")->geometry(), QRect(15, 45, width - 30, 70));
  EXPECT_EQ(Find<QWidget>("Text4")->geometry(), QRect(25, 72, 80, 20));
  EXPECT_EQ(Find<QWidget>("Text5")->geometry(), QRect(25, 93, 80, 20));
  auto* text6 = Find<QLineEdit>("Text6");
  auto* text7 = Find<QLineEdit>("Text7");
  EXPECT_EQ(text6->geometry(), QRect(115, 70, width - 150, 20));
  EXPECT_EQ(text7->geometry(), QRect(115, 90, width - 150, 20));
  EXPECT_TRUE(text6->isReadOnly());
  EXPECT_EQ(text6->text(), "");

  // A long path keeps its tail: (width - 150) / 7 - 5 characters of it.
  const std::string longPath =
      "/srv/archive/projects/customers/2001/reports/quarterly/summaries/final/";
  const std::string shortPath = "/srv/b";
  S().RootPath1 = longPath;
  S().RootPath2 = vantrel::MakeRootPath(shortPath);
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
  EXPECT_EQ(window->ToolbarHint(4395), "Start comparing directories");
  EXPECT_EQ(window->ToolbarHint(4396), "");
  EXPECT_EQ(window->ToolbarHint(4529), "");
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

TEST_F(MainWindowTest, WindowsNameTheirPartsForAssistiveTechnology) {
  SixMissingFiles trees;
  Open();
  struct Named {
    QWidget* Widget;
    const char* Name;
    QAccessible::Role Role;
  };
  auto check = [](const Named& named) {
    ASSERT_NE(named.Widget, nullptr) << named.Name;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(named.Widget);
    ASSERT_NE(face, nullptr) << named.Name;
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(named.Name));
    EXPECT_EQ(face->role(), named.Role) << named.Name;
  };
  for (const Named& named : {
           Named{Box(1), "Directory Missing Errors", QAccessible::EditableText},
           Named{Box(2), "File Missing Errors", QAccessible::EditableText},
           Named{Box(3), "File Size Errors", QAccessible::EditableText},
           Named{Find<QWidget>("Text6"), "Directory #1", QAccessible::EditableText},
           Named{Find<QWidget>("Text7"), "Directory #2", QAccessible::EditableText},
           Named{Find<QWidget>("Panel1"), "Welcome", QAccessible::StaticText},
           Named{Find<QWidget>("Panel2"), "Idle", QAccessible::StaticText},
           Named{Button(2), "Select Directories", QAccessible::Button},
       }) {
    check(named);
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(Box(1))->state().readOnly);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>("Panel1"))
                ->text(QAccessible::Description),
            "Status message");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>("Panel2"))
                ->text(QAccessible::Description),
            "Run state");

  Select(trees.A(), trees.B());
  bool checked = false;
  window->OnYield = [&](int64_t) {
    if (checked || S().FileMissingCount < 1) return;
    checked = true;
    frmProgress* progress = Progress();
    progress->Tick();
    const QString pair = progress->findChild<QLabel*>("Label2")->text();
    for (const Named& named : {
             Named{progress->findChild<QLabel*>("Label1"), "Comparing", QAccessible::StaticText},
             Named{progress->findChild<QLabel*>("Label3"), "with", QAccessible::StaticText},
             Named{progress->findChild<QLabel*>("Label5"), "Reading directory information ...",
                   QAccessible::StaticText},
             Named{progress->findChild<QProgressBar*>("Status"), "Progress",
                   QAccessible::ProgressBar},
             Named{progress->findChild<QPushButton*>("Command1"), "Pause", QAccessible::Button},
         }) {
      check(named);
    }
    auto* label2 = progress->findChild<QLabel*>("Label2");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label2)->text(QAccessible::Name), pair);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label2)->text(QAccessible::Description),
              "Directory of the first tree");
  };
  Start();
  EXPECT_TRUE(checked);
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
  PauseWhen([&] { return S().FileMissingCount == 2; },
            [&] {
              recordsAtClose = S().FileMissingCount;
              Action("mnuFileExit")->trigger();
              EXPECT_EQ(terminations, 1);
              EXPECT_FALSE(Exists(workDir));
              EXPECT_FALSE(S().ProgressVisible);
            });
  Start();
  EXPECT_EQ(recordsAtClose, 2);
  EXPECT_EQ(S().FileMissingCount, 2);
}

TEST_F(MainWindowTest, ASignalInAPauseClosesTheWindowAsExitDoes) {
  SixMissingFiles six;
  Open();
  SignalWatcher watcher([this](int) { window->close(); });
  Select(six.A(), six.B());
  PauseWhen([&] { return S().FileMissingCount == 2; }, [] { raise(SIGTERM); });
  ASSERT_EQ(StoredSettings().front(), "absent");
  Start();
  // The pause's wait woke for the signal: the window closed as Exit closes it, and the run
  // never resumed.
  EXPECT_EQ(terminations, 1);
  EXPECT_FALSE(Exists(workDir));
  EXPECT_NE(StoredSettings().front(), "absent");
  EXPECT_EQ(S().FileMissingCount, 2);
}

TEST_F(MainWindowTest, HelpItemsOpenTheirDialogsOverTheMainWindow) {
  Open();
  for (const char* item : {"mnuHelpAbout", "mnuHelpContact"}) {
    QString shown;
    answers.Then([&shown, this](QWidget* modal) {
      shown = QString::fromLatin1(modal->metaObject()->className());
      EXPECT_EQ(modal->parentWidget(), window.get());
      qobject_cast<QDialog*>(modal)->reject();
    });
    const std::string before = States();
    Action(item)->trigger();
    EXPECT_EQ(shown, QString::fromLatin1(item) == "mnuHelpAbout" ? "frmAbout" : "frmContact");
    EXPECT_EQ(States(), before);
  }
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

TEST_F(MainWindowTest, SelectWithTheDialogsOkMakesTheSessionReady) {
  Open();
  // Cancelled, the dialog leaves the session idle.
  answers.Then([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  Action("mnuFileSelect")->trigger();
  EXPECT_FALSE(S().DirsSelected);
  EXPECT_EQ(States(), kIdle);
  EXPECT_EQ(Find<QLineEdit>("Text6")->text(), "");

  answers.Then([](QWidget* modal) {
    EXPECT_STREQ(modal->metaObject()->className(), "frmSelect");
    modal->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
  });
  Button(2)->click();
  ASSERT_TRUE(S().DirsSelected);
  EXPECT_EQ(States(), kReady);
  // The dialog starts in the program's working directory on both sides.
  const std::string here = vantrel::MakeRootPath(QDir::currentPath().toStdString());
  EXPECT_EQ(S().RootPath1, here);
  auto* text6 = Find<QLineEdit>("Text6");
  EXPECT_EQ(text6->text(), vantrel::PathDisplayForm(QString::fromStdString(here), text6->width()));
}

}  // namespace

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
  const int third = first.size() + second.size();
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
  QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(Find<QWidget>("Panel2"));
  EXPECT_EQ(panel->text(QAccessible::Name), "Idle");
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
      Action("mnuRunStart")->trigger();
    });
    QTest::keyClick(progress, Qt::Key_Escape);
  };
  Start();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(paused);
  EXPECT_EQ(S().FileMissingCount, 6);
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
  EXPECT_EQ(S().RootPath1, vantrel::MakeRootPath(trees.A()));
  EXPECT_EQ(S().FileMissingCount, 2);
  window->close();
  window.reset();

  // One directory is the first side, waiting for the second; a problem is said in a box and
  // nothing is chosen or started.
  Open(disk, false);
  window->TakeStartArguments(ReadStartArguments({trees.A()}, false));
  EXPECT_EQ(States(), kIdle);
  auto* text6 = Find<QLineEdit>("Text6");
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

// A drag of folders from a file manager, as URLs.
void DropOn(QWidget* box, const std::vector<std::string>& paths, bool* accepted = nullptr) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data.setUrls(urls);
  const QPoint at = box->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &drop);
  if (accepted) *accepted = enter.isAccepted() && drop.isAccepted();
}

TEST_F(MainWindowTest, FoldersDroppedOnThePathBoxesChooseTheirSides) {
  DifferentTrees trees;
  WriteFile(trees.temp / "file.txt", "x");
  Open();
  auto* text6 = Find<QLineEdit>("Text6");
  auto* text7 = Find<QLineEdit>("Text7");
  const QString a = QString::fromStdString(vantrel::MakeRootPath(trees.A()));
  const QString b = QString::fromStdString(vantrel::MakeRootPath(trees.B()));

  // One folder on the second box waits there; the first box's folder completes the pair.
  bool accepted = false;
  DropOn(text7, {trees.B()}, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(States(), kIdle);
  EXPECT_EQ(text6->text(), "");
  EXPECT_EQ(text7->text(), vantrel::PathDisplayForm(b, text7->width()));
  DropOn(text6, {trees.A()});
  EXPECT_EQ(States(), kReady);
  EXPECT_EQ(S().RootPath1, a.toStdString());
  EXPECT_EQ(S().RootPath2, b.toStdString());

  // In the ready state a drop replaces its side; two folders fill both in their order.
  DropOn(text6, {trees.B()});
  EXPECT_EQ(S().RootPath1, b.toStdString());
  EXPECT_EQ(S().RootPath2, b.toStdString());
  DropOn(text7, {trees.A(), trees.B()});
  EXPECT_EQ(S().RootPath1, a.toStdString());
  EXPECT_EQ(S().RootPath2, b.toStdString());

  // A file is not a folder to compare.
  DropOn(text6, {trees.temp / "file.txt"}, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(S().RootPath1, a.toStdString());

  // Once a run has begun, the pair stays until New Session.
  Start();
  DropOn(text6, {trees.B()}, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(S().RootPath1, a.toStdString());
  EXPECT_EQ(States(), kFinishedWithErrors);
}

// Answers the next modal window by recording its name and closing it.
void RecordAndClose(vantrel::test::ModalAnswers& answers, std::vector<QString>& seen) {
  answers.Then([&seen](QWidget* modal) {
    seen.push_back(modal->objectName());
    qobject_cast<QDialog*>(modal)->reject();
  });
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
  EXPECT_EQ(seen, (std::vector<QString>{"frmAbout", "frmSelect"}));
  EXPECT_EQ(States(), kIdle);

  Select(trees.A(), trees.B());
  press(Qt::Key_F5);
  EXPECT_EQ(States(), kFinishedWithErrors);
  EXPECT_EQ(S().SizeErrorCount, 1);
  EXPECT_EQ(Find<QLabel>("Count1")->text(), "2 errors");
  EXPECT_EQ(Find<QLabel>("Count3")->text(), "1 error");
  RecordAndClose(answers, seen);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(seen.back(), "CommonDialog1");

  // F5 after a finished run compares the same pair anew; nothing else is asked.
  WriteFile(trees.temp / "B/size.txt", "333");
  const int64_t yieldsBefore = window->Yields();
  EXPECT_TRUE(Action("mnuRunAgain")->isEnabled());
  press(Qt::Key_F5);
  EXPECT_GT(window->Yields(), yieldsBefore);
  EXPECT_EQ(S().SizeErrorCount, 0);
  EXPECT_EQ(BoxText(3), "NO FILE SIZE ERRORS FOUND");
  EXPECT_EQ(Find<QLabel>("Count3")->text(), "none");
  EXPECT_EQ(States(), kFinishedWithErrors);
  EXPECT_EQ(S().RootPath1, vantrel::MakeRootPath(trees.A()));

  answers.AnswerBox(QMessageBox::Yes);
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(States(), kIdle);
  EXPECT_FALSE(Find<QLabel>("Count1")->isVisible());
  EXPECT_FALSE(Action("mnuRunAgain")->isEnabled());

  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(terminations, 1);  // closed after a reset, as File > Exit does
}

TEST_F(MainWindowTest, CompareAgainIsOnlyForAFinishedRunAndClearsSave) {
  SixMissingFiles trees;
  Open();
  QAction* again = Action("mnuRunAgain");
  EXPECT_FALSE(again->isEnabled());
  Select(trees.A(), trees.B());
  EXPECT_FALSE(again->isEnabled());
  bool enabledDuringRun = true;
  window->OnYield = [&](int64_t) { enabledDuringRun = again->isEnabled(); };
  Start();
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(again->isEnabled());
  EXPECT_EQ(Find<QLabel>("Count2")->text(), "6 errors");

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
  EXPECT_EQ(Find<QLabel>("Count2")->text(), "none");
}

TEST_F(MainWindowTest, FollowSymbolicLinksIsRememberedAndHoldsForWholeRuns) {
  TempDir temp;
  for (const char* dir : {"A", "A/real", "B", "B/real", "B/link"})
    MakeDir(temp / dir);
  ASSERT_EQ(symlink("real", (temp / "A/link").c_str()), 0);
  for (const char* file : {"A/real/f", "B/real/f", "B/link/f"})
    WriteFile(temp / file, "f");
  Open();
  QAction* follow = Action("mnuRunFollowLinks");
  EXPECT_TRUE(follow->isCheckable());
  EXPECT_FALSE(follow->isChecked());

  // Not followed, A/link is a file where B has a directory.
  Select(temp / "A", temp / "B");
  Start();
  EXPECT_EQ(S().DirMissingCount, 1);
  EXPECT_EQ(S().FileMissingCount, 1);

  answers.AnswerBox(QMessageBox::Yes);
  Action("mnuFileNew")->trigger();
  follow->trigger();
  EXPECT_TRUE(S().FollowLinks);
  bool availableDuringRun = true;
  window->OnYield = [&](int64_t) { availableDuringRun = follow->isEnabled(); };
  Select(temp / "A", temp / "B");
  Start();
  EXPECT_FALSE(availableDuringRun);
  EXPECT_TRUE(follow->isEnabled());
  EXPECT_EQ(S().DirMissingCount, 0);
  EXPECT_EQ(S().FileMissingCount, 0);
  window->close();
  window.reset();

  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  EXPECT_TRUE(store.value("Settings/FollowLinks").toBool());
  Open();
  EXPECT_TRUE(Action("mnuRunFollowLinks")->isChecked());
  EXPECT_TRUE(S().FollowLinks);
}

TEST_F(MainWindowTest, ExclusionsAreEditedOneALineAndRemembered) {
  DifferentTrees trees;
  Open();
  answers.Then([](QWidget* modal) {
    auto* lines = modal->findChild<QPlainTextEdit*>(QStringLiteral("Patterns"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->toPlainText(), "");
    lines->setPlainText("gone\n\n*.txt\n");
    qobject_cast<QDialog*>(modal)->accept();
  });
  Action("mnuRunExclusions")->trigger();
  EXPECT_EQ(S().ExcludePatterns, (std::vector<std::string>{"gone", "*.txt"}));
  bool availableDuringRun = true;
  window->OnYield = [&](int64_t) { availableDuringRun = Action("mnuRunExclusions")->isEnabled(); };
  Select(trees.A(), trees.B());
  Start();
  EXPECT_FALSE(availableDuringRun);
  EXPECT_EQ(S().DirMissingCount, 1);  // only "extra"
  EXPECT_EQ(S().FileMissingCount, 0);
  EXPECT_EQ(S().SizeErrorCount, 0);
  window->close();
  window.reset();

  // The next window starts with them, and shows them when the dialog opens again; Cancel
  // keeps them.
  Open();
  EXPECT_EQ(S().ExcludePatterns, (std::vector<std::string>{"gone", "*.txt"}));
  answers.Then([](QWidget* modal) {
    EXPECT_EQ(modal->findChild<QPlainTextEdit*>(QStringLiteral("Patterns"))->toPlainText(),
              "gone\n*.txt");
    qobject_cast<QDialog*>(modal)->reject();
  });
  Action("mnuRunExclusions")->trigger();
  EXPECT_EQ(S().ExcludePatterns.size(), 2u);
}

TEST_F(MainWindowTest, TheRecentListOffersTheLastPairsAgain) {
  DifferentTrees trees;
  MakeDir(trees.temp / "C");
  Open();
  auto recent = [&] {
    emit Find<QMenu>("mnufile")->aboutToShow();
    std::vector<QString> items;
    for (QAction* item : Find<QMenu>("mnuFileRecent")->actions())
      items.push_back(item->text());
    return items;
  };
  EXPECT_TRUE(recent().empty());
  EXPECT_FALSE(Find<QMenu>("mnuFileRecent")->menuAction()->isEnabled());

  const std::string a = vantrel::MakeRootPath(trees.A());
  const std::string b = vantrel::MakeRootPath(trees.B());
  const std::string c = vantrel::MakeRootPath(trees.temp / "C");
  Select(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::Yes);
  Action("mnuFileNew")->trigger();
  Select(trees.temp / "C", trees.A());
  answers.AnswerBox(QMessageBox::Yes);
  Action("mnuFileNew")->trigger();
  const std::vector<QString> items = recent();
  EXPECT_EQ(items, (std::vector<QString>{QString::fromStdString("&1  " + c + "  with  " + a),
                                         QString::fromStdString("&2  " + a + "  with  " + b)}));
  EXPECT_TRUE(Find<QMenu>("mnuFileRecent")->menuAction()->isEnabled());

  Find<QAction>("mnuFileRecent2")->trigger();
  EXPECT_EQ(States(), kReady);
  EXPECT_EQ(S().RootPath1, a);
  EXPECT_EQ(S().RootPath2, b);
  EXPECT_EQ(recent().front(), QString::fromStdString("&1  " + a + "  with  " + b));

  // A pair of which one side has gone is said so, and nothing is chosen.
  answers.AnswerBox(QMessageBox::Yes);
  Action("mnuFileNew")->trigger();
  recent();
  ASSERT_EQ(rmdir((trees.temp / "C").c_str()), 0);
  answers.AnswerBox(QMessageBox::Ok);
  Find<QAction>("mnuFileRecent2")->trigger();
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
      opened1 = modal->findChild<DirectoryList*>(QStringLiteral("Dir1"))->Path();
      opened2 = modal->findChild<DirectoryList*>(QStringLiteral("Dir2"))->Path();
      qobject_cast<QDialog*>(modal)->reject();
    });
    window->SelectDirectories();
  };
  Select(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::Yes);
  Action("mnuFileNew")->trigger();
  look();
  EXPECT_EQ(opened1.toStdString(), trees.A());
  EXPECT_EQ(opened2.toStdString(), trees.B());

  DropOn(Find<QLineEdit>("Text7"), {trees.temp / "C"});
  look();
  EXPECT_EQ(opened1.toStdString(), trees.A());
  EXPECT_EQ(opened2.toStdString(), trees.temp / "C");
}

TEST_F(MainWindowTest, CopyPathKeepsTheBytesOfANameThatIsNotUtf8InItsFileUri) {
  TempDir temp;
  for (const char* dir : {"A", "B"})
    MakeDir(temp / dir);
  WriteFile(temp / "A/caf\xe9 100%.txt", "x");
  Open();
  Select(temp / "A", temp / "B");
  Start();
  ASSERT_EQ(S().FileMissingCount, 1);
  window->CopyPath(vantrel::ErrorKind::FileMissing, 0);
  const QByteArray uri = QApplication::clipboard()->mimeData()->data("text/uri-list");
  EXPECT_TRUE(uri.endsWith("/A/caf%E9%20100%25.txt\r\n")) << uri.toStdString();
  EXPECT_EQ(QByteArray::fromPercentEncoding(uri.mid(7).chopped(2)).toStdString(),
            temp / "A/caf\xe9 100%.txt");
}

TEST_F(MainWindowTest, RecordActionsGiveTheExactPathsOfARecord) {
  TempDir temp;
  for (const char* dir : {"A", "A/Sub Dir", "B"})
    MakeDir(temp / dir);
  WriteFile(temp / "A/MiXed Case.txt", "m");
  WriteFile(temp / "A/Size.Txt", "333");
  WriteFile(temp / "B/size.TXT", "55555");
  Open();
  Select(temp / "A", temp / "B");
  Start();
  ASSERT_EQ(S().DirMissingCount, 1);
  ASSERT_EQ(S().FileMissingCount, 1);
  ASSERT_EQ(S().SizeErrorCount, 1);
  using vantrel::ErrorKind;
  QClipboard* clipboard = QApplication::clipboard();
  auto copied = [&](ErrorKind kind, qsizetype line) {
    clipboard->clear();
    window->CopyPath(kind, line);
    return clipboard->text().toStdString();
  };
  // The boxes show the paths upper-cased; Copy Path gives them as they are on disk, and for a
  // size difference the path of the line.
  EXPECT_TRUE(BoxText(2).contains("MIXED CASE.TXT"));
  EXPECT_EQ(copied(ErrorKind::FileMissing, 0), temp / "A/MiXed Case.txt");
  EXPECT_EQ(copied(ErrorKind::DirectoryMissing, 0), temp / "A/Sub Dir");
  EXPECT_EQ(copied(ErrorKind::FileSize, 0), temp / "A/Size.Txt");
  EXPECT_EQ(copied(ErrorKind::FileSize, 1), temp / "B/size.TXT");
  EXPECT_EQ(copied(ErrorKind::FileSize, 2), "") << "an empty line is no record";
  window->CopyPath(ErrorKind::FileMissing, 0);
  EXPECT_EQ(clipboard->mimeData()->data("text/uri-list").toStdString(),
            "file://" +
                QByteArray::fromStdString(temp / "A/MiXed Case.txt")
                    .toPercentEncoding("/")
                    .toStdString() +
                "\r\n");

  window->CopyRecord(ErrorKind::FileSize, 1);
  EXPECT_EQ(clipboard->text(), Box(3)->line(0) + "\n" + Box(3)->line(1));

  const QString tip = Box(2)->LineToolTip(0);
  EXPECT_TRUE(tip.contains(QString::fromStdString(temp / "A/MiXed Case.txt"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QString::fromStdString(temp / "B/"))) << tip.toStdString();

  // Open Containing Folder, from the menu, a double click or Enter: the folder that holds the
  // line's path.
  const auto real = frmMain::OpenFolder;
  std::vector<QUrl> opened;
  frmMain::OpenFolder = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  QMenu menu;
  Box(1)->AddLineActions(menu, 0);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[0]->text(), "Copy &Path");
  EXPECT_EQ(menu.actions()[1]->text(), "&Open Containing Folder");
  EXPECT_EQ(menu.actions()[2]->text(), "Copy &Record");
  for (QAction* action : menu.actions())
    EXPECT_TRUE(action->isEnabled());
  menu.actions()[1]->trigger();
  Box(3)->setFocus();
  QTest::keyClick(Box(3), Qt::Key_Down);
  QTest::keyClick(Box(3), Qt::Key_Return);
  frmMain::OpenFolder = real;
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(temp / "A")),
                                       QUrl::fromLocalFile(QString::fromStdString(temp / "B"))}));

  QMenu blank;
  Box(1)->AddLineActions(blank, 1);
  for (QAction* action : blank.actions())
    EXPECT_FALSE(action->isEnabled());
}
