/*
 * Writes and reads a listing: a plain text format line, then a zstd stream holding a header
 * record, one record for each directory and an end record with counts and a checksum. The writer
 * needs WriteHeader first, then WriteDirectory for each directory, then Finish; bytes gather in a
 * pending string that is hashed, compressed and written in portions. The reader needs ReadHeader
 * first, then Next until it returns false, which means either the verified end or a failure. Its
 * fields are all taken through Byte, Varint and Text, which call Fill when the decompressed bytes
 * run out. The first fault is kept and ends the reading.
 */
#include "ListingFile.h"

#include "ContentDigests.h"
#include "ContentReading.h"
#include "Quoting.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xxhash.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vantrel {
namespace {

constexpr char kHeaderTag = 'H';
constexpr char kDirectoryTag = 'D';
// A directory record with the counts of the entries the patterns left out (version 2).
constexpr char kFilteredDirectoryTag = 'F';
constexpr char kEndTag = 'E';

// The flags byte of an entry holds its type in bits 0 to 2, the kind it is compared as in bits 3
// and 4, and these three marks above them.
constexpr uint8_t kHasError = 1 << 5;
constexpr uint8_t kHasTime = 1 << 6;
constexpr uint8_t kHashed = 1 << 7;

// The digest's name in the header, and how a hash that failed because the file changed while
// it was read is written in place of an errno.
constexpr const char* kDigestName = "xxh3-128";
// One more than 4095, the largest error number the reader accepts for an entry, so the two cannot
// be confused.
constexpr uint64_t kChangedCode = 4096;

// The format line is short; a file whose first bytes hold no line end soon is no listing.
constexpr size_t kMaxFormatLine = 32;
// These bound one header's field count and each single key or value; ReadHeader also bounds the
// sum of all texts by kListingMaxHeader.
constexpr size_t kMaxHeaderFields = 100000;
constexpr size_t kMaxHeaderText = size_t{1024} * 1024;

void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void PutText(std::string& out, std::string_view text) {
  PutVarint(out, text.size());
  out.append(text);
}

// Puts the sign in the lowest bit so that small negative numbers stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

// 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
int64_t UnZigZag(uint64_t value) {
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// A write may take only part of the data, so the rest is offered again. The error is set only on
// failure, which lets callers keep an earlier one.
bool WriteAll(int fd, const char* data, size_t size, int& error) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// These codes are part of the format and do not follow the order of EntryKind; ReadEntry turns
// them back.
uint8_t KindCode(EntryKind kind) {
  return kind == EntryKind::Directory ? 1 : kind == EntryKind::Unknown ? 2 : 0;
}

// The order of the fields and the conditions for leaving one out must stay the same as in
// ReadEntry and ReadDigest, since nothing in the data marks where a field begins.
void PutEntry(std::string& out, const ListingEntry& entry) {
  PutText(out, entry.Name);
  uint8_t flags =
      static_cast<uint8_t>(static_cast<uint8_t>(entry.Type) | (KindCode(entry.ComparedAs) << 3));
  if (entry.Error != 0) flags |= kHasError;
  if (entry.HasTime) flags |= kHasTime;
  if (entry.Hashed) flags |= kHashed;
  out += static_cast<char>(flags);
  if (entry.Error != 0) PutVarint(out, static_cast<uint64_t>(entry.Error));
  // Only a file that was read without error has a length; for anything else the field is absent,
  // not zero.
  if (entry.ComparedAs == EntryKind::File && entry.Error == 0) {
    PutVarint(out, static_cast<uint64_t>(entry.Length));
  }
  if (entry.HasTime) {
    PutVarint(out, ZigZag(entry.Seconds));
    PutVarint(out, entry.Nanoseconds);
  }
  if (entry.Type == EntryType::Link) PutText(out, entry.Target);
  if (entry.Hashed) {
    // 0 says that the digest follows. Any other value is the reason there is none, and then no
    // digest bytes are written.
    PutVarint(out, entry.HashError == 0                   ? 0
                   : entry.HashError == kChangedWhileRead ? kChangedCode
                                                          : static_cast<uint64_t>(entry.HashError));
    if (entry.HashError == 0) PutDigest(out, entry.Digest);
  }
}

}  // namespace

// Texts up to 203 bytes are shown whole, since cutting them would save nothing. A text of 300
// bytes shows bytes 0 to 99 and 200 to 299, with "..." between.
std::string Shortened(std::string_view text) {
  constexpr size_t kShown = 100;
  if (text.size() <= 2 * kShown + 3) return OneLine(text);
  auto continuation = [&text](size_t at) {
    return (static_cast<uint8_t>(text[at]) & 0xc0) == 0x80;
  };
  // The cuts move away from the middle of a UTF-8 character, whose later bytes have the form
  // 10xxxxxx: the head gets shorter and the tail starts later, so neither part grows past 100
  // bytes.
  size_t head = kShown;
  while (head > 0 && continuation(head))
    --head;
  size_t tail = text.size() - kShown;
  while (tail < text.size() && continuation(tail))
    ++tail;
  return OneLine(text.substr(0, head)) + "..." + OneLine(text.substr(tail));
}

// The length 2 is given with the characters because the NUL would otherwise end the string and
// only "/" would be looked for.
bool IsEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// ---- Writing

struct ListingWriter::State {
  ZSTD_CCtx* zstd = ZSTD_createCCtx();
  XXH3_state_t* hash = XXH3_createState();
  std::string pending;  // body bytes not yet compressed
  std::vector<char> out = std::vector<char>(ZSTD_CStreamOutSize());
  uint64_t directories = 0;
  uint64_t entries = 0;
  // Set by WriteHeader; WriteDirectory uses it to decide whether a record with excluded counts may
  // be written.
  int version = 1;
  ~State() {
    ZSTD_freeCCtx(zstd);
    XXH3_freeState(hash);
  }
};

ListingWriter::ListingWriter(int fd) : state_(std::make_unique<State>()), fd_(fd) {
  // State is already owned here, so its destructor releases whichever of the two was made.
  if (!state_->zstd || !state_->hash) throw std::bad_alloc();
  ZSTD_CCtx_setParameter(state_->zstd, ZSTD_c_compressionLevel, 3);
  // Adds zstd's own checksum of the frame, besides the one in the end record.
  ZSTD_CCtx_setParameter(state_->zstd, ZSTD_c_checksumFlag, 1);
  XXH3_64bits_reset(state_->hash);
}

// Finish is not called from here: a writer dropped before it leaves no end record, and the reader
// then reports the listing as cut short or incomplete.
ListingWriter::~ListingWriter() = default;

// The checksum covers the bytes before compression, so it does not depend on how they are divided
// into calls or compressed blocks. Compression waits for 128 KiB to gather.
void ListingWriter::Put(const std::string& bytes) {
  XXH3_64bits_update(state_->hash, bytes.data(), bytes.size());
  state_->pending += bytes;
  if (state_->pending.size() >= (1 << 17)) Flush(false);
}

// Hands the pending bytes to the compressor, and with end also closes the frame. After a failed
// write the compression goes on but nothing more is written, so error_ keeps the first error.
void ListingWriter::Flush(bool end) {
  ZSTD_inBuffer in{state_->pending.data(), state_->pending.size(), 0};
  for (;;) {
    ZSTD_outBuffer out{state_->out.data(), state_->out.size(), 0};
    const size_t left =
        ZSTD_compressStream2(state_->zstd, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(left)) {
      if (error_ == 0) error_ = EIO;
      break;
    }
    if (error_ == 0) WriteAll(fd_, state_->out.data(), out.pos, error_);
    // Without end it is enough that all input was taken, as the compressor may hold output back.
    // At the end it must report that nothing is left to flush.
    if (end ? left == 0 : in.pos == in.size) break;
  }
  state_->pending.clear();
}

void ListingWriter::WriteHeader(const ListingHeader& header) {
  // Version 2 is used only with exclude patterns, as only then can records with excluded counts
  // appear.
  state_->version = header.Excludes.empty() ? 1 : 2;
  const std::string line = std::string(kListingMagic) + std::to_string(state_->version) + "\n";
  // The format line goes straight to the file, uncompressed and outside the checksum, so that the
  // version can be read before any decompression.
  WriteAll(fd_, line.data(), line.size(), error_);
  std::vector<std::pair<std::string, std::string>> fields = {
      {"root", header.Root},
      {"absolute-root", header.AbsoluteRoot},
      {"host", header.Host},
      {"time", header.Time},
      {"follow-links", header.FollowLinks ? "yes" : "no"}};
  for (const std::string& pattern : header.Excludes)
    fields.emplace_back("exclude", pattern);
  if (header.Contents) fields.emplace_back("content", kDigestName);
  std::string bytes(1, kHeaderTag);
  PutVarint(bytes, fields.size());
  for (const auto& [key, value] : fields) {
    PutText(bytes, key);
    PutText(bytes, value);
  }
  Put(bytes);
}

// The directory is written as given. To be readable again the root, with an empty path, must come
// first, the entries must be in strict order of their names, and a directory with an error must
// have neither entries nor excluded counts.
void ListingWriter::WriteDirectory(const ListingDirectory& dir) {
  const bool filtered =
      state_->version >= 2 && (dir.ExcludedDirectories != 0 || dir.ExcludedFiles != 0);
  std::string bytes(1, filtered ? kFilteredDirectoryTag : kDirectoryTag);
  PutText(bytes, dir.Path);
  PutVarint(bytes, dir.Identity);
  PutVarint(bytes, static_cast<uint64_t>(dir.Error));
  if (filtered) {
    PutVarint(bytes, dir.ExcludedDirectories);
    PutVarint(bytes, dir.ExcludedFiles);
  }
  PutVarint(bytes, dir.Entries.size());
  for (const ListingEntry& entry : dir.Entries) {
    PutEntry(bytes, entry);
    // A huge directory goes out in pieces rather than as one string.
    if (bytes.size() >= (1 << 20)) {
      Put(bytes);
      bytes.clear();
    }
  }
  Put(bytes);
  ++state_->directories;
  state_->entries += dir.Entries.size();
}

// The end record bypasses Put and so stays out of the checksum, which covers everything before its
// tag. The sum is written lowest byte first, whatever the machine's byte order. Nothing may be
// written after this call.
void ListingWriter::Finish() {
  std::string bytes(1, kEndTag);
  PutVarint(bytes, state_->directories);
  PutVarint(bytes, state_->entries);
  const XXH64_hash_t sum = XXH3_64bits_digest(state_->hash);
  for (int k = 0; k < 8; ++k)
    bytes += static_cast<char>((sum >> (8 * k)) & 0xff);
  state_->pending += bytes;
  Flush(true);
}

// ---- Reading

struct ListingReader::State {
  ZSTD_DCtx* zstd = ZSTD_createDCtx();
  XXH3_state_t* hash = XXH3_createState();
  std::vector<char> in = std::vector<char>(ZSTD_DStreamInSize());
  // Points into in, so in has to be declared, and thereby initialized, before it.
  ZSTD_inBuffer input{in.data(), 0, 0};
  std::vector<char> out = std::vector<char>(ZSTD_DStreamOutSize());
  size_t outSize = 0;   // bytes decompressed into out
  size_t outPos = 0;    // bytes of them read
  // The checksum lags behind the reading so that ReadEnd can stop it exactly before the end
  // record's tag.
  size_t hashedTo = 0;  // bytes of them added to the checksum
  uint64_t offset = 0;  // body bytes read before out
  bool inputEnded = false;
  bool frameEnded = false;  // the last decompression ended a frame
  uint64_t fileOffset = 0;  // bytes of the file read
  ~State() {
    ZSTD_freeDCtx(zstd);
    XXH3_freeState(hash);
  }
};

ListingReader::ListingReader(int fd, std::string name)
    : state_(std::make_unique<State>()), fd_(fd), name_(std::move(name)) {
  if (!state_->zstd || !state_->hash) throw std::bad_alloc();
  XXH3_64bits_reset(state_->hash);
}

ListingReader::~ListingReader() = default;

// Only the first fault is recorded, since later ones may just follow from it. The position counts
// decompressed bytes after the format line, not bytes of the file. The result is always false, so
// that callers can return it directly.
bool ListingReader::Fail(const std::string& what) {
  if (failure_.empty()) {
    failure_ =
        name_ + ": at byte " + std::to_string(state_->offset + state_->outPos) + " of the listing";
    if (!where_.empty()) failure_ += " (in directory \"" + Shortened(where_) + "\")";
    failure_ += ": " + what;
  }
  return false;
}

// Waits until the file has something to read, asking waiting_ meanwhile; false once it
// gives up.
bool ListingReader::WaitForInput() {
  // Without a callback the read itself is left to block.
  if (!waiting_) return true;
  for (;;) {
    pollfd readable{fd_, POLLIN, 0};
    const int ready = poll(&readable, 1, 20);
    // An error of poll other than an interruption also counts as ready: the read that follows then
    // meets and reports the trouble. Otherwise waiting_ is asked about every 20 milliseconds.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    if (waiting_()) {
      gaveUp_ = true;
      return Fail("the reading was given up");
    }
  }
}

