// What the desktop program's windows cost a run: how long a result box takes to show the
// records of a large run (the error file is read, decoded and put into the box, and the window
// handles its pending events and paints, all the time the window cannot answer the user), and
// what one yield to the event loop costs when nothing is pending.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include "ResultView.h"

#include "ErrorFiles.h"
#include "FileSystem.h"
#include "ObjectNames.h"
#include "RecordActions.h"
#include "RecordText.h"
#include "Session.h"
#include "frmMain.h"

namespace {

// An error file of file-missing records as a run writes them.
std::string WriteRecords(const QTemporaryDir& dir, int count) {
  std::string path = dir.filePath("2").toStdString();
  std::ofstream out(path, std::ios::binary);
  vantrel::ErrorRecord record;
  record.Kind = vantrel::ErrorKind::FileMissing;
  for (int i = 1; i <= count; ++i) {
    const std::string subdir = "projects/dir" + std::to_string(i % 997) + "/";
    record.PathA = "/home/user/archive/" + subdir + "report-" + std::to_string(i) + ".txt";
    record.PathB = "/mnt/backup/" + subdir;
    out << vantrel::RecordText(record, i);
  }
  return path;
}

void LoadLargeResults(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const std::string path = WriteRecords(dir, records);
  std::unique_ptr<vantrel::FileSystem> fileSystem = vantrel::MakeDiskFileSystem(1);
  frmMain window(*fileSystem);
  window.Terminate = [] {};
  if (!window.Load().isEmpty()) {
    state.SkipWithError("no work directory");
    return;
  }
  window.show();
  QApplication::processEvents();
  auto* box =
      window.findChild<ResultView*>(QString::fromLatin1(objectnames::mainwindow::kFileMissingBox));
  for (auto _ : state) {
    box->LoadErrorFile(open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
    QApplication::processEvents();
    box->viewport()->repaint();
    state.PauseTiming();
    state.counters["lines"] = static_cast<double>(box->lineCount());
    box->setPlainText(QString());
    QApplication::processEvents();
    state.ResumeTiming();
  }
  window.close();
}
BENCHMARK(LoadLargeResults)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A main window whose file-missing box shows a run of kManyRecords records, written by the
// engine into the window's work directory: its error file, its record store and the index.
constexpr int kManyRecords = 1000000;

class WindowOfManyRecords {
 public:
  WindowOfManyRecords() : fileSystem_(vantrel::MakeDiskFileSystem(1)), window_(*fileSystem_) {
    window_.Terminate = [] {};
    if (!window_.Load().isEmpty()) return;
    vantrel::Session& S = window_.session();
    if (!vantrel::CreateErrorFiles(S)) return;
    for (int i = 1; i <= kManyRecords; ++i) {
      const std::string subdir = "projects/dir" + std::to_string(i % 997) + "/";
      ++S.Result.Count(vantrel::ErrorKind::FileMissing);
      const std::string name = "report-" + std::to_string(i) + ".txt";
      vantrel::WriteErrorRecord(
          S, vantrel::FileMissingRecord(S, vantrel::Side::Tree1, "/home/user/archive/" + subdir,
                                        name, "/mnt/backup/" + subdir));
    }
    if (!vantrel::CloseErrorFiles(S)) return;
    // The records stand as those of a finished run, which the filter narrows down.
    S.DirsSelected = true;
    S.FreshStart = false;
    window_.findChild<ResultView*>(objectnames::mainwindow::kFileMissingBox)
        ->LoadErrorFile(vantrel::OpenErrorFile(S, vantrel::ErrorKind::FileMissing),
                        vantrel::ErrorFilePath(S, vantrel::ErrorKind::FileMissing));
    ready = true;
  }
  ~WindowOfManyRecords() { window_.close(); }

  const frmMain& Window() const { return window_; }
  frmMain& Window() { return window_; }
  bool ready = false;

 private:
  std::unique_ptr<vantrel::FileSystem> fileSystem_;
  frmMain window_;
};

std::unique_ptr<WindowOfManyRecords> manyRecords;

// The tooltip of record n of the box: the record is read from the store by the number its
// line shows, as the context menu's actions read it too.
void RecordToolTip(benchmark::State& state) {
  if (!manyRecords) manyRecords = std::make_unique<WindowOfManyRecords>();
  if (!manyRecords->ready) {
    state.SkipWithError("the records could not be written");
    return;
  }
  // Each file-missing record is its line and an empty one.
  const qsizetype line = 2 * (state.range(0) - 1);
  for (auto _ : state) {
    const QString tip =
        manyRecords->Window().Records().ToolTip(vantrel::ErrorKind::FileMissing, line);
    if (tip.isEmpty()) {
      state.SkipWithError("no record on the line");
      break;
    }
    benchmark::DoNotOptimize(tip.constData());
  }
}
BENCHMARK(RecordToolTip)->Arg(1)->Arg(200000)->Arg(kManyRecords)->Unit(benchmark::kMicrosecond);

// Typing into the filter over a box of a million records: each text typed narrows the box
// down to the records whose paths hold it (a search of all the paths), lays the window out
// and paints it, as a keystroke does. The paths are read from the record store once, when
// the filter opens (FilterOpen); the texts typed after it are what typing costs
// (FilterTyping).
QLineEdit* OpenFilter(frmMain& window) {
  window.OpenFilter();
  return window.findChild<QLineEdit*>(QString::fromLatin1(objectnames::mainwindow::kFilterText));
}

void TypeFilter(frmMain& window, QLineEdit* field, const QString& text) {
  field->setText(text);
  QApplication::processEvents();
  window.repaint();
}

void FilterOpen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    manyRecords.reset();
    manyRecords = std::make_unique<WindowOfManyRecords>();
    if (!manyRecords->ready) {
      state.SkipWithError("the records could not be written");
      break;
    }
    frmMain& window = manyRecords->Window();
    window.show();
    QApplication::processEvents();
    state.ResumeTiming();
    OpenFilter(window);
    QApplication::processEvents();
    window.repaint();
  }
}
BENCHMARK(FilterOpen)->Iterations(3)->Unit(benchmark::kMillisecond);

