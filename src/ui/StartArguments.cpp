#include "StartArguments.h"

#include <unistd.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cerrno>

#include "DirectoryList.h"
#include "FileSystem.h"
#include "RunSides.h"

namespace {

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here(4096, '\0');
  while (getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) return path;
    here.resize(here.size() * 2);
  }
  here.resize(here.find('\0'));
  return here == "/" ? here + path : here + "/" + path;
}

// The program's options; Qt's own are not among them.
struct Options {
  QCommandLineParser Parser;
  QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")},
                          QCoreApplication::translate("vantrel", "Show this help and exit.")};
  QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")},
                             QCoreApplication::translate("vantrel", "Show the version and exit.")};
  QCommandLineOption Start{
      QStringLiteral("start"),
      QCoreApplication::translate("vantrel", "Start comparing DIR1 with DIR2 at once.")};

  Options() {
    Parser.setApplicationDescription(QCoreApplication::translate(
        "vantrel",
        "Compares two directory trees and shows the directories and files missing on\n"
        "either side and the files of different size. DIR1 and DIR2 are chosen as in\n"
        "Select Directories; with only DIR1, the second one is still to be chosen.\n"
        "Either may be a listing saved by vantrel-compare --save-listing (or File >\n"
        "Save Listing...) or a tree on another machine, [USER@]HOST:PATH or\n"
        "ssh://[USER@]HOST[:PORT]/PATH, read through ssh."));
    // -platform, -reverse and the like are Qt's, not bundles of one-letter options.
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Parser.addOption(Help);
    Parser.addOption(Version);
    Parser.addOption(Start);
    Parser.addPositionalArgument(QStringLiteral("DIR1"),
                                 QCoreApplication::translate("vantrel", "The first directory (or listing, or remote tree)."),
                                 QStringLiteral("[DIR1"));
    Parser.addPositionalArgument(QStringLiteral("DIR2"),
                                 QCoreApplication::translate("vantrel", "The second directory (or listing, or remote tree)."),
                                 QStringLiteral("[DIR2]]"));
  }
};

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QFile::decodeName(argv[i]);
  return arguments;
}

QString VersionText() {
  return QStringLiteral("vantrel " VANTREL_VERSION "\n");
}

}  // namespace

StartArguments ReadStartArguments(const std::vector<std::string>& directories, bool start) {
  StartArguments result;
  result.Start = start;
  if (directories.size() > 2) {
    result.Problem = "Give two directories to compare, one, or none.";
    return result;
  }
  if (start && directories.size() != 2) {
    result.Problem = "--start needs the two directories to compare.";
    return result;
  }
  for (const std::string& path : directories) {
    const std::string refusal = SideRefusal(path);
    if (!refusal.empty()) {
      result.Problem = refusal;
      result.Directories.clear();
      return result;
    }
    std::string remote;
    const bool local = vantrel::KindOfSide(path, remote) != vantrel::SideKind::Remote;
    result.Directories.push_back(local ? Absolute(path) : path);
  }
  return result;
}

EarlyAnswer ReadEarlyOptions(int argc, char** argv) {
  Options options;
  // Options this program does not know may still be Qt's; they are judged once Qt has taken
  // its own.
  options.Parser.parse(Arguments(argc, argv));
  EarlyAnswer answer;
  if (options.Parser.isSet(options.Help)) {
    answer.Exit = true;
    // The parser would name the program by its path, or without an application object not
    // at all.
    QString help = options.Parser.helpText();
    const qsizetype usageEnd = help.indexOf(QStringLiteral(" [options]"));
    if (help.startsWith(QStringLiteral("Usage: ")) && usageEnd > 0) {
      help.replace(7, usageEnd - 7, QStringLiteral("vantrel"));
    }
    answer.Output = help;
  } else if (options.Parser.isSet(options.Version)) {
    answer.Exit = true;
    answer.Output = VersionText();
  }
  return answer;
}

StartArguments ReadCommandLine(int argc, char** argv, EarlyAnswer* mistake) {
  Options options;
  *mistake = EarlyAnswer{};
  if (!options.Parser.parse(Arguments(argc, argv))) {
    mistake->Exit = true;
    mistake->Status = 2;
    mistake->Error = QStringLiteral("vantrel: %1\n%2\n")
                         .arg(options.Parser.errorText(),
                              QCoreApplication::translate("vantrel", "Try 'vantrel --help'."));
    return {};
  }
  // The directories are taken from argv itself: decoding them for the parser would lose the
  // bytes of a name that is not valid UTF-8. No option of the program takes a value, so
  // everything that is not an option (or comes after "--") is a directory.
  std::vector<std::string> directories;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      directories.push_back(argument);
    }
  }
  return ReadStartArguments(directories, options.Parser.isSet(options.Start));
}