// Decompresses more of the body into out; false at the end of the stream or on a fault.
bool ListingReader::Fill() {
  // Called once the bytes in out are used up, since they are dropped here. Those not yet in the
  // checksum are added first, and offset moves on by the whole buffer.
  State& s = *state_;
  XXH3_64bits_update(s.hash, s.out.data() + s.hashedTo, s.outSize - s.hashedTo);
  s.offset += s.outSize;
  s.outSize = s.outPos = s.hashedTo = 0;
  for (;;) {
    if (s.input.pos == s.input.size && !s.inputEnded) {
      if (!WaitForInput()) return false;
      ssize_t got;
      do {
        got = read(fd_, s.in.data(), s.in.size());
      } while (got < 0 && errno == EINTR);
      if (got < 0) return Fail(std::string("cannot read: ") + RecordedErrorText(errno));
      s.fileOffset += static_cast<uint64_t>(got);
      s.input = {s.in.data(), static_cast<size_t>(got), 0};
      if (got == 0) s.inputEnded = true;
    }
    if (s.input.pos == s.input.size && s.inputEnded) {
      // The file may end only where a frame does. A file that stops after the format line has
      // ended no frame and is cut short too.
      if (!s.frameEnded) return Fail("the file is cut short");
      return false;
    }
    ZSTD_outBuffer out{s.out.data(), s.out.size(), 0};
    const size_t result = ZSTD_decompressStream(s.zstd, &out, &s.input);
    if (ZSTD_isError(result)) {
      return Fail(std::string("the compressed data is damaged (") + ZSTD_getErrorName(result) +
                  ")");
    }
    // A result of 0 means the frame is complete and all its output delivered. No output at all is
    // no fault; the loop then goes on to take more input.
    s.frameEnded = result == 0;
    if (out.pos > 0) {
      s.outSize = out.pos;
      return true;
    }
  }
}

