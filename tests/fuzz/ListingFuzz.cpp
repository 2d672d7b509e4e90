// libFuzzer target: the listing reader on any bytes. It may refuse them, never crash, hang
// or hold more than its bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ExclusionPatterns.h"
#include "ListingFile.h"
#include "ListingFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("listing", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size) && lseek(fd, 0, SEEK_SET) == 0) {
    std::string failure;
    auto fs = vantrel::ListingFileSystem::Open("fuzz", fd, failure);
    if (fs) {
      // With times and a pattern, so that the root's entries are also timed, matched and counted.
      static const auto patterns =
          std::make_shared<const vantrel::ExclusionPatterns>(std::vector<std::string>{"*.o"});
      const std::string root = fs->RootPath();
      (void)fs->List(
          root, {.Lengths = true, .Times = true, .Exclude = patterns, .RootLength = root.size()});
      (void)fs->EndOfTree();
    }
  }
  close(fd);
  return 0;
}
