/*
 * Turns records into length-prefixed binary bodies and back, and finds a single record by its
 * number through an index of 8-byte offsets. EncodeRecord and Decode walk the same fields in the
 * same order and widths, so a change to one needs the same change in the other. Reading in
 * sequence goes from Next through ReadBody, which takes one whole body off the stream, to Decode,
 * which checks it. ReadStoredRecord reads an index entry first, then seeks and reads with the same
 * reader. A reader's failure is final: once error_ is set, Next and Seek return false.
 */
#include "RecordStore.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "FileSystem.h"

namespace vantrel {
namespace {

// A length beyond this is not a record this program wrote.
constexpr uint32_t kLongestBody = 1u << 30;

// The argument's type decides how many bytes are written, which is why callers cast to a
// fixed-width type.
template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void PutPath(std::string& out, const std::string& path) {
  Put(out, static_cast<uint32_t>(path.size()));
  out += path;
}

// Reads the fields of one body in order; ok turns false at the first that does not fit.
class BodyReader {
 public:
  explicit BodyReader(const std::string& body) : body_(body) {}

  // After the first failure every call returns zero and leaves at_ alone, so Decode can take all
  // fields and check once at the end. The subtraction cannot wrap, since at_ never passes the
  // body's size.
  template <typename T>
  T Take() {
    T value{};
    if (!ok || body_.size() - at_ < sizeof value) {
      ok = false;
      return value;
    }
    std::memcpy(&value, body_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }

  std::string TakePath() {
    const auto length = Take<uint32_t>();
    // Without this check substr would quietly return a shorter path: a length of 10 with 4 bytes
    // left must fail.
    if (!ok || body_.size() - at_ < length) {
      ok = false;
      return {};
    }
    std::string path = body_.substr(at_, length);
    at_ += length;
    return path;
  }

  // Bytes left over after the last field count as damage too.
  bool Done() const { return ok && at_ == body_.size(); }

  bool ok = true;

 private:
  // Held by reference, so the body must outlive the reader.
  const std::string& body_;
  size_t at_ = 0;
};

bool Decode(const std::string& body, ErrorRecord& record) {
  BodyReader in(body);
  const auto kind = in.Take<uint8_t>();
  const auto side = in.Take<uint8_t>();
  record.RootLengthA = static_cast<size_t>(in.Take<uint64_t>());
  record.RootLengthB = static_cast<size_t>(in.Take<uint64_t>());
  record.Sizes.Size1 = in.Take<int64_t>();
  record.Sizes.Size2 = in.Take<int64_t>();
  record.FirstDifference = in.Take<int64_t>();
  record.Time1 = in.Take<int64_t>();
  record.Time2 = in.Take<int64_t>();
  record.PathA = in.TakePath();
  record.PathB = in.TakePath();
  // The numbers are checked before they are cast to enums. On failure the record's other fields
  // may already be overwritten.
  if (!in.Done() || kind < 1 || kind > KindNumber(ErrorKind::FileTime) || side > 2) {
    return false;
  }
  record.Kind = static_cast<ErrorKind>(kind);
  record.ExistsIn = static_cast<Side>(side);
  return record.RootLengthA <= record.PathA.size() && record.RootLengthB <= record.PathB.size();
}

std::string Damaged(const std::string& path) {
  return "The record store " + path + " is damaged";
}

std::string CannotRead(const std::string& path, int error) {
  return "Cannot read " + path + ": " + ErrorText(error ? error : EIO);
}

// The entry of an index at byte offset at. Nothing when the index ends there (error stays
// empty) or on a failure (error says what failed).
std::optional<uint64_t> ReadIndexEntry(const WorkDirectory& dir, const std::string& name,
                                       int64_t at, std::string& error) {
  const std::string path = dir.PathOf(name);
  std::FILE* index = dir.OpenStream(name, "rb");
  if (!index) {
    error = CannotRead(path, errno);
    return std::nullopt;
  }
  uint64_t offset = 0;
  size_t got = 0;
  if (fseeko(index, static_cast<off_t>(at), SEEK_SET) == 0) {
    got = std::fread(&offset, 1, sizeof offset, index);
  }
  // Saved before fclose, which may change errno.
  const int readError = errno;
  const bool atEnd = std::feof(index) != 0 && std::ferror(index) == 0;
  std::fclose(index);
  if (got == sizeof offset) return offset;
  if (atEnd) {
    // A part of an entry is not one this program wrote.
    if (got != 0) error = Damaged(path);
  } else {
    error = CannotRead(path, readError);
  }
  return std::nullopt;
}

// Decode casts these numbers straight back to Side, so they must match its enumerators' values.
uint8_t SideNumber(Side side) {
  switch (side) {
    case Side::Tree1:
      return 0;
    case Side::Tree2:
      return 1;
    case Side::Both:
      break;
  }
  return 2;
}

}  // namespace

std::string EncodeRecord(const ErrorRecord& record) {
  std::string body;
  Put(body, static_cast<uint8_t>(KindNumber(record.Kind)));
  Put(body, SideNumber(record.ExistsIn));
  Put(body, static_cast<uint64_t>(record.RootLengthA));
  Put(body, static_cast<uint64_t>(record.RootLengthB));
  Put(body, record.Sizes.Size1);
  Put(body, record.Sizes.Size2);
  Put(body, record.FirstDifference);
  Put(body, record.Time1);
  Put(body, record.Time2);
  PutPath(body, record.PathA);
  PutPath(body, record.PathB);
  std::string out;
  out.reserve(sizeof(uint32_t) + body.size());
  // The prefix does not count itself: paths of 5 and 7 bytes make a body of 78 bytes, and the next
  // record begins 82 bytes after this one.
  Put(out, static_cast<uint32_t>(body.size()));
  out += body;
  return out;
}

std::string IndexEntry(int64_t offset) {
  std::string entry;
  Put(entry, static_cast<uint64_t>(offset));
  return entry;
}

RecordReader::RecordReader(const std::string& path)
    : RecordReader(std::fopen(path.c_str(), "rbe"), path) {}

RecordReader::RecordReader(std::FILE* file, const std::string& path) : path_(path), file_(file) {
  if (!file_) error_ = CannotRead(path, errno);
}

RecordReader::~RecordReader() {
  if (file_) std::fclose(file_);
}

bool RecordReader::ReadBody(std::string& body) {
  if (!file_ || !error_.empty()) return false;
  uint32_t length = 0;
  const size_t got = std::fread(&length, 1, sizeof length, file_);
  // A clean end leaves error_ empty; 1 to 3 bytes of a length fall through and are reported as
  // damage.
  if (got == 0 && std::feof(file_)) return false;
  // Checked before the resize, so a damaged length cannot demand a huge allocation.
  if (got == sizeof length && length <= kLongestBody) {
    body.resize(length);
    if (std::fread(body.data(), 1, length, file_) == length) return true;
  }
  error_ = std::ferror(file_) ? CannotRead(path_, errno) : Damaged(path_);
  return false;
}

bool RecordReader::Next(ErrorRecord& record) {
  std::string body;
  if (!ReadBody(body)) return false;
  if (Decode(body, record)) return true;
  error_ = Damaged(path_);
  return false;
}

bool RecordReader::Seek(int64_t offset) {
  if (!file_ || !error_.empty()) return false;
  // Seeking past the end succeeds here; the next read then finds no record.
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0) return true;
  error_ = CannotRead(path_, errno);
  return false;
}

std::optional<ErrorRecord> ReadStoredRecord(const WorkDirectory& dir, const std::string& storeName,
                                            const std::string& indexName, int64_t number,
                                            std::string& error) {
  error.clear();
  constexpr int64_t kEntry = sizeof(uint64_t);
  // The upper bound keeps the byte offset from overflowing. Record 3 has its entry at byte 16.
  if (number < 1 || number > std::numeric_limits<int64_t>::max() / kEntry) return std::nullopt;
  std::optional<uint64_t> offset = ReadIndexEntry(dir, indexName, (number - 1) * kEntry, error);
  if (!offset) return std::nullopt;
  const std::string storePath = dir.PathOf(storeName);
  RecordReader reader(dir.OpenStream(storeName, "rb"), storePath);
  ErrorRecord record;
  // An offset too large for a signed position is never sought, and with no reader error it is
  // reported as damage.
  if (*offset <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
      reader.Seek(static_cast<int64_t>(*offset)) && reader.Next(record)) {
    return record;
  }
  // The index names a record here, so a store that ends before it is damaged.
  error = reader.Error().empty() ? Damaged(storePath) : reader.Error();
  return std::nullopt;
}

}  // namespace vantrel
