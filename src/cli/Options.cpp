/*
 * Turns the program's arguments into an Options value or a single message saying what is wrong
 * with them. ParseOptions drives getopt_long in a loop: a code goes first to FlagOf, then, if the
 * table does not hold it, to Mistake for the wording, and otherwise to TakeValue, which checks and
 * stores the value. The operands are taken last, since their number depends on whether a listing
 * is to be saved. The long option table serves both the parser and the messages. State is shared
 * through getopt's globals (optind, optopt, optarg), so two parses must not run at the same time.
 */
#include "Options.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

namespace vantrel::cli {

// Several facts here are repeated from code and have to change with it: the tolerance of 2 and the
// remote program's name are defaults set in Options, and the format names are those ParseFormat
// accepts.
const char* const kUsage =
    "Usage: vantrel-compare [OPTION]... DIR1 DIR2\n"
    "  or:  vantrel-compare [OPTION]... --save-listing=FILE DIR\n"
    "Compare two directory trees: directories missing on one side, files missing on one\n"
    "side, and files of different size (with --content also files of equal size whose\n"
    "bytes differ, with --times files whose modification times differ). The report goes\n"
    "to standard output.\n"
    "DIR1 or DIR2 may be a listing saved by --save-listing instead of a directory, or a\n"
    "tree on another machine: [USER@]HOST:PATH or ssh://[USER@]HOST[:PORT]/PATH, listed\n"
    "there by vantrel-compare started through ssh (./ in front of a name with ':' makes it\n"
    "local).\n"
    "\n"
    "  -o, --output=FILE  write the report to FILE instead (replaced only when complete)\n"
    "  -j, --jobs=N       threads that read directories ahead of the comparison, and\n"
    "                     that compare contents (1: read on the comparing thread only)\n"
    "  -q, --quiet        no progress display and no summary on standard error\n"
    "      --follow-links follow symbolic links below DIR1 and DIR2 (by default a link\n"
    "                     is compared as a file of its own length, wherever it leads)\n"
    "      --content      compare the bytes of files of equal size too; those that\n"
    "                     differ are listed with the first byte that differs (by\n"
    "                     digests where a side is a listing made with --content)\n"
    "      --times        compare the modification times of files (and links) too;\n"
    "                     those further apart than the tolerance are listed\n"
    "      --time-tolerance=SECONDS\n"
    "                     with --times, how many seconds apart times may be and still\n"
    "                     count as equal (2 by default, for the steps of FAT and exFAT)\n"
    "      --case-sensitive\n"
    "                     pair files only by their exact names (by default names that\n"
    "                     are equal apart from letter case pair, an exact name first)\n"
    "      --unicode-equivalent\n"
    "                     pair file names that are canonically equivalent in Unicode\n"
    "                     (NFC and NFD: 'e' and a combining accent pair with the\n"
    "                     precomposed letter), an exact name first\n"
    "      --exclude=PATTERN\n"
    "                     leave out the entries PATTERN matches, on both sides, as if\n"
    "                     they did not exist (may be given more than once)\n"
    "      --exclude-from=FILE\n"
    "                     the patterns in FILE, one a line; empty lines and lines\n"
    "                     beginning with '#' are ignored\n"
    "      --format=FORMAT\n"
    "                     report (the default), tsv or json: one line per record with\n"
    "                     the exact paths, instead of the report\n"
    "      --save-listing=FILE\n"
    "                     write the listing of DIR to FILE ('-': standard output),\n"
    "                     scanned as a comparison would, instead of comparing; the\n"
    "                     listing can stand for the tree as DIR1 or DIR2 later;\n"
    "                     with --content it holds digests of the files' contents\n"
    "      --remote-command=CMD\n"
    "                     the program that lists a remote tree on its host\n"
    "                     (vantrel-compare by default)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "The report is complete before FILE is touched, and a failure leaves FILE as it was.\n"
    "A regular FILE is replaced in one step by a new file written beside it, with the old\n"
    "file's permissions and, where you may set them, its owner and group. A symbolic link\n"
    "is followed and the file it leads to is replaced; the link stays. A FILE with other\n"
    "hard links is written over in place, so that every name still shows the same file.\n"
    "Anything else (a device, a FIFO, a terminal, /dev/stdout) is written into directly,\n"
    "as a shell redirection would.\n"
    "\n"
    "Exclusions are read as in .gitignore: a PATTERN is matched against every name, of a\n"
    "file or a directory, at any depth ('*.o', '.git'); one ending in '/' matches only\n"
    "directories, still at any depth ('build/'). A PATTERN with '/' at its start or in its\n"
    "middle is matched against the path relative to DIR1 or DIR2 ('/dist' only at the top,\n"
    "'doc/*.html' directly in doc), where '**' is any number of directories ('**/tmp/',\n"
    "'src/**/*.o'). '*', '?' and '[...]' match no '/', and '\\' quotes the next character;\n"
    "letter case counts. A PATTERN beginning with '!' (re-inclusion) is refused. An\n"
    "excluded directory is not read at all. The summary says how many entries were excluded.\n"
    "\n"
    "Contents (--content) are compared only where the sizes are equal, reading both files\n"
    "to their first difference; the report gets a section FILE CONTENT ERRORS. A symbolic\n"
    "link is compared by its target text, or with --follow-links by what it leads to; two\n"
    "names of one file (hard links) are equal without being read. Devices, FIFOs and\n"
    "sockets are never opened: they are compared by their sizes alone. A file that cannot\n"
    "be read, or whose size or time of change moves while it is read, is an entry not read.\n"
    "\n"
    "Times (--times) are compared for every pair of files, whatever their sizes, to the\n"
    "nanosecond; directories' own times are not, since they change whenever an entry is\n"
    "added or removed. The report gets a section FILE TIME ERRORS with both times in UTC\n"
    "(ISO 8601, to the second).\n"
    "\n"
    "Formats: tsv writes the line\n"
    "\"kind side path path2 size1 size2 reason offset time1 time2\" and then a line per\n"
    "record, its fields separated by tabs. kind is dir-missing, file-missing, size,\n"
    "content, time, unreadable or incomplete; side is the tree the entry is in, 1 or 2 (1\n"
    "for a size, content or time record); path is relative to that tree, a directory's\n"
    "ending in '/'; path2 is the tree-2 file of a size, content or time record (its letter\n"
    "case may differ); size1 and size2 are its two sizes; reason is the system's reason\n"
    "for an unreadable entry, or why the comparison is not complete; offset is the first\n"
    "byte that differs in a content record, counted from 1 as cmp counts; time1 and time2\n"
    "are the two modification times of a time record, as the report gives them\n"
    "(2026-12-25T07:40:20Z).\n"
    "Backslash, tab, line feed, carriage return and bytes\n"
    "that are not UTF-8 are written as \\\\, \\t, \\n, \\r and \\xHH. json writes JSON Lines,\n"
    "an object per record with the same keys, absent ones left out; a path that is not\n"
    "UTF-8 has U+FFFD for each such byte and its exact bytes, base64, in \"path_bytes\"\n"
    "(\"path2_bytes\"). Records come in the report's order, and the exit status is the\n"
    "report's.\n"
    "\n"
    "Unless -q is given, a summary line goes to standard error once the output is\n"
    "written, for example\n"
    "  vantrel-compare: 1 directory missing, 3 files missing, 2 sizes differ,\n"
    "  0 entries not read (0.4 s)\n"
    "and with --content the contents that differ after the sizes (\"1 content differs\"),\n"
    "with --times the times that differ after those (\"2 times differ\").\n"
    "\n"
    "Exit status: 0 if no differences were found, 1 if some were, 2 if there was trouble\n"
    "(bad arguments, a directory that cannot be read, a comparison that could not be\n"
    "completed, a report that cannot be written).\n"
    "Ended by SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1 or SIGUSR2, it removes its\n"
    "work files and ends by the same signal (a shell reports 128 + its number: 130 for\n"
    "Ctrl-C, 143 for SIGTERM).\n";

namespace {

// Codes for long options without a short letter. They lie above 255, so none can be mistaken for
// the character of a short option. Their order means nothing, but they must differ from each
// other, because FlagOf and TakeValue switch on them.
constexpr int kFollowLinksOption = 257;
constexpr int kExcludeOption = 258;
constexpr int kExcludeFromOption = 259;
constexpr int kFormatOption = 260;
constexpr int kSaveListingOption = 261;
constexpr int kContentOption = 262;
constexpr int kTimesOption = 266;
constexpr int kTimeToleranceOption = 267;
constexpr int kRemoteCommandOption = 263;
constexpr int kCaseSensitiveOption = 264;
constexpr int kUnicodeEquivalentOption = 265;

// The null third field makes getopt_long return the fourth, which is the short letter where there
// is one, so -o and --output arrive as the same code. Short letters must also stand in the option
// string in ParseOptions. The entry with a null name ends the table for getopt_long and for the
// loops below.
const option kLongOptions[] = {{"output", required_argument, nullptr, 'o'},
                               {"jobs", required_argument, nullptr, 'j'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {"follow-links", no_argument, nullptr, kFollowLinksOption},
                               {"content", no_argument, nullptr, kContentOption},
                               {"exclude", required_argument, nullptr, kExcludeOption},
                               {"exclude-from", required_argument, nullptr, kExcludeFromOption},
                               {"format", required_argument, nullptr, kFormatOption},
                               {"save-listing", required_argument, nullptr, kSaveListingOption},
                               {"remote-command", required_argument, nullptr, kRemoteCommandOption},
                               {"times", no_argument, nullptr, kTimesOption},
                               {"time-tolerance", required_argument, nullptr, kTimeToleranceOption},
                               {"case-sensitive", no_argument, nullptr, kCaseSensitiveOption},
                               {"unicode-equivalent", no_argument, nullptr,
                                kUnicodeEquivalentOption},
                               {nullptr, 0, nullptr, 0}};

// Accepts 1 to 256 and nothing around the digits: from_chars skips no blanks and takes no '+', and
// the check of end refuses "4x". 0 is refused because in Options it stands for a number chosen
// from the core count. A refused number may still be left in jobs ("300" leaves 300), which does
// no harm as ParseOptions then returns no options.
bool ParseJobs(const char* text, int& jobs) {
  std::string_view digits(text);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), jobs);
  return ec == std::errc() && end == digits.data() + digits.size() && jobs >= 1 && jobs <= 256;
}

// Seconds as a whole number, 0 or more.
bool ParseSeconds(std::string_view digits, int64_t& seconds) {
  // A number too large for int64_t comes back as an error in ec instead of wrapping, and "1.5"
  // stops at the point, so end falls short and it is refused.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // The sign is tested on the text because "-0" parses to 0 and would pass the test of the value.
  // The test for emptiness has to come before digits[0] is read.
  return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
         digits[0] != '-' && seconds >= 0;
}

// Names match exactly, letter case included, so "TSV" is refused; format keeps its old value then.
bool ParseFormat(std::string_view name, OutputFormat& format) {
  if (name == "report") {
    format = OutputFormat::Report;
  } else if (name == "tsv") {
    format = OutputFormat::Tsv;
  } else if (name == "json") {
    format = OutputFormat::Json;
  } else {
    return false;
  }
  return true;
}

// The option as the user spelled it: "--output" for a long one (without any "=VALUE"),
// "-o" for a short one, even inside a bundle such as "-qo".
std::string Spelling(std::string_view arg, int shortName) {
  // Without a '=' find gives npos, and substr then takes the whole argument. "--output=a=b" is cut
  // at the first '=' and gives "--output".
  if (arg.substr(0, 2) == "--") return std::string(arg.substr(0, arg.find('=')));
  return std::string("-") + static_cast<char>(shortName);
}

// The message for a long option getopt_long refused, spelled "--name" by the user: one it
// does not know, an abbreviation of several (listed as GNU tools list them), or one given a
// value it does not take.
std::string LongOptionMistake(const std::string& spelled) {
  // The name must begin with "--": substr throws on a string shorter than two characters. Mistake
  // calls this only for long options.
  const std::string_view name = std::string_view(spelled).substr(2);
  std::vector<std::string> candidates;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    // An exact name wins over longer names it begins. "exclude" also begins "exclude-from" and
    // would otherwise count as ambiguous.
    if (name == o->name) {
      candidates = {o->name};
      break;
    }
    if (std::string_view(o->name).starts_with(name)) candidates.push_back(o->name);
  }
  // The number of matches tells why getopt_long refused the option. None means an unknown name.
  // Exactly one means that the name was understood, so the value must be what was refused:
  // "--qui=1" gives "option '--quiet' doesn't allow a value", with the name in full.
  if (candidates.empty()) return "unknown option '" + spelled + "'";
  if (candidates.size() == 1) return "option '--" + candidates[0] + "' doesn't allow a value";
  // The candidates come in the table's order: "--ti" lists '--times' and then '--time-tolerance'.
  std::string message = "option '" + spelled + "' is ambiguous; possibilities:";
  for (const std::string& candidate : candidates)
    message += " '--" + candidate + "'";
  return message;
}

