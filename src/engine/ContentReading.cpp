#include "ContentReading.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "ContentDigests.h"
#include "FileSystem.h"
#include "WorkerThread.h"

namespace vantrel {
namespace {

// A read's buffer, or none when the memory cannot be had.
std::unique_ptr<char[]> ReadBuffer() {
  return std::unique_ptr<char[]>(new (std::nothrow) char[kContentReadSize]);
}

// A read is slow when it goes at less than this, after a fixed cost that a small file's read
// has in any case: a warm file goes many times faster.
constexpr auto kReadCost = std::chrono::microseconds(200);
constexpr double kSlowBytesPerSecond = 1e9;
// The reads judged at once, so that one slow read does not decide it.
constexpr int kReadsJudged = 64;

// Reads size bytes at offset in as many reads as it takes: the number read, fewer at the
// file's end, or -1 with errno set. Its time goes to pace, when there is one.
int64_t ReadFull(FileSystem& fs, int handle, int64_t offset, char* into, size_t size,
                 ReadPace* pace) {
  const auto started =
      pace ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  size_t got = 0;
  while (got < size) {
    const int64_t n =
        fs.ReadContents(handle, offset + static_cast<int64_t>(got), into + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (pace) pace->Note(std::chrono::steady_clock::now() - started, got);
  return static_cast<int64_t>(got);
}

}  // namespace

void ReadPace::Note(std::chrono::steady_clock::duration took, size_t size) {
  const auto slowest =
      kReadCost +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(size) / kSlowBytesPerSecond));
  if (took > slowest) slow_.fetch_add(1, std::memory_order_relaxed);
  noted_.fetch_add(1, std::memory_order_relaxed);
}

bool ReadPace::Slow() {
  if (noted_.load(std::memory_order_relaxed) < kReadsJudged) return false;
  const int noted = noted_.exchange(0, std::memory_order_relaxed);
  const int slow = slow_.exchange(0, std::memory_order_relaxed);
  return slow * 2 > noted;
}

bool ReadControl::GoOn() const {
  while (held_.load(std::memory_order_acquire) && !stopped_.load(std::memory_order_acquire))
    held_.wait(true, std::memory_order_acquire);
  return !stopped_.load(std::memory_order_acquire);
}

void ReadControl::Hold() {
  held_.store(true, std::memory_order_release);
}

void ReadControl::Release() {
  held_.store(false, std::memory_order_release);
  held_.notify_all();
}

void ReadControl::Stop() {
  stopped_.store(true, std::memory_order_release);
  Release();
}

// Reads the tree-2 file of a pair on a thread of its own, a read ahead of the thread that
// compares it, into two buffers in turn: read k goes into buffer k % 2 once read k - 2 has
// been compared.
class TwinReader {
 public:
  TwinReader(FileSystem& fs, std::function<bool()> goOn, ReadPace* pace)
      : fs_(fs), goOn_(std::move(goOn)), pace_(pace) {}
  ~TwinReader() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.Join();
  }
  TwinReader(const TwinReader&) = delete;
  TwinReader& operator=(const TwinReader&) = delete;

  // The buffers and the thread; false when either cannot be had.
  bool Start() {
    for (Slot& slot : slots_) {
      slot.bytes = ReadBuffer();
      if (!slot.bytes) return false;
    }
    return thread_.Start([this] { Work(); });
  }

  // Reads the open file handle from its start to length.
  void Begin(int handle, int64_t length) {
    {
      std::lock_guard lock(mutex_);
      handle_ = handle;
      length_ = length;
      filled_ = 0;
      released_ = 0;
      abandoned_ = false;
      stopped_ = false;
      working_ = true;
      ++job_;
    }
    changed_.notify_all();
  }

