#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct Session;

// The three kinds of difference. A kind's number is also its error file's name and its
// open-file number.
enum class ErrorKind : int32_t { DirectoryMissing = 1, FileMissing = 2, FileSize = 3 };

inline constexpr ErrorKind kErrorKinds[] = {ErrorKind::DirectoryMissing, ErrorKind::FileMissing,
                                            ErrorKind::FileSize};

constexpr int KindNumber(ErrorKind kind) {
  return static_cast<int>(kind);
}

// Where an entry of a record exists: in one tree only, or (a size difference) in both.
enum class Side { Tree1, Tree2, Both };

// The byte sizes of one file in tree 1 and tree 2.
struct SizePair {
  int64_t Size1 = 0;
  int64_t Size2 = 0;
  bool operator==(const SizePair&) const = default;
};

// One difference as a value. PathA and PathB are full paths, exactly as on disk (raw
// bytes, not upper-cased): for a missing entry PathA is the entry that exists and PathB the
// directory of the other tree that lacks it; for a size difference PathA is the tree-1 file
// and PathB the tree-2 file. The first RootLengthA bytes of PathA are its tree's root, and
// likewise for PathB.
struct ErrorRecord {
  ErrorKind Kind = ErrorKind::FileMissing;
  Side ExistsIn = Side::Tree1;
  std::string PathA;
  std::string PathB;
  size_t RootLengthA = 0;
  size_t RootLengthB = 0;
  SizePair Sizes;  // a size difference only

  // The two paths relative to their roots ("" for a root itself).
  std::string_view RelativeA() const { return std::string_view(PathA).substr(RootLengthA); }
  std::string_view RelativeB() const { return std::string_view(PathB).substr(RootLengthB); }

  bool operator==(const ErrorRecord&) const = default;
};

// A directory found in one tree (relative path Dir, ending in "/") whose parent in the other
// tree (relative path Parent) lacks it.
ErrorRecord DirectoryMissingRecord(const Session& S, Side existsIn, const std::string& Dir,
                                   const std::string& Parent);
// A file Name of directory DirPathA (a full path below the root of side existsIn) that
// directory DirPathB of the other tree lacks.
ErrorRecord FileMissingRecord(const Session& S, Side existsIn, const std::string& DirPathA,
                              const std::string& Name, const std::string& DirPathB);
// A file of both trees whose sizes differ: Name1 in DirPath1 of tree 1, Name2 in DirPath2
// of tree 2 (the names may differ in letter case).
ErrorRecord FileSizeRecord(const Session& S, const std::string& DirPath1, const std::string& Name1,
                           const std::string& DirPath2, const std::string& Name2, SizePair sizes);

// WorkDir + "/1", "/2" or "/3".
std::string ErrorFilePath(const Session& S, ErrorKind kind);

// The counter of a kind's records.
int32_t& ErrorCounter(Session& S, ErrorKind kind);

// The 11-character number field of a record (longer for numbers of ten digits and more).
std::string NumberField(int32_t number);

// The decimal text of a size in a record: a space and the digits, or "-" and the digits
// for a negative number.
std::string SizeText(int64_t length);

// The text of a record with its number, as its error file stores it: one line (two for a
// size difference) and an empty line, each ending in CR LF.
std::string RecordText(const ErrorRecord& record, int32_t number);

// Appends a line of a kind's error file to the report, with its line end. The second line
// of a size record gets a "While" field as wide as the number field there, which puts its
// quoted path under the first line's; every other line is copied as it is.
void AppendReportLine(std::string& out, std::string_view line, ErrorKind kind);

// Appends one record to its kind's error file and its record store, then yields once. The caller
// has raised the kind's counter, whose value is the record's number. A kind outside the three
// writes nothing but still yields. A write that fails ends the run as a failure.
void WriteErrorRecord(Session& S, const ErrorRecord& Record);

// Creates (or truncates) "1", "2" and "3" and opens them as files 1 to 3, then their record
// stores (RecordStore.h) as files 7 to 9.
bool CreateErrorFiles(Session& S);
// Reopens them for appending after a pause.
bool ReopenErrorFiles(Session& S);
// Closes files 1 to 3 and the stores, which completes all buffered writing.
bool CloseErrorFiles(Session& S);
// Closes every open file of the program.
bool CloseAllFiles(Session& S);

}  // namespace vantrel
