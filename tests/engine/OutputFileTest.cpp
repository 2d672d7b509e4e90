// The finished report put at each kind of destination, on real files.

#include "OutputFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>

#include "FileSystem.h"
#include "Leftovers.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The entries of a directory other than "." and "..", as `ls -A` would list them.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

constexpr uint32_t kUndefinedId = 0xFFFFFFFF;

struct AclEntry {
  uint16_t tag, permissions;
  uint32_t id;
};

// A POSIX ACL as the kernel stores it in its extended attribute: version 2, then the
// entries, sorted by tag.
std::string AclXattr(const std::vector<AclEntry>& entries) {
  std::string value;
  auto put = [&value](auto number) {
    value.append(reinterpret_cast<const char*>(&number), sizeof number);
  };
  put(uint32_t{2});
  for (const AclEntry& entry : entries) {
    put(entry.tag);
    put(entry.permissions);
    put(entry.id);
  }
  return value;
}

std::string NameOfPath(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = work / "result.txt";
    WriteFile(source, "the new report\r\n");
    test::MakeDir(out / "dir");
    dest = out / "dir/report.txt";
  }

  // Writes the report to a destination and returns the failure's text, "" on success.
  std::string Save(const std::string& destination) {
    OutputFailure failure = WriteOutputFile(source, destination);
    return failure.Failed() ? failure.Text() : "";
  }

  TempDir work, out;
  std::string source, dest;
};

TEST_F(OutputFileTest, NewAndRegularFilesAreReplacedWholeKeepingTheirPermissions) {
  ASSERT_EQ(Save(dest), "");
  EXPECT_EQ(ReadFile(dest), "the new report\r\n");
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(StatOf(dest).st_mode & 07777, 0666 & ~mask);

  for (mode_t mode : {0600, 0640, 0755}) {
    WriteFile(dest, "an older and longer report");
    ASSERT_EQ(chmod(dest.c_str(), mode), 0);
    const ino_t before = StatOf(dest).st_ino;
    ASSERT_EQ(Save(dest), "");
    EXPECT_EQ(ReadFile(dest), "the new report\r\n");
    EXPECT_EQ(StatOf(dest).st_mode & 07777, mode);
    EXPECT_NE(StatOf(dest).st_ino, before) << "replaced by a new file, not written over";
  }
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"report.txt"});
}

// Writing a file never changes the mode that a file made meanwhile by another thread gets.
TEST_F(OutputFileTest, TheUmaskOfTheProcessIsNeverChanged) {
  const mode_t mask = umask(022);
  std::atomic<bool> writing{true};
  std::vector<mode_t> modes;
  std::thread maker([&] {
    for (int k = 0; writing; ++k) {
      const std::string path = out / ("made-" + std::to_string(k % 50));
      unlink(path.c_str());
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      struct stat st;
      if (fd >= 0 && fstat(fd, &st) == 0) modes.push_back(st.st_mode & 0777);
      if (fd >= 0) close(fd);
    }
  });
  for (int k = 0; k < 100; ++k)
    ASSERT_EQ(Save(dest), "");
  writing = false;
  maker.join();
  umask(mask);
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(std::count(modes.begin(), modes.end(), 0644), static_cast<long>(modes.size()));
  EXPECT_EQ(StatOf(dest).st_mode & 0777, 0644u);
}

// A new file gets the mode a new file there gets: the directory's default ACL over the
// umask.
TEST_F(OutputFileTest, ANewFileTakesTheDirectorysDefaultAcl) {
  const mode_t mask = umask(077);
  // user::rwx group::r-x other::r-x, as a default ACL of the directory.
  const std::string acl =
      AclXattr({{0x01, 7, kUndefinedId}, {0x04, 5, kUndefinedId}, {0x20, 5, kUndefinedId}});
  const bool set =
      setxattr((out / "dir").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
  const std::string saved = set ? Save(dest) : "";
  umask(mask);
  if (!set) GTEST_SKIP() << "no POSIX ACLs on " << out.Path();
  EXPECT_EQ(saved, "");
  EXPECT_EQ(StatOf(dest).st_mode & 0777, 0644u) << "the umask 077 would have given 0600";
}

TEST_F(OutputFileTest, ANameAsLongAsAllowedStillGetsItsFileBeside) {
  // The file written beside it must not take a name longer than the longest allowed.
  const std::string name = out / "dir/" + std::string(255, 'n');
  WriteFile(name, "older");
  ASSERT_EQ(Save(name), "");
  EXPECT_EQ(ReadFile(name), "the new report\r\n");
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{std::string(255, 'n')});
}