  // Read k (from 0) once it is made: its bytes, got the number read (fewer than asked at the
  // file's end, -1 when the read failed, with error saying why); nullptr when a stop came
  // first.
  const char* Wait(int64_t k, int64_t& got, int& error) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return filled_ > k || stopped_; });
    if (filled_ <= k) return nullptr;
    const Slot& slot = slots_[k % 2];
    got = slot.got;
    error = slot.error;
    return slot.bytes.get();
  }

  // Read k has been compared: its buffer may be read into again.
  void Done(int64_t k) {
    {
      std::lock_guard lock(mutex_);
      released_ = k + 1;
    }
    changed_.notify_all();
  }

  // The pair is over: waits until the thread reads no more of it.
  void End() {
    std::unique_lock lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !working_; });
  }

 private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    int64_t got = 0;
    int error = 0;
  };

  void Work() {
    uint64_t seen = 0;
    for (;;) {
      int handle = -1;
      int64_t length = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closing_ || job_ != seen; });
        if (closing_) return;
        seen = job_;
        handle = handle_;
        length = length_;
      }
      Read(handle, length);
      {
        std::lock_guard lock(mutex_);
        working_ = false;
      }
      changed_.notify_all();
    }
  }

  void Read(int handle, int64_t length) {
    int64_t offset = 0;
    for (int64_t k = 0; offset < length; ++k, offset += static_cast<int64_t>(kContentReadSize)) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return k - released_ < 2 || abandoned_ || closing_; });
        if (abandoned_ || closing_) return;
      }
      if (!goOn_()) {
        {
          std::lock_guard lock(mutex_);
          stopped_ = true;
        }
        changed_.notify_all();
        return;
      }
      Slot& slot = slots_[k % 2];
      const auto size = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(kContentReadSize), length - offset));
      slot.got = ReadFull(fs_, handle, offset, slot.bytes.get(), size, pace_);
      slot.error = slot.got < 0 ? errno : 0;
      {
        std::lock_guard lock(mutex_);
        filled_ = k + 1;
      }
      changed_.notify_all();
      if (slot.got != static_cast<int64_t>(size)) return;
    }
  }

  FileSystem& fs_;
  std::function<bool()> goOn_;
  ReadPace* const pace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[2];
  uint64_t job_ = 0;
  int handle_ = -1;
  int64_t length_ = 0;
  int64_t filled_ = 0;    // reads made of the pair
  int64_t released_ = 0;  // reads compared
  bool abandoned_ = false;
  bool stopped_ = false;
  bool working_ = false;
  bool closing_ = false;
  WorkerThread thread_;
};

// One file of a pair: open, or a link's target text.
struct PairReader::Side {
  bool Link = false;
  std::string Text;
  int Handle = -1;
  FileStamp Stamp;
};

PairReader::PairReader(FileSystem& tree1, FileSystem& tree2, bool followLinks,
                       std::function<bool()> goOn, std::atomic<int64_t>& compared, bool twin,
                       ReadPace* pace)
    : fs_{&tree1, &tree2},
      followLinks_(followLinks),
      goOn_(std::move(goOn)),
      compared_(compared),
      pace_(pace),
      first_(ReadBuffer()),
      second_(ReadBuffer()),
      twinWanted_(twin) {}

PairReader::~PairReader() = default;

TwinReader* PairReader::Twin() {
  if (!twinWanted_) return nullptr;
  if (!twinTried_) {
    // Tried once: where no thread can be had, this one reads both files.
    twinTried_ = true;
    try {
      auto twin = std::make_unique<TwinReader>(*fs_[1], goOn_, pace_);
      if (twin->Start()) twin_ = std::move(twin);
    } catch (const std::bad_alloc&) {
    }
  }
  return twin_.get();
}

namespace {

// A link's target text, which must still be that of a link, of the length listed.
HashedContents HashLinkText(FileSystem& fs, const std::string& path, int64_t length,
                            std::atomic<int64_t>& hashed) {
  HashedContents result;
  std::string text;
  result.Failure = fs.ReadLinkText(path, text);
  // EINVAL: no longer a link.
  if (result.Failure == EINVAL ||
      (result.Failure == 0 && static_cast<int64_t>(text.size()) != length)) {
    result.Failure = kChangedWhileRead;
  }
  if (result.Failure != 0) {
    result.Found = HashedContents::Verdict::NotRead;
  } else {
    result.Digest = DigestOf(text);
    result.Read = length;
    hashed += length;
  }
  return result;
}

// Adds the open file's bytes from its start to length to the hasher, asking goOn before every
// read, until a read fails or the file ends early (result.Failure) or goOn says no
// (result.Found); result.Read and hashed grow by the bytes read.
void HashBytes(FileSystem& fs, int handle, int64_t length, const std::function<bool()>& goOn,
               char* buffer, std::atomic<int64_t>& hashed, ContentHasher& hasher,
               HashedContents& result) {
  int64_t offset = 0;
  while (result.Failure == 0 && offset < length) {
    if (!goOn()) {
      result.Found = HashedContents::Verdict::Stopped;
      return;
    }
    const auto size = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(kContentReadSize), length - offset));
    const int64_t got = fs.ReadContents(handle, offset, buffer, size);
    if (got < 0) {
      result.Failure = errno;
    } else if (got == 0) {
      result.Failure = kChangedWhileRead;  // shorter than it was when opened
    } else {
      hasher.Add(buffer, static_cast<size_t>(got));
      offset += got;
      result.Read = offset;
      hashed += got;
    }
  }
}

