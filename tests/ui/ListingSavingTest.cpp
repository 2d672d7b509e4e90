// File > Save Listing...: the listing vantrel-compare --save-listing writes, made from the
// window on a thread of its own, stopped without a trace, and a failure said with its reason.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ListingFile.h"
#include "ListingSaving.h"
#include "MainWindowFixture.h"
#include "SettingsStore.h"

namespace {

namespace listingnames = objectnames::listing;

// A listing's header apart from its time, and every record, one line each.
std::vector<std::string> ListingLines(const std::string& file) {
  std::vector<std::string> lines;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << file;
  if (fd < 0) return lines;
  vantrel::ListingReader reader(fd, file);
  EXPECT_TRUE(reader.ReadHeader()) << reader.Failure();
  const vantrel::ListingHeader& header = reader.Header();
  std::string excludes;
  for (const std::string& pattern : header.Excludes)
    excludes += pattern + ",";
  lines.push_back(header.Root + "|" + header.AbsoluteRoot + "|" + header.Host + "|" +
                  std::to_string(header.FollowLinks) + "|" + excludes + "|" +
                  std::to_string(header.Contents));
  vantrel::ListingDirectory dir;
  while (reader.Next(dir)) {
    lines.push_back("D " + dir.Path + "|" + std::to_string(dir.Identity) + "|" +
                    std::to_string(dir.Error));
    for (const vantrel::ListingEntry& e : dir.Entries) {
      lines.push_back("  " + e.Name + "|" + std::to_string(static_cast<int>(e.Type)) + "|" +
                      std::to_string(static_cast<int>(e.ComparedAs)) + "|" +
                      std::to_string(e.Error) + "|" + std::to_string(e.Length) + "|" +
                      std::to_string(e.HasTime) + "|" + std::to_string(e.Seconds) + "." +
                      std::to_string(e.Nanoseconds) + "|" + e.Target + "|" +
                      std::to_string(e.Hashed) + "|" + std::to_string(e.HashError) + "|" +
                      std::to_string(e.Digest.High) + "-" + std::to_string(e.Digest.Low));
    }
  }
  EXPECT_TRUE(reader.AtEnd()) << reader.Failure();
  close(fd);
  return lines;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const QString& name :
       QDir(QString::fromStdString(dir))
           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    names.push_back(name.toStdString());
  }
  return names;
}

}  // namespace

class ListingSavingTest : public MainWindowTest {
 protected:
  // The two dialogs of the command answered: the directory, then the file's name, typed as a
  // user would.
  void AnswerPlaces(const std::string& directory, const std::string& file) {
    for (const auto& [name, typed] : {std::pair{listingnames::kDirectoryDialog, directory},
                                      std::pair{listingnames::kFileDialog, file}}) {
      answers.Then([name = name, typed = typed](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QString::fromLatin1(name));
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString(typed));
        static_cast<QDialog*>(dialog)->accept();
      });
    }
  }
};