TEST_F(OutputFileTest, SymbolicLinksAreFollowedAndStay) {
  WriteFile(dest, "older");
  ASSERT_EQ(chmod(dest.c_str(), 0600), 0);
  ASSERT_EQ(symlink("dir/report.txt", (out / "link").c_str()), 0);
  ASSERT_EQ(symlink((out / "link").c_str(), (out / "link-to-link").c_str()), 0);
  ASSERT_EQ(Save(out / "link-to-link"), "");
  EXPECT_TRUE(S_ISLNK(StatOf(out / "link").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf(out / "link-to-link").st_mode));
  EXPECT_EQ(ReadFile(dest), "the new report\r\n");
  EXPECT_EQ(StatOf(dest).st_mode & 07777, 0600);

  // A dangling link gets the file it points to, as a shell redirection would make it.
  ASSERT_EQ(symlink("dir/new.txt", (out / "dangling").c_str()), 0);
  ASSERT_EQ(Save(out / "dangling"), "");
  EXPECT_TRUE(S_ISLNK(StatOf(out / "dangling").st_mode));
  EXPECT_EQ(ReadFile(out / "dir/new.txt"), "the new report\r\n");

  ASSERT_EQ(symlink("loop", (out / "loop").c_str()), 0);
  EXPECT_EQ(Save(out / "loop"),
            "Cannot write " + out / "loop" + ": Too many levels of symbolic links");
  EXPECT_EQ(Entries(out / "dir"), (std::vector<std::string>{"new.txt", "report.txt"}));
}

TEST_F(OutputFileTest, AFileWithOtherHardLinksStaysTheSameFile) {
  WriteFile(dest, "an older report that is longer than the new one");
  ASSERT_EQ(link(dest.c_str(), (out / "other-name").c_str()), 0);
  const ino_t before = StatOf(dest).st_ino;
  ASSERT_EQ(Save(dest), "");
  EXPECT_EQ(StatOf(dest).st_ino, before);
  EXPECT_EQ(StatOf(dest).st_nlink, 2u);
  EXPECT_EQ(ReadFile(out / "other-name"), "the new report\r\n");
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"report.txt"});
}

// An ACL or an extended attribute belongs to the file: it is written in place, and keeps
// them, so that nobody gains or loses access to the report.
TEST_F(OutputFileTest, AFileWithAnAclOrExtendedAttributesIsWrittenInPlaceAndKeepsThem) {
  // user::rw- user:nobody:r-- group::--- mask::r-- other::---
  const std::string acl = AclXattr({{0x01, 6, kUndefinedId},
                                    {0x02, 4, kNobody},
                                    {0x04, 0, kUndefinedId},
                                    {0x10, 4, kUndefinedId},
                                    {0x20, 0, kUndefinedId}});
  struct Case {
    const char* name;
    std::string value;
  };
  for (const Case& c : {Case{"system.posix_acl_access", acl}, Case{"user.origin", "mail"}}) {
    WriteFile(dest, "an older report that is longer than the new one");
    ASSERT_EQ(chmod(dest.c_str(), 0640), 0);
    if (setxattr(dest.c_str(), c.name, c.value.data(), c.value.size(), 0) != 0) {
      ADD_FAILURE() << "cannot set " << c.name << " on " << dest << ": " << ErrorText(errno);
      continue;
    }
    const ino_t before = StatOf(dest).st_ino;
    ASSERT_EQ(Save(dest), "") << c.name;
    EXPECT_EQ(ReadFile(dest), "the new report\r\n") << c.name;
    EXPECT_EQ(StatOf(dest).st_ino, before) << c.name;
    std::string kept(256, '\0');
    const ssize_t length = getxattr(dest.c_str(), c.name, kept.data(), kept.size());
    ASSERT_GE(length, 0) << c.name;
    kept.resize(static_cast<size_t>(length));
    EXPECT_EQ(kept, c.value) << c.name;
    EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"report.txt"}) << c.name;
    unlink(dest.c_str());
  }
}

