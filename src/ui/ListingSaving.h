#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QThread;
class QWidget;

namespace vantrel {
struct RunOptions;
}

// File > Save Listing...: a directory chosen in a folder dialog, a file named in a save
// dialog, and the listing of the directory written to that file on a thread of its own, with
// the options of the Run menu that decide a scan: Follow Symbolic Links, Exclusions... and
// Compare Contents (which records a digest of each file's contents). A window shows how far
// it has come, with Stop; a stop or a failure leaves no file behind and the file that was
// there as it was.
class ListingSaving {
 public:
  explicit ListingSaving(QWidget* window);
  ~ListingSaving();
  ListingSaving(const ListingSaving&) = delete;
  ListingSaving& operator=(const ListingSaving&) = delete;

  // The whole command; returns once the listing is saved, stopped or failed, having said a
  // failure and the entries that could not be read in boxes of their own. Returns what the
  // status bar says of it, or an empty string where the user cancelled a dialog.
  QString Run(const vantrel::RunOptions& options);

  // For a window that closes while a listing is written: it is stopped, and its new file
  // removed should the thread not have ended within kAbandonWait.
  void Abandon();

  // Called on the listing's thread with the number of every yield of its scan; tests act at
  // an exact step with it.
  std::function<void(int64_t)> OnYield;

  // A listing that ends within this time is never shown in a window of its own, so that a
  // small tree does not flash one up.
  static constexpr int kWindowDelay = 200;  // milliseconds
  static constexpr int kAbandonWait = 2000;

 private:
  struct Job;

  // The directory to list and the file to write, from their dialogs; false where the user
  // cancelled one.
  bool AskForPlaces(Job& job);
  // What came of the job, said in boxes, and the status bar's text.
  QString Conclude(const Job& job);

  QWidget* window_;
  QString lastDirectory_;
  QString lastFolder_;
  std::shared_ptr<Job> job_;
  QThread* thread_ = nullptr;
};