// 0 while the open file keeps the length and the time of last change it had when opened;
// else an errno, or kChangedWhileRead.
int ChangeSinceOpened(FileSystem& fs, const OpenedContents& opened) {
  FileStamp now;
  const int failure = fs.StampContents(opened.Handle, now);
  if (failure == 0 && now.ChangedSince(opened.Stamp)) return kChangedWhileRead;
  return failure;
}

// A file's bytes, which must be those of a regular file of the length listed, unchanged until
// they have all been read.
HashedContents HashFileBytes(FileSystem& fs, const std::string& path, int64_t length,
                             bool followLinks, const std::function<bool()>& goOn, char* buffer,
                             std::atomic<int64_t>& hashed) {
  HashedContents result;
  const OpenedContents opened = fs.OpenContents(
      path,
      {.FollowLinks = followLinks, .Sequential = length > static_cast<int64_t>(kContentReadSize)});
  if (opened.Handle < 0) {
    result.Found =
        opened.Error == 0 ? HashedContents::Verdict::NotRegular : HashedContents::Verdict::NotRead;
    result.Failure = opened.Error;
    return result;
  }
  ContentHasher hasher;
  if (opened.Stamp.Length != length) result.Failure = kChangedWhileRead;
  HashBytes(fs, opened.Handle, length, goOn, buffer, hashed, hasher, result);
  const bool stopped = result.Found == HashedContents::Verdict::Stopped;
  if (!stopped && result.Failure == 0) result.Failure = ChangeSinceOpened(fs, opened);
  fs.CloseContents(opened.Handle);
  if (stopped) return result;
  if (result.Failure != 0) {
    result.Found = HashedContents::Verdict::NotRead;
  } else {
    result.Digest = hasher.Digest();
  }
  return result;
}

}  // namespace

HashedContents HashContents(FileSystem& fs, const std::string& path, int64_t length,
                            ContentKind content, bool followLinks,
                            const std::function<bool()>& goOn, char* buffer,
                            std::atomic<int64_t>& hashed) {
  if (!goOn()) {
    HashedContents stopped;
    stopped.Found = HashedContents::Verdict::Stopped;
    return stopped;
  }
  if (content == ContentKind::LinkText) return HashLinkText(fs, path, length, hashed);
  return HashFileBytes(fs, path, length, followLinks, goOn, buffer, hashed);
}

namespace {

bool KnownByDigest(ContentKind content) {
  return content == ContentKind::Digest || content == ContentKind::NotHashed;
}

}  // namespace

ContentAnswer PairReader::CompareDigests(const ContentPair& pair) {
  ContentAnswer answer;
  ContentDigest digests[2];
  const ContentKind contents[2] = {pair.Content1, pair.Content2};
  for (int t = 0; t < 2; ++t) {
    if (contents[t] == ContentKind::Digest) digests[t] = t == 0 ? pair.Digest1 : pair.Digest2;
    if (contents[t] == ContentKind::NotHashed) {
      answer.Failure[t] = t == 0 ? pair.Unhashed1 : pair.Unhashed2;
    }
  }
  int64_t read = 0;
  for (int t = 0; t < 2; ++t) {
    // Where the listing could not read its file, nothing would be compared with this one.
    if (KnownByDigest(contents[t]) || answer.Failure[1 - t] != 0) continue;
    const ContentKind content = contents[t];
    const HashedContents hashed =
        HashContents(*fs_[t], t == 0 ? pair.Path1 : pair.Path2, pair.Length, content, followLinks_,
                     goOn_, first_.get(), compared_);
    read += hashed.Read;
    if (hashed.Found == HashedContents::Verdict::Stopped) {
      answer.Found = ContentAnswer::Verdict::Stopped;
      return answer;
    }
    // Listed as a file, found to be a device, a FIFO or a socket.
    answer.Failure[t] =
        hashed.Found == HashedContents::Verdict::NotRegular ? kChangedWhileRead : hashed.Failure;
    digests[t] = hashed.Digest;
  }
  if (answer.Failure[0] != 0 || answer.Failure[1] != 0) {
    answer.Found = ContentAnswer::Verdict::NotRead;
  } else if (digests[0] != digests[1]) {
    answer.Found = ContentAnswer::Verdict::Differs;
  }
  compared_ += pair.Length - read;
  return answer;
}

