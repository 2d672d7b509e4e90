#pragma once

#include <cstdint>
#include <limits>

namespace vantrel {

// A file's modification time: nanoseconds since 1970-01-01 00:00 UTC, in one number, so that
// a listing's entry and a table's entry grow by eight bytes and no more. That spans the
// years 1677 to 2262; a time beyond either end (which only a file stamped by hand can have)
// is held at that end.
using ModificationTime = int64_t;

constexpr ModificationTime MakeModificationTime(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kBillion = 1000000000;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (seconds > kMax / kBillion - 1) return kMax;
  if (seconds < kMin / kBillion + 1) return kMin;
  return seconds * kBillion + nanoseconds;
}

// The whole seconds of a time, rounded down.
constexpr int64_t WholeSeconds(ModificationTime time) {
  const int64_t seconds = time / 1000000000;
  return time % 1000000000 < 0 ? seconds - 1 : seconds;
}

// Whether two times are more than toleranceSeconds apart, to the nanosecond.
constexpr bool TimesDiffer(ModificationTime a, ModificationTime b, int64_t toleranceSeconds) {
  // Compared in unsigned arithmetic: the distance of two times at the two ends of the range
  // does not fit an int64_t.
  const uint64_t distance = a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                                  : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
  return distance / 1000000000 > static_cast<uint64_t>(toleranceSeconds) ||
         (distance / 1000000000 == static_cast<uint64_t>(toleranceSeconds) &&
          distance % 1000000000 != 0);
}

}  // namespace vantrel
