/*
 * Asks for a directory and a destination, writes the directory's listing on a thread of its own
 * and returns a line of text about the outcome. Run() leads through it: AskForPlaces() fills a
 * Job, the thread runs Job::Save(), and Conclude() turns the results into messages. The Job is
 * shared by both threads: atomics and a mutex cover what is read while the thread runs, and the
 * plain result fields wait for its end. Stopping is a request, a flag that the scan reads at its
 * next yield.
 */
#include "ListingSaving.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "DisplayForms.h"
#include "FileSystem.h"
#include "ListingSave.h"
#include "ObjectNames.h"
#include "OutputFile.h"
#include "Session.h"

namespace names = objectnames::listing;

namespace {

QString tr(const char* text) {
  // Free functions have no tr() of their own, so their texts are looked up under this fixed
  // context.
  return QCoreApplication::translate("ListingSaving", text);
}

QString Count(int64_t number) {
  // Groups the digits as the user's locale does: 1234567 becomes 1,234,567 in US English.
  return QLocale().toString(static_cast<qlonglong>(number));
}

QString PatternsNamed(size_t patterns) {
  return patterns == 1 ? tr("1 exclusion pattern")
                       : tr("%1 exclusion patterns").arg(Count(static_cast<int64_t>(patterns)));
}

// The options of the Run menu that decide what a listing holds, each named whether on or off.
QString OptionsNamed(const vantrel::RunOptions& options) {
  const size_t patterns = options.ExcludePatterns.Lines().size();
  // With links followed, two patterns and no contents this gives "symbolic links followed; 2
  // exclusion patterns; no digests of contents".
  const QStringList named = {
      options.FollowLinks ? tr("symbolic links followed") : tr("symbolic links not followed"),
      patterns == 0 ? tr("no exclusions") : PatternsNamed(patterns),
      options.CompareContents ? tr("digests of contents recorded") : tr("no digests of contents"),
  };
  return named.join(QStringLiteral("; "));
}

// The same options, only those that are on.
QStringList OptionsOn(const vantrel::RunOptions& options) {
  // Stays empty when all three are off, which lets Conclude() leave out the parentheses.
  QStringList on;
  if (options.FollowLinks) on << tr("symbolic links followed");
  if (!options.ExcludePatterns.Lines().empty())
    on << PatternsNamed(options.ExcludePatterns.Lines().size());
  if (options.CompareContents) on << tr("digests of contents recorded");
  return on;
}

// Asks every yield of the listing's scan whether Stop was pressed.
class StopListener : public vantrel::RunListener {
 public:
  // Both arguments are kept by reference and must outlive the listener; the Job that runs the scan
  // owns them.
  StopListener(const std::atomic<bool>& stop, const std::function<void(int64_t)>& onYield)
      : stop_(stop), onYield_(onYield) {}
  bool Yield(float /*progress*/) override {
    ++yields_;
    // Called on the listing's thread, and before the flag is read, so a callback that sets the
    // stop ends the scan at this same yield.
    if (onYield_) onYield_(yields_);
    // Relaxed order is enough, because no other data is handed over with the flag.
    return stop_.load(std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool>& stop_;
  const std::function<void(int64_t)>& onYield_;
  int64_t yields_ = 0;
};

}  // namespace

// What the listing's thread is given and gives back. The results are read once the thread
// has ended; the stop, the counts and the new file's name while it runs.
struct ListingSaving::Job {
  // Run() and AskForPlaces() fill these four before the thread starts. Save() just reads them, so
  // they need no lock.
  QString Directory;
  QString Destination;
  vantrel::RunOptions Options;
  std::function<void(int64_t)> OnYield;

  // Also read by Conclude() after the thread has ended, to tell a stop from a failure.
  std::atomic<bool> Stop{false};
  std::atomic<bool> Done{false};  // the results are there
  vantrel::ListingProgress Progress;
  std::mutex Lock;
  std::string Temporary;  // the new file while it exists, under Lock

  // Written by the thread without a lock. Waiting for the thread's end is what makes them readable
  // elsewhere, so Done alone is no substitute for the wait.
  bool Whole = false;
  vantrel::OutputFailure Failure;
  std::optional<vantrel::ReadProblem> RunFailure;
  std::vector<vantrel::ReadProblem> Problems;

