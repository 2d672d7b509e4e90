#include "RecordIndex.h"

#include <string.h>

#include <algorithm>
#include <functional>

#include "ErrorFiles.h"
#include "RecordStore.h"
#include "RecordText.h"
#include "Session.h"
#include "TextCompare.h"

namespace {

// The lines a record takes in its box, and the first of them that names its second file (as
// many as it takes when it names one entry). The box reads CR LF and a lone line feed alike
// as a line end.
struct Shape {
  int64_t Lines = 0;
  int64_t SecondPath = 0;
};

Shape ShapeOf(const vantrel::ErrorRecord& record, int32_t number) {
  const std::string text = vantrel::RecordText(record, number);
  Shape shape;
  shape.Lines = std::count(text.begin(), text.end(), '\n');
  shape.SecondPath = shape.Lines;
  if (record.ExistsIn == vantrel::Side::Both) {
    // The record's first line ends at the first line end after its first path, which is
    // upper-cased in the text.
    const size_t afterFirstPath =
        vantrel::NumberField(number).size() + 4 + vantrel::UpperCase(record.PathA).size();
    const size_t end = text.find("\r\n", afterFirstPath);
    if (end != std::string::npos) {
      shape.SecondPath =
          std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(end) + 2, '\n');
    }
  }
  return shape;
}

// A record of the kind whose names hold no line feed.
vantrel::ErrorRecord PlainRecord(vantrel::ErrorKind kind) {
  vantrel::ErrorRecord record;
  record.Kind = kind;
  record.ExistsIn = kind == vantrel::ErrorKind::FileSize ||
                            kind == vantrel::ErrorKind::FileContent ||
                            kind == vantrel::ErrorKind::FileTime
                        ? vantrel::Side::Both
                        : vantrel::Side::Tree1;
  record.PathA = "/a";
  record.PathB = "/b";
  return record;
}

// The record's paths in tree 1 and tree 2, below their roots: for an entry of one tree,
// the entry and the directory of the other tree that lacks it.
std::pair<std::string_view, std::string_view> TreePaths(const vantrel::ErrorRecord& record) {
  if (record.ExistsIn == vantrel::Side::Tree2) return {record.RelativeB(), record.RelativeA()};
  return {record.RelativeA(), record.RelativeB()};
}

}  // namespace

void RecordIndex::Shown(int32_t count, int64_t lines) {
  count_ = std::max<int32_t>(0, count);
  const Shape plain = ShapeOf(PlainRecord(kind_), 1);
  perRecord_ = plain.Lines;
  secondPath_ = plain.SecondPath;
  // The text ends with the line after the last record's line end.
  uniform_ = lines == static_cast<int64_t>(count_) * perRecord_ + 1;
  linesRead_ = false;
  firstLines_.clear();
  secondLines_.clear();
  pathsRead_ = false;
  for (int side = 0; side < 2; ++side) {
    paths_[side].clear();
    paths_[side].shrink_to_fit();
    pathEnds_[side].clear();
    pathEnds_[side].shrink_to_fit();
  }
  error_.clear();
}

RecordIndex::Lines RecordIndex::LinesOf(int32_t number) {
  if (uniform_) {
    const int64_t first = static_cast<int64_t>(number - 1) * perRecord_;
    return {number, first, perRecord_, first + secondPath_};
  }
  if (!linesRead_ && !ReadStore(false)) return {number, 0, 0, 0};
  const auto i = static_cast<size_t>(number - 1);
  return {number, firstLines_[i], firstLines_[i + 1] - firstLines_[i], secondLines_[i]};
}

std::optional<RecordIndex::Lines> RecordIndex::RecordOnLine(int64_t line) {
  if (line < 0 || count_ == 0) return std::nullopt;
  int32_t number = 0;
  if (uniform_) {
    number = static_cast<int32_t>(line / perRecord_) + 1;
  } else {
    if (!linesRead_ && !ReadStore(false)) return std::nullopt;
    const auto after = std::upper_bound(firstLines_.begin(), firstLines_.end(), line);
    number = static_cast<int32_t>(after - firstLines_.begin());
  }
  if (number < 1 || number > count_) return std::nullopt;
  const Lines lines = LinesOf(number);
  // The empty line after a record is no line of it.
  if (line >= lines.First + lines.Count - 1) return std::nullopt;
  return lines;
}

bool RecordIndex::ReadStore(bool paths) {
  if (!error_.empty()) return false;
  vantrel::RecordReader reader(S.Work.OpenStream(vantrel::RecordStoreName(kind_), "rb"),
                               vantrel::RecordStorePath(S, kind_));
  const bool lines = !uniform_ && !linesRead_;
  if (lines) {
    firstLines_.assign(1, 0);
    secondLines_.clear();
  }
  vantrel::ErrorRecord record;
  int32_t number = 0;
  while (number < count_ && reader.Next(record)) {
    ++number;
    if (lines) {
      const Shape shape = ShapeOf(record, number);
      secondLines_.push_back(firstLines_.back() + shape.SecondPath);
      firstLines_.push_back(firstLines_.back() + shape.Lines);
    }
    if (paths) {
      const auto [path1, path2] = TreePaths(record);
      for (int side = 0; side < 2; ++side) {
        paths_[side] += vantrel::UpperCase(side == 0 ? path1 : path2);
        paths_[side] += '\0';
        pathEnds_[side].push_back(paths_[side].size() - 1);
      }
    }
  }
  if (number < count_) {
    error_ = reader.Error().empty()
                 ? vantrel::RecordStorePath(S, kind_) + ": fewer records than written"
                 : reader.Error();
    return false;
  }
  linesRead_ = linesRead_ || lines;
  pathsRead_ = pathsRead_ || paths;
  return true;
}

void RecordIndex::MarkMatches(int side, std::string_view needle, std::vector<char>& matched) const {
  const std::string& paths = paths_[side];
  const std::vector<uint64_t>& ends = pathEnds_[side];
  const char* const begin = paths.data();
  const char* const end = begin + paths.size();
  // One search over all the paths, each hit then skipping to the next record's path: the
  // cost is that of reading the paths once, however many records match. The
  // record of a hit is found by walking on from the last one, since hits come in order.
  const char* at = begin;
  size_t record = 0;
  while (at < end) {
    // A record the other side's path matched already is passed over.
    while (record < ends.size() && matched[record]) {
      at = begin + ends[record] + 1;
      ++record;
    }
    if (at >= end) break;
    const char* const hit = static_cast<const char*>(
        memmem(at, static_cast<size_t>(end - at), needle.data(), needle.size()));
    if (hit == nullptr) break;
    const auto offset = static_cast<uint64_t>(hit - begin);
    while (ends[record] < offset)
      ++record;
    matched[record] = 1;
    at = begin + ends[record] + 1;
  }
}

std::vector<int32_t> RecordIndex::Matching(std::string_view needle, FilterSide side) {
  std::vector<int32_t> numbers;
  if (needle.empty()) {
    numbers.resize(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i)
      numbers[static_cast<size_t>(i)] = i + 1;
    return numbers;
  }
  if (!pathsRead_ && !ReadStore(true)) return numbers;
  const std::string upper = vantrel::UpperCase(needle);
  std::vector<char> matched(static_cast<size_t>(count_), 0);
  if (side != FilterSide::Tree2) MarkMatches(0, upper, matched);
  if (side != FilterSide::Tree1) MarkMatches(1, upper, matched);
  for (int32_t i = 0; i < count_; ++i) {
    if (matched[static_cast<size_t>(i)]) numbers.push_back(i + 1);
  }
  return numbers;
}