// Whether getopt_long's optopt after a mistake names an option that exists: then a long
// option was given a value it does not take. Otherwise it is an unknown short option, or 0.
bool IsOptionValue(int value) {
  // ParseOptions also uses this to tell options from mistakes: getopt_long's '?' and ':' are the
  // code of no entry. That holds for short options only because each of them has a long form in
  // the table.
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == value) return true;
  }
  return false;
}

// The option opt's flag in options, when it is an option without a value; else nullptr.
bool* FlagOf(int opt, Options& options) {
  // The pointer leads into the caller's options, so it must not outlive them. Giving a flag twice
  // just sets it to true again.
  switch (opt) {
    case 'q':
      return &options.Quiet;
    case 'h':
      return &options.Help;
    case 'V':
      return &options.Version;
    case kFollowLinksOption:
      return &options.FollowLinks;
    case kContentOption:
      return &options.Content;
    case kTimesOption:
      return &options.Times;
    case kCaseSensitiveOption:
      return &options.CaseSensitive;
    case kUnicodeEquivalentOption:
      return &options.UnicodeEquivalent;
    default:
      return nullptr;
  }
}

// Takes the value of option opt, one of those that take one (value: getopt_long's optarg;
// longName: whether it was spelled long), into options. False with error set when the
// value is refused.
bool TakeValue(int opt, bool longName, const char* value, Options& options, std::string& error) {
  // The value is read without a test for null, so only options marked required_argument may come
  // here. Of a single setting given twice the last one counts, while exclusions add up.
  switch (opt) {
    case 'o':
      // An empty Output means standard output, so "--output=" has to be refused here or the report
      // would silently go there.
      if (*value == '\0') {
        error = std::string("option '") + (longName ? "--output" : "-o") + "' needs a file name";
        return false;
      }
      options.Output = value;
      return true;
    case 'j':
      if (ParseJobs(value, options.Jobs)) return true;
      error = "invalid number of jobs: '" + std::string(value) + "'";
      return false;
    case kTimeToleranceOption:
      if (!ParseSeconds(value, options.TimeTolerance)) {
        error = "invalid time tolerance: '" + std::string(value) + "' (whole seconds, 0 or more)";
        return false;
      }
      // The value alone cannot show whether the option was given, since "--time-tolerance=2"
      // equals the default. ParseOptions needs to know, to refuse a tolerance without --times.
      options.ToleranceGiven = true;
      return true;
    case kExcludeOption:
    case kExcludeFromOption:
      // Patterns and pattern files go into separate lists. Each keeps its own order, but how the
      // two kinds were mixed on the command line is lost.
      if (*value == '\0') {
        error = opt == kExcludeOption ? "option '--exclude' needs a pattern"
                                      : "option '--exclude-from' needs a file name";
        return false;
      }
      (opt == kExcludeOption ? options.Excludes : options.ExcludeFiles).push_back(value);
      return true;
    case kFormatOption:
      if (ParseFormat(value, options.Format)) return true;
      error = "unknown format '" + std::string(value) + "' (report, tsv or json)";
      return false;
    case kSaveListingOption:
    case kRemoteCommandOption:
      // An empty SaveListing means a comparison, so "--save-listing=" would otherwise be taken as
      // if the option had not been given.
      if (*value == '\0') {
        error = opt == kSaveListingOption ? "option '--save-listing' needs a file name"
                                          : "option '--remote-command' needs a program";
        return false;
      }
      (opt == kSaveListingOption ? options.SaveListing : options.RemoteCommand) = value;
      return true;
    // Each entry of the table has a case here or in FlagOf. A new one with neither would end the
    // parse here with error left unset.
    default:
      return false;
  }
}

