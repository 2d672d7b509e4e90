#include "ErrorFiles.h"

#include <cerrno>
#include <cstdio>

#include "RecordStore.h"
#include "RecordText.h"
#include "Session.h"

namespace vantrel {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

// The open-file number of a kind's record store.
int StoreNumber(ErrorKind kind) {
  return KindNumber(kind) + 6;
}

// A file that cannot be opened or written makes the rest of the run meaningless.
bool OpenFile(Session& S, const std::string& path, const char* mode, int number) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) {
    FailRun(S, path, errno ? errno : EIO);
    return false;
  }
  std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
  S.Files.Put(number, file);
  return true;
}

bool OpenErrorFiles(Session& S, const char* mode) {
  for (ErrorKind kind : kErrorKinds) {
    if (!OpenFile(S, ErrorFilePath(S, kind), mode, KindNumber(kind))) return false;
  }
  for (ErrorKind kind : kErrorKinds) {
    if (!OpenFile(S, RecordStorePath(S, kind), mode, StoreNumber(kind))) return false;
  }
  return true;
}

// Writes bytes to open file number; a failure closes it and ends the run.
void WriteTo(Session& S, int number, const std::string& path, const std::string& bytes) {
  std::FILE* file = S.Files.Get(number);
  if (!file) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::ferror(file)) {
    FailRun(S, path, errno ? errno : EIO);
    S.Files.Close(number);
  }
}

size_t RootLength(const std::string& root, const std::string& path) {
  return path.compare(0, root.size(), root) == 0 ? root.size() : 0;
}

const std::string& RootOf(const Session& S, Side side) {
  return side == Side::Tree2 ? S.RootPath2 : S.RootPath1;
}

Side OtherSide(Side side) {
  return side == Side::Tree2 ? Side::Tree1 : Side::Tree2;
}

}  // namespace

ErrorRecord DirectoryMissingRecord(const Session& S, Side existsIn, const std::string& Dir,
                                   const std::string& Parent) {
  ErrorRecord record;
  record.Kind = ErrorKind::DirectoryMissing;
  record.ExistsIn = existsIn;
  const std::string& rootA = RootOf(S, existsIn);
  const std::string& rootB = RootOf(S, OtherSide(existsIn));
  record.PathA = rootA + Dir;
  record.PathB = rootB + Parent;
  record.RootLengthA = rootA.size();
  record.RootLengthB = rootB.size();
  return record;
}

ErrorRecord FileMissingRecord(const Session& S, Side existsIn, const std::string& DirPathA,
                              const std::string& Name, const std::string& DirPathB) {
  ErrorRecord record;
  record.Kind = ErrorKind::FileMissing;
  record.ExistsIn = existsIn;
  record.PathA = DirPathA + Name;
  record.PathB = DirPathB;
  record.RootLengthA = RootLength(RootOf(S, existsIn), DirPathA);
  record.RootLengthB = RootLength(RootOf(S, OtherSide(existsIn)), DirPathB);
  return record;
}

ErrorRecord FileSizeRecord(const Session& S, const std::string& DirPath1, const std::string& Name1,
                           const std::string& DirPath2, const std::string& Name2, SizePair sizes) {
  ErrorRecord record;
  record.Kind = ErrorKind::FileSize;
  record.ExistsIn = Side::Both;
  record.PathA = DirPath1 + Name1;
  record.PathB = DirPath2 + Name2;
  record.RootLengthA = RootLength(S.RootPath1, DirPath1);
  record.RootLengthB = RootLength(S.RootPath2, DirPath2);
  record.Sizes = sizes;
  return record;
}

std::string ErrorFilePath(const Session& S, ErrorKind kind) {
  return S.WorkDir + "/" + std::to_string(KindNumber(kind));
}

std::string RecordStorePath(const Session& S, ErrorKind kind) {
  return ErrorFilePath(S, kind) + ".records";
}

int32_t& ErrorCounter(Session& S, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::DirectoryMissing:
      return S.DirMissingCount;
    case ErrorKind::FileMissing:
      return S.FileMissingCount;
    case ErrorKind::FileSize:
      break;
  }
  return S.SizeErrorCount;
}

void WriteErrorRecord(Session& S, const ErrorRecord& Record) {
  const int number = KindNumber(Record.Kind);
  if (number >= 1 && number <= 3) {
    if (S.Files.Get(number)) {
      WriteTo(S, number, ErrorFilePath(S, Record.Kind),
              RecordText(Record, ErrorCounter(S, Record.Kind)));
    }
    WriteTo(S, StoreNumber(Record.Kind), RecordStorePath(S, Record.Kind), EncodeRecord(Record));
  }
  Yield(S);
}

bool CreateErrorFiles(Session& S) {
  return OpenErrorFiles(S, "wbe");
}

bool ReopenErrorFiles(Session& S) {
  return OpenErrorFiles(S, "abe");
}

bool CloseErrorFiles(Session& S) {
  bool ok = true;
  auto close = [&](int number, const std::string& path) {
    errno = 0;
    if (S.Files.Close(number)) return;
    FailRun(S, path, errno ? errno : EIO);
    ok = false;
  };
  for (ErrorKind kind : kErrorKinds)
    close(KindNumber(kind), ErrorFilePath(S, kind));
  for (ErrorKind kind : kErrorKinds)
    close(StoreNumber(kind), RecordStorePath(S, kind));
  return ok;
}

bool CloseAllFiles(Session& S) {
  bool ok = CloseErrorFiles(S);
  return S.Files.CloseAll() && ok;
}

std::optional<ErrorRecord> ReadRecord(const Session& S, ErrorKind kind, int64_t number,
                                      std::string& error) {
  return ReadStoredRecord(RecordStorePath(S, kind), number, error);
}

}  // namespace vantrel
