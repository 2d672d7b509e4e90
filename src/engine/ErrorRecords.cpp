/*
 * Turns each difference found between two directory trees into a record and stores it twice: as
 * numbered, upper-cased text in its kind's error file, and as an encoded value in the kind's
 * record store. The builder functions make the records; WriteErrorRecord then takes the number
 * from the kind's counter and appends both forms to the files held under fixed numbers in S.Files.
 * Those files have to be opened first by CreateErrorFiles or ReopenErrorFiles, and since writing
 * is buffered, their contents are complete only after CloseErrorFiles. A failure to open, write or
 * close is handed to FailRun with the path concerned.
 */
#include "ErrorRecords.h"

#include <cerrno>
#include <cstdio>

#include "RecordStore.h"
#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// Every piece of a record's text. The report's second line of a size record is built from
// the same pieces, with the "While" field widened to the number field.
constexpr std::string_view kLineEnd = "\r\n";
// A space, up to nine digits and "-" fit into 11 characters; NumberField lets a longer number run
// over rather than cutting it.
constexpr size_t kNumberFieldWidth = 11;
constexpr std::string_view kWhile = "While";
// "While" and three spaces. AppendReportLine cuts exactly this many characters off a stored line,
// so the two have to change together.
constexpr size_t kWhileFieldWidth = 8;
constexpr std::string_view kQuoteOpen = "\"   ";
constexpr std::string_view kQuoteClose = "   \"";
constexpr std::string_view kDoesNotExistIn = "    does not exist in   ";
constexpr std::string_view kHasSize = "    has size   ";
constexpr std::string_view kBytes = "  Bytes";

constexpr size_t kBufferSize = 64 * 1024;

// The open-file number of a kind's record store.
int StoreNumber(ErrorKind kind) {
  // Kinds 1 to 3 give 7 to 9, so a store's number never collides with that of an error file.
  return KindNumber(kind) + 6;
}

// A file that cannot be opened or written makes the rest of the run meaningless.
bool OpenFile(Session& S, const std::string& path, const char* mode, int number) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) {
    // EIO stands in when the library left errno at 0, so that the failure still carries an error
    // number.
    FailRun(S, path, errno ? errno : EIO);
    return false;
  }
  // setvbuf is valid only before any other operation on the stream, so it directly follows fopen.
  std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
  S.Files.Put(number, file);
  return true;
}

// Stops at the first file that cannot be opened; the ones opened before it are not closed here.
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
  // Cleared so that an error left over from an earlier call is not reported as the cause of this
  // one.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::ferror(file)) {
    // Reported before the close, which may itself change errno.
    FailRun(S, path, errno ? errno : EIO);
    S.Files.Close(number);
  }
}

void Append(std::string& text, std::string_view piece) {
  text.append(piece);
}

// A word as long as the field or longer is kept whole with no space after it; the test also keeps
// the unsigned subtraction from wrapping.
void AppendField(std::string& text, std::string_view word, size_t width) {
  text.append(word);
  if (word.size() < width) text.append(width - word.size(), ' ');
}

// A path in quotes with three spaces inside each quote.
void AppendQuoted(std::string& text, const std::string& path) {
  Append(text, kQuoteOpen);
  // Only the text is upper-cased. The record keeps the exact bytes, which is what goes to the
  // store.
  Append(text, UpperCase(path));
  Append(text, kQuoteClose);
}

// The root's length when path begins with it, otherwise 0, which makes the relative path the whole
// path. With root "/t/" and path "/t/a/" the result is 3.
size_t RootLength(const std::string& root, const std::string& path) {
  return path.compare(0, root.size(), root) == 0 ? root.size() : 0;
}

// Side::Both falls to tree 1, here and as the input of OtherSide, so callers pass the one side
// that holds the entry.
const std::string& RootOf(const Session& S, Side side) {
  return side == Side::Tree2 ? S.RootPath2 : S.RootPath1;
}

