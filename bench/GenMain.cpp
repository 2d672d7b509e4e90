// vantrel-bench-gen: writes seeded tree pairs for the benchmarks, with the exact records a
// comparison of them must produce, and checks a report against those records.

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Shapes.h"
#include "Verify.h"

using namespace vantrel::bench;

namespace {

const char kUsage[] =
    "usage:\n"
    "  vantrel-bench-gen medium|large OUT [--seed N] [--threads N]\n"
    "  vantrel-bench-gen pair OUT --dirs N --files N [--seed N] [--threads N]\n"
    "  vantrel-bench-gen bigdir|samename|onebelow|reversedtwins|casedirs|chain|longchain|\n"
    "                    records OUT [--count N] [--seed N]\n"
    "  vantrel-bench-gen verify PLANTED REPORT\n"
    "Writes OUT/a and OUT/b, then OUT/planted.txt with every record that comparing them\n"
    "must give. OUT must be missing or empty. verify exits 0 when the report holds exactly\n"
    "the planted records.\n";

// Zero in Dirs, Files or Count means not given: MakePair then takes the shape's default or, for
// pair, refuses. Zero in Threads leaves the choice to main.
struct Options {
  std::string Shape;
  std::string Out;
  uint64_t Dirs = 0;
  uint64_t Files = 0;
  uint64_t Count = 0;
  uint64_t Seed = 1;
  int Threads = 0;
};

[[noreturn]] void Usage() {
  std::fputs(kUsage, stderr);
  std::exit(2);
}

// Takes the shape and OUT by position, then options in any order, a repeated one keeping its last
// value. The shape is checked only in MakePair, and an option it has no use for is accepted and
// ignored.
bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 3) return false;
  options.Shape = argv[1];
  options.Out = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
    // strtoull stops at the first character that is no digit, so 20k leaves end at the k and is
    // refused.
    if (*end != '\0') return false;
    if (name == "--dirs") {
      options.Dirs = value;
    } else if (name == "--files") {
      options.Files = value;
    } else if (name == "--count") {
      options.Count = value;
    } else if (name == "--seed") {
      options.Seed = value;
    } else if (name == "--threads") {
      options.Threads = static_cast<int>(value);
    } else {
      return false;
    }
  }
  // Program name, shape and OUT make three and each option adds two, so a full command line is
  // odd. An even count means a last option without its value, which the loop passed over.
  return argc % 2 == 1;
}

// An explicit 0 on the command line therefore gives the default too.
uint64_t Or(uint64_t value, uint64_t fallback) {
  return value != 0 ? value : fallback;
}

bool MakePair(const Options& o, TreePair& pair) {
  if (o.Shape == "medium") {
    pair = RandomPair(Or(o.Dirs, 20000), Or(o.Files, 200000), o.Seed);
  } else if (o.Shape == "large") {
    pair = RandomPair(Or(o.Dirs, 100000), Or(o.Files, 1000000), o.Seed);
  } else if (o.Shape == "pair") {
    if (o.Dirs == 0 || o.Files == 0) return false;
    pair = RandomPair(o.Dirs, o.Files, o.Seed);
  } else if (o.Shape == "bigdir") {
    pair = BigDirPair(Or(o.Count, 200000));
  } else if (o.Shape == "samename") {
    pair = SameNamePair(Or(o.Count, 50000));
  } else if (o.Shape == "onebelow") {
    pair = OneBelowEqualsPair(Or(o.Count, 60000));
  } else if (o.Shape == "reversedtwins") {
    pair = ReversedTwinsPair(Or(o.Count, 100000));
  } else if (o.Shape == "casedirs") {
    pair = CaseDirsPair(Or(o.Count, 50000), o.Seed);
  } else if (o.Shape == "chain") {
    pair = ChainPair(Or(o.Count, 3000));
  } else if (o.Shape == "longchain") {
    // At 3000 levels, 255-byte names with their slashes make the deepest path about 768,000 bytes,
    // far over PATH_MAX on Linux.
    pair = ChainPair(Or(o.Count, 3000), 255);
  } else if (o.Shape == "records") {
    pair = RecordsPair(Or(o.Count, 200000), o.Seed);
  } else {
    return false;
  }
  return true;
}