  // On the listing's thread: a session of its own over a disk of its own.
  void Save() {
    const std::string directory = QFile::encodeName(Directory).toStdString();
    const std::string destination = QFile::encodeName(Destination).toStdString();
    try {
      std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(0);
      StopListener listener(Stop, OnYield);
      vantrel::Session S(listener, *disk);
      // The same three options that OptionsNamed() and OptionsOn() report; the texts and this copy
      // have to stay in step.
      S.Options.FollowLinks = Options.FollowLinks;
      S.Options.ExcludePatterns = Options.ExcludePatterns;
      S.Options.CompareContents = Options.CompareContents;
      S.Tree[0].RootPath = vantrel::MakeRootPath(directory);
      vantrel::OutputWatch watch;
      // Runs on the listing's thread while Abandon() may read the name on another one, hence the
      // lock. An empty name means that there is no file to remove.
      watch.TemporaryFile = [this](const std::string& path) {
        const std::lock_guard hold(Lock);
        Temporary = path;
      };
      Whole = vantrel::SaveListingFile(S, directory, destination, watch, Failure, &Progress);
      RunFailure = S.Result.RunFailure;
      Problems = S.Result.ReadProblems;
    } catch (const std::bad_alloc&) {
      // An exception leaving the thread's function would end the program. Running out of memory is
      // turned into an ordinary failure here, with ENOMEM as the reason that Conclude() shows.
      Whole = false;
      Failure = {"Cannot save the listing to", destination, ENOMEM};
      const std::lock_guard hold(Lock);
      if (!Temporary.empty()) unlink(Temporary.c_str());
    }
    // Set last, after the results, because the window closes as soon as it sees this.
    Done = true;
  }
};

namespace {

// The window of a listing being written: the directory, the options, the counts so far, a
// busy bar (how much of a tree is still to come is not known) and Stop. Esc and a close ask
// for the stop as the button does; the window goes once the thread has ended.
class SavingWindow : public QDialog {
 public:
  // stop, done and progress are references into the Job, so the window must go before the Job
  // does; Run() sees to that with its own pointer.
  SavingWindow(QWidget* parent, std::atomic<bool>& stop, const std::atomic<bool>& done,
               const vantrel::ListingProgress& progress, const QString& directory,
               const QString& options)
      : QDialog(parent), stop_(stop), done_(done), progress_(progress) {
    setObjectName(QString::fromLatin1(names::kWindow));
    setWindowTitle(tr("Saving Listing"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto addLabel = [this, layout](const char* name, const QString& text) {
      auto* label = new QLabel(text, this);
      label->setObjectName(QString::fromLatin1(name));
      layout->addWidget(label);
      return label;
    };
    addLabel(names::kPathLabel, tr("Listing %1").arg(directory));
    addLabel(names::kOptionsLabel, options);
    counts_ = addLabel(names::kCountsLabel, QString());
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QString::fromLatin1(names::kBar));
    bar->setAccessibleName(tr("Progress"));
    // An empty range makes QProgressBar show a moving bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setMinimumWidth(360);
    layout->addWidget(bar);
    stopButton_ = new QPushButton(tr("Stop"), this);
    stopButton_->setObjectName(QString::fromLatin1(names::kStopButton));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stopButton_);
    layout->addLayout(buttons);
    connect(stopButton_, &QPushButton::clicked, this, &SavingWindow::AskStop);
    // The window polls the atomics from its own thread, so the listing's thread has no need to
    // touch a widget.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SavingWindow::Tick);
    timer->start(50);
    ShowCounts();
  }

  // QDialog sends both Esc and a close through reject(). The base version is not called, so the
  // window stays until Tick() finds the thread done.
  void reject() override { AskStop(); }

 private:
  void AskStop() {
    stop_ = true;
    stopButton_->setEnabled(false);
    ShowCounts();
  }
  void Tick() {
    if (done_) {
      // Accepts after a stop or a failure as well: the dialog's result tells nothing of the
      // outcome, which Conclude() reads from the Job.
      QDialog::accept();
      return;
    }
    ShowCounts();
  }
  void ShowCounts() {
    // Once a stop is asked for, the counts give way to this text for good, although the thread may
    // still be counting.
    if (stop_) {
      counts_->setText(tr("Stopping..."));
      return;
    }
    counts_->setText(
        tr("%1 entries in %2 directories")
            .arg(Count(progress_.Entries.load()), Count(progress_.Directories.load())));
  }

