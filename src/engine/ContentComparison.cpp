#include "ContentComparison.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include "ErrorFiles.h"
#include "FileSystem.h"
#include "Session.h"
#include "WorkerThread.h"

namespace vantrel {
namespace {

// A batch is handed over once it holds this many pairs or bytes: a million tiny files cost a
// few thousand hand-overs, and a large file goes out at once. While a thread waits for work,
// a few pairs are enough: it has nothing better to do.
constexpr size_t kBatchPairs = 64;
constexpr size_t kBatchPairsForIdle = 8;
constexpr int64_t kBatchBytes = int64_t{8} << 20;
// Batches given and not yet written; each holds little beyond its paths.
constexpr size_t kMaxBatches = 256;
// How long the run's thread waits for the threads between two yields: a stop or a pause is
// taken within this.
constexpr auto kWaitStep = std::chrono::milliseconds(2);
// Beyond some threads reading at once, warm files wait for the memory and cold ones for the
// disk's queue.
constexpr unsigned kMostDefaultJobs = 8;

// Lengths added up for the progress line. A listing may give lengths no disk holds, so a sum
// stops at the largest number instead of overflowing.
int64_t Plus(int64_t a, int64_t b) {
  int64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<int64_t>::max() : sum;
}

// The bytes of the files of Tree's file table that were read in full.
int64_t FileLengths(const TreeState& Tree) {
  int64_t total = 0;
  for (const EntryRec& file : Tree.FileTable) {
    if (file.State == ReadState::Read) total = Plus(total, file.Data);
  }
  return total;
}

}  // namespace

struct ContentComparison::Batch {
  std::vector<ContentPair> Pairs;
  std::vector<ContentAnswer> Answers;
  int64_t Bytes = 0;
  std::exception_ptr Failure;  // the memory ran out while it was compared
  bool Done = false;           // under the lock
};

struct ContentComparison::Worker {
  explicit Worker(ContentComparison& contents)
      : Reader(
            SourceOf(contents.S_, contents.S_.Tree[0]), SourceOf(contents.S_, contents.S_.Tree[1]),
            contents.S_.Options.FollowLinks,
            [&control = contents.control_] { return control.GoOn(); }, contents.compared_, true,
            contents.growing_ ? &contents.pace_ : nullptr) {}
  PairReader Reader;
  WorkerThread Thread;
};

int DefaultContentJobs() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostDefaultJobs));
}

ContentComparison::ContentComparison(Session& S) : S_(S), open_(std::make_unique<Batch>()) {
  directories_ = static_cast<int64_t>(S.MatchedDirCount) + 1;
  ahead_ = Plus(FileLengths(S.Tree[0]), S.Tree[0].Kept.TotalLength());
  const int jobs = S.Options.ContentJobs > 0 ? S.Options.ContentJobs : DefaultContentJobs();
  // Threads chosen by the program grow where the reads are slow.
  growing_ = S.Options.ContentJobs == 0 && jobs > 1 && jobs < kMaxJobs;
  if (jobs > 1) StartWorkers(jobs);
  if (workers_.empty()) {
    own_ = std::make_unique<PairReader>(
        SourceOf(S, S.Tree[0]), SourceOf(S, S.Tree[1]), S.Options.FollowLinks,
        [this] {
          ShowProgress();
          YieldWhileWaiting(S_);
          return !S_.StopRequested;
        },
        compared_, false);
    if (!own_->Ready()) throw std::bad_alloc();
  }
  S.Contents = this;
}

ContentComparison::~ContentComparison() {
  control_.Stop();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (const std::unique_ptr<Worker>& worker : workers_)
    worker->Thread.Join();
  S_.Contents = nullptr;
}

void ContentComparison::StartWorkers(int count) {
  try {
    workers_.reserve(workers_.size() + static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      auto worker = std::make_unique<Worker>(*this);
      Worker* started = worker.get();
      // A thread, or the memory for its reads, that cannot be had leaves the work to those
      // there are, or to the run's own thread.
      if (!started->Reader.Ready() || !started->Thread.Start([this, started] { Work(*started); })) {
        growing_ = false;
        break;
      }
      workers_.push_back(std::move(worker));
    }
  } catch (const std::bad_alloc&) {
    growing_ = false;
  }
}

