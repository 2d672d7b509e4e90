#pragma once

#include <string>

namespace vantrel {

// Something the run could not read or write: the path as the file system knows it (not
// upper-cased) and the system's reason, such as "Permission denied", in the words of the C
// locale, as reports record it. Error is the errno value behind Reason (0 when the reason is
// not one), from which a message gives the reason in the user's language.
struct ReadProblem {
  std::string Path;
  std::string Reason;
  int Error = 0;
  // Where and when a problem recorded in a listing was met ("listed on nas at
  // 2026-12-24T10:00:00Z"), which Reason ends with in parentheses; empty for one met now.
  std::string Recorded;

  // Error and Recorded only say Reason again.
  bool operator==(const ReadProblem& other) const {
    return Path == other.Path && Reason == other.Reason;
  }
};

}  // namespace vantrel
