#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EntryTable.h"

namespace vantrel {

// The files of one directory in the form they are kept in (see KeptFiles), made up file by
// file in the order listed: by the scan, or by a file system that lists for it on another
// thread.
class FileBlock {
 public:
  // Whether the files added from now on keep their modification times, as the KeptFiles
  // the block is for does.
  void KeepTimes(bool keep) { times_ = keep; }
  // One file: its length, or, when Failed, the errno of the query that failed instead, what
  // its contents are, and its time; a listing's file also why its contents could not be read
  // or their digest, as FileDetails has them.
  void Add(std::string_view name, int64_t length, bool failed, int error,
           ContentKind content = ContentKind::Bytes, ModificationTime time = 0,
           int contentError = 0, const ContentDigest& digest = {});
  int32_t Count() const { return count_; }
  // The bytes Add takes for a file, in a block that keeps times when Times.
  static size_t Bytes(std::string_view name, int64_t length, bool failed, int error,
                      ContentKind content, bool times, int contentError = 0);
  // Makes room for files of so many bytes in all.
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  // The bytes the files added take.
  size_t Size() const { return bytes_.size(); }
  // Empties the block; whether it keeps times stays.
  void Clear();

 private:
  friend class KeptFiles;
  std::string bytes_;
  int32_t count_ = 0;
  uint64_t lengths_ = 0;  // the sum of the lengths read
  bool times_ = false;
};

// The files of the directories a scan listed, kept from the scan for the walk over the
// matched directories, so that no directory has to be listed twice. Each directory's files
// are one block of bytes (name, length, or the errno of a length that could not be read,
// what its contents are where they are not bytes, and its time when times are kept), in the
// order of the listing, released as soon as they are taken.
class KeptFiles {
 public:
  // Whether the files added from now on keep their modification times: only for a run that
  // compares them, since a time takes more room than most names.
  void KeepTimes(bool keep) {
    times_ = keep;
    adding_.KeepTimes(keep);
  }

  // One file of the directory being kept, as FileBlock::Add takes it.
  void Add(std::string_view name, int64_t length, bool failed, int error,
           ContentKind content = ContentKind::Bytes, ModificationTime time = 0,
           int contentError = 0, const ContentDigest& digest = {});
  // The files added since the last call are those of the directory at table index Index,
  // which also had Excluded files left out.
  void Keep(int32_t index, uint64_t excluded = 0);
  // Files are those of the directory at table index Index, which also had Excluded files
  // left out; Files, which keeps times as this does, is emptied.
  void Keep(int32_t index, FileBlock& files, uint64_t excluded);

  bool Has(int32_t index) const;
  // The number of files kept of directory Index.
  int32_t Count(int32_t index) const;
  // The sum of the lengths of every file kept, of all directories.
  int64_t TotalLength() const;

  // Calls take(name, length, failed, error, content, time, contentError, digest) for every
  // file kept of directory Index, in the order they were added, as long as it returns true;
  // then releases them. The time is 0 where times are not kept; contentError and digest are
  // as FileDetails has them, where content says they count. Returns the number of files left out
  // of the directory.
  template <typename Taker>
  uint64_t Take(int32_t index, Taker take);

  // Releases the files of every directory for which keep(index) is false. Returns the
  // number of files left out of those directories.
  template <typename Predicate>
  uint64_t KeepOnly(Predicate keep);

  void Erase();

 private:
  friend class FileBlock;
  static uint64_t ReadNumber(const char*& at);
  // A time is its eight bytes as they are in memory: a time of today takes nine bytes as a
  // number of seven bits a byte.
  static ModificationTime ReadTime(const char*& at);

  FileBlock adding_;
  bool times_ = false;
  std::vector<std::unique_ptr<char[]>> dirs_;  // by table index; null when nothing was kept
};

template <typename Taker>
uint64_t KeptFiles::Take(int32_t index, Taker take) {
  if (!Has(index)) return 0;
  std::unique_ptr<char[]> block = std::move(dirs_[static_cast<size_t>(index)]);
  const char* at = block.get();
  uint64_t count = ReadNumber(at);
  const uint64_t excluded = ReadNumber(at);
  ReadNumber(at);  // the sum of the lengths
  for (; count > 0; --count) {
    uint64_t head = ReadNumber(at);
    std::string_view name(at, static_cast<size_t>(head >> 1));
    at += name.size();
    // A file whose length was read and whose contents are bytes has no marks.
    const uint64_t marks = (head & 1) != 0 ? ReadNumber(at) : 0;
    uint64_t value = ReadNumber(at);
    bool failed = (marks & 1) != 0;
    int64_t length = failed ? 0 : static_cast<int64_t>(value);
    const auto content = static_cast<ContentKind>(marks >> 1);
    const ModificationTime time = times_ && !failed ? ReadTime(at) : 0;
    int contentError = 0;
    ContentDigest digest;
    if (content == ContentKind::NotHashed) {
      contentError = static_cast<int32_t>(static_cast<uint32_t>(ReadNumber(at)));
    } else if (content == ContentKind::Digest) {
      std::memcpy(&digest, at, sizeof digest);
      at += sizeof digest;
    }
    if (!take(name, length, failed, failed ? static_cast<int>(value) : 0, content, time,
              contentError, digest)) {
      break;
    }
  }
  return excluded;
}

template <typename Predicate>
uint64_t KeptFiles::KeepOnly(Predicate keep) {
  uint64_t excluded = 0;
  for (size_t k = 0; k < dirs_.size(); ++k) {
    if (!dirs_[k] || keep(static_cast<int32_t>(k))) continue;
    const char* at = dirs_[k].get();
    ReadNumber(at);
    excluded += ReadNumber(at);
    dirs_[k].reset();
  }
  return excluded;
}

// Gives the memory freed by a stage of a run back to the system. The C library keeps freed
// blocks below its mapping threshold, which rises after a large listing is freed, so the
// listings and kept files of a huge directory would otherwise stay in the process beside the
// tables made from them.
void ReturnFreedMemory();

// Files in a directory whose kept form is large enough to be worth giving back to the system
// once they are taken.
inline constexpr int32_t kHugeDirectory = 64 * 1024;

// The one maker of a file table from kept files: Table is emptied and gets the files kept of
// directory Index, in the order they were listed, which are then released. A file whose
// length could not be read is an entry of unknown state, and failed(name, errno) is told of
// it once it is in the table. goOn() is asked before each file; once it says no, the table
// holds the files taken so far. The table is not sorted. Returns the number of files the
// patterns left out of the directory.
template <typename GoOn, typename Failed>
uint64_t MakeTableOfKeptFiles(KeptFiles& Kept, int32_t Index, EntryTable& Table, GoOn goOn,
                              Failed failed) {
  Table.Erase();
  const int32_t count = Kept.Count(Index);
  Table.Reserve(count);
  const uint64_t excluded = Kept.Take(
      Index, [&](std::string_view name, int64_t length, bool unread, int error, ContentKind content,
                 ModificationTime time, int contentError, const ContentDigest& digest) {
        if (!goOn()) return false;
        EntryRec& entry =
            Table.AppendFile({.Time = time, .ContentError = contentError, .Digest = digest});
        entry.Name = name;
        entry.Data = length;
        entry.Content = content;
        if (unread) {
          entry.State = ReadState::Unknown;
          failed(entry.Name, error);
        }
        return true;
      });
  // The files of a huge directory are given back at once, before the other side's table.
  if (count >= kHugeDirectory) ReturnFreedMemory();
  return excluded;
}

}  // namespace vantrel
