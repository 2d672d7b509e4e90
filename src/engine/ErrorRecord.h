#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ModificationTime.h"

namespace vantrel {

// The values a comparison's differences are made of. This header includes nothing of the
// engine, so that every unit, the listener's interface included, can use them.

// The kinds of difference. A kind's number is also its error file's name, and for the
// first three, which every run compares, its open-file number. The others are compared when
// the run's options ask for them.
enum class ErrorKind : int32_t {
  DirectoryMissing = 1,
  FileMissing = 2,
  FileSize = 3,
  FileContent = 4,  // files of equal sizes whose bytes differ
  FileTime = 5,     // files whose modification times are further apart than the tolerance
};

// The kinds every run compares.
inline constexpr ErrorKind kErrorKinds[] = {ErrorKind::DirectoryMissing, ErrorKind::FileMissing,
                                            ErrorKind::FileSize};

// Every kind, in the order of the report's sections and of the lists.
inline constexpr ErrorKind kAllErrorKinds[] = {ErrorKind::DirectoryMissing, ErrorKind::FileMissing,
                                               ErrorKind::FileSize, ErrorKind::FileContent,
                                               ErrorKind::FileTime};

constexpr int KindNumber(ErrorKind kind) {
  return static_cast<int>(kind);
}

// Where an entry of a record exists: in one tree only, or (a size, content or time
// difference) in both.
enum class Side { Tree1, Tree2, Both };

// The byte sizes of one file in tree 1 and tree 2.
struct SizePair {
  int64_t Size1 = 0;
  int64_t Size2 = 0;
  bool operator==(const SizePair&) const = default;
};

// One difference as a value. PathA and PathB are full paths, exactly as on disk (raw
// bytes, not upper-cased): for a missing entry PathA is the entry that exists and PathB the
// directory of the other tree that lacks it; for a size, content or time difference PathA is
// the tree-1 file and PathB the tree-2 file. The first RootLengthA bytes of PathA are its tree's
// root, and likewise for PathB.
struct ErrorRecord {
  ErrorKind Kind = ErrorKind::FileMissing;
  Side ExistsIn = Side::Tree1;
  std::string PathA;
  std::string PathB;
  size_t RootLengthA = 0;
  size_t RootLengthB = 0;
  SizePair Sizes;  // a size difference, and the equal sizes of a content difference
  // A content difference only: the first byte that differs, counted from 1; 0 where the
  // contents were told apart by their digests, which do not say where they differ.
  int64_t FirstDifference = 0;
  // A time difference only: the modification times of the tree-1 and the tree-2 file.
  ModificationTime Time1 = 0;
  ModificationTime Time2 = 0;

  // The two paths relative to their roots ("" for a root itself).
  std::string_view RelativeA() const { return std::string_view(PathA).substr(RootLengthA); }
  std::string_view RelativeB() const { return std::string_view(PathB).substr(RootLengthB); }

  bool operator==(const ErrorRecord&) const = default;
};

}  // namespace vantrel