void FilterTyping(benchmark::State& state) {
  if (!manyRecords) manyRecords = std::make_unique<WindowOfManyRecords>();
  if (!manyRecords->ready) {
    state.SkipWithError("the records could not be written");
    return;
  }
  frmMain& window = manyRecords->Window();
  window.show();
  QLineEdit* field = OpenFilter(window);
  TypeFilter(window, field, QStringLiteral("r"));
  // From a text every record holds to one that one record holds, and back.
  const QString texts[] = {QStringLiteral("report-"),   QStringLiteral("report-5"),
                           QStringLiteral("report-55"), QStringLiteral("report-555555."),
                           QStringLiteral("dir99/"),    QStringLiteral("archive")};
  const auto shown = static_cast<size_t>(state.range(0));
  auto* box = window.findChild<ResultView*>(objectnames::mainwindow::kFileMissingBox);
  for (auto _ : state) {
    // Another text in the field without narrowing anything down, so that each iteration
    // starts from the whole box.
    state.PauseTiming();
    TypeFilter(window, field, QString());
    state.ResumeTiming();
    TypeFilter(window, field, texts[shown]);
    state.counters["lines"] = static_cast<double>(box->lineCount());
  }
}
BENCHMARK(FilterTyping)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The run yields once per name it walks, millions of times in a large comparison.
void YieldWithNothingPending(benchmark::State& state) {
  std::unique_ptr<vantrel::FileSystem> fileSystem = vantrel::MakeDiskFileSystem(1);
  frmMain window(*fileSystem);
  window.Terminate = [] {};
  // A run's yields reach the window through the session's listener.
  vantrel::Session& S = window.session();
  for (auto _ : state)
    vantrel::Yield(S);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(YieldWithNothingPending);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  manyRecords.reset();
  benchmark::Shutdown();
  return 0;
}
