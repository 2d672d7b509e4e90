#include "Options.h"

#include <getopt.h>

#include <charconv>

namespace vantrel::cli {

const char* const kUsage =
    "Usage: vantrel-compare [OPTION]... DIR1 DIR2\n"
    "Compare two directory trees: directories missing on one side, files missing on one\n"
    "side, and files of different size. The report goes to standard output.\n"
    "\n"
    "  -o, --output=FILE  write the report to FILE instead (replaced only when complete)\n"
    "  -j, --jobs=N       threads that read directories ahead of the comparison\n"
    "                     (1: read on the comparing thread only)\n"
    "  -q, --quiet        no progress display on standard error\n"
    "      --follow-links follow symbolic links below DIR1 and DIR2 (by default a link\n"
    "                     is compared as a file of its own length, wherever it leads)\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "The report is complete before FILE is touched, and a failure leaves FILE as it was.\n"
    "A regular FILE is replaced in one step by a new file written beside it, with the old\n"
    "file's permissions and, where you may set them, its owner and group. A symbolic link\n"
    "is followed and the file it leads to is replaced; the link stays. A FILE with other\n"
    "hard links is written over in place, so that every name still shows the same file.\n"
    "Anything else (a device, a FIFO, a terminal, /dev/stdout) is written into directly,\n"
    "as a shell redirection would.\n"
    "\n"
    "Exit status: 0 if no differences were found, 1 if some were, 2 if there was trouble\n"
    "(bad arguments, a directory that cannot be read, a report that cannot be written).\n"
    "Ended by SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1 or SIGUSR2, it removes its\n"
    "work files and ends by the same signal (a shell reports 128 + its number: 130 for\n"
    "Ctrl-C, 143 for SIGTERM).\n";

namespace {

constexpr int kVersionOption = 256;
constexpr int kFollowLinksOption = 257;

const option kLongOptions[] = {{"output", required_argument, nullptr, 'o'},
                               {"jobs", required_argument, nullptr, 'j'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, kVersionOption},
                               {"follow-links", no_argument, nullptr, kFollowLinksOption},
                               {nullptr, 0, nullptr, 0}};

bool ParseJobs(const char* text, int& jobs) {
  std::string_view digits(text);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), jobs);
  return ec == std::errc() && end == digits.data() + digits.size() && jobs >= 1 && jobs <= 256;
}

// The option as the user spelled it: "--output" for a long one (without any "=VALUE"),
// "-o" for a short one, even inside a bundle such as "-qo".
std::string Spelling(std::string_view arg, int shortName) {
  if (arg.substr(0, 2) == "--") return std::string(arg.substr(0, arg.find('=')));
  return std::string("-") + static_cast<char>(shortName);
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  // getopt_long permutes its argv, so it works on copies of the arguments.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.push_back("vantrel-compare");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  Options options;
  opterr = 0;  // the caller prints the one message
  optind = 0;  // 0, not 1: a full restart of the parser's state
  for (;;) {
    int longIndex = -1;
    const int opt = getopt_long(argc, argv.data(), ":o:j:qh", kLongOptions, &longIndex);
    if (opt == -1) break;
    switch (opt) {
      case 'o':
        if (*optarg == '\0') {
          error = std::string("option '") + (longIndex >= 0 ? "--output" : "-o") +
                  "' needs a file name";
          return std::nullopt;
        }
        options.Output = optarg;
        break;
      case 'j':
        if (!ParseJobs(optarg, options.Jobs)) {
          error = "invalid number of jobs: '" + std::string(optarg) + "'";
          return std::nullopt;
        }
        break;
      case 'q':
        options.Quiet = true;
        break;
      case 'h':
        options.Help = true;
        break;
      case kVersionOption:
        options.Version = true;
        break;
      case kFollowLinksOption:
        options.FollowLinks = true;
        break;
      case ':':
        error = "option '" + Spelling(argv[optind - 1], optopt) + "' needs a value";
        return std::nullopt;
      default:
        // An unknown long option leaves optopt 0 and optind just past it.
        error = "unknown option '" +
                (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                             : Spelling(argv[optind - 1], 0)) +
                "'";
        return std::nullopt;
    }
  }
  if (options.Help || options.Version) return options;
  const int operands = argc - optind;
  if (operands != 2) {
    error = operands < 2 ? "two directories are needed" : "only two directories can be compared";
    return std::nullopt;
  }
  options.Dir1 = argv[optind];
  options.Dir2 = argv[optind + 1];
  return options;
}

}  // namespace vantrel::cli
