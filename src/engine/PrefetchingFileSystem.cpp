#include "PrefetchingFileSystem.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace vantrel {

namespace {
constexpr int kSpins = 200;
// Paths of announced listings not yet taken. In a deep tree each path is tens of kilobytes,
// and a full window of them would hold more memory than all the listings; announcements past
// this are passed over, and the run lists those directories itself.
constexpr size_t kMaxAnnouncedBytes = size_t{4} * 1024 * 1024;
// A listing from a warm local disk takes tens of microseconds; one that takes a millisecond
// on average waits for something slower, a network round trip or a cold disk. Judged over
// this many listings, and again after as many more, so that one large directory does not
// decide it.
constexpr auto kSlowListing = std::chrono::milliseconds(1);
constexpr int64_t kListingsJudged = 64;
// The names the walk ahead of a scan may hold in listings not yet taken: past them, what it
// announced is left to the scan, so that the listings of a large tree do not hold the memory
// of half of it while the scan is still to begin.
constexpr size_t kMostHeldAhead = size_t{256} * 1024;

// The names a listing holds, whatever their form.
size_t NamesHeld(const Listing& listing) {
  return listing.Entries.size() + static_cast<size_t>(listing.Files.Count());
}

// The paths of the directories a listing of dirPath found, as a scan lists them next: not
// those too long to be announced.
std::vector<std::string> DirectoriesIn(const std::string& dirPath, const Listing& listing) {
  std::vector<std::string> found;
  if (listing.Error != 0) return found;
  for (const ListedEntry& entry : listing.Entries) {
    if (entry.Kind != EntryKind::Directory || entry.Name == "." || entry.Name == "..") continue;
    if (dirPath.size() + entry.Name.size() + 1 >= kLongestAnnouncedPath) continue;
    found.push_back(dirPath + entry.Name + '/');
  }
  return found;
}
}  // namespace

int DefaultJobs() {
  // The run itself stays on one thread and takes listings at its own pace; beyond a few
  // threads reading ahead, more only add hand-over costs.
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 6u));
}

std::unique_ptr<FileSystem> MakeDiskFileSystem(int jobs) {
  if (jobs == 1) return std::make_unique<PosixFileSystem>();
  // A large directory is shared out among as many threads as there are cores (or jobs): while
  // one is read, the other readers have usually run out of work, as the run waits for it.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  auto disk = std::make_unique<PosixFileSystem>(std::max(cores, jobs) - 1);
  if (jobs <= 0) {
    return std::make_unique<PrefetchingFileSystem>(std::move(disk), DefaultJobs(),
                                                   PrefetchingFileSystem::kDefaultHeldEntries,
                                                   kMaxJobs);
  }
  return std::make_unique<PrefetchingFileSystem>(std::move(disk), jobs);
}

PrefetchingFileSystem::PrefetchingFileSystem(FileSystem& inner, int threads, size_t maxHeldEntries,
                                             int maxThreads)
    : inner_(inner), maxHeld_(maxHeldEntries), maxThreads_(maxThreads) {
  Start(threads);
}

PrefetchingFileSystem::PrefetchingFileSystem(std::unique_ptr<FileSystem> inner, int threads,
                                             size_t maxHeldEntries, int maxThreads)
    : owned_(std::move(inner)), inner_(*owned_), maxHeld_(maxHeldEntries), maxThreads_(maxThreads) {
  Start(threads);
}

void PrefetchingFileSystem::Start(int threads) {
  std::lock_guard lock(mutex_);
  for (int k = 0; k < threads && AddReader(); ++k) {
  }
  threads_ = static_cast<int>(workers_.size());
}

bool PrefetchingFileSystem::AddReader() {
  if (!cannotGrow_) {
    try {
      workers_.emplace_back();
      if (workers_.back().Start([this] { Work(); })) return true;
      workers_.pop_back();
    } catch (const std::bad_alloc&) {
    }
  }
  // The system gives no more threads: the readers there are go on alone, and no more are
  // asked for.
  cannotGrow_ = true;
  return false;
}