TEST_F(OutputFileTest, AFifoIsWrittenIntoAndStays) {
  const std::string fifo = out / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = ReadFile(fifo); });
  const std::string message = Save(fifo);
  reader.join();
  EXPECT_EQ(message, "");
  EXPECT_EQ(got, "the new report\r\n");
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
}

TEST_F(OutputFileTest, FailuresNameWhatFailedAndLoseNothing) {
  test::MakeDir(out / "dir/taken");
  WriteFile(out / "plain", "a file");
  struct Case {
    std::string destination, message;
  };
  for (const Case& c : std::vector<Case>{
           {out / "missing/report.txt",
            "Cannot create a file in " + out / "missing" + ": No such file or directory"},
           {out / "plain/report.txt",
            "Cannot create a file in " + out / "plain" + ": Not a directory"},
           {out / "dir/taken", "Cannot write " + out / "dir/taken" + ": Is a directory"},
       }) {
    EXPECT_EQ(Save(c.destination), c.message);
  }
  EXPECT_EQ(WriteOutputFile(work / "gone", dest).Text(),
            "Cannot read " + work / "gone" + ": No such file or directory");
  EXPECT_EQ(ReadFile(out / "plain"), "a file");
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"taken"});
  EXPECT_EQ(ReadFile(source), "the new report\r\n");
}

// What a program that may end on a signal hears: the new file beside the destination while
// it exists, and the time a file is written over in place.
TEST_F(OutputFileTest, TheWatchHearsOfTheNewFileAndOfWritingInPlace) {
  std::vector<std::string> heard;
  OutputWatch watch;
  watch.TemporaryFile = [&](const std::string& path) {
    heard.push_back(path.empty() ? "gone" : "made " + NameOfPath(path));
    if (!path.empty()) EXPECT_TRUE(Exists(path));
  };
  watch.InPlace = [&](bool writing) { heard.push_back(writing ? "in place" : "whole"); };
  ASSERT_FALSE(WriteOutputFile(source, dest, watch).Failed());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].rfind("made .report.txt.vantrel-", 0), 0u) << heard[0];
  EXPECT_EQ(heard[1], "gone");

  heard.clear();
  ASSERT_EQ(link(dest.c_str(), (out / "other-name").c_str()), 0);
  ASSERT_FALSE(WriteOutputFile(source, dest, watch).Failed());
  EXPECT_EQ(heard, (std::vector<std::string>{"in place", "whole"}));
}

TEST_F(OutputFileTest, AStopLeavesTheOldFileAndNoTemporaryOne) {
  WriteFile(dest, "older");
  OutputFailure failure = WriteOutputFile(source, dest, OutputWatch([] { return true; }));
  EXPECT_EQ(failure.Error, kOutputStopped);
  EXPECT_EQ(ReadFile(dest), "older");
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"report.txt"});
}

// What a write would fail at for want of a place is found before anything is written, with
// the same message; nothing is made or opened.
TEST_F(OutputFileTest, APlaceThatCannotTakeTheFileIsFoundBeforehand) {
  test::MakeDir(out / "dir/taken");
  WriteFile(out / "plain", "a file");
  const std::string fifo = out / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("loop", (out / "loop").c_str()), 0);
  for (const std::string& destination :
       {out / "missing/report.txt", out / "plain/report.txt", out / "dir/taken", out / "loop"}) {
    const OutputFailure found = CheckOutputFile(destination);
    EXPECT_TRUE(found.Failed()) << destination;
    EXPECT_EQ(found.Text(), Save(destination)) << destination;
  }
  for (const std::string& destination : {dest, out / "plain", fifo, std::string("/dev/null")}) {
    EXPECT_FALSE(CheckOutputFile(destination).Failed()) << destination;
  }
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"taken"});
}

