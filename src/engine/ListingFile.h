#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace vantrel {

// A tree's listing saved to a file (docs/listing-format.md): a line naming the format and its
// version, then one zstd stream holding a header, a record per directory listed, in the order
// a scan lists them, and an end record with the counts and a checksum of all before it.

inline constexpr const char* kListingMagic = "VANTREL-LISTING ";
// The newest version read and written. A listing made without exclusions is written as
// version 1, which has no counts of excluded entries, so that readers of version 1 read it.
inline constexpr int kListingVersion = 2;

// What an entry is on disk, as the listing records it besides how it is compared.
enum class EntryType : uint8_t { File = 0, Directory = 1, Link = 2, Other = 3, Unknown = 4 };

// One entry of a listed directory.
struct ListingEntry {
  std::string Name;
  EntryType Type = EntryType::File;
  EntryKind ComparedAs = EntryKind::File;  // what the scan took it for
  int Error = 0;                           // as in ListedEntry
  int64_t Length = 0;
  bool HasTime = false;
  int64_t Seconds = 0;  // modification time
  uint32_t Nanoseconds = 0;
  std::string Target;  // a link's target text
  // In a listing made with contents, for an entry compared as a file whose length was read
  // and whose contents may be read: whether they were hashed, and the digest, or why they
  // could not be read (an errno, or kChangedWhileRead).
  bool Hashed = false;
  int HashError = 0;
  ContentDigest Digest;
};

// One listed directory: its path relative to the root ("" for the root, "a/b/" below it).
struct ListingDirectory {
  std::string Path;
  // The number of the first directory recorded with the same device and inode (from 1);
  // 0 when unknown.
  uint64_t Identity = 0;
  int Error = 0;  // errno of a listing that failed; then there are no entries
  std::vector<ListingEntry> Entries;
  // The entries the listing's patterns left out of this directory (none are recorded in a
  // listing of version 1).
  uint64_t ExcludedDirectories = 0;
  uint64_t ExcludedFiles = 0;
};

struct ListingHeader {
  std::string Root;          // as given
  std::string AbsoluteRoot;  // ending without "/" unless it is "/"
  std::string Host;
  std::string Time;  // UTC, ISO 8601
  bool FollowLinks = false;
  std::vector<std::string> Excludes;
  // Made with contents: the entries' contents were hashed (ListingEntry::Hashed).
  bool Contents = false;
};

// Writes a listing to a descriptor as it goes; nothing is kept but the directory being
// written.
class ListingWriter {
 public:
  explicit ListingWriter(int fd);
  ~ListingWriter();
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // The format line and the header: version 1 unless the header has exclusions.
  void WriteHeader(const ListingHeader& header);
  // Entries must be in ascending byte order of their names.
  void WriteDirectory(const ListingDirectory& dir);
  // The end record and the end of the stream; only a listing that was finished is whole.
  void Finish();
  // The errno of the first write that failed, or 0.
  int Error() const { return error_; }

 private:
  struct State;
  void Put(const std::string& bytes);
  void Flush(bool end);
  std::unique_ptr<State> state_;
  int fd_;
  int error_ = 0;
};

// Reads a listing from a descriptor, record by record, checking everything it reads: a
// listing is outside input. The first fault makes the reader failed for good; Failure()
// names the place.
class ListingReader {
 public:
  // Name is the file's name for messages.
  ListingReader(int fd, std::string name);
  ~ListingReader();
  ListingReader(const ListingReader&) = delete;
  ListingReader& operator=(const ListingReader&) = delete;

  // Reads the format line and the header; false on a fault.
  bool ReadHeader();
  const ListingHeader& Header() const { return header_; }
  // The next directory record; false at the end (after the end record was checked) or on a
  // fault.
  bool Next(ListingDirectory& dir);
  bool AtEnd() const { return ended_; }
  // Called while the file has nothing to read yet (a stream from another machine), every few
  // milliseconds; true gives the reading up as a fault, and GaveUp() is true from then on.
  void WaitWith(std::function<bool()> waiting) { waiting_ = std::move(waiting); }
  bool GaveUp() const { return gaveUp_; }
  bool Failed() const { return !failure_.empty(); }
  // "FILE: at byte N of the listing (in directory PATH): what is wrong".
  const std::string& Failure() const { return failure_; }

 private:
  struct State;
  bool Fill();
  bool WaitForInput();
  bool Byte(uint8_t& byte);
  bool Varint(uint64_t& value);
  bool Text(std::string& text, size_t limit, const char* what);
  bool Fail(const std::string& what);
  bool ReadEntry(ListingEntry& entry, const ListingDirectory& dir);
  bool ReadDigest(uint8_t flags, ListingEntry& entry);
  bool ReadEnd();

  std::unique_ptr<State> state_;
  int fd_;
  std::string name_;
  ListingHeader header_;
  std::string failure_;
  std::string where_;  // the directory being read, for messages
  int version_ = 0;
  bool ended_ = false;
  std::function<bool()> waiting_;
  bool gaveUp_ = false;
  uint64_t directories_ = 0;
  uint64_t entries_ = 0;
};

// Bounds of a listing that the reader holds to, whatever the file says.
inline constexpr size_t kListingMaxName = 4096;
inline constexpr size_t kListingMaxPath = size_t{16} * 1024 * 1024;
// PATH_MAX: no link's target is longer.
inline constexpr size_t kListingMaxTarget = 4096;
// All the header's keys and values together.
inline constexpr size_t kListingMaxHeader = size_t{16} * 1024 * 1024;
inline constexpr size_t kListingMaxDepth = 100000;
inline constexpr uint64_t kListingMaxEntries = 100'000'000;

// A text from a listing as a message shows it: on one line, its control characters and bytes
// that are not UTF-8 escaped, and when too long to read whole (a path thousands of levels
// deep) its start and its end around "...", cut between characters.
std::string Shortened(std::string_view text);

// Whether name can be an entry's name: not empty, no "/" or NUL, not "." or "..".
bool IsEntryName(std::string_view name);

// Whether the first bytes of the file at path name the listing format.
bool IsListingFile(const std::string& path);

}  // namespace vantrel