ContentAnswer PairReader::Compare(const ContentPair& pair) {
  ContentAnswer answer;
  if (!goOn_()) {
    answer.Found = ContentAnswer::Verdict::Stopped;
    return answer;
  }
  if (KnownByDigest(pair.Content1) || KnownByDigest(pair.Content2)) return CompareDigests(pair);
  Side sides[2];
  // Both are opened, so that each file that cannot be read is told.
  const bool first = Open(pair, 0, sides[0], answer);
  const bool second = Open(pair, 1, sides[1], answer);
  int64_t compared = 0;
  if (!first || !second) {
    answer.Found = ContentAnswer::Verdict::NotRead;
  } else if (!sides[0].Link && !sides[1].Link && sides[0].Stamp.SameFile(sides[1].Stamp)) {
    // One file under two names is equal to itself.
  } else {
    const bool holes = !sides[0].Link && !sides[1].Link && sides[0].Stamp.Allocated < pair.Length &&
                       sides[1].Stamp.Allocated < pair.Length;
    const bool twin = !holes && !sides[0].Link && !sides[1].Link &&
                      pair.Length > static_cast<int64_t>(kContentReadSize) && Twin() != nullptr;
    compared =
        twin ? CompareWithTwin(pair, sides, answer) : CompareBytes(pair, sides, holes, answer);
    if (answer.Found != ContentAnswer::Verdict::Stopped) CheckStamps(sides, answer);
  }
  Close(sides);
  if (answer.Found != ContentAnswer::Verdict::Stopped) compared_ += pair.Length - compared;
  return answer;
}

bool PairReader::Open(const ContentPair& pair, int t, Side& side, ContentAnswer& answer) {
  const std::string& path = t == 0 ? pair.Path1 : pair.Path2;
  int& failure = answer.Failure[t];
  if ((t == 0 ? pair.Content1 : pair.Content2) == ContentKind::LinkText) {
    side.Link = true;
    failure = fs_[t]->ReadLinkText(path, side.Text);
    // EINVAL: no longer a link.
    if (failure == EINVAL ||
        (failure == 0 && static_cast<int64_t>(side.Text.size()) != pair.Length)) {
      failure = kChangedWhileRead;
    }
    return failure == 0;
  }
  const OpenedContents opened = fs_[t]->OpenContents(
      path, {.FollowLinks = followLinks_,
             .Sequential = pair.Length > static_cast<int64_t>(kContentReadSize)});
  side.Handle = opened.Handle;
  side.Stamp = opened.Stamp;
  if (opened.Handle < 0) {
    failure = opened.Error != 0 ? opened.Error : kChangedWhileRead;
  } else if (opened.Stamp.Length != pair.Length) {
    failure = kChangedWhileRead;
  }
  return failure == 0;
}

namespace {

// Size bytes of a file at offset: read into buffer, or in its target text. Nothing when they
// cannot be had; then failure says why.
const char* BytesAt(FileSystem& fs, const std::string& text, bool link, int handle, int64_t offset,
                    size_t size, char* buffer, int& failure, ReadPace* pace) {
  if (link) return text.data() + offset;
  const int64_t got = ReadFull(fs, handle, offset, buffer, size, pace);
  if (got < 0) {
    failure = errno;
  } else if (got != static_cast<int64_t>(size)) {
    failure = kChangedWhileRead;  // shorter than it was when opened
  }
  return failure == 0 ? buffer : nullptr;
}

int64_t FirstDifferenceAt(int64_t offset, const char* a, const char* b, size_t size) {
  return offset + (std::mismatch(a, a + size, b).first - a) + 1;
}

size_t ReadSizeAt(int64_t offset, int64_t length) {
  return static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(kContentReadSize), length - offset));
}

}  // namespace