bool ListingReader::Byte(uint8_t& byte) {
  State& s = *state_;
  if (s.outPos == s.outSize && !Fill()) {
    // Fill also returns false without a fault at the regular end of the stream, which is a fault
    // here because a byte was still needed.
    if (!Failed()) Fail("the listing ends before its end record");
    return false;
  }
  byte = static_cast<uint8_t>(s.out[s.outPos++]);
  return true;
}

// The lowest seven bits come first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
bool ListingReader::Varint(uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t byte;
    if (!Byte(byte)) return false;
    // Nine bytes have supplied 63 bits, so the tenth may add only one more: above 1 it would
    // overflow 64 bits or announce an eleventh byte.
    if (shift == 63 && byte > 1) break;
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return Fail("a number is too large");
}

bool ListingReader::Text(std::string& text, size_t limit, const char* what) {
  uint64_t size;
  if (!Varint(size)) return false;
  // Checked before any byte of the text is taken.
  if (size > limit) {
    return Fail(std::string(what) + " of " + std::to_string(size) + " bytes is longer than " +
                std::to_string(limit));
  }
  text.clear();
  State& s = *state_;
  // Taken as it is decompressed, so that a length the data does not hold costs nothing.
  while (text.size() < size) {
    if (s.outPos == s.outSize && !Fill()) {
      if (!Failed()) Fail("the listing ends before its end record");
      return false;
    }
    // A text may span several fills: with 2 bytes left in out, a name of 5 takes those 2, then 3
    // after the next Fill.
    const size_t take = std::min<size_t>(size - text.size(), s.outSize - s.outPos);
    text.append(s.out.data() + s.outPos, take);
    s.outPos += take;
  }
  return true;
}