// OUT may exist only as an empty directory, so that nothing of someone else's is mixed in.
std::string PrepareOut(const std::string& out) {
  // A plain file at this path passes as EEXIST too; opendir below fails on it.
  if (mkdir(out.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "vantrel-bench-gen: cannot create %s: %s\n", out.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  DIR* dir = opendir(out.c_str());
  if (dir == nullptr) {
    std::fprintf(stderr, "vantrel-bench-gen: cannot open %s: %s\n", out.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  int entries = 0;
  while (readdir(dir) != nullptr)
    ++entries;
  closedir(dir);
  // readdir also gives . and .., so an empty directory counts two entries.
  if (entries > 2) {
    std::fprintf(stderr, "vantrel-bench-gen: %s is not empty\n", out.c_str());
    std::exit(2);
  }
  char resolved[PATH_MAX];
  // Resolved only now because realpath fails on a path that does not exist. main hands the tree
  // roots built from the result to WritePlanted, so they are absolute.
  if (realpath(out.c_str(), resolved) == nullptr) {
    std::fprintf(stderr, "vantrel-bench-gen: cannot resolve %s: %s\n", out.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  return resolved;
}

// The chain keeps one directory open per level while it is written.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the options, since ParseOptions would take verify for a shape and refuse the
  // even argument count.
  if (argc == 4 && std::string(argv[1]) == "verify") return VerifyReport(argv[2], argv[3]);
  Options options;
  TreePair pair;
  // Both trees are complete in memory before OUT is touched, so a bad command line leaves nothing
  // on disk.
  if (!ParseOptions(argc, argv, options) || !MakePair(options, pair)) Usage();
  RaiseOpenFileLimit();
  // The time printed at the end leaves out building the trees in memory, which is done by now.
  const auto start = std::chrono::steady_clock::now();
  const std::string out = PrepareOut(options.Out);
  int threads = options.Threads;
  if (threads == 0) threads = static_cast<int>(std::min(8u, std::thread::hardware_concurrency()));
  // Overrides --threads: several writers would create entries in no fixed order, and these shapes
  // rely on theirs.
  if (pair.KeepCreationOrder) threads = 1;
  const WriteStats a = WriteTree(pair.A, out + "/a", threads);
  const WriteStats b = WriteTree(pair.B, out + "/b", threads);
  // Worked out from the trees in memory, not read back from disk.
  const std::vector<PlantedRecord> records = ExpectedRecords(pair.A, pair.B);
  const std::string description = options.Shape + ", seed " + std::to_string(options.Seed) + "\n" +
                                  pair.Description + "\nwritten: tree 1 " + std::to_string(a.Dirs) +
                                  " directories, " + std::to_string(a.Files) + " files; tree 2 " +
                                  std::to_string(b.Dirs) + " directories, " +
                                  std::to_string(b.Files) + " files";
  if (!WritePlanted(out + "/planted.txt", out + "/a/", out + "/b/", description, records)) {
    return 2;
  }
  // Indexed by Kind, which must stay below 4: 1 is a missing directory, 2 a missing file, 3 a
  // differing size. Slot 0 is not printed.
  uint64_t counts[4] = {};
  for (const PlantedRecord& r : records)
    ++counts[r.Kind];
  std::fprintf(stderr,
               "%s\nplanted records: %llu directory missing, %llu file missing, %llu "
               "file size\n%s written in %.1f s\n",
               description.c_str(), static_cast<unsigned long long>(counts[1]),
               static_cast<unsigned long long>(counts[2]),
               static_cast<unsigned long long>(counts[3]), out.c_str(), Seconds(start));
  return 0;
}
