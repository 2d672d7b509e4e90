#pragma once

#include <string>

namespace vantrel {

// Something the run could not read or write: the path as the file system knows it (not
// upper-cased) and the system's reason, such as "Permission denied".
struct ReadProblem {
  std::string Path;
  std::string Reason;

  bool operator==(const ReadProblem&) const = default;
};

}  // namespace vantrel
