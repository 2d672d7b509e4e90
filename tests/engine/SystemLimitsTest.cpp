// A process may be allowed few threads (ulimit -u, a container, a service's TasksMax) or
// little address space (ulimit -v). A run under such limits reads with the threads it can
// have, or on its own thread, and gives the report it gives without them.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "ComparisonRun.h"
#include "PrefetchingFileSystem.h"
#include "Report.h"
#include "RunSupport.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

// Two trees on disk that differ, readable by every user: the example tree, and a directory
// of 1,500 files, enough for its lengths to be shared out among threads.
struct Trees {
  TempDir disk;
  std::string root1 = disk / "R/";
  std::string root2 = disk / "S/";
  std::string tmp = disk / "tmp";

  Trees() {
    chmod(disk.Path().c_str(), 0755);
    for (const std::string& root : {root1, root2}) {
      MakeDir(root);
      MakeExampleTree1(root);
      MakeDir(root + "many");
      for (int k = 0; k < 1500; ++k)
        WriteFile(root + "many/f" + std::to_string(k), root == root2 && k % 500 == 7 ? "xy" : "x");
    }
    MakeDir(root2 + "docs/only2");
    MakeDir(tmp);
  }
};

// The report of a run of the trees through fs.
std::string Report(FileSystem& fs, const Trees& trees) {
  SessionFixture fix(fs);
  StartRun(fix.S, trees.root1, trees.root2);
  if (fix.Outcome().End != RunEnd::Completed) return "a run that did not complete";
  if (!BuildReport(fix.S).empty()) return "a report that could not be built";
  return ReadFile(ReportPath(fix.S));
}

// Makes this process an ordinary user of its own, of whom nothing else runs, allowed
// `tasks` processes and threads in all.
bool AllowTasks(const Trees& trees, rlim_t tasks) {
  const uid_t user = 60000 + static_cast<uid_t>(getpid() % 5000);
  if (chown(trees.tmp.c_str(), user, user) != 0 || setgroups(0, nullptr) != 0 ||
      setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) {
    std::perror("cannot become an ordinary user");
    return false;
  }
  setenv("TMPDIR", trees.tmp.c_str(), 1);
  const rlimit limit{tasks, tasks};
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// With no thread at all, one, or a few to be had, every way of reading gives the report of
// a run without limits: readers that could not be started, readers that cannot grow where
// listings are slow, the helpers for a large directory, and the thread that makes the file
// tables of the walk.
TEST(SystemLimits, ThreadsThatCannotBeStarted) {
  if (geteuid() != 0) GTEST_SKIP() << "a limit of tasks is set for a user of the test's own";
  const Trees trees;
  std::unique_ptr<FileSystem> unlimited = MakeDiskFileSystem(1);
  const std::string expected = Report(*unlimited, trees);
  ASSERT_NE(expected.find("MANY/F7"), std::string::npos) << expected;

  for (rlim_t tasks : {1, 2, 3}) {
    SCOPED_TRACE(tasks);
    ExpectInChild([&] {
      if (!AllowTasks(trees, tasks)) return false;
      bool same = true;
      for (int jobs : {0, 4, 16}) {
        std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(jobs);
        if (Report(*disk, trees) != expected) {
          std::fprintf(stderr, "%d tasks, -j %d: another report\n", int(tasks), jobs);
          same = false;
        }
      }
      // Listings slow enough to grow the readers, which cannot.
      PosixFileSystem posix;
      class Slow : public FileSystem {
       public:
        explicit Slow(FileSystem& inner) : inner_(inner) {}
        Listing List(const std::string& dirPath, const ListRequest& request) override {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return inner_.List(dirPath, request);
        }

       private:
        FileSystem& inner_;
      } slow(posix);
      PrefetchingFileSystem growing(slow, 1, PrefetchingFileSystem::kDefaultHeldEntries, 16);
      if (Report(growing, trees) != expected) {
        std::fprintf(stderr, "%d tasks, growing readers: another report\n", int(tasks));
        same = false;
      }
      return same;
    });
  }
}

// The address space this process has mapped, in bytes.
rlim_t MappedBytes() {
  std::string status = ReadFile("/proc/self/status");
  const size_t at = status.find("VmSize:");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7)) * 1024;
}

// A run with up to 16 readers needs little more address space than this process has
// already mapped (the test program, and what earlier tests left): the stacks of its threads
// and the memory the C library sets aside for them stay small, so that the program runs
// under a limit such as ulimit -v 400000.
TEST(SystemLimits, ASmallRunInASmallAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(VANTREL_UNDER_THREAD_SANITIZER)
  GTEST_SKIP() << "a sanitized build maps terabytes of shadow memory";
#endif
  const Trees trees;
  std::unique_ptr<FileSystem> unlimited = MakeDiskFileSystem(1);
  const std::string expected = Report(*unlimited, trees);
  ExpectInChild([&] {
    const rlim_t bytes = MappedBytes() + rlim_t{160} * 1024 * 1024;
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    bool same = true;
    for (int jobs : {0, 6, 16}) {
      std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(jobs);
      if (Report(*disk, trees) != expected) {
        std::fprintf(stderr, "-j %d: another report\n", jobs);
        same = false;
      }
    }
    return same;
  });
}

// Memory that runs out while a reader lists a directory runs out for the run: the listing
// made ahead throws where the run takes it, as a listing on the run's own thread would.
TEST(SystemLimits, MemoryThatRunsOutOnAReaderRunsOutWhereTheListingIsTaken) {
  class Exhausted : public FileSystem {
   public:
    Listing List(const std::string& dirPath, const ListRequest&) override {
      if (dirPath == "/full/") throw std::bad_alloc();
      return {};
    }
  } exhausted;
  PrefetchingFileSystem ahead(exhausted, 2);
  for (const char* path : {"/a/", "/full/", "/b/"})
    ahead.WillList(path, {});
  EXPECT_EQ(ahead.List("/a/", {}).Error, 0);
  EXPECT_THROW(ahead.List("/full/", {}), std::bad_alloc);
  EXPECT_EQ(ahead.List("/b/", {}).Error, 0);
}

}  // namespace
}  // namespace vantrel::test