void PrefetchingFileSystem::Timed(std::chrono::steady_clock::duration took) {
  if (static_cast<int>(workers_.size()) >= maxThreads_ || closing_ || cannotGrow_) return;
  listingTime_ += took;
  if (++timedListings_ < kListingsJudged) return;
  bool slow = listingTime_ >= kSlowListing * timedListings_;
  timedListings_ = 0;
  listingTime_ = {};
  if (!slow) return;
  // Twice as many, so that a slow mount reaches the most within a few hundred listings.
  const int now = static_cast<int>(workers_.size());
  const int more = std::min(now, maxThreads_ - now);
  for (int k = 0; k < more && AddReader(); ++k) {
  }
  threads_ = static_cast<int>(workers_.size());
}

PrefetchingFileSystem::~PrefetchingFileSystem() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  // No reader adds another once closing_ is set, so the list no longer changes.
  for (WorkerThread& worker : workers_)
    worker.Join();
}

void PrefetchingFileSystem::WillList(const std::string& dirPath, const ListRequest& request) {
  if (threads_.load(std::memory_order_relaxed) == 0) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    // A directory the walk ahead announced is listed once, whoever announces it.
    if (aheadRequest_ && AnnouncedAhead(dirPath, request)) return;
    if (!Announce(dirPath, request, false)) return;
    wake = idle_ > 0;
  }
  // Waking a thread costs more than a small listing; a busy thread takes the job anyway.
  if (wake) queued_.notify_one();
}

bool PrefetchingFileSystem::Announce(const std::string& dirPath, const ListRequest& request,
                                     bool ahead) {
  if (announcedBytes_ + dirPath.size() > kMaxAnnouncedBytes) return false;
  // A path too long to open at once is opened step by step from directories kept open
  // by the thread that lists its parent; another thread would have to start from the top.
  if (dirPath.size() >= kLongestAnnouncedPath) return false;
  auto job = std::make_shared<Job>();
  job->path = dirPath;
  job->request = request;
  job->ahead = ahead;
  announcedBytes_ += dirPath.size();
  waiting_.push_back(job);
  announced_.emplace(dirPath, std::move(job));
  return true;
}

bool PrefetchingFileSystem::AnnouncedAhead(const std::string& dirPath,
                                           const ListRequest& request) const {
  auto [first, last] = announced_.equal_range(dirPath);
  return std::any_of(first, last, [&](const auto& announced) {
    const Job& job = *announced.second;
    return job.ahead && !job.cancelled && job.request == request;
  });
}

void PrefetchingFileSystem::WillScan(const std::string& root, const ListRequest& rootRequest,
                                     const ListRequest& request) {
  if (threads_.load(std::memory_order_relaxed) == 0) return;
  {
    std::lock_guard lock(mutex_);
    aheadRequest_ = request;
    aheadSeen_.clear();
    if (!Announce(root, rootRequest, true)) return;
  }
  queued_.notify_one();
}

void PrefetchingFileSystem::Withdraw(const std::shared_ptr<Job>& job) {
  job->cancelled = true;
  auto [first, last] = announced_.equal_range(job->path);
  for (auto it = first; it != last; ++it) {
    if (it->second != job) continue;
    announced_.erase(it);
    announcedBytes_ -= job->path.size();
    return;
  }
}

void PrefetchingFileSystem::WalkOn(const DirIdentity& identity,
                                   const std::vector<std::string>& below) {
  // A scan that began anew walks no further; nor does the walk enter a directory twice, so
  // that a link back up the tree does not make it endless.
  if (!aheadRequest_) return;
  if (identity != DirIdentity{} && !aheadSeen_.insert(identity).second) return;
  for (const std::string& path : below) {
    if (AnnouncedAhead(path, *aheadRequest_)) continue;
    if (!Announce(path, *aheadRequest_, true)) return;
  }
}

