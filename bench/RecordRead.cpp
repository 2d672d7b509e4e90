// vantrel-bench-records: times reading one record of a run's store by its number, as a result
// box's tooltip and context menu do, in a store of a million file-missing records written by
// the engine itself into a work directory under $TMPDIR (or /tmp).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "ErrorFiles.h"
#include "FileSystem.h"
#include "RunListener.h"
#include "Session.h"

namespace {

constexpr int64_t kRecords = 1000000;
const std::string kRoot1 = "/data/photos/";
const std::string kRoot2 = "/media/backup/photos/";

class QuietListener : public vantrel::RunListener {
 public:
  bool Yield(float /*progress*/) override { return false; }
};

// A session whose stores hold kRecords file-missing records, with paths of 33 and 26 bytes.
class FilledStores {
 public:
  FilledStores() : disk_(vantrel::MakeDiskFileSystem(1)), S(listener_, *disk_) {
    error = vantrel::CreateWorkDir(S);
    if (!error.empty()) return;
    if (!vantrel::CreateErrorFiles(S)) {
      error = "Cannot create the error files";
      return;
    }
    char dir[64];
    char name[64];
    for (int64_t n = 1; n <= kRecords; ++n) {
      std::snprintf(dir, sizeof dir, "%04lld/", static_cast<long long>(n / 1000));
      std::snprintf(name, sizeof name, "IMG_%07lld.jpg", static_cast<long long>(n));
      ++S.Result.Count(vantrel::ErrorKind::FileMissing);
      vantrel::WriteErrorRecord(
          S, vantrel::FileMissingRecord(S, vantrel::Side::Tree1, kRoot1 + dir, name, kRoot2 + dir));
    }
    if (!vantrel::CloseErrorFiles(S)) error = "Cannot write the error files";
  }
  ~FilledStores() { vantrel::RemoveWorkDir(S); }

  std::string error;

 private:
  QuietListener listener_;
  std::unique_ptr<vantrel::FileSystem> disk_;

 public:
  vantrel::Session S;
};

FilledStores* stores = nullptr;

void ReadOneRecord(benchmark::State& state) {
  const int64_t number = state.range(0);
  std::string error;
  for (auto _ : state) {
    std::optional<vantrel::ErrorRecord> record =
        vantrel::ReadRecord(stores->S, vantrel::ErrorKind::FileMissing, number, error);
    if (!record) {
      state.SkipWithError(("record not read: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(record->PathA.data());
  }
}
BENCHMARK(ReadOneRecord)->Arg(1)->Arg(200000)->Arg(kRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  FilledStores filled;
  if (!filled.error.empty()) {
    std::fprintf(stderr, "vantrel-bench-records: %s\n", filled.error.c_str());
    return 2;
  }
  stores = &filled;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