// Reads the format line directly from the file and all that follows through the decompressor. It
// must succeed before Next is called, because version_ and header_.Contents decide what the later
// records may hold.
bool ListingReader::ReadHeader() {
  // The format line, read a byte at a time so that nothing of the stream is taken.
  std::string line;
  for (;;) {
    char c;
    ssize_t got;
    if (!WaitForInput()) return false;
    do {
      got = read(fd_, &c, 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail(std::string("cannot read: ") + RecordedErrorText(errno));
    if (got == 0 || line.size() > kMaxFormatLine) return Fail("not a listing");
    ++state_->fileOffset;
    if (c == '\n') break;
    line += c;
  }
  const std::string_view magic(kListingMagic);
  // The magic must be followed by digits alone, at most nine of them: 999999999 still fits an int,
  // so stoi below cannot fail.
  if (!line.starts_with(magic) || line.size() == magic.size() ||
      line.find_first_not_of("0123456789", magic.size()) != std::string::npos ||
      line.size() - magic.size() > 9) {
    return Fail("not a listing");
  }
  const int version = std::stoi(line.substr(magic.size()));
  if (version < 1 || version > kListingVersion) {
    return Fail("format version " + std::to_string(version) +
                (version > kListingVersion ? " is newer than this program reads (" : " is not (") +
                std::to_string(kListingVersion) + ")");
  }
  version_ = version;
  uint8_t tag;
  if (!Byte(tag)) return false;
  if (tag != kHeaderTag) return Fail("no header");
  uint64_t fields;
  if (!Varint(fields)) return false;
  if (fields > kMaxHeaderFields) return Fail("the header has too many fields");
  std::string key, value;
  size_t held = 0;
  for (uint64_t k = 0; k < fields; ++k) {
    if (!Text(key, kMaxHeaderText, "a header key") ||
        !Text(value, kMaxHeaderText, "a header value")) {
      return false;
    }
    // Keys and values count together over all fields, so many texts within their own limit still
    // cannot exceed the whole header's.
    held += key.size() + value.size();
    if (held > kListingMaxHeader) {
      return Fail("the header is longer than " + std::to_string(kListingMaxHeader) + " bytes");
    }
    // A key not named here is passed over without a fault. Where a key comes twice the later value
    // stays, except that every exclude adds a pattern.
    if (key == "root") header_.Root = value;
    if (key == "absolute-root") header_.AbsoluteRoot = value;
    if (key == "host") header_.Host = value;
    if (key == "time") header_.Time = value;
    if (key == "follow-links") header_.FollowLinks = value == "yes";
    if (key == "exclude") header_.Excludes.push_back(value);
    if (key == "content") {
      if (value != kDigestName) {
        return Fail("contents hashed by \"" + Shortened(value) + "\", unknown here");
      }
      header_.Contents = true;
    }
  }
  if (header_.AbsoluteRoot.empty() || header_.AbsoluteRoot[0] != '/') {
    return Fail("the header has no absolute root");
  }
  return true;
}

// Reads the fields in the order PutEntry writes them. Fields that are absent get their empty
// values, so an entry never shows what it held before.
bool ListingReader::ReadEntry(ListingEntry& entry, const ListingDirectory& dir) {
  if (!Text(entry.Name, kListingMaxName, "a name")) return false;
  if (!IsEntryName(entry.Name))
    return Fail("an entry's name is empty, \".\", \"..\" or holds / or NUL");
  (void)dir;
  uint8_t flags;
  if (!Byte(flags)) return false;
  // Flags of 0x70, for example, split into type 0, kind 2 (Unknown), an error and a time.
  const uint8_t type = flags & 7;
  const uint8_t kind = (flags >> 3) & 3;
  if (type > 4 || kind > 2) return Fail("an entry of unknown kind");
  entry.Type = static_cast<EntryType>(type);
  entry.ComparedAs = kind == 1   ? EntryKind::Directory
                     : kind == 2 ? EntryKind::Unknown
                                 : EntryKind::File;
  // A directory must be compared as one and nothing else may be, save a link, which may be
  // compared as any of the three kinds.
  if ((entry.Type == EntryType::Directory) != (entry.ComparedAs == EntryKind::Directory) &&
      entry.Type != EntryType::Link) {
    return Fail("an entry compared as what it is not");
  }
  uint64_t value = 0;
  entry.Error = 0;
  if ((flags & kHasError) != 0) {
    if (!Varint(value)) return false;
    // Zero is refused as well, because the flag has already said that there is an error.
    if (value == 0 || value > 4095) return Fail("an entry's error is not an error number");
    entry.Error = static_cast<int>(value);
  }
  if (entry.ComparedAs == EntryKind::Unknown && entry.Error == 0) {
    return Fail("an entry of unknown kind without an error");
  }
  entry.Length = 0;
  if (entry.ComparedAs == EntryKind::File && entry.Error == 0) {
    if (!Varint(value)) return false;
    // Larger values would turn negative in the signed length.
    if (value > static_cast<uint64_t>(INT64_MAX)) return Fail("a size is too large");
    entry.Length = static_cast<int64_t>(value);
  }
  entry.HasTime = (flags & kHasTime) != 0;
  entry.Seconds = 0;
  entry.Nanoseconds = 0;
  if (entry.HasTime) {
    if (!Varint(value)) return false;
    entry.Seconds = UnZigZag(value);
    if (!Varint(value)) return false;
    if (value >= 1'000'000'000) return Fail("a time's nanoseconds are out of range");
    entry.Nanoseconds = static_cast<uint32_t>(value);
  }
  entry.Target.clear();
  if (entry.Type == EntryType::Link && !Text(entry.Target, kListingMaxTarget, "a link's target")) {
    return false;
  }
  return ReadDigest(flags, entry);
}

// The flag alone is not enough: the header must have announced contents, and the entry must be a
// file without an error.
bool ListingReader::ReadDigest(uint8_t flags, ListingEntry& entry) {
  entry.Hashed = (flags & kHashed) != 0;
  entry.HashError = 0;
  entry.Digest = {};
  if (!entry.Hashed) return true;
  if (!header_.Contents) return Fail("a digest in a listing made without contents");
  if (entry.ComparedAs != EntryKind::File || entry.Error != 0) {
    return Fail("a digest of an entry that has no contents");
  }
  uint64_t error;
  if (!Varint(error)) return false;
  if (error > kChangedCode) return Fail("a digest's error is not an error number");
  // An error stands in place of the digest, so no digest bytes are read after it.
  if (error != 0) {
    entry.HashError = error == kChangedCode ? kChangedWhileRead : static_cast<int>(error);
    return true;
  }
  unsigned char bytes[16];
  for (unsigned char& byte : bytes) {
    uint8_t got;
    if (!Byte(got)) return false;
    byte = got;
  }
  entry.Digest = DigestFrom(bytes);
  return true;
}

namespace {

// Whether path is "" or a relative directory path "a/b/" of entry names, not too deep.
bool IsDirectoryPath(std::string_view path) {
  // The empty path stands for the root.
  if (path.empty()) return true;
  if (path.back() != '/') return false;
  size_t depth = 0;
  // "a/b/" is taken as "a" and then "b". The final slash checked above ensures that find succeeds
  // each time, and "a//b/" fails on the empty name between its slashes.
  for (size_t start = 0; start < path.size();) {
    const size_t slash = path.find('/', start);
    if (!IsEntryName(path.substr(start, slash - start))) return false;
    if (++depth > kListingMaxDepth) return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace

// Checks the end record, whose tag Next has just read. It returns false even on success, since
// there is no further directory; ended_ tells that case from a failure.
bool ListingReader::ReadEnd() {
  State& s = *state_;
  // The tag is at outPos - 1, so this takes in everything before it, as Finish did. The sum must
  // be drawn now, before further fills add the end record's own bytes.
  XXH3_64bits_update(s.hash, s.out.data() + s.hashedTo, s.outPos - 1 - s.hashedTo);
  s.hashedTo = s.outPos;
  const XXH64_hash_t expected = XXH3_64bits_digest(s.hash);
  uint64_t directories, entries;
  if (!Varint(directories) || !Varint(entries)) return false;
  uint64_t sum = 0;
  for (int k = 0; k < 8; ++k) {
    uint8_t byte;
    if (!Byte(byte)) return false;
    sum |= static_cast<uint64_t>(byte) << (8 * k);
  }
  // A fault from here on concerns the whole listing, not the directory read last.
  where_.clear();
  if (directories != directories_ || entries != entries_) {
    return Fail("the end record's counts are not those of the listing");
  }
  if (sum != expected) return Fail("the checksum does not match: the listing is damaged");
  // Nothing may follow the end record.
  if (s.outPos < s.outSize) return Fail("data after the end record");
  s.hashedTo = s.outSize;
  // This Fill also carries the decompression to the end of the file, so a damaged frame or a
  // missing frame end is still noticed; Failed below catches those.
  if (Fill()) return Fail("data after the end record");
  if (Failed()) return false;
  ended_ = true;
  return false;
}

// Reads one record into dir, whose contents count only when true is returned: after a fault it may
// be partly filled.
bool ListingReader::Next(ListingDirectory& dir) {
  if (ended_ || Failed()) return false;
  uint8_t tag;
  if (!Byte(tag)) return false;
  if (tag == kEndTag) return ReadEnd();
  // In a version 1 listing the tag with excluded counts is as unknown as any other.
  const bool filtered = tag == kFilteredDirectoryTag && version_ >= 2;
  if (tag != kDirectoryTag && !filtered) return Fail("a record of unknown kind");
  where_.clear();
  if (!Text(dir.Path, kListingMaxPath, "a directory's path")) return false;
  where_ = dir.Path.empty() ? "." : dir.Path;
  if (!IsDirectoryPath(dir.Path)) {
    return Fail("a directory's path is not a relative path of names, or is too deep");
  }
  // The root has to come first and only once: an empty path is required when no directory has been
  // read yet and refused afterwards.
  if ((directories_ == 0) != dir.Path.empty()) {
    return Fail(directories_ == 0 ? "the first directory is not the root"
                                  : "the root is listed twice");
  }
  uint64_t value;
  if (!Varint(dir.Identity)) return false;
  // The bound is the directory's own number, counted from 1: the third one read, with directories_
  // at 2, may have 0 to 3.
  if (dir.Identity > directories_ + 1) return Fail("a directory's identity is out of range");
  if (!Varint(value)) return false;
  if (value > 4095) return Fail("a directory's error is not an error number");
  dir.Error = static_cast<int>(value);
  dir.ExcludedDirectories = dir.ExcludedFiles = 0;
  if (filtered) {
    if (!Varint(dir.ExcludedDirectories) || !Varint(dir.ExcludedFiles)) return false;
    if (dir.ExcludedDirectories > kListingMaxEntries || dir.ExcludedFiles > kListingMaxEntries ||
        dir.Error != 0) {
      return Fail("a directory's count of excluded entries is out of range");
    }
  }
  uint64_t count;
  if (!Varint(count)) return false;
  // A directory with an error has no entries.
  if (count > kListingMaxEntries || (dir.Error != 0 && count != 0)) {
    return Fail("a directory's count of entries is out of range");
  }
  dir.Entries.clear();
  for (uint64_t k = 0; k < count; ++k) {
    // Entries are added as they are read and no room is made for count beforehand, so a count the
    // data does not hold takes no memory.
    ListingEntry& entry = dir.Entries.emplace_back();
    if (!ReadEntry(entry, dir)) return false;
    // Each name must be greater than the one before, compared byte by byte, so "B" comes before
    // "a". Checking neighbours is enough to rule out duplicates in the whole directory.
    if (k > 0 && !(dir.Entries[k - 1].Name < entry.Name)) {
      return Fail("the names \"" + Shortened(dir.Entries[k - 1].Name) + "\" and \"" +
                  Shortened(entry.Name) + "\" are not in order, or the same");
    }
  }
  ++directories_;
  entries_ += count;
  return true;
}

// Looks only at the magic, not at the version, so a listing of a newer format is recognized here
// and refused by ReadHeader with its reason. O_NONBLOCK keeps the open from waiting on a pipe that
// has no writer.
bool IsListingFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The buffer has to be exactly as long as kListingMagic, which both tests below rely on.
  char buffer[16];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got == static_cast<ssize_t>(std::strlen(kListingMagic)) &&
         std::memcmp(buffer, kListingMagic, sizeof buffer) == 0;
}

}  // namespace vantrel
