#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ModificationTime.h"
#include "OneBased.h"

namespace vantrel {

// How much of an entry could be read from the file system. Entries that were not read in
// full never produce an error record, and neither do their counterparts in the other tree:
// a difference that comes from a read failure is not a difference.
enum class ReadState : uint8_t {
  Read,       // listed and examined in full
  NotListed,  // a directory whose contents were not read (listing failed, or a link loop)
  Unknown,    // listed by its parent, but its type and length could not be read
  // With links followed, a directory reached again at another place of its tree: not read
  // again (TreeState::ReadAs says where it was read).
  ReadElsewhere,
};

// What the contents of a file are, as its listing found it: bytes to read, the target text
// of a symbolic link, or nothing that may be read: a device, a FIFO or a socket, which is
// never opened, since opening one can block or act on the device.
// Where a listing made with contents stands for the tree, a file's contents are known only by
// the digest it recorded (Digest), or by why they could not be read when it was made (NotHashed).
enum class ContentKind : uint8_t { Bytes, LinkText, None, Digest, NotHashed };

// XXH3-128 of a file's contents (of a link's target text where links are not followed): it
// tells contents apart that an accident changed, not those changed on purpose.
struct ContentDigest {
  uint64_t High = 0;
  uint64_t Low = 0;
  bool operator==(const ContentDigest&) const = default;
};

// The one record type of every table. In a file table Data is the file's length in bytes;
// in a directory table it is the index of the parent entry (0 on the first level), and in a
// level marker (empty Name) the index of the next level marker (0 for the last one).
struct EntryRec {
  std::string Name;
  int64_t Data = 0;
  bool Matched = false;
  ReadState State = ReadState::Read;
  // A directory whose listing the scan has already asked to be made ahead.
  bool Announced = false;
  // In a file table: what the file's contents are.
  ContentKind Content = ContentKind::Bytes;
  // In a file table: where the file's details are kept (EntryTable::Details); it moves with
  // the entry when the table is sorted.
  int32_t DetailIndex = 0;
};

// What a file's entry knows beyond its name, length and kind of contents.
struct FileDetails {
  // When the run compares times: the file's modification time.
  ModificationTime Time = 0;
  // Content NotHashed: why its contents could not be read (an errno, or kChangedWhileRead).
  int ContentError = 0;
  // Content Digest: the digest recorded.
  ContentDigest Digest;
};

// A table of entries. The details of a file table's entries are kept beside the entries,
// each kind only from the first entry that has one other than the default, so that a run
// that compares lengths alone pays nothing for them: times are there only in runs that
// compare them, the content errors and digests only in tables read from a listing made with
// contents.
class EntryTable : public OneBased<EntryRec> {
 public:
  // Lengthens the table by one file entry with the details given.
  EntryRec& AppendFile(const FileDetails& details);
  FileDetails Details(const EntryRec& entry) const;
  ModificationTime Time(const EntryRec& entry) const;
  // Empties the table and its details.
  void Erase();

 private:
  struct ContentNote {
    int Error = 0;
    ContentDigest Digest;
  };
  std::vector<ModificationTime> times_;  // by DetailIndex - 1
  std::vector<ContentNote> notes_;       // by DetailIndex - 1
};

inline EntryRec& EntryTable::AppendFile(const FileDetails& details) {
  EntryRec& entry = Append();
  entry.DetailIndex = Length();
  const auto at = static_cast<size_t>(entry.DetailIndex);
  if (details.Time != 0 || !times_.empty()) {
    if (times_.empty()) times_.reserve(static_cast<size_t>(Capacity()));
    times_.resize(at - 1);
    times_.push_back(details.Time);
  }
  if (details.ContentError != 0 || details.Digest != ContentDigest{} || !notes_.empty()) {
    if (notes_.empty()) notes_.reserve(static_cast<size_t>(Capacity()));
    notes_.resize(at - 1);
    notes_.push_back({details.ContentError, details.Digest});
  }
  return entry;
}

inline ModificationTime EntryTable::Time(const EntryRec& entry) const {
  const auto at = static_cast<size_t>(entry.DetailIndex);
  return at >= 1 && at <= times_.size() ? times_[at - 1] : 0;
}

inline FileDetails EntryTable::Details(const EntryRec& entry) const {
  FileDetails details;
  details.Time = Time(entry);
  const auto at = static_cast<size_t>(entry.DetailIndex);
  if (at >= 1 && at <= notes_.size()) {
    details.ContentError = notes_[at - 1].Error;
    details.Digest = notes_[at - 1].Digest;
  }
  return details;
}

inline void EntryTable::Erase() {
  OneBased<EntryRec>::Erase();
  EmptyStorage(times_);
  EmptyStorage(notes_);
}

}  // namespace vantrel
