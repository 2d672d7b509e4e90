// The main window with sides that are not directories here: a listing saved by
// vantrel-compare --save-listing, and a tree on another machine reached through a stand-in
// ssh that runs the far side's command line with this machine's shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include <QDialogButtonBox>

#include "MainWindowFixture.h"
#include "RunSides.h"
#include "SettingsStore.h"
#include "frmSelect.h"

namespace {

namespace selectnames = objectnames::selection;

std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// vantrel-compare --save-listing FILE DIR, which must succeed.
void SaveListing(const std::string& file, const std::string& dir) {
  const std::string command =
      std::string(VANTREL_COMPARE) + " --save-listing " + Quoted(file) + " " + Quoted(dir);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class OtherSidesTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The far side finds vantrel-compare on its PATH, as it would once installed.
    // FAKE_SSH_CUT passes that many bytes of the listing on, says why on standard error and
    // ends as a lost connection does; FAKE_SSH_HANG names a file for the client's process id
    // and the client then waits with half a listing sent.
    const std::string program = VANTREL_COMPARE;
    const std::string bin = program.substr(0, program.rfind('/'));
    ssh = trees.temp / "fake-ssh";
    WriteFile(ssh,
              "#!/bin/sh\n"
              "echo $$ $(cut -d' ' -f6 /proc/$$/stat) \"$SSH_ASKPASS_REQUIRE\" > \"$0.env\"\n"
              "while [ \"$1\" != -- ]; do shift; done\n"
              "shift; shift\n"
              "PATH='" +
                  bin +
                  "':$PATH; export PATH\n"
                  "if [ -n \"$FAKE_SSH_CUT\" ]; then\n"
                  "  sh -c \"$1\" | head -c \"$FAKE_SSH_CUT\"\n"
                  "  echo 'Connection reset by peer' >&2; exit 255\n"
                  "fi\n"
                  "if [ -n \"$FAKE_SSH_HANG\" ]; then\n"
                  "  echo $$ > \"$FAKE_SSH_HANG\"\n"
                  "  sh -c \"$1\" | head -c \"$FAKE_SSH_HANG_AFTER\"; exec sleep 60\n"
                  "fi\n"
                  "exec sh -c \"$1\"\n");
    chmod(ssh.c_str(), 0755);
    setenv("VANTREL_SSH", ssh.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VANTREL_SSH");
    unsetenv("SSH_ASKPASS");
    unsetenv("FAKE_SSH_CUT");
    unsetenv("FAKE_SSH_HANG");
    unsetenv("FAKE_SSH_HANG_AFTER");
    MainWindowTest::TearDown();
  }

  // The three boxes and the run's state after comparing first with second.
  QStringList Compared(const std::string& first, const std::string& second) {
    Select(first, second);
    Start();
    return Shown();
  }
  QStringList Shown() { return {BoxText(1), BoxText(2), BoxText(3), Panel(2)}; }

  // Enough names that no compression makes them small: a listing of some hundreds of
  // kilobytes, sent in more than one piece.
  void AddManyFiles() {
    MakeDir(trees.temp / "B/many");
    MakeDir(trees.temp / "A/many");
    std::mt19937_64 random(7);
    for (int i = 0; i < 10000; ++i) {
      const std::string name = std::to_string(random()) + std::to_string(random());
      WriteFile(trees.temp / ("B/many/" + name), "");
      WriteFile(trees.temp / ("A/many/" + name), "");
    }
  }

  DifferentTrees trees;
  std::string ssh;
};

// Chosen in the selection dialog's path field, on the command line or from Recent, a
// listing gives the boxes its tree gives, and Compare Again reads it anew.
TEST_F(OtherSidesTest, AListingStandsForTheTreeItCameFrom) {
  Open();
  const QStringList direct = Compared(trees.A(), trees.B());
  ASSERT_NE(direct[0], "NO DIRECTORY MISSING ERRORS FOUND");
  ASSERT_EQ(direct[3], "Idle");
  const std::string listing = trees.temp / "B.vtl";
  SaveListing(listing, trees.B());

  answers.AnswerBox(QMessageBox::Yes);
  answers.Then([&](QWidget* modal) {
    modal->findChild<QLineEdit*>(selectnames::kPath1)->setText(QString::fromStdString(trees.A()));
    modal->findChild<QLineEdit*>(selectnames::kPath2)->setText(QString::fromStdString(listing));
    modal->findChild<QPushButton*>(selectnames::kOK)->click();
  });
  Action(names::kNewSession)->trigger();
  Action(names::kSelect)->trigger();
  Start();
  EXPECT_EQ(Shown(), direct);
  // The listed root names the side, as the report does.
  EXPECT_EQ(S().Tree[1].RootPath, trees.B() + "/");
  ASSERT_EQ(vantrel::BuildReport(S()), "");
  // The report shows its paths in capitals.
  EXPECT_NE(ReadFile(vantrel::ReportPath(S()))
                .find(QString::fromStdString(trees.B() + "/").toUpper().toStdString()),
            std::string::npos);

  Action(names::kCompareAgain)->trigger();
  EXPECT_EQ(Shown(), direct);

  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  window->ChooseRecent(0);
  EXPECT_EQ(vantrel::ReadRecentPairs().front().Second, listing);
  Start();
  EXPECT_EQ(Shown(), direct);

  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  EXPECT_EQ(ReadStartArguments({trees.A(), listing}, true).Problem, "");
}

// A listing scanned otherwise than the run would scan its tree is told of after the run,
// which still compares.
TEST_F(OtherSidesTest, AListingMadeWithOtherOptionsIsSaid) {
  Open();
  const std::string listing = trees.temp / "B.vtl";
  SaveListing(listing, trees.B());
  Action(names::kFollowLinks)->setChecked(true);
  answers.AnswerBox(QMessageBox::Ok);
  Compared(trees.A(), listing);
  ASSERT_EQ(answers.Boxes.size(), 1U);
  EXPECT_EQ(answers.Boxes[0].Text, "The trees read from elsewhere said:");
  EXPECT_EQ(answers.Boxes[0].Informative.toStdString(),
            listing + " was listed without following symbolic links, this comparison follows them");
  EXPECT_NE(BoxText(1), "");
}

// Browse's own folder dialog shows listing files beside the directories and takes either.
TEST_F(OtherSidesTest, BrowsePicksAListingOrADirectory) {
  const std::string listing = trees.temp / "B.vtl";
  SaveListing(listing, trees.B());
  Open();
  for (const std::string& pick : {listing, trees.A()}) {
    bool acceptable = false;
    answers.Then([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      // As the user types the name, or clicks it in the list, which puts it there.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(pick.substr(pick.rfind('/') + 1)));
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      QPushButton* choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
      if (choose == nullptr && buttons) choose = buttons->button(QDialogButtonBox::Save);
      acceptable = choose != nullptr && choose->isEnabled();
      if (acceptable)
        choose->click();
      else
        dialog->reject();
    });
    const QString chosen = frmSelect::ChooseFolder(window.get(), QStringLiteral("Directory #2"),
                                                   QString::fromStdString(trees.temp.Path()));
    EXPECT_TRUE(acceptable) << pick;
    EXPECT_EQ(chosen.toStdString(), pick);
  }
}

// A listing cut short or damaged never gives a complete run: one whose header cannot be read
// is refused before the run, one cut short ends it as not complete, each with the reason.
TEST_F(OtherSidesTest, ADamagedListingIsSaidAndNeverAComparison) {
  AddManyFiles();
  const std::string listing = trees.temp / "B.vtl";
  SaveListing(listing, trees.B());
  const std::string whole = ReadFile(listing);
  ASSERT_GT(whole.size(), 150000u);
  const std::string cut = trees.temp / "cut.vtl";
  WriteFile(cut, whole.substr(0, 140000));
  std::string damaged = whole;
  // In the last piece: the header and the first directories read well.
  damaged[damaged.size() - 500] ^= 0x55;
  WriteFile(trees.temp / "damaged.vtl", damaged);
  std::string header = whole;
  for (size_t i = 20; i < 60; ++i)
    header[i] = 'x';
  WriteFile(trees.temp / "header.vtl", header);
  Open();

  // The fault each is found by; a damaged byte may be found in more than one way.
  const std::pair<const char*, const char*> faults[] = {
      {"cut.vtl", "the file is cut short"}, {"damaged.vtl", "the compressed data is damaged"}};
  for (const auto& [name, fault] : faults) {
    answers.AnswerBox(QMessageBox::Ok);
    EXPECT_EQ(Compared(trees.A(), trees.temp / name)[3], "Not complete") << name;
    ASSERT_EQ(answers.Boxes.size(), 1u) << name;
    EXPECT_EQ(answers.Boxes[0].Title, "Entries Not Read");
    const QString said = answers.Boxes[0].Details;
    EXPECT_TRUE(said.contains(QString::fromStdString(trees.temp / name) + ": at byte ") &&
                said.contains(QLatin1String(fault)))
        << said.toStdString();
    answers.Boxes.clear();
    answers.AnswerBox(QMessageBox::Yes);
    Action(names::kNewSession)->trigger();
    answers.Boxes.clear();
  }

  // Refused where it is chosen, and where it was chosen before it was damaged, at Start.
  const std::string refusal = SideRefusal(trees.temp / "header.vtl");
  EXPECT_EQ(refusal.rfind(trees.temp / "header.vtl: ", 0), 0u) << refusal;
  EXPECT_NE(ReadStartArguments({trees.A(), trees.temp / "header.vtl"}, true).Problem, "");
  answers.AnswerBox(QMessageBox::Ok);
  Select(trees.A(), trees.temp / "header.vtl");
  Start();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_EQ(answers.Boxes[0].Text, "The comparison cannot begin.");
  EXPECT_EQ(answers.Boxes[0].Informative.toStdString(), refusal);
  EXPECT_EQ(States(), kReady);
}

// host:PATH in a path field runs ssh for each run and gives the boxes the tree gives; a
// connection lost mid-stream ends the run as not complete, with what the far side said
// after its host's name.
TEST_F(OtherSidesTest, ARemoteTreeComparesAsTheTreeAndALostConnectionIsSaid) {
  AddManyFiles();
  Open();
  const QStringList direct = Compared(trees.A(), trees.B());
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  setenv("SSH_ASKPASS", "/bin/false", 1);
  EXPECT_EQ(Compared(trees.A(), "far:" + trees.B()), direct);
  // The client leads a session of its own, with no terminal, and ssh prefers SSH_ASKPASS.
  std::istringstream env(ReadFile(ssh + ".env"));
  std::string pid, session, require;
  env >> pid >> session >> require;
  EXPECT_EQ(session, pid);
  EXPECT_EQ(require, "prefer");
  EXPECT_EQ(vantrel::ReadRecentPairs().front().Second, "far:" + trees.B());
  Action(names::kCompareAgain)->trigger();
  EXPECT_EQ(Shown(), direct);

  setenv("FAKE_SSH_CUT", "180000", 1);
  answers.Boxes.clear();
  answers.AnswerBox(QMessageBox::Ok);
  answers.AnswerBox(QMessageBox::Ok);
  Action(names::kCompareAgain)->trigger();
  EXPECT_EQ(Panel(2), "Not complete");
  ASSERT_EQ(answers.Boxes.size(), 2u);
  EXPECT_EQ(answers.Boxes[0].Title, "Entries Not Read");
  EXPECT_EQ(answers.Boxes[1].Text, "The trees read from elsewhere said:");
  EXPECT_NE(answers.Boxes[1].Informative.indexOf("far: Connection reset by peer"), -1)
      << answers.Boxes[1].Informative.toStdString();

  // No connection at all: the run does not begin.
  unsetenv("FAKE_SSH_CUT");
  setenv("VANTREL_SSH", (trees.temp / "no-ssh").c_str(), 1);
  answers.Boxes.clear();
  answers.AnswerBox(QMessageBox::Ok);
  Action(names::kCompareAgain)->trigger();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_EQ(answers.Boxes[0].Text, "The comparison cannot begin.");
  EXPECT_NE(answers.Boxes[0].Informative.indexOf("to reach far"), -1)
      << answers.Boxes[0].Informative.toStdString();
}

// Stop while the far side sends nothing more, before the run has begun (nothing of the
// listing has come) or during it: the client is killed by its process id, and the window
// ends as a stop leaves it, with nothing said of entries not read.
TEST_F(OtherSidesTest, StopDuringARemoteRunEndsTheClient) {
  AddManyFiles();
  const std::string pidFile = trees.temp / "client.pid";
  setenv("FAKE_SSH_HANG", pidFile.c_str(), 1);
  Open();
  struct Case {
    const char* sent;  // bytes of the listing before the client waits
    bool runBegins;
  };
  for (const Case& c : {Case{"0", false}, Case{"200000", true}}) {
    unlink(pidFile.c_str());
    setenv("FAKE_SSH_HANG_AFTER", c.sent, 1);
    Select(trees.A(), "far:" + trees.B());
    QTimer stopper;
    bool hidden = false;
    QObject::connect(&stopper, &QTimer::timeout, window.get(), [&] {
      if (!Exists(pidFile) || S().RunActive != c.runBegins) return;
      stopper.stop();
      // Before the run there is nothing to pause: the progress window stays.
      if (!c.runBegins) {
        Progress()
            ->findChild<QPushButton*>(QString::fromLatin1(progressnames::kPauseButton))
            ->click();
        hidden = Progress() == nullptr || !Progress()->isVisible();
      }
      QTimer::singleShot(300, window.get(), [this] { window->Stop(); });
    });
    stopper.start(20);
    Start();
    EXPECT_EQ(Panel(2), c.runBegins ? "Stopped" : "Idle") << c.sent;
    EXPECT_FALSE(hidden) << c.sent;
    if (!c.runBegins) EXPECT_EQ(States(), kReady);
    EXPECT_TRUE(S().Result.ReadProblems.empty()) << c.sent;
    const pid_t client = std::atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(client, 0);
    EXPECT_EQ(kill(client, 0), -1) << c.sent;
    EXPECT_EQ(errno, ESRCH);
    if (c.runBegins) break;
    // Back where Select left it: the same pair can be started again.
    EXPECT_EQ(vantrel::StateOf(S()), vantrel::RunState::Ready);
  }
}

}  // namespace