void ContentComparison::GrowWhenSlow() {
  if (!growing_ || !pace_.Slow()) return;
  // Where the reads wait for a disk or a network, more of them at once go faster, up to the
  // threads a slow listing gets too.
  const int now = static_cast<int>(workers_.size());
  StartWorkers(std::min(now, kMaxJobs - now));
  if (static_cast<int>(workers_.size()) >= kMaxJobs) growing_ = false;
}

void CompareContents(Session& S, const std::string& DirPath1, const EntryRec& File1,
                     const std::string& DirPath2, const EntryRec& File2) {
  if (S.Contents) S.Contents->Add(DirPath1, File1, DirPath2, File2);
}

void ContentComparison::Add(const std::string& DirPath1, const EntryRec& File1,
                            const std::string& DirPath2, const EntryRec& File2) {
  // Devices, FIFOs and sockets are never opened.
  if (File1.Content == ContentKind::None || File2.Content == ContentKind::None) return;
  ContentPair& pair = open_->Pairs.emplace_back();
  pair.Path1 = DirPath1 + File1.Name;
  pair.Path2 = DirPath2 + File2.Name;
  pair.Dir1Length = static_cast<uint32_t>(DirPath1.size());
  pair.Dir2Length = static_cast<uint32_t>(DirPath2.size());
  pair.Length = File1.Data;
  pair.Content1 = File1.Content;
  pair.Content2 = File2.Content;
  const FileDetails details1 = S_.Tree[0].FileTable.Details(File1);
  const FileDetails details2 = S_.Tree[1].FileTable.Details(File2);
  pair.Digest1 = details1.Digest;
  pair.Digest2 = details2.Digest;
  pair.Unhashed1 = details1.ContentError;
  pair.Unhashed2 = details2.ContentError;
  open_->Bytes = Plus(open_->Bytes, File1.Data);
  given_ = Plus(given_, File1.Data);
  const size_t pairs = open_->Pairs.size();
  if (pairs >= kBatchPairs || open_->Bytes >= kBatchBytes ||
      (pairs >= kBatchPairsForIdle && idle_.load(std::memory_order_relaxed) > 0)) {
    Submit();
  }
}

void ContentComparison::DirectoryWalked(bool Counted) {
  if (Counted) ahead_ = std::max<int64_t>(ahead_ - FileLengths(S_.Tree[0]), 0);
  ++walked_;
  WriteFinished();
  ShowProgress();
  GrowWhenSlow();
}

void ContentComparison::Finish() {
  Submit();
  WaitUntil([this] { return batches_.empty(); });
}

void ContentComparison::Submit() {
  if (open_->Pairs.empty()) return;
  std::unique_ptr<Batch> batch = std::move(open_);
  open_ = std::make_unique<Batch>();
  if (own_) {
    CompareBatch(*batch, *own_);
    batch->Done = true;
    {
      std::lock_guard lock(mutex_);
      batches_.push_back(std::move(batch));
      ++taken_;
    }
    WriteFinished();
    return;
  }
  if (!WaitUntil([this] { return batches_.size() < kMaxBatches; })) return;
  {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
  }
  queued_.notify_one();
  WriteFinished();
}

template <typename Ready>
bool ContentComparison::WaitUntil(Ready ready) {
  for (;;) {
    WriteFinished();
    if (S_.StopRequested) return false;
    {
      std::unique_lock lock(mutex_);
      if (ready()) return true;
      waiting_ = true;
      finished_.wait_for(lock, kWaitStep);
      waiting_ = false;
    }
    ShowWhere();
    ShowProgress();
    GrowWhenSlow();
    YieldWhileWaiting(S_);
    if (S_.StopRequested) return false;
  }
}

