// vantrel-bench-sort: times the engine's sort alone on levels of the shapes that make the
// first-entry-pivot quicksort quadratic, in memory, without the file system.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EntryTable.h"
#include "FileSystem.h"
#include "RunListener.h"
#include "Session.h"
#include "SortShapes.h"
#include "Sorting.h"

namespace {

// Tallies how often the sort reports progress, which main prints beside the time as a second
// measure of work.
class CountingListener : public vantrel::RunListener {
 public:
  bool Yield(float /*progress*/) override {
    ++Yields;
    return false;
  }
  long long Yields = 0;
};

// Appends in the order given, so the unsorted table keeps the very shape that the timing is about.
vantrel::EntryTable Level(const std::vector<std::string>& names) {
  vantrel::EntryTable table;
  for (const std::string& name : names)
    table.Append().Name = name;
  return table;
}

}  // namespace

int main() {
  struct Shape {
    const char* label;
    std::vector<std::string> names;
  };
  // The twin generators take a number of pairs, so 100000 yields the 200,000 names in the label.
  const std::vector<Shape> shapes = {
      {"60,000 z and one a", vantrel::bench::OneBelowEquals(60000)},
      {"200,000 names reversed, each twice in two cases", vantrel::bench::ReversedTwins(100000)},
      {"200,000 distinct names ascending", vantrel::bench::AscendingDistinct(200000)},
      {"200,000 names ascending, each twice in two cases", vantrel::bench::AscendingTwins(100000)},
  };
  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(1);
  for (const Shape& shape : shapes) {
    CountingListener listener;
    // Listener, session and table are made anew for each shape, so yields and sorted order never
    // carry over to the next one.
    vantrel::Session S(listener, *disk);
    vantrel::EntryTable table = Level(shape.names);
    // The clock starts once the table is filled, which keeps its building out of the result.
    const auto start = std::chrono::steady_clock::now();
    vantrel::SortTable(S, table, 1, table.Length());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-52s %8.3f s  %8lld yields\n", shape.label, seconds, listener.Yields);
  }
  return 0;
}
