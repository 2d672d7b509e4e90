#include "Unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Leftovers.h"

namespace vantrel::test {

namespace {

constexpr uid_t kUnprivileged = 65534;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the command line with standard output and error going to outputPath; returns the
// wait status, or -1 when the process could not be started.
int Run(const std::vector<std::string>& args, const std::string& tmpdir,
        const std::string& outputPath) {
  int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const pid_t pid = ForkChild([&] {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
  });
  close(out);
  return pid < 0 ? -1 : WaitForChild(pid);
}

}  // namespace

void RerunAsUnprivilegedUser() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();

  // Under /tmp rather than TMPDIR: the other user must be able to reach it, and a private
  // TMPDIR (or a build tree under root's home) may not let it.
  std::string home = "/tmp/vantrel-unprivileged-XXXXXX";
  ASSERT_NE(mkdtemp(home.data()), nullptr) << std::strerror(errno);
  WatchDirectory(home);
  const std::string program = home + "/tests";
  const std::string output = home + "/output";
  std::error_code error;
  std::filesystem::copy_file("/proc/self/exe", program, error);
  ASSERT_FALSE(error) << "cannot copy the test program: " << error.message();
  ASSERT_EQ(chmod(program.c_str(), 0755), 0) << std::strerror(errno);
  ASSERT_EQ(chown(home.c_str(), kUnprivileged, kUnprivileged), 0) << std::strerror(errno);

  const std::string id = std::to_string(kUnprivileged);
  int status =
      Run({"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program, filter},
          home, output);
  const std::string text = Slurp(output);
  std::filesystem::remove_all(home, error);
  ForgetDirectory(home);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the re-run as user " << id << " did not pass:\n"
      << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
  EXPECT_EQ(text.find("[  SKIPPED ]"), std::string::npos) << "skipped as user " << id << ":\n"
                                                          << text;
}

}  // namespace vantrel::test
