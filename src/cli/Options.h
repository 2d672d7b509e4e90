#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

// What vantrel-compare writes: the report, or one line per record for scripts.
enum class OutputFormat { Report, Tsv, Json };

struct Options {
  std::string Dir1;
  std::string Dir2;
  std::string Output;  // empty: standard output
  bool Quiet = false;
  bool FollowLinks = false;
  bool Content = false;  // --content: the bytes of files of equal sizes compared
  // --times: modification times compared, as equal up to TimeTolerance seconds apart.
  bool Times = false;
  int64_t TimeTolerance = 2;
  bool ToleranceGiven = false;
  bool CaseSensitive = false;
  bool UnicodeEquivalent = false;
  int Jobs = 0;  // 0: chosen from the core count
  bool Help = false;
  bool Version = false;
  OutputFormat Format = OutputFormat::Report;
  std::vector<std::string> Excludes;      // --exclude patterns, in order
  std::vector<std::string> ExcludeFiles;  // --exclude-from files, in order
  // --save-listing: where the listing of Dir1 goes ("-": standard output) instead of a
  // comparison; empty when comparing.
  std::string SaveListing;
  // The program that lists a remote tree (host:PATH) on its host.
  std::string RemoteCommand = "vantrel-compare";
};

// Parses the arguments after the program name. On a mistake returns nothing and sets
// error to a one-line message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace vantrel::cli