  std::atomic<bool>& stop_;
  const std::atomic<bool>& done_;
  const vantrel::ListingProgress& progress_;
  QLabel* counts_ = nullptr;
  QPushButton* stopButton_ = nullptr;
};

// The entries the listing could not read: it holds each of them as not read.
void ShowEntriesNotRead(QWidget* window, const std::vector<vantrel::ReadProblem>& problems) {
  QString details;
  // One line for each entry, its path and then the reason, in the order in which the problems were
  // recorded.
  for (const vantrel::ReadProblem& problem : problems) {
    details += vantrel::DecodePath(problem.Path) + QStringLiteral(": ") +
               QString::fromStdString(vantrel::MessageReason(problem)) + QLatin1Char('\n');
  }
  const auto count = static_cast<int64_t>(problems.size());
  const QString text =
      count == 1 ? tr("1 entry could not be read; the listing records it as not read.")
                 : tr("%1 entries could not be read; the listing records each of them as not "
                      "read.")
                       .arg(Count(count));
  QMessageBox box(QMessageBox::Warning, tr("Entries Not Read"), text, QMessageBox::Ok, window);
  box.setInformativeText(
      tr("A comparison with the listing reports them as entries not read. Show Details lists "
         "each entry with the reason."));
  box.setDetailedText(details);
  box.exec();
}

}  // namespace

ListingSaving::ListingSaving(QWidget* window) : window_(window) {}

ListingSaving::~ListingSaving() {
  // A thread still set means that Run() has not reached its end. The wait has no limit here,
  // unlike the one in Abandon().
  if (thread_ == nullptr) return;
  job_->Stop = true;
  thread_->wait();
}

bool ListingSaving::AskForPlaces(Job& job) {
  {
    // The inner block destroys this dialog before the second one is built.
    QFileDialog dialog(window_, tr("Save Listing: Directory to List"));
    dialog.setObjectName(QString::fromLatin1(names::kDirectoryDialog));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(lastDirectory_.isEmpty() ? QDir::homePath() : lastDirectory_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    job.Directory = dialog.selectedFiles().front();
  }
  // Remembered even if the next dialog is cancelled, so that another try begins at the same
  // directory.
  lastDirectory_ = job.Directory;
  // Named after the directory; "/" has no name of its own.
  const QString name = QFileInfo(job.Directory).fileName();
  QFileDialog dialog(window_, tr("Save Listing of %1").arg(job.Directory));
  dialog.setObjectName(QString::fromLatin1(names::kFileDialog));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({tr("Vantrel listing (*.vtl)"), tr("All files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("vtl"));
  // Outside the tree by default: a listing saved inside it is a change of the tree it lists.
  dialog.setDirectory(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
  // "/home/data" suggests "data.vtl", and "/" suggests "root.vtl".
  dialog.selectFile((name.isEmpty() ? QStringLiteral("root") : name) + QStringLiteral(".vtl"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  job.Destination = dialog.selectedFiles().front();
  lastFolder_ = QFileInfo(job.Destination).absolutePath();
  return true;
}

QString ListingSaving::Run(const vantrel::RunOptions& options) {
  // The saving window runs an event loop from which Run() could be called again; while a thread
  // exists, that call returns an empty text, as a cancelled dialog does.
  if (thread_ != nullptr) return {};
  // The thread's function holds a share of the Job too, so the Job lives as long as either side
  // needs it.
  auto job = std::make_shared<Job>();
  if (!AskForPlaces(*job)) return {};
  job->Options = options;
  job->OnYield = OnYield;
  job_ = job;
  thread_ = QThread::create([job] { job->Save(); });
  thread_->start();
  // A listing that ends within this delay shows no window at all; until then the calling thread is
  // blocked.
  if (!thread_->wait(kWindowDelay)) {
    SavingWindow window(window_, job->Stop, job->Done, job->Progress, job->Directory,
                        tr("Options: %1").arg(OptionsNamed(options)));
    window.exec();
    // Done is set shortly before the thread really ends, so the window can close first. A QThread
    // must not be deleted while it runs, and the results may be read once this wait returns.
    thread_->wait();
  }
  delete thread_;
  thread_ = nullptr;
  job_.reset();
  // The members are cleared before the message boxes run their event loops, so Abandon() finds
  // nothing to stop there. The local pointer keeps the Job alive for this call.
  return Conclude(*job);
}

QString ListingSaving::Conclude(const Job& job) {
  // Tested before the stop: if Stop was pressed too late to keep the listing from being completed,
  // it is still reported as saved.
  if (job.Whole) {
    if (!job.Problems.empty()) ShowEntriesNotRead(window_, job.Problems);
    const int64_t entries = job.Progress.Entries.load();
    const QString saved = entries == 1 ? tr("Listing saved: 1 entry")
                                       : tr("Listing saved: %1 entries").arg(Count(entries));
    const QStringList on = OptionsOn(job.Options);
    // With two options on, the text reads like "Listing saved: 12 entries (symbolic links
    // followed; 1 exclusion pattern)".
    return on.isEmpty() ? saved
                        : saved + QStringLiteral(" (") + on.join(QStringLiteral("; ")) + ')';
  }
  // Nobody asks for a failure's reason after a stop, nor after the window closed.
  if (job.Stop) return tr("Listing stopped: nothing was saved");
  QString reason;
  // A failure of the output comes before one of the scan; if neither was recorded, the box appears
  // without a reason.
  if (job.Failure.Failed()) {
    reason = vantrel::DecodePath(job.Failure.Text());
  } else if (job.RunFailure) {
    reason = vantrel::DecodePath(job.RunFailure->Path) + QStringLiteral(": ") +
             QString::fromStdString(vantrel::MessageReason(*job.RunFailure));
  }
  QMessageBox box(
      QMessageBox::Critical, tr("Save Listing"),
      tr("The listing of %1 could not be saved as %2.").arg(job.Directory, job.Destination),
      QMessageBox::Ok, window_);
  box.setInformativeText(reason);
  box.exec();
  return tr("Listing not saved");
}

void ListingSaving::Abandon() {
  if (thread_ == nullptr) return;
  job_->Stop = true;
  // The wait is limited because a thread held up in a system call does not reach the yield at
  // which it would see the stop.
  if (thread_->wait(kAbandonWait)) return;
  // The thread is still running at this point, so its file name is read under the lock and the
  // unfinished file is removed from here. The Job and thread_ are left in place.
  const std::lock_guard hold(job_->Lock);
  if (!job_->Temporary.empty()) unlink(job_->Temporary.c_str());
}