// The message for what getopt_long refused (opt ':' or '?'): an option without its value,
// one it does not know, or one given a value it does not take. Arg is the argument that
// held it.
std::string Mistake(int opt, const char* arg) {
  // getopt_long returns ':' for a missing value, instead of '?', because the option string begins
  // with a colon. For "-qo" as the last argument optopt is 'o', giving "option '-o' needs a
  // value"; for "--output" the spelling comes from the argument itself.
  if (opt == ':') return "option '" + Spelling(arg, optopt) + "' needs a value";
  // A refused long option leaves optopt 0, or the value of the option when it was given a
  // value it does not take, and optind just past it.
  if (optopt != 0 && !IsOptionValue(optopt)) {
    // "-qx" comes here with 'x' in optopt. "--content=1" leaves 262 there, which is in the table,
    // so that number is not turned into a character but goes on to the long option's message.
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  }
  // The 0 is never used as a letter: what remains here is a long option, and Spelling takes its
  // name from the argument.
  return LongOptionMistake(Spelling(arg, 0));
}

// The directories after the options, count of them from first on: the one to list with
// --save-listing, else the two to compare. False with error set when there are too few or
// too many.
bool TakeOperands(char* const* first, int count, Options& options, std::string& error) {
  // This relies on all options having been read, so that --save-listing counts even when it stands
  // after the directory. Dir2 stays empty in this case.
  if (!options.SaveListing.empty()) {
    if (count != 1) {
      error = count < 1 ? "a directory to list is needed" : "only one directory can be listed";
      return false;
    }
    options.Dir1 = first[0];
    return true;
  }
  if (count != 2) {
    error = count < 2 ? "two directories are needed" : "only two directories can be compared";
    return false;
  }
  options.Dir1 = first[0];
  options.Dir2 = first[1];
  return true;
}

}  // namespace

