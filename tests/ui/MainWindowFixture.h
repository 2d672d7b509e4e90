#pragma once

// The main window's tests share one fixture: the window opened as the program opens it, on
// the offscreen platform, with the forced end of its close sequence observed instead of
// taken. Runs go over small trees on disk (or an in-memory file system where a failure is
// needed); message boxes and the save dialog are answered from a timer after what they show
// has been recorded.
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
#include "ObjectNames.h"
#include "RecordActions.h"
#include "Report.h"
#include "ResultView.h"
#include "SignalWatcher.h"
#include "StartArguments.h"
#include "StatusHints.h"
#include "TestSupport.h"
#include "WindowRules.h"
#include "frmMain.h"
#include "frmProgress.h"

// Failures show the text, not its bytes.
namespace names = objectnames::mainwindow;
namespace progressnames = objectnames::progress;

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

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

inline void ClearSettings() {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.clear();
  store.sync();
}

inline void StoreSettings(const char* left, const char* top, const char* width,
                          const char* height) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue("Settings/MainLeft", left);
  store.setValue("Settings/MainTop", top);
  store.setValue("Settings/MainWidth", width);
  store.setValue("Settings/MainHeight", height);
  store.sync();
}

inline QStringList StoredSettings() {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  QStringList values;
  for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight"}) {
    values << store.value(QStringLiteral("Settings/") + key, "absent").toString();
  }
  return values;
}

// An error file as a result box shows it: CR LF read as a line end.
inline QString AsShown(const std::string& bytes) {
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
    const char* keys[] = {names::kSelectButton, names::kSaveButton, names::kStartButton,
                          names::kStopButton};
    return Find<QToolButton>(keys[index / 2 - 1]);
  }
  template <class T>
  T* Find(const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The item of File > Recent for pair number (from 1).
  static std::string RecentPairItem(int number) {
    return names::kRecentPairPrefix + std::to_string(number);
  }
  ResultView* Box(int number) {
    const char* const boxes[] = {names::kDirMissingBox, names::kFileMissingBox,
                                 names::kSizeErrorBox};
    return Find<ResultView>(boxes[number - 1]);
  }
  QString BoxText(int number) { return Box(number)->toPlainText(); }
  QString Panel(int number) {
    return Find<QLabel>(number == 1 ? names::kMessagePanel : names::kRunStatePanel)->text();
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
  void Start() { Action(names::kStart)->trigger(); }

  // Runs a command from the event loop, as the user's click inside a pause would.
  void Later(std::function<void()> command) {
    QTimer::singleShot(0, window.get(), std::move(command));
  }

  // Pauses the run at the first yield where the condition holds, and runs the commands of
  // `whilePaused` from inside the pause.
  void PauseWhen(std::function<bool()> condition, std::function<void()> whilePaused) {
    window->OnYield = [this, condition = std::move(condition), whilePaused = std::move(whilePaused),
                       paused = false](int64_t) mutable {
      if (paused || !condition()) return;
      paused = true;
      Later(whilePaused);
      Progress()
          ->findChild<QPushButton*>(QString::fromLatin1(progressnames::kPauseButton))
          ->click();
    };
  }

  // Menu items and toolbar buttons in a line, for comparison with a row of the state table.
  // A button's own state counts, not that of the window around it.
  std::string States() {
    auto on = [](bool enabled) { return enabled ? "on" : "off"; };
    auto enabled = [this](QToolButton* button) { return button->isEnabledTo(window.get()); };
    std::ostringstream line;
    line << "window " << on(window->isEnabled()) << ", select "
         << on(Action(names::kSelect)->isEnabled()) << "/" << on(enabled(Button(2))) << ", save "
         << on(Action(names::kSave)->isEnabled()) << "/" << on(enabled(Button(4))) << ", start "
         << on(Action(names::kStart)->isEnabled()) << " "
         << Action(names::kStart)->text().toStdString() << ", button 6 " << on(enabled(Button(6)))
         << " " << Button(6)->text().toStdString() << " (" << Button(6)->toolTip().toStdString()
         << "), stop " << on(Action(names::kStop)->isEnabled()) << "/" << on(enabled(Button(8)))
         << ", panel 2 " << Panel(2).toStdString();
    for (const char* always : {names::kNewSession, names::kExit, names::kAbout, names::kContact}) {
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
// Its report says it is not complete, so Save Results is available even without a record.
const char* const kStoppedWithoutErrors =
    "window on, select off/off, save on/on, start off &Resume, button 6 off Resume (Resume "
    "Comparing Directories), stop off/off, panel 2 Stopped";

// A drag of folders from a file manager, as URLs.
inline void DropOn(QWidget* box, const std::vector<std::string>& paths, bool* accepted = nullptr) {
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

// Answers the next modal window by recording its name and closing it.
inline void RecordAndClose(vantrel::test::ModalAnswers& answers, std::vector<QString>& seen) {
  answers.Then([&seen](QWidget* modal) {
    seen.push_back(modal->objectName());
    qobject_cast<QDialog*>(modal)->reject();
  });
}
