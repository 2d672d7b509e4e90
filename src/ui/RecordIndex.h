#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrorRecord.h"

namespace vantrel {
struct Session;
}

// Which tree's paths the filter of the result boxes looks in.
enum class FilterSide { Both, Tree1, Tree2 };

// Where the records of one kind stand among the lines of its result box, which shows the
// kind's error file, and what their paths are for the filter. A record takes the same number
// of lines as every other of its kind unless a name in it holds a line feed; only then, and
// for the filter, is the kind's record store read, once, in order. Plain C++ on the engine,
// so that it can be tested and timed without a window.
class RecordIndex {
 public:
  // The lines of one record in the whole text of its box (0-based): from First, Count of
  // them, the last being the empty line after it.
  struct Lines {
    int32_t Number = 0;
    int64_t First = 0;
    int64_t Count = 0;
    // The first line that names the record's second file (a size record's "While" line);
    // First + Count for a record that names one entry.
    int64_t SecondPath = 0;
  };

  RecordIndex(const vantrel::Session& session, vantrel::ErrorKind kind) : S(session), kind_(kind) {}

  // The box shows the kind's error file in `lines` lines, with the `count` records written
  // so far; count 0 when it shows anything else.
  void Shown(int32_t count, int64_t lines);

  int32_t Count() const { return count_; }
  // Nothing for a line of no record (the empty line after one included).
  std::optional<Lines> RecordOnLine(int64_t line);
  // Record number, from 1 to Count().
  Lines LinesOf(int32_t number);

  // The numbers of the records, ascending, one of whose paths below its root holds needle,
  // letter case ignored; on side Tree1 or Tree2, the path in that tree. An empty needle
  // matches every record. None when the store cannot be read; Error() then says why.
  std::vector<int32_t> Matching(std::string_view needle, FilterSide side);
  // Reads the paths Matching looks in now, so that the first text typed costs no more than
  // the others; false as Matching gives none.
  bool ReadPaths() { return pathsRead_ || ReadStore(true); }
  const std::string& Error() const { return error_; }

 private:
  // Reads the store once: the lines of each record unless every record takes the same
  // number, and the paths the filter looks in when asked.
  bool ReadStore(bool paths);
  void MarkMatches(int side, std::string_view needle, std::vector<char>& matched) const;

  const vantrel::Session& S;
  vantrel::ErrorKind kind_;
  int32_t count_ = 0;
  // Each record takes perRecord_ lines, its second path from the secondPath_-th of them on
  // (perRecord_ when none), unless firstLines_ holds every record's first line (and one past
  // the last) and secondLines_ the first line of its second path.
  int64_t perRecord_ = 0;
  int64_t secondPath_ = 0;
  bool uniform_ = true;
  bool linesRead_ = false;
  std::vector<int64_t> firstLines_;
  std::vector<int64_t> secondLines_;
  // For the filter: each side's paths, upper-cased as the records' text is and each ended by
  // a NUL byte, which no name holds, so that a match never spans two; and where each
  // record's path ends.
  bool pathsRead_ = false;
  std::string paths_[2];
  std::vector<uint64_t> pathEnds_[2];
  std::string error_;
};