// May be called repeatedly, as the parser's state is reset each time, and leaves args unchanged.
// Parsing stops at the first mistake, so error holds one message however many there are.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  // getopt_long permutes its argv, so it works on copies of the arguments.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  // getopt_long takes the first element for the program's name and begins with the one after it.
  copies.push_back("vantrel-compare");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  // The pointers lead into the strings in copies, short ones being stored inside the string
  // objects themselves. So copies must not grow or move from here until the last use of argv,
  // which is in TakeOperands.
  for (std::string& arg : copies) {
    argv.push_back(arg.data());
  }
  // The closing null is what a C argv ends with; argc is taken from copies and does not count it.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  Options options;
  opterr = 0;  // the caller prints the one message
  optind = 0;  // 0, not 1: a full restart of the parser's state
  for (;;) {
    // Set anew for each option, since getopt_long writes it only for a long one. It is what tells
    // "--output" from "-o", which share the code 'o', for the message in TakeValue.
    int longIndex = -1;
    const int opt = getopt_long(argc, argv.data(), ":o:j:qhV", kLongOptions, &longIndex);
    if (opt == -1) break;
    if (bool* flag = FlagOf(opt, options)) {
      *flag = true;
    } else if (!IsOptionValue(opt)) {
      // After a call optind is at least 1, so the index stays within argv.
      error = Mistake(opt, argv[optind - 1]);
      return std::nullopt;
    } else if (!TakeValue(opt, longIndex >= 0, optarg, options, error)) {
      return std::nullopt;
    }
  }
  // Comes before the checks below, so that --help works without directories. A mistake among the
  // options still wins, wherever it stands: "--help --format=x" is refused.
  if (options.Help || options.Version) return options;
  // Checked only after the loop, so that --times may come before or after the tolerance.
  if (options.ToleranceGiven && !options.Times) {
    error = "option '--time-tolerance' needs --times";
    return std::nullopt;
  }
  // By now the operands have been moved behind the options. "DIR1 -q DIR2" has become the
  // program's name, -q, DIR1, DIR2, with optind 2 and argc 4, so two operands are left.
  if (!TakeOperands(argv.data() + optind, argc - optind, options, error)) return std::nullopt;
  return options;
}
}  // namespace vantrel::cli
