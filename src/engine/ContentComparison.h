#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ContentReading.h"
#include "EntryTable.h"

namespace vantrel {

struct Session;

// The comparing of the contents of the pairs of files of equal sizes that the walk finds,
// while the walk goes on: pairs are handed in batches (many small ones, or a few large) to
// threads of its own, each comparing a batch's pairs in turn (PairReader). Whatever order the
// batches finish in, their records and problems are written in the order the pairs were
// given, so the run's results do not depend on the threads: a pair that differs is a record
// of kind FileContent, a file that could not be read or changed while it was read is a problem
// of the run. The batches given and not yet written are bounded, so Add waits (yielding)
// while the threads catch up, and the memory stays small whatever the files. Where no thread
// can be had, or one job is asked for, the pairs are compared on the run's own thread. The
// threads the program chooses (DefaultContentJobs) double, up to kMaxJobs, where most reads
// wait for a disk or a network.
//
// While it exists it is the session's Contents, so that a pause holds its threads. Progress
// moves by the bytes compared: the work still to come is the files kept of the directories
// not yet walked, and each directory counts as much as kDirectoryWeight bytes.
class ContentComparison {
 public:
  explicit ContentComparison(Session& S);
  // Stops the threads (each within a read) and drops what is not yet written.
  ~ContentComparison();
  ContentComparison(const ContentComparison&) = delete;
  ContentComparison& operator=(const ContentComparison&) = delete;

  // A pair of files of equal sizes: File1 of DirPath1 in tree 1's file table and File2 of
  // DirPath2 in tree 2's. A pair where either file is a device, a FIFO or a socket is equal
  // by its sizes alone.
  void Add(const std::string& DirPath1, const EntryRec& File1, const std::string& DirPath2,
           const EntryRec& File2);
  // The files of a directory pair (the roots', or a matched directory's) have been compared
  // by their names and sizes; Counted when tree 1's were among the files the scan kept.
  void DirectoryWalked(bool Counted);
  // Waits for every pair given and writes what each found; returns early at a stop.
  void Finish();

  // A pause: the threads wait before their next read until Release.
  void Hold() { control_.Hold(); }
  void Release() { control_.Release(); }

  // What one matched directory counts for in the progress, in bytes compared.
  static constexpr int64_t kDirectoryWeight = int64_t{256} * 1024;

 private:
  struct Batch;
  struct Worker;

  // Starts count more threads; where one cannot be had, those there are go on alone.
  void StartWorkers(int count);
  // Doubles the threads, up to kMaxJobs, when most recent reads were slow.
  void GrowWhenSlow();
  void Submit();
  // Waits, yielding, until ready() holds under the lock; false at a stop.
  template <typename Ready>
  bool WaitUntil(Ready ready);
  // Writes what every finished batch at the front found.
  void WriteFinished();
  void Write(const Batch& batch);
  void CompareBatch(Batch& batch, PairReader& reader);
  void Work(Worker& worker);
  void ShowProgress();
  void ShowWhere();

  Session& S_;
  ReadControl control_;
  std::atomic<int64_t> compared_{0};
  std::unique_ptr<Batch> open_;  // pairs being gathered
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  // Given and not yet written, in the order given; the first taken_ of them have been taken
  // by a thread.
  std::deque<std::unique_ptr<Batch>> batches_;
  size_t taken_ = 0;
  // Threads waiting for a batch; read without the lock, as a hint.
  std::atomic<int> idle_{0};
  bool closing_ = false;
  bool waiting_ = false;  // the run's thread waits for a batch to finish
  // Whether the threads may still grow, and the pace of their reads that decides it.
  bool growing_ = false;
  ReadPace pace_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<PairReader> own_;  // the run's thread's, where there are no threads
  // For the progress: the directories walked and to walk, the bytes of the pairs given, and
  // those of the kept files of tree 1 in the directories not yet walked.
  int64_t walked_ = 0;
  int64_t directories_ = 0;
  int64_t given_ = 0;
  int64_t ahead_ = 0;
};

// Has the contents of a pair of files of equal sizes compared, when the run compares
// contents (ContentComparison::Add).
void CompareContents(Session& S, const std::string& DirPath1, const EntryRec& File1,
                     const std::string& DirPath2, const EntryRec& File2);

// The threads that compare contents when none are asked for, from the cores.
int DefaultContentJobs();

}  // namespace vantrel
