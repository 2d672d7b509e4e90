#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "EntryTable.h"

namespace vantrel {

class FileSystem;

// The size of every read of a file's contents: large reads keep the system calls few and let
// the disk read ahead, and a few of them for each pair under way keep the memory small.
inline constexpr size_t kContentReadSize = size_t{1} << 20;

// Two files of equal sizes whose contents are compared: Path1 in tree 1 and Path2 in tree 2,
// each a full path whose directory is its first DirLength bytes, Length bytes long, and what
// their contents are (a pair where either has none that may be read is never compared).
struct ContentPair {
  std::string Path1;
  std::string Path2;
  uint32_t Dir1Length = 0;
  uint32_t Dir2Length = 0;
  int64_t Length = 0;
  ContentKind Content1 = ContentKind::Bytes;
  ContentKind Content2 = ContentKind::Bytes;
  // A file known by a listing's digest (Content Digest): the digest; one whose contents the
  // listing could not read (NotHashed): why.
  ContentDigest Digest1;
  ContentDigest Digest2;
  int Unhashed1 = 0;
  int Unhashed2 = 0;
};

// Why a file's contents could not be compared where it was no errno: its length or the time
// of its last change moved while it was read, or what is at its path is no longer the file
// that was listed there.
inline constexpr int kChangedWhileRead = -1;
// The reason an entry not read gives for it.
inline constexpr const char* kChangedReason = "Changed while its contents were read";

// What comparing a pair found.
struct ContentAnswer {
  enum class Verdict : uint8_t {
    Equal,
    Differs,  // at FirstDifference
    NotRead,  // Failure says why, for each file that could not be read
    Stopped,  // a stop came first: nothing is known
  };
  Verdict Found = Verdict::Equal;
  int64_t FirstDifference = 0;  // the first byte that differs, counted from 1
  int Failure[2] = {0, 0};      // an errno, kChangedWhileRead, or 0 for a file that was read
};

// What the threads that compare contents look at before every read: a pause holds them
// until it ends, a stop ends their work.
class ReadControl {
 public:
  // False once stopped; waits while held.
  bool GoOn() const;
  void Hold();
  void Release();
  void Stop();

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> stopped_{false};
};

// How long the reads of contents take. Reads that wait for a disk or a network rather than
// for the memory call for more of them at once: a warm file reads at gigabytes a second, a
// cold one at the pace of the device and its queue.
class ReadPace {
 public:
  // A read of size bytes took this long; from any thread.
  void Note(std::chrono::steady_clock::duration took, size_t size);
  // Whether most of the reads noted since the last call that said so were slow: false until
  // enough were noted.
  bool Slow();

 private:
  std::atomic<int> noted_{0};
  std::atomic<int> slow_{0};
};

// What hashing one file's contents found.
struct HashedContents {
  enum class Verdict : uint8_t {
    Hashed,
    NotRegular,  // a device, a FIFO or a socket, never opened; there are no contents to hash
    NotRead,     // Failure says why
    Stopped,     // goOn said no first
  };
  Verdict Found = Verdict::Hashed;
  int Failure = 0;  // an errno, or kChangedWhileRead
  ContentDigest Digest;
  int64_t Read = 0;  // bytes read and added to Hashed
};

// Hashes the contents of the file at Path (a full path below a root of fs's run) that was
// listed Length bytes long with contents of kind Content (the target text of a link, or
// bytes), reading through a link only with FollowLinks, in reads of kContentReadSize into
// Buffer. As in a comparison, the file must be the regular file of that length and keep its
// length and the time of its last change until it has been read. goOn is asked before every
// read; Hashed grows by the bytes read.
HashedContents HashContents(FileSystem& fs, const std::string& path, int64_t length,
                            ContentKind content, bool followLinks,
                            const std::function<bool()>& goOn, char* buffer,
                            std::atomic<int64_t>& hashed);

class TwinReader;

// Compares pairs one after another, in reads of kContentReadSize into buffers of its own.
// A pair larger than one read has its tree-2 file read on a second thread of its own while
// this one reads the tree-1 file, where that thread can be had ('twin'). Two names of one
// file (the same device and inode) are equal without being read, and where both files have
// holes that the file system tells apart, the holes of both are passed over. A file is read
// only after it is opened and found to be the regular file of the listed length; it must keep
// its length and the time of its last change until it has been read.
class PairReader {
 public:
  // The files of tree 1 are read through tree1, those of tree 2 through tree2. goOn is asked
  // before every read and every pair; once it says no the pair is given up as Stopped.
  // compared grows by the bytes of each pair as they are compared, by the whole length once
  // the pair is over whatever was found.
  // The reads' pace is noted in pace, when there is one.
  PairReader(FileSystem& tree1, FileSystem& tree2, bool followLinks, std::function<bool()> goOn,
             std::atomic<int64_t>& compared, bool twin, ReadPace* pace = nullptr);
  ~PairReader();
  PairReader(const PairReader&) = delete;
  PairReader& operator=(const PairReader&) = delete;

  // Whether the buffers could be had; a reader without them compares nothing.
  bool Ready() const { return first_ != nullptr && second_ != nullptr; }

  ContentAnswer Compare(const ContentPair& pair);

 private:
  struct Side;
  // A pair where either file is known by a listing's digest: the other's is the digest
  // recorded too, or its contents hashed. Digests that differ say no byte.
  ContentAnswer CompareDigests(const ContentPair& pair);
  bool Open(const ContentPair& pair, int t, Side& side, ContentAnswer& answer);
  // Each compares from the start to the end or the first difference, and returns how far.
  int64_t CompareBytes(const ContentPair& pair, Side (&sides)[2], bool holes,
                       ContentAnswer& answer);
  int64_t CompareWithTwin(const ContentPair& pair, Side (&sides)[2], ContentAnswer& answer);
  void CheckStamps(Side (&sides)[2], ContentAnswer& answer);
  void Close(Side (&sides)[2]);
  TwinReader* Twin();

  FileSystem* const fs_[2];
  const bool followLinks_;
  std::function<bool()> goOn_;
  std::atomic<int64_t>& compared_;
  ReadPace* const pace_;
  std::unique_ptr<char[]> first_;
  std::unique_ptr<char[]> second_;
  const bool twinWanted_;
  bool twinTried_ = false;
  std::unique_ptr<TwinReader> twin_;
};

}  // namespace vantrel
