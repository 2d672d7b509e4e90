#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FileSystem.h"
#include "WorkerThread.h"

namespace vantrel {

// Lists directories ahead of the run on a few threads of its own. The run says which
// directories it will list, in order (WillList); List then hands over the listing made
// ahead, or makes it on the spot when none was asked for. Every listing is exactly what the
// wrapped file system gives, so the run, its records and its problems stay the same; only
// the waiting for the disk is done in parallel.
class PrefetchingFileSystem : public FileSystem {
 public:
  static constexpr size_t kDefaultHeldEntries = size_t{512} * 1024;

  // maxHeldEntries bounds the names held in listings made ahead and not yet taken: past it
  // the readers wait, so that a tree of huge directories cannot fill the memory. The
  // readers grow from threads to maxThreads when listings turn out slow, as on a network
  // file system, where more of them waiting at once is what makes the reading faster; they
  // never grow when maxThreads is not above threads.
  PrefetchingFileSystem(FileSystem& inner, int threads,
                        size_t maxHeldEntries = kDefaultHeldEntries, int maxThreads = 0);
  // The same, over a file system of its own.
  PrefetchingFileSystem(std::unique_ptr<FileSystem> inner, int threads,
                        size_t maxHeldEntries = kDefaultHeldEntries, int maxThreads = 0);

  ~PrefetchingFileSystem() override;
  PrefetchingFileSystem(const PrefetchingFileSystem&) = delete;
  PrefetchingFileSystem& operator=(const PrefetchingFileSystem&) = delete;

  Listing List(const std::string& dirPath, const ListRequest& request) override;
  Listing ListAt(const std::string& dirPath, const ListRequest& request, DirPlace place) override;
  void WillList(const std::string& dirPath, const ListRequest& request) override;
  // The readers walk the tree from its root, each directory found listed as it would have
  // been announced, within the same room as listings announced; a directory met again (a link
  // back up the tree) is not walked again.
  void WillScan(const std::string& root, const ListRequest& rootRequest,
                const ListRequest& request) override;
  // Also drops every listing announced and not taken (by a run that stopped): made before,
  // it may show the tree as it was.
  void NewRun(const std::vector<std::string>& roots) override;
  Listing Identify(const std::string& dirPath) override { return inner_.Identify(dirPath); }

  // Contents are read from the wrapped file system as they are asked for.
  OpenedContents OpenContents(const std::string& path, const ContentRequest& request) override {
    return inner_.OpenContents(path, request);
  }
  int64_t ReadContents(int handle, int64_t offset, char* into, size_t size) override {
    return inner_.ReadContents(handle, offset, into, size);
  }
  int64_t DataFrom(int handle, int64_t offset) override { return inner_.DataFrom(handle, offset); }
  int StampContents(int handle, FileStamp& stamp) override {
    return inner_.StampContents(handle, stamp);
  }
  void CloseContents(int handle) override { inner_.CloseContents(handle); }
  int ReadLinkText(const std::string& path, std::string& text) override {
    return inner_.ReadLinkText(path, text);
  }

  // Enough listings ahead to keep every thread busy past a large directory; the memory they
  // hold is bounded apart from this.
  int PrefetchWindow() const override { return threads_.load(std::memory_order_relaxed) * 256; }

 private:
  struct Job {
    std::string path;
    ListRequest request;
    bool started = false;
    // Listed by the run itself before a reader got to it, or dropped by NewRun: a reader
    // passes over it, or throws away what it made of it.
    bool cancelled = false;
    bool done = false;
    bool ahead = false;  // part of a tree walked ahead of its scan (WillScan)
    Listing result;
    std::exception_ptr failure;  // the memory ran out while it was made
  };

  // The listing of dirPath made ahead, if one was announced and has been started; empty.
  std::optional<Listing> TakeMade(const std::string& dirPath, const ListRequest& request);
  // Announces a listing, with mutex_ held; false when there is no room for its path.
  bool Announce(const std::string& dirPath, const ListRequest& request, bool ahead);
  // Whether the walk ahead has announced dirPath with request and it is still to be taken,
  // with mutex_ held.
  bool AnnouncedAhead(const std::string& dirPath, const ListRequest& request) const;
  // After a reader listed a directory of the walk ahead, with mutex_ held: announces the
  // directories found in it (their paths, in below) unless it was met before.
  void WalkOn(const DirIdentity& identity, const std::vector<std::string>& below);
  // Gives up a listing of the walk ahead not started, with mutex_ held: the scan lists it.
  void Withdraw(const std::shared_ptr<Job>& job);
  void Start(int threads);
  // Starts one more reader, with mutex_ held; false when the system gives no more threads.
  bool AddReader();
  void Work();
  // Called with mutex_ held after each listing a reader made, with how long it took.
  void Timed(std::chrono::steady_clock::duration took);

  std::unique_ptr<FileSystem> owned_;
  FileSystem& inner_;
  const size_t maxHeld_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<Job>> waiting_;
  std::unordered_multimap<std::string, std::shared_ptr<Job>> announced_;
  bool closing_ = false;
  int idle_ = 0;               // threads waiting for work
  size_t held_ = 0;            // entries in listings done and not yet taken
  size_t announcedBytes_ = 0;  // characters of the paths announced and not yet taken
  bool runWaiting_ = false;    // the run waits for a listing still being made
  std::vector<WorkerThread> workers_;
  bool cannotGrow_ = false;  // a reader could not be started
  std::atomic<int> threads_{0};
  const int maxThreads_;
  // The request of the directories below the root of the tree walked ahead, and the
  // identities of those it listed; none when no tree is walked ahead.
  std::optional<ListRequest> aheadRequest_;
  struct IdentityHash {
    size_t operator()(const DirIdentity& identity) const {
      return std::hash<uint64_t>()(identity.Inode) * 31 + std::hash<uint64_t>()(identity.Device);
    }
  };
  std::unordered_set<DirIdentity, IdentityHash> aheadSeen_;
  size_t heldAhead_ = 0;  // names in listings of the walk ahead made and not taken
  int64_t timedListings_ = 0;
  std::chrono::steady_clock::duration listingTime_{};
};

}  // namespace vantrel