TEST_F(OutputFileTest, CopyIntoADescriptorWritesFromItsPosition) {
  const int fd = open((out / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "before\n", 7), 7);
  EXPECT_FALSE(CopyIntoDescriptor(source, fd, "the log").Failed());
  close(fd);
  EXPECT_EQ(ReadFile(out / "log"), "before\nthe new report\r\n");
  const int readOnly = open((out / "log").c_str(), O_RDONLY);
  EXPECT_EQ(CopyIntoDescriptor(source, readOnly, "the log").Text(),
            "Cannot write the log: Bad file descriptor");
  close(readOnly);
}

// Runs body in a child process as an unprivileged user (nobody, without supplementary
// groups, when the tests run as root) and returns what it wrote to its pipe.
std::string AsUnprivileged(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = test::ForkChild([&] {
    close(pipeFds[0]);
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0)) {
      _exit(1);
    }
    const std::string said = body();
    if (write(pipeFds[1], said.data(), said.size()) < 0) _exit(1);
    _exit(0);
  });
  close(pipeFds[1]);
  const std::string said = test::ReadFromChild(pipeFds[0]);
  close(pipeFds[0]);
  const int status = test::WaitForChild(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed";
}

TEST_F(OutputFileTest, AWritableFileInADirectoryThatIsNotIsRefusedNamingTheDirectory) {
  // The unprivileged user reaches the source and the destination's directory, may write the
  // old file but may not create a file beside it.
  for (const std::string& dir : {work.Path(), out.Path(), out / "dir"}) {
    chmod(dir.c_str(), 0755);
  }
  chmod(source.c_str(), 0644);
  WriteFile(dest, "older");
  chmod(dest.c_str(), 0666);
  if (geteuid() != 0) chmod((out / "dir").c_str(), 0555);
  const std::string said = AsUnprivileged([&] { return Save(dest); });
  chmod((out / "dir").c_str(), 0755);
  EXPECT_EQ(said, "Cannot create a file in " + out / "dir" + ": Permission denied");
  EXPECT_EQ(ReadFile(dest), "older");
  EXPECT_EQ(Entries(out / "dir"), std::vector<std::string>{"report.txt"});
}

TEST_F(OutputFileTest, OwnerAndGroupAreKeptWhereTheUserMaySetThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs files of another owner";
  WriteFile(dest, "older");
  ASSERT_EQ(chown(dest.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dest.c_str(), 0640), 0);
  ASSERT_EQ(Save(dest), "");
  EXPECT_EQ(StatOf(dest).st_uid, kNobody);
  EXPECT_EQ(StatOf(dest).st_gid, kNobody);
  EXPECT_EQ(StatOf(dest).st_mode & 07777, 0640);

  // Nobody owns the file and may replace it, but may not give the new one the old group:
  // that group's access is not handed to nobody's own group.
  for (const std::string& dir : {work.Path(), out.Path()}) {
    chmod(dir.c_str(), 0755);
  }
  chmod(source.c_str(), 0644);
  ASSERT_EQ(chown((out / "dir").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(dest.c_str(), kNobody, 0), 0);
  ASSERT_EQ(chmod(dest.c_str(), 0664), 0);
  EXPECT_EQ(AsUnprivileged([&] { return Save(dest); }), "");
  EXPECT_EQ(ReadFile(dest), "the new report\r\n");
  EXPECT_EQ(StatOf(dest).st_gid, kNobody);
  EXPECT_EQ(StatOf(dest).st_mode & 07777, 0644);
}

}  // namespace
}  // namespace vantrel