Side OtherSide(Side side) {
  return side == Side::Tree2 ? Side::Tree1 : Side::Tree2;
}

}  // namespace

// Dir and Parent are relative, so both full paths are put together from the roots here and the
// root lengths are known without comparing.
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

// The directories arrive as full paths, so the root lengths have to be found by comparing each
// with the root of its own side.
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

// Returns a reference into S, so a caller can raise the counter through it. A value outside the
// listed kinds ends at the size counter, which is why WriteErrorRecord checks the range first.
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

// Number 7 gives " 7-" and eight spaces; a number of nine digits fills the field exactly.
std::string NumberField(int32_t number) {
  std::string field(1, ' ');
  field += std::to_string(number);
  field += '-';
  if (field.size() < kNumberFieldWidth) field.append(kNumberFieldWidth - field.size(), ' ');
  return field;
}

std::string SizeText(int64_t length) {
  if (length < 0) return std::to_string(length);
  std::string text(1, ' ');
  text += std::to_string(length);
  return text;
}

// A missing entry takes one line. A size difference takes two, the second opening with the "While"
// field instead of a number, and that "W" is what AppendReportLine recognizes it by.
std::string RecordText(const ErrorRecord& record, int32_t number) {
  std::string text = NumberField(number);
  AppendQuoted(text, record.PathA);
  if (record.Kind == ErrorKind::FileSize) {
    Append(text, kHasSize);
    Append(text, SizeText(record.Sizes.Size1));
    Append(text, kBytes);
    Append(text, kLineEnd);
    AppendField(text, kWhile, kWhileFieldWidth);
    AppendQuoted(text, record.PathB);
    Append(text, kHasSize);
    Append(text, SizeText(record.Sizes.Size2));
    Append(text, kBytes);
  } else {
    // The missing side's path has no spaces before its closing quote.
    Append(text, kDoesNotExistIn);
    Append(text, kQuoteOpen);
    Append(text, UpperCase(record.PathB));
    Append(text, "\"");
  }
  Append(text, kLineEnd);
  Append(text, kLineEnd);
  return text;
}

void AppendReportLine(std::string& out, std::string_view line, ErrorKind kind) {
  // Only size records have a second line; elsewhere a line can begin with "W" only when a
  // name holds CR LF, and is copied as it is.
  if (kind == ErrorKind::FileSize && !line.empty() && line[0] == kWhile[0]) {
    // Replaces the 8-character field by one of 11: the word is written again with six spaces, and
    // the rest of the line follows from its ninth character.
    AppendField(out, kWhile, kNumberFieldWidth);
    if (line.size() > kWhileFieldWidth) out.append(line.substr(kWhileFieldWidth));
  } else {
    out.append(line);
  }
  out.append(kLineEnd);
}

void WriteErrorRecord(Session& S, const ErrorRecord& Record) {
  const int number = KindNumber(Record.Kind);
  if (number >= 1 && number <= 3) {
    // Tested here as well as in WriteTo, so that no text is built for a file that is not open. The
    // store is written regardless of how the text fared.
    if (S.Files.Get(number)) {
      WriteTo(S, number, ErrorFilePath(S, Record.Kind),
              RecordText(Record, ErrorCounter(S, Record.Kind)));
    }
    WriteTo(S, StoreNumber(Record.Kind), RecordStorePath(S, Record.Kind), EncodeRecord(Record));
  }
  Yield(S);
}

// "w" empties an existing file, and "e" closes it in any program started by exec.
bool CreateErrorFiles(Session& S) {
  return OpenErrorFiles(S, "wbe");
}

// "a" keeps what was written before the pause and puts new records after it.
bool ReopenErrorFiles(Session& S) {
  return OpenErrorFiles(S, "abe");
}

// Closing flushes the buffer, so a full disk may show up only here. The remaining files are still
// closed after a failure, and each failure is reported with its own path.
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
  // CloseAll stands before ok so that it runs even when closing the error files has failed.
  return S.Files.CloseAll() && ok;
}

}  // namespace vantrel