void PrefetchingFileSystem::NewRun(const std::vector<std::string>& roots) {
  {
    std::lock_guard lock(mutex_);
    for (auto& [path, job] : announced_) {
      job->cancelled = true;
      if (job->done) {
        held_ -= NamesHeld(job->result);
        job->result = {};
      }
    }
    announced_.clear();
    waiting_.clear();
    announcedBytes_ = 0;
    aheadRequest_.reset();
    aheadSeen_.clear();
    heldAhead_ = 0;
  }
  // Readers that waited for room may go on.
  queued_.notify_all();
  inner_.NewRun(roots);
}

Listing PrefetchingFileSystem::List(const std::string& dirPath, const ListRequest& request) {
  if (std::optional<Listing> made = TakeMade(dirPath, request)) return std::move(*made);
  return inner_.List(dirPath, request);
}

Listing PrefetchingFileSystem::ListAt(const std::string& dirPath, const ListRequest& request,
                                      DirPlace place) {
  // A long path was never announced, and looking it up would cost as much as its length.
  if (dirPath.size() < kLongestAnnouncedPath) {
    if (std::optional<Listing> made = TakeMade(dirPath, request)) return std::move(*made);
  }
  return inner_.ListAt(dirPath, request, place);
}

std::optional<Listing> PrefetchingFileSystem::TakeMade(const std::string& dirPath,
                                                       const ListRequest& request) {
  std::shared_ptr<Job> job;
  {
    std::unique_lock lock(mutex_);
    auto [first, last] = announced_.equal_range(dirPath);
    for (auto it = first; it != last; ++it) {
      if (it->second->request == request) {
        job = it->second;
        announced_.erase(it);
        announcedBytes_ -= dirPath.size();
        break;
      }
    }
    if (job) {
      if (!job->started) {
        // Not started yet: list it here rather than wait; the readers pass over it.
        job->cancelled = true;
        job.reset();
      } else {
        // A listing under way is usually done within microseconds: wait for it briefly
        // before sleeping, since waking up again costs more than that.
        for (int spin = 0; spin < kSpins && !job->done; ++spin) {
          lock.unlock();
          std::this_thread::yield();
          lock.lock();
        }
        runWaiting_ = true;
        finished_.wait(lock, [&] { return job->done; });
        runWaiting_ = false;
        bool wasFull = held_ >= maxHeld_;
        held_ -= NamesHeld(job->result);
        if (job->ahead) heldAhead_ -= NamesHeld(job->result);
        if (wasFull && held_ < maxHeld_) queued_.notify_all();
        // Memory that ran out on a reader ran out for the run.
        if (job->failure) std::rethrow_exception(job->failure);
        return std::move(job->result);
      }
    }
  }
  return std::nullopt;
}

void PrefetchingFileSystem::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      queued_.wait(lock, [&] {
        while (!waiting_.empty() && waiting_.front()->cancelled)
          waiting_.pop_front();
        return closing_ || (!waiting_.empty() && held_ < maxHeld_);
      });
      --idle_;
      if (closing_) return;
      job = waiting_.front();
      waiting_.pop_front();
      if (job->ahead && heldAhead_ >= kMostHeldAhead) {
        Withdraw(job);
        continue;
      }
      job->started = true;
    }
    const auto start = std::chrono::steady_clock::now();
    Listing result;
    std::exception_ptr failure;
    try {
      result = inner_.List(job->path, job->request);
    } catch (const std::bad_alloc&) {
      failure = std::current_exception();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const std::vector<std::string> below =
        job->ahead && !failure ? DirectoriesIn(job->path, result) : std::vector<std::string>();
    bool wake;
    bool walked = false;
    {
      std::lock_guard lock(mutex_);
      Timed(took);
      job->done = true;
      if (job->cancelled) continue;
      if (job->ahead) {
        const size_t waiting = waiting_.size();
        WalkOn(result.Identity, below);
        walked = waiting_.size() > waiting;
      }
      held_ += NamesHeld(result);
      if (job->ahead) heldAhead_ += NamesHeld(result);
      job->result = std::move(result);
      job->failure = failure;
      wake = runWaiting_;
    }
    if (wake) finished_.notify_all();
    if (walked) queued_.notify_all();
  }
}

}  // namespace vantrel