void ContentComparison::WriteFinished() {
  for (;;) {
    if (S_.StopRequested) return;
    std::unique_ptr<Batch> batch;
    {
      std::lock_guard lock(mutex_);
      if (batches_.empty() || !batches_.front()->Done) return;
      batch = std::move(batches_.front());
      batches_.pop_front();
      --taken_;
    }
    // Memory that ran out on a thread ran out for the run.
    if (batch->Failure) std::rethrow_exception(batch->Failure);
    Write(*batch);
  }
}

void ContentComparison::Write(const Batch& batch) {
  for (size_t i = 0; i < batch.Pairs.size(); ++i) {
    if (S_.StopRequested) return;
    const ContentPair& pair = batch.Pairs[i];
    const ContentAnswer& answer = batch.Answers[i];
    if (answer.Found == ContentAnswer::Verdict::Differs) {
      ++S_.Result.ContentErrorCount;
      WriteErrorRecord(S_, FileContentRecord(S_, pair.Path1, pair.Dir1Length, pair.Path2,
                                             pair.Dir2Length, pair.Length, answer.FirstDifference));
    } else if (answer.Found == ContentAnswer::Verdict::NotRead) {
      for (int t = 0; t < 2; ++t) {
        const int failure = answer.Failure[t];
        const std::string& path = t == 0 ? pair.Path1 : pair.Path2;
        // A listing's file tells where and when its contents could not be read.
        if (failure == kChangedWhileRead) {
          NoteReadProblem(S_, S_.Tree[t], path, kChangedReason);
        } else if (failure != 0) {
          NoteReadProblem(S_, S_.Tree[t], path, failure);
        }
      }
    }
  }
}

void ContentComparison::CompareBatch(Batch& batch, PairReader& reader) {
  try {
    batch.Answers.resize(batch.Pairs.size());
    for (size_t i = 0; i < batch.Pairs.size(); ++i) {
      batch.Answers[i] = reader.Compare(batch.Pairs[i]);
      if (batch.Answers[i].Found == ContentAnswer::Verdict::Stopped) break;
    }
  } catch (const std::bad_alloc&) {
    batch.Failure = std::current_exception();
  }
}

void ContentComparison::Work(Worker& worker) {
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      idle_.fetch_add(1, std::memory_order_relaxed);
      queued_.wait(lock, [this] { return closing_ || taken_ < batches_.size(); });
      idle_.fetch_sub(1, std::memory_order_relaxed);
      if (closing_) return;
      batch = batches_[taken_++].get();
    }
    CompareBatch(*batch, worker.Reader);
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      batch->Done = true;
      wake = waiting_;
    }
    if (wake) finished_.notify_one();
  }
}

void ContentComparison::ShowProgress() {
  const double weight = static_cast<double>(kDirectoryWeight);
  const double total = static_cast<double>(directories_) * weight + static_cast<double>(given_) +
                       static_cast<double>(std::max<int64_t>(ahead_, 0));
  const double done = static_cast<double>(walked_) * weight +
                      static_cast<double>(compared_.load(std::memory_order_relaxed));
  const double share = total > 0 ? std::min(1.0, done / total) : 1.0;
  const auto progress = static_cast<float>(
      static_cast<double>(kProgressDirsCompared) +
      (static_cast<double>(kProgressDone) - static_cast<double>(kProgressDirsCompared)) * share);
  // Only the run's end reaches kProgressDone, and the bar never moves back.
  const float below = std::nextafter(kProgressDone, 0.0f);
  if (progress > S_.Progress) S_.Progress = std::min(progress, below);
}

void ContentComparison::ShowWhere() {
  std::lock_guard lock(mutex_);
  if (batches_.empty() || batches_.front()->Pairs.empty()) return;
  const ContentPair& pair = batches_.front()->Pairs.front();
  S_.Tree[0].CurrentPath.assign(pair.Path1, 0, pair.Dir1Length);
  S_.Tree[1].CurrentPath.assign(pair.Path2, 0, pair.Dir2Length);
}

}  // namespace vantrel
