#include "StandardDescriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "Leftovers.h"

namespace vantrel {
namespace {

// In a child with descriptors 0 to 2 closed: what the next opened file gets, and how the
// three streams behave. Told through a pipe opened before they were closed.
std::string InAChildWithoutStandardStreams() {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = test::ForkChild([&] {
    close(fds[0]);
    close(0);
    close(1);
    close(2);
    std::string said = OpenStandardDescriptors() ? "opened" : "not opened";
    const int next = open("/dev/null", O_RDONLY);
    said += " next=" + std::to_string(next);
    char byte;
    errno = 0;
    said += read(0, &byte, 1) < 0 && errno == EBADF ? " in:EBADF" : " in:readable";
    for (int fd : {1, 2}) {
      errno = 0;
      said += write(fd, "x", 1) < 0 && errno == EBADF ? " EBADF" : " writable";
    }
    if (write(fds[1], said.data(), said.size()) < 0) _exit(1);
    _exit(0);
  });
  close(fds[1]);
  std::string said = test::ReadFromChild(fds[0]);
  close(fds[0]);
  test::WaitForChild(pid);
  return said;
}

TEST(StandardDescriptorsTest, ClosedStreamsAreTakenByDevNullAndStillFailWhenUsed) {
  // The file opened next gets a number above 2, so nothing meant for standard error can land
  // in it; a closed standard output still refuses to be written.
  const std::string said = InAChildWithoutStandardStreams();
  EXPECT_EQ(said.substr(0, 12), "opened next=");
  EXPECT_GT(std::stoi(said.substr(12)), 2) << said;
  EXPECT_NE(said.find(" in:EBADF EBADF EBADF"), std::string::npos) << said;
}

TEST(StandardDescriptorsTest, OpenStreamsAreLeftAlone) {
  struct stat before {
  }, after{};
  ASSERT_EQ(fstat(1, &before), 0);
  ASSERT_TRUE(OpenStandardDescriptors());
  ASSERT_EQ(fstat(1, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_dev, after.st_dev);
}

}  // namespace
}  // namespace vantrel