int64_t PairReader::CompareBytes(const ContentPair& pair, Side (&sides)[2], bool holes,
                                 ContentAnswer& answer) {
  int64_t offset = 0;
  while (offset < pair.Length) {
    if (!goOn_()) {
      answer.Found = ContentAnswer::Verdict::Stopped;
      return offset;
    }
    if (holes) {
      // Where both have a hole both read zeros: the first data of either ends it.
      const int64_t data = std::min({fs_[0]->DataFrom(sides[0].Handle, offset),
                                     fs_[1]->DataFrom(sides[1].Handle, offset), pair.Length});
      if (data > offset) {
        compared_ += data - offset;
        offset = data;
        continue;
      }
    }
    const size_t size = ReadSizeAt(offset, pair.Length);
    const char* a = BytesAt(*fs_[0], sides[0].Text, sides[0].Link, sides[0].Handle, offset, size,
                            first_.get(), answer.Failure[0], pace_);
    const char* b = a == nullptr ? nullptr
                                 : BytesAt(*fs_[1], sides[1].Text, sides[1].Link, sides[1].Handle,
                                           offset, size, second_.get(), answer.Failure[1], pace_);
    if (b == nullptr) {
      answer.Found = ContentAnswer::Verdict::NotRead;
      return offset;
    }
    if (std::memcmp(a, b, size) != 0) {
      answer.Found = ContentAnswer::Verdict::Differs;
      answer.FirstDifference = FirstDifferenceAt(offset, a, b, size);
      return offset;
    }
    offset += static_cast<int64_t>(size);
    compared_ += static_cast<int64_t>(size);
  }
  return offset;
}

int64_t PairReader::CompareWithTwin(const ContentPair& pair, Side (&sides)[2],
                                    ContentAnswer& answer) {
  TwinReader& twin = *twin_;
  twin.Begin(sides[1].Handle, pair.Length);
  int64_t offset = 0;
  for (int64_t k = 0; offset < pair.Length; ++k) {
    if (!goOn_()) {
      answer.Found = ContentAnswer::Verdict::Stopped;
      break;
    }
    const size_t size = ReadSizeAt(offset, pair.Length);
    const char* a = BytesAt(*fs_[0], sides[0].Text, false, sides[0].Handle, offset, size,
                            first_.get(), answer.Failure[0], pace_);
    if (a == nullptr) {
      answer.Found = ContentAnswer::Verdict::NotRead;
      break;
    }
    int64_t got = 0;
    int error = 0;
    const char* b = twin.Wait(k, got, error);
    if (b == nullptr) {
      answer.Found = ContentAnswer::Verdict::Stopped;
      break;
    }
    if (got != static_cast<int64_t>(size)) {
      answer.Failure[1] = got < 0 ? error : kChangedWhileRead;
      answer.Found = ContentAnswer::Verdict::NotRead;
      break;
    }
    if (std::memcmp(a, b, size) != 0) {
      answer.Found = ContentAnswer::Verdict::Differs;
      answer.FirstDifference = FirstDifferenceAt(offset, a, b, size);
      break;
    }
    twin.Done(k);
    offset += static_cast<int64_t>(size);
    compared_ += static_cast<int64_t>(size);
  }
  twin.End();
  return offset;
}

void PairReader::CheckStamps(Side (&sides)[2], ContentAnswer& answer) {
  for (int t = 0; t < 2; ++t) {
    if (sides[t].Handle < 0 || answer.Failure[t] != 0) continue;
    FileStamp now;
    const int error = fs_[t]->StampContents(sides[t].Handle, now);
    if (error != 0) {
      answer.Failure[t] = error;
    } else if (now.ChangedSince(sides[t].Stamp)) {
      answer.Failure[t] = kChangedWhileRead;
    }
  }
  // A difference, or an equality, seen in a file that changed meanwhile proves nothing.
  if (answer.Failure[0] != 0 || answer.Failure[1] != 0) {
    answer.Found = ContentAnswer::Verdict::NotRead;
  }
}

void PairReader::Close(Side (&sides)[2]) {
  for (int t = 0; t < 2; ++t) {
    if (sides[t].Handle >= 0) fs_[t]->CloseContents(sides[t].Handle);
    sides[t].Handle = -1;
  }
}

}  // namespace vantrel
