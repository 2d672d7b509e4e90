#include "Options.h"

#include <algorithm>
#include <charconv>

namespace vantrel::cli {

const char* const kUsage =
    "Usage: vantrel-compare [OPTION]... DIR1 DIR2\n"
    "Compare two directory trees: directories missing on one side, files missing on one\n"
    "side, and files of different size. The report goes to standard output.\n"
    "\n"
    "  -o, --output FILE  write the report to FILE instead (replaced only when complete)\n"
    "  -j, --jobs N       threads that read directories ahead of the comparison\n"
    "                     (1: read on the comparing thread only)\n"
    "  -q, --quiet        no progress display on standard error\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 if no differences were found, 1 if some were, 2 if there was trouble\n"
    "(bad arguments, a directory that cannot be read, a report that cannot be written).\n";

namespace {

bool ParseJobs(const std::string& text, int& jobs) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  return ec == std::errc() && end == text.data() + text.size() && jobs >= 1 && jobs <= 256;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  std::vector<std::string> dirs;
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const std::string& name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = "option '" + name + "' needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
      dirs.push_back(arg);
    } else if (arg == "--") {
      onlyOperands = true;
    } else if (arg == "-h" || arg == "--help") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.Quiet = true;
    } else if (arg == "-o" || arg == "--output") {
      const std::string* file = value(arg);
      if (!file) return std::nullopt;
      options.Output = *file;
    } else if (arg.rfind("--output=", 0) == 0) {
      options.Output = arg.substr(9);
    } else if (arg == "-j" || arg == "--jobs") {
      const std::string* jobs = value(arg);
      if (!jobs) return std::nullopt;
      if (!ParseJobs(*jobs, options.Jobs)) {
        error = "invalid number of jobs: '" + *jobs + "'";
        return std::nullopt;
      }
    } else if (arg.rfind("--jobs=", 0) == 0) {
      if (!ParseJobs(arg.substr(7), options.Jobs)) {
        error = "invalid number of jobs: '" + arg.substr(7) + "'";
        return std::nullopt;
      }
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  if (options.Help || options.Version) return options;
  if (options.Output.empty() && std::find(args.begin(), args.end(), "-o") != args.end()) {
    error = "option '-o' needs a file name";
    return std::nullopt;
  }
  if (dirs.size() != 2) {
    error = dirs.size() < 2 ? "two directories are needed" : "only two directories can be compared";
    return std::nullopt;
  }
  options.Dir1 = dirs[0];
  options.Dir2 = dirs[1];
  return options;
}

}  // namespace vantrel::cli