// The listing the window saves is the one vantrel-compare --save-listing writes of the same
// tree with the same options, apart from its time; an entry that could not be read is said.
TEST_F(ListingSavingTest, TheListingIsTheCommandLinesAndIsUnavailableDuringARun) {
  TempDir temp;
  const std::string tree = temp / "tree";
  for (const char* dir : {"", "/sub", "/sub/deeper"})
    MakeDir(tree + dir);
  WriteFile(tree + "/a.txt", "alpha");
  WriteFile(tree + "/sub/b.txt", "bravo!");
  WriteFile(tree + "/sub/skip.o", "object");
  WriteFile(tree + "/sub/deeper/c.txt", "charlie");
  ASSERT_EQ(symlink("a.txt", (tree + "/link").c_str()), 0);
  // Followed, a link back up the tree is an entry that cannot be read.
  ASSERT_EQ(symlink("..", (tree + "/sub/up").c_str()), 0);
  // Followed, sub/up/ is listed again as the root's three entries, which a comparison knows
  // by its identity for the root: 10 entries then.
  const struct {
    const char* name;
    bool follow;
    bool contents;
    QStringList exclusions;
    std::vector<std::string> cli;
    QString said;
  } cases[] = {
      {"plain", false, false, {}, {}, "Listing saved: 8 entries"},
      {"with every option",
       true,
       true,
       {"*.o"},
       {"--follow-links", "--content", "--exclude", "*.o"},
       "Listing saved: 10 entries (symbolic links followed; 1 exclusion pattern; digests of "
       "contents recorded)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrel::SaveExclusions(c.exclusions);
    Open();
    Action(names::kFollowLinks)->setChecked(c.follow);
    Action(names::kCompareContents)->setChecked(c.contents);
    const std::string saved = temp / (std::string(c.name) + ".vtl");
    AnswerPlaces(tree, temp / c.name);  // the extension comes from the dialog
    if (c.follow) answers.AnswerBox(QMessageBox::Ok);
    Action(names::kSaveListing)->trigger();
    ASSERT_TRUE(Exists(saved));
    EXPECT_EQ(Panel(1), c.said);
    if (c.follow) {
      ASSERT_EQ(answers.Boxes.size(), 1u);
      EXPECT_EQ(answers.Boxes[0].Title, "Entries Not Read");
      EXPECT_EQ(answers.Boxes[0].Text,
                "1 entry could not be read; the listing records it as not read.");
      EXPECT_TRUE(answers.Boxes[0].Details.startsWith(QString::fromStdString(tree + "/sub/up")))
          << answers.Boxes[0].Details.toStdString();
    }

    std::string command =
        std::string(VANTREL_COMPARE) + " -q --save-listing '" + temp / "cli.vtl" + "'";
    for (const std::string& option : c.cli)
      command += " '" + option + "'";
    command += " '" + tree + "'";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << command;
    const std::vector<std::string> fromWindow = ListingLines(saved);
    EXPECT_EQ(fromWindow, ListingLines(temp / "cli.vtl"));
    EXPECT_GT(fromWindow.size(), 8u);

    // While a run is under way, the command is not offered.
    DifferentTrees trees;
    Select(trees.A(), trees.B());
    bool offeredDuringRun = true;
    window->OnYield = [&](int64_t) { offeredDuringRun = Action(names::kSaveListing)->isEnabled(); };
    Start();
    EXPECT_FALSE(offeredDuringRun);
    EXPECT_TRUE(Action(names::kSaveListing)->isEnabled());
    window->close();
    window.reset();
    answers.Boxes.clear();
  }
}

// Stop in the window that shows the listing being written ends it with no file left behind,
// and the file that was there as it was.
TEST_F(ListingSavingTest, StopLeavesNoFileBehind) {
  TempDir temp;
  MakeDir(temp / "tree");
  MakeDir(temp / "tree/sub");
  WriteFile(temp / "tree/sub/f", "f");
  MakeDir(temp / "out");
  Open();
  std::atomic<bool> stopped{false};
  // The scan waits at a step until Stop has been pressed, so that the window is up. The file
  // it would replace comes once the dialogs have gone (the file dialog would ask first).
  window->Listings().OnYield = [&](int64_t yield) {
    if (yield == 1) WriteFile(temp / "out/tree.vtl", "old");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (yield == 2 && !stopped && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  AnswerPlaces(temp / "tree", temp / "out/tree.vtl");
  QString options;
  answers.Then([&](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), QString::fromLatin1(listingnames::kWindow));
    options = modal->findChild<QLabel*>(QString::fromLatin1(listingnames::kOptionsLabel))->text();
    auto* stop = modal->findChild<QPushButton*>(QString::fromLatin1(listingnames::kStopButton));
    ASSERT_NE(stop, nullptr);
    stop->click();
    stopped = true;
  });
  Action(names::kSaveListing)->trigger();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(options, "Options: symbolic links not followed; no exclusions; no digests of contents");
  EXPECT_EQ(NamesIn(temp / "out"), std::vector<std::string>{"tree.vtl"});
  EXPECT_EQ(ReadFile(temp / "out/tree.vtl"), "old");
  EXPECT_EQ(Panel(1), "Listing stopped: nothing was saved");
}

// A window closed (File > Exit, or a signal) while the listing's thread is held up in a read
// that does not end: the new file is gone before the program ends.
TEST_F(ListingSavingTest, ClosingTheWindowLeavesNoFileBehind) {
  TempDir temp;
  MakeDir(temp / "tree");
  MakeDir(temp / "tree/sub");
  MakeDir(temp / "out");
  Open();
  std::atomic<bool> released{false};
  window->Listings().OnYield = [&](int64_t yield) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (yield == 2 && !released && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  AnswerPlaces(temp / "tree", temp / "out/tree.vtl");
  std::vector<std::string> whileHeld;
  std::vector<std::string> afterClose;
  answers.Then([&](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), QString::fromLatin1(listingnames::kWindow));
    whileHeld = NamesIn(temp / "out");
    window->close();
    afterClose = NamesIn(temp / "out");
    released = true;
  });
  Action(names::kSaveListing)->trigger();
  ASSERT_EQ(whileHeld.size(), 1u);
  EXPECT_EQ(whileHeld[0].rfind("tree.vtl.", 0), 0u) << whileHeld[0];
  EXPECT_EQ(afterClose, std::vector<std::string>{});
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(NamesIn(temp / "out"), std::vector<std::string>{});
}

// A file that cannot be made is said with the system's reason; nothing is written.
TEST_F(ListingSavingTest, AFileThatCannotBeWrittenIsSaidWithItsReason) {
  TempDir temp;
  MakeDir(temp / "tree");
  Open();
  const std::string target = temp / "missing/tree.vtl";
  AnswerPlaces(temp / "tree", target);
  answers.AnswerBox(QMessageBox::Ok);
  Action(names::kSaveListing)->trigger();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  const SeenBox& failure = answers.Boxes[0];
  EXPECT_EQ(failure.Title, "Save Listing");
  EXPECT_EQ(failure.Icon, QMessageBox::Critical);
  EXPECT_TRUE(failure.Text.contains(QString::fromStdString(target))) << failure.Text.toStdString();
  EXPECT_TRUE(
      failure.Informative.startsWith(QString::fromStdString("Cannot create " + target + ".")))
      << failure.Informative.toStdString();
  EXPECT_TRUE(failure.Informative.endsWith(": No such file or directory"))
      << failure.Informative.toStdString();
  EXPECT_EQ(Panel(1), "Listing not saved");
  EXPECT_FALSE(Exists(temp / "missing"));
}
