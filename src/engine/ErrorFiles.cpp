/*
 * Keeps the differences a run finds in work files: for each compared kind a text file, a store of
 * encoded records, and an index of where each record begins in the store. CreateErrorFiles or
 * ReopenErrorFiles opens them, the record builders fill in an ErrorRecord, WriteErrorRecord
 * appends it to all three, and CloseErrorFiles closes them. KeepWholeRecords cuts the three files
 * back to the records that are complete in each; it reads them by name, so it sees only what has
 * left the stream buffers.
 */
#include "ErrorFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "RecordStore.h"
#include "RecordText.h"
#include "Session.h"

namespace vantrel {
namespace {

constexpr size_t kBufferSize = size_t{64} * 1024;

// The open-file numbers of a kind's error file, record store and index (OpenFiles.h): the
// three kinds every run has are numbered among 1-12, the optional kinds from 13 on, three each.
constexpr int kAlwaysKinds = 3;

// The first of a later kind's three numbers: kind number 4 gets 13, with 14 for its store and 15
// for its index, and kind number 5 starts at 16.
int Later(ErrorKind kind) {
  return 13 + 3 * (KindNumber(kind) - kAlwaysKinds - 1);
}

int FileNumber(ErrorKind kind) {
  return KindNumber(kind) <= kAlwaysKinds ? KindNumber(kind) : Later(kind);
}

// For kind numbers 1 to 3 the stores take 7 to 9 and the indexes 10 to 12, so they collide neither
// with each other nor with the text files.
int StoreNumber(ErrorKind kind) {
  return KindNumber(kind) <= kAlwaysKinds ? KindNumber(kind) + 6 : Later(kind) + 1;
}

int IndexNumber(ErrorKind kind) {
  return KindNumber(kind) <= kAlwaysKinds ? KindNumber(kind) + 9 : Later(kind) + 2;
}

// WriteErrorRecord asks this first, because the number functions would compute file numbers for an
// unlisted kind as well.
bool IsKind(ErrorKind kind) {
  for (ErrorKind known : kAllErrorKinds) {
    if (known == kind) return true;
  }
  return false;
}

// A file that cannot be opened or written makes the rest of the run meaningless. A file
// opened for appending goes on at its end, where the table counts its length from.
bool OpenFile(Session& S, const std::string& name, const char* mode, int number) {
  const std::string path = S.WorkDir + "/" + name;
  std::FILE* file = S.Work.OpenStream(name, mode);
  // A length of -1 stands for a failed open, seek or position query alike, so one check covers all
  // three.
  const off_t length = file && fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
  if (length < 0) {
    // FailRun comes before fclose, which could overwrite the errno that tells the cause.
    FailRun(S, path, errno ? errno : EIO);
    if (file) std::fclose(file);
    return false;
  }
  std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
  S.Files.Put(number, file, length);
  return true;
}

// The files of the kinds the run compares, and no others.
bool OpenErrorFiles(Session& S, const char* mode) {
  // The first failure ends the opening; files opened before it stay in S.Files until they are
  // closed.
  for (ErrorKind kind : kAllErrorKinds) {
    if (!S.Result.Compared(kind)) continue;
    if (!OpenFile(S, ErrorFileName(kind), mode, FileNumber(kind))) return false;
  }
  for (ErrorKind kind : kAllErrorKinds) {
    if (!S.Result.Compared(kind)) continue;
    if (!OpenFile(S, RecordStoreName(kind), mode, StoreNumber(kind)) ||
        !OpenFile(S, RecordIndexName(kind), mode, IndexNumber(kind))) {
      return false;
    }
  }
  return true;
}

// Writes bytes to open file number; a failure closes it and ends the run.
bool WriteTo(Session& S, int number, const std::string& path, const std::string& bytes) {
  // A failed write closes its file, so later records for it stop here quietly and the problem is
  // reported once.
  if (!S.Files.Get(number)) return false;
  // Cleared so that an error left over from an earlier call is not reported as this one's; a
  // failure that sets no errno counts as EIO.
  errno = 0;
  if (S.Files.Write(number, bytes)) return true;
  FailRun(S, path, errno ? errno : EIO);
  S.Files.Close(number);
  return false;
}

// Appends a record to its kind's store and where it begins to the store's index.
void StoreRecord(Session& S, const ErrorRecord& record) {
  const int store = StoreNumber(record.Kind);
  // Taken before the write, since the length afterwards is the end of the record and not its
  // beginning. With 120 bytes in the store, the new record's index entry says 120. The entry is
  // written only once the record is stored, so no entry points at a record whose write failed.
  const int64_t offset = S.Files.Length(store);
  if (WriteTo(S, store, RecordStorePath(S, record.Kind), EncodeRecord(record))) {
    WriteTo(S, IndexNumber(record.Kind), RecordIndexPath(S, record.Kind), IndexEntry(offset));
  }
}

// How much of path is the root: 6 for root "/data/" and path "/data/x/", and 0 when path does not
// begin with the root.
size_t RootLength(const std::string& root, const std::string& path) {
  return path.compare(0, root.size(), root) == 0 ? root.size() : 0;
}

Side OtherSide(Side side) {
  // Side::Both gives Tree2, just as Tree1 does.
  return side == Side::Tree2 ? Side::Tree1 : Side::Tree2;
}

}  // namespace

// Dir and Parent are relative and get their roots put in front here, so the root lengths are known
// without comparing. PathA is the directory that exists, PathB the parent in the tree that lacks
// it.
ErrorRecord DirectoryMissingRecord(const Session& S, Side existsIn, const std::string& Dir,
                                   const std::string& Parent) {
  ErrorRecord record;
  record.Kind = ErrorKind::DirectoryMissing;
  record.ExistsIn = existsIn;
  const std::string& rootA = TreeOf(S, existsIn).RootPath;
  const std::string& rootB = TreeOf(S, OtherSide(existsIn)).RootPath;
  record.PathA = rootA + Dir;
  record.PathB = rootB + Parent;
  record.RootLengthA = rootA.size();
  record.RootLengthB = rootB.size();
  return record;
}

// The directory paths arrive complete, so RootLength has to find the root in them. PathB names
// only the directory where the file is missing.
ErrorRecord FileMissingRecord(const Session& S, Side existsIn, const std::string& DirPathA,
                              const std::string& Name, const std::string& DirPathB) {
  ErrorRecord record;
  record.Kind = ErrorKind::FileMissing;
  record.ExistsIn = existsIn;
  record.PathA = DirPathA + Name;
  record.PathB = DirPathB;
  record.RootLengthA = RootLength(TreeOf(S, existsIn).RootPath, DirPathA);
  record.RootLengthB = RootLength(TreeOf(S, OtherSide(existsIn)).RootPath, DirPathB);
  return record;
}

// Splits each path where its directory part ends and lets FileSizeRecord do the rest: "/a/b/c.txt"
// with a length of 5 becomes "/a/b/" and "c.txt". Both sizes are the one common length.
ErrorRecord FileContentRecord(const Session& S, const std::string& Path1, size_t Dir1Length,
                              const std::string& Path2, size_t Dir2Length, int64_t length,
                              int64_t firstDifference) {
  ErrorRecord record =
      FileSizeRecord(S, Path1.substr(0, Dir1Length), Path1.substr(Dir1Length),
                     Path2.substr(0, Dir2Length), Path2.substr(Dir2Length), {length, length});
  record.Kind = ErrorKind::FileContent;
  record.FirstDifference = firstDifference;
  return record;
}

ErrorRecord FileSizeRecord(const Session& S, const std::string& DirPath1, const std::string& Name1,
                           const std::string& DirPath2, const std::string& Name2, SizePair sizes) {
  ErrorRecord record;
  record.Kind = ErrorKind::FileSize;
  record.ExistsIn = Side::Both;
  record.PathA = DirPath1 + Name1;
  record.PathB = DirPath2 + Name2;
  record.RootLengthA = RootLength(S.Tree[0].RootPath, DirPath1);
  record.RootLengthB = RootLength(S.Tree[1].RootPath, DirPath2);
  record.Sizes = sizes;
  return record;
}

ErrorRecord FileTimeRecord(const Session& S, const std::string& DirPath1, const std::string& Name1,
                           const std::string& DirPath2, const std::string& Name2,
                           ModificationTime time1, ModificationTime time2) {
  // Borrowed for the paths and root lengths only; the sizes stay at their defaults and the kind is
  // replaced below.
  ErrorRecord record = FileSizeRecord(S, DirPath1, Name1, DirPath2, Name2, {});
  record.Kind = ErrorKind::FileTime;
  record.Time1 = time1;
  record.Time2 = time2;
  return record;
}

std::string ErrorFileName(ErrorKind kind) {
  return std::to_string(KindNumber(kind));
}

std::string RecordStoreName(ErrorKind kind) {
  return ErrorFileName(kind) + ".records";
}

std::string RecordIndexName(ErrorKind kind) {
  return ErrorFileName(kind) + ".index";
}

std::string ErrorFilePath(const Session& S, ErrorKind kind) {
  return S.WorkDir + "/" + ErrorFileName(kind);
}

std::string RecordStorePath(const Session& S, ErrorKind kind) {
  return S.WorkDir + "/" + RecordStoreName(kind);
}

std::string RecordIndexPath(const Session& S, ErrorKind kind) {
  return S.WorkDir + "/" + RecordIndexName(kind);
}

int OpenErrorFile(const Session& S, ErrorKind kind) {
  return S.Work.Open(ErrorFileName(kind), O_RDONLY);
}

void WriteErrorRecord(Session& S, const ErrorRecord& Record) {
  if (IsKind(Record.Kind)) {
    const int number = FileNumber(Record.Kind);
    if (S.Files.Get(number)) {
      // The record's number in the text is the current count, so the caller must have counted this
      // record already. KeepWholeRecords relies on the same numbering, from 1 up, when it rebuilds
      // the text.
      WriteTo(S, number, ErrorFilePath(S, Record.Kind),
              RecordText(Record, S.Result.Count(Record.Kind)));
    }
    StoreRecord(S, Record);
  }
  Yield(S);
}

bool CreateErrorFiles(Session& S) {
  // Starts every file empty, whereas the mode in ReopenErrorFiles keeps what is there and appends
  // to it.
  return OpenErrorFiles(S, "wbe");
}

bool ReopenErrorFiles(Session& S) {
  return OpenErrorFiles(S, "abe");
}

// Goes on after a failure so that the remaining files are closed too. Buffered bytes may reach the
// disk only now, so a write problem can first show up here.
bool CloseErrorFiles(Session& S) {
  bool ok = true;
  auto close = [&](int number, const std::string& path) {
    errno = 0;
    if (S.Files.Close(number)) return;
    FailRun(S, path, errno ? errno : EIO);
    ok = false;
  };
  for (ErrorKind kind : kAllErrorKinds)
    close(FileNumber(kind), ErrorFilePath(S, kind));
  for (ErrorKind kind : kAllErrorKinds) {
    close(StoreNumber(kind), RecordStorePath(S, kind));
    close(IndexNumber(kind), RecordIndexPath(S, kind));
  }
  return ok;
}

bool CloseAllFiles(Session& S) {
  bool ok = CloseErrorFiles(S);
  // CloseAll stands on the left so that it runs even when ok is already false.
  return S.Files.CloseAll() && ok;
}

namespace {

// The length of a work file, or -1.
int64_t LengthOf(const Session& S, const std::string& name) {
  const int fd = S.Work.Open(name, O_RDONLY);
  struct stat st;
  const int64_t length = fd >= 0 && fstat(fd, &st) == 0 ? st.st_size : -1;
  if (fd >= 0) close(fd);
  return length;
}

bool CutTo(const Session& S, const std::string& name, int64_t length) {
  const int fd = S.Work.Open(name, O_WRONLY);
  const bool cut = fd >= 0 && ftruncate(fd, length) == 0;
  if (fd >= 0) close(fd);
  return cut;
}

}  // namespace

void KeepWholeRecords(Session& S) {
  for (ErrorKind kind : kAllErrorKinds) {
    if (!S.Result.Compared(kind)) continue;
    // A reference, so lowering it below changes the count in S.Result itself.
    int32_t& count = S.Result.Count(kind);
    const int64_t textLength = LengthOf(S, ErrorFileName(kind));
    const int64_t indexLength = LengthOf(S, RecordIndexName(kind));
    // Files that are gone with their work directory (the program is closing) stay as they are.
    if (textLength < 0 || indexLength < 0) continue;
    int64_t text = 0;
    int64_t store = 0;
    int32_t whole = 0;
    std::FILE* stored = S.Work.OpenStream(RecordStoreName(kind), "rbe");
    if (!stored) continue;
    RecordReader reader(stored, RecordStorePath(S, kind));
    for (ErrorRecord record; whole < count && reader.Next(record);) {
      // Rebuilds the text as WriteErrorRecord wrote it, to learn where this record ends in the
      // text file. The number matters, since its digits are part of the length.
      const int64_t nextText = text + static_cast<int64_t>(RecordText(record, whole + 1).size());
      // A record counts as whole only if its text and its 8-byte index entry both fit. With a
      // count of 3, texts of 100 bytes each, a text file of 250 bytes and an index of 24, the
      // third would need 300 bytes, so whole stays 2; the text is cut to 200 bytes and the index
      // to 16.
      if (nextText > textLength || (int64_t{whole} + 1) * 8 > indexLength) break;
      text = nextText;
      store += static_cast<int64_t>(EncodeRecord(record).size());
      ++whole;
    }
    if (whole == count) continue;
    count = whole;
    CutTo(S, ErrorFileName(kind), text);
    CutTo(S, RecordStoreName(kind), store);
    CutTo(S, RecordIndexName(kind), int64_t{whole} * 8);
  }
}

std::optional<ErrorRecord> ReadRecord(const Session& S, ErrorKind kind, int64_t number,
                                      std::string& error) {
  return ReadStoredRecord(S.Work, RecordStoreName(kind), RecordIndexName(kind), number, error);
}

}  // namespace vantrel
