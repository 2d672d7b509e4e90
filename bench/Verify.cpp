/*
 * Saves the planted records as tab-separated text and later checks a report against them. For the
 * check, each planted record is turned into the text that the report should contain, while the
 * report is cut into texts of the same form, section by section. Both lists are then sorted and
 * compared, so the order within a section is free but the number of equal texts counts. The
 * numbering of the records is checked separately, while the report is parsed.
 */
#include "Verify.h"

#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vantrel::bench {

namespace {

// The order matters: a record of kind k belongs to heading k - 1, and ParseReport uses the same
// index for its sections, with 3 for unreadable entries.
const char* const kHeadings[] = {"DIRECTORY MISSING ERRORS", "FILE MISSING ERRORS",
                                 "FILE SIZE ERRORS", "ENTRIES THAT COULD NOT BE READ"};

// The check's own UTF-8 coding and upper-casing, written apart from the engine's on purpose: a
// report is checked against the planted records without the code that wrote it.
void AppendUtf8(std::string& out, wint_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For example, U+00E9 gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when invalid.
size_t DecodeUtf8(const std::string& text, size_t i, wint_t& c) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  size_t length = b0 < 0x80         ? 1
                  : (b0 >> 5) == 6  ? 2
                  : (b0 >> 4) == 14 ? 3
                  : (b0 >> 3) == 30 ? 4
                                    : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The mask strips the length bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07 for
  // four.
  c = length == 1 ? b0 : b0 & (0x7f >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3f);
  }
  // Rejects code points written with more bytes than they need: c0 af would decode to 0x2f, below
  // the minimum of 0x80 for two bytes. Surrogates and values beyond Unicode are rejected too.
  static const wint_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  return length;
}

// Upper case per code point by the C library under C.UTF-8; invalid bytes stay as they are.
std::string UpperCase(const std::string& text) {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    wint_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // Moves on by a single byte, so a valid sequence right after a bad byte is still decoded.
      out += text[i++];
      continue;
    }
    AppendUtf8(out, c < 0x80 ? static_cast<wint_t>(std::toupper(static_cast<int>(c)))
                             : towupper_l(c, locale));
    i += length;
  }
  return out;
}

// Keeps empty parts and returns at least one, so f[0] in VerifyReport exists even for an empty
// line. The separator must not be empty, or the search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos;) {
    parts.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vantrel-bench-gen: cannot read %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Starts at the opening quote, which is also where ParseReport cuts off the record number.
std::string PathBody(const std::string& path, const char* tail) {
  return "\"   " + UpperCase(path) + tail;
}

std::string ExpectedBody(const PlantedRecord& r, const std::string& root1,
                         const std::string& root2) {
  // A size record takes two lines in the report; they are joined by one "\n" here just as
  // ParseReport joins them.
  if (r.Kind == 3) {
    return PathBody(root1 + r.PathA, "   \"    has size    ") + std::to_string(r.Size1) +
           "  Bytes\n" + PathBody(root2 + r.PathB, "   \"    has size    ") +
           std::to_string(r.Size2) + "  Bytes";
  }
  // Side names the tree that has the entry, so its root goes first. Root and relative path are
  // joined as they are, with no slash added.
  const std::string& here = r.Side == 1 ? root1 : root2;
  const std::string& there = r.Side == 1 ? root2 : root1;
  return PathBody(here + r.PathA, "   \"    does not exist in   ") +
         PathBody(there + r.PathB, "\"");
}

struct ReportRecords {
  std::vector<std::string> Bodies[4];  // kinds 1 to 3, then the unreadable entries
  // Starts as true, so a section without records passes the numbering check.
  bool Numbered[3] = {true, true, true};
  std::vector<std::string> Stray;  // lines that fit no record
};

// The number of a record line (" 12-      ..."), or 0 when the line is not one.
uint64_t RecordNumber(const std::string& line) {
  size_t i = 1;
  uint64_t n = 0;
  if (line.empty() || line[0] != ' ') return 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9')
    n = n * 10 + (line[i++] - '0');
  // At least one digit and a dash must follow the space: " 12-" gives 12, " -" gives 0. Since 0
  // means no record, numbering has to begin at 1.
  return i > 1 && i < line.size() && line[i] == '-' ? n : 0;
}

ReportRecords ParseReport(const std::string& text) {
  ReportRecords out;
  const std::vector<std::string> lines = Split(text, "\r\n");
  int section = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The prefix is 20 dashes and two spaces, so the title begins at offset 22. An unknown title
    // leaves section at -1, and the lines under it are skipped.
    if (line.rfind("--------------------  ", 0) == 0) {
      section = -1;
      for (int k = 0; k < 4; ++k) {
        if (line.substr(22) == kHeadings[k]) section = k;
      }
      continue;
    }
    // Also skips whatever precedes the first heading, and the indented "NO ..." lines.
    if (line.empty() || section < 0 || line.rfind(std::string(28, ' ') + "NO ", 0) == 0) continue;
    if (section == 3) {
      out.Bodies[3].push_back(line);
      continue;
    }
    const uint64_t number = RecordNumber(line);
    const size_t quote = line.find('"');
    if (number == 0 || quote == std::string::npos) {
      out.Stray.push_back(line);
      continue;
    }
    std::string body = line.substr(quote);
    if (section == 2) {
      // If the second line is missing, only the first becomes stray; i stays put, so the next line
      // is still examined in its own right.
      if (i + 1 >= lines.size() || lines[i + 1].rfind("While      \"", 0) != 0) {
        out.Stray.push_back(line);
        continue;
      }
      body += '\n';
      // Offset 11 drops "While" and its six spaces but keeps the quote. The increment consumes the
      // line, which would otherwise be taken for a stray.
      body += lines[++i].substr(11);
    }
    out.Bodies[section].push_back(body);
    // The body is already stored, so the first record must carry number 1. A stray line is not
    // stored, and a number used up by it makes the later ones mismatch.
    if (number != out.Bodies[section].size()) out.Numbered[section] = false;
  }
  return out;
}

void ShowSome(const char* what, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size() && i < 5; ++i) {
    std::printf("    %s: %s\n", what, lines[i].substr(0, 300).c_str());
  }
}

}  // namespace

bool WritePlanted(const std::string& path, const std::string& root1, const std::string& root2,
                  const std::string& description, const std::vector<PlantedRecord>& records) {
  // Indexed directly by kind, so slot 0 stays unused and kinds must lie within 1 to 3.
  uint64_t counts[4] = {};
  for (const PlantedRecord& r : records)
    ++counts[r.Kind];
  std::ostringstream out;
  out << "# vantrel-bench-gen planted records\n";
  // Every line of the description gets its own "# ", so a line break in it cannot start a line
  // that reads as data.
  for (const std::string& line : Split(description, "\n"))
    out << "# " << line << '\n';
  out << "root1\t" << root1 << "\nroot2\t" << root2 << '\n';
  for (int kind = 1; kind <= 3; ++kind)
    out << "count\t" << kind << '\t' << counts[kind] << '\n';
  for (const PlantedRecord& r : records) {
    out << r.Kind << '\t' << r.Side << '\t' << r.PathA << '\t' << r.PathB << '\t' << r.Size1 << '\t'
        << r.Size2 << '\n';
  }
  // Written under a temporary name and renamed at the end, so a failed write leaves no
  // half-finished file at the final path.
  const std::string temporary = path + ".part";
  std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
  file << out.str();
  // Closing flushes the buffer, so it must come before the state is tested; a full disk may show
  // only here.
  file.close();
  if (!file || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "vantrel-bench-gen: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// Returns 0 when the report matches, 1 when it differs and 2 when either file cannot be read.
int VerifyReport(const std::string& plantedPath, const std::string& reportPath) {
  std::string plantedText, reportText;
  if (!ReadWhole(plantedPath, plantedText) || !ReadWhole(reportPath, reportText)) return 2;
  std::string root1, root2;
  std::vector<std::string> expected[3];
  std::vector<PlantedRecord> planted;
  for (const std::string& line : Split(plantedText, "\n")) {
    const std::vector<std::string> f = Split(line, "\t");
    if (f[0] == "root1" && f.size() == 2) root1 = f[1];
    if (f[0] == "root2" && f.size() == 2) root2 = f[1];
    // Only record lines have six fields; root lines have two and count lines three. A tab or line
    // break within a name would upset this.
    if (f.size() == 6) {
      planted.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], f[3],
                         static_cast<uint32_t>(std::stoul(f[4])),
                         static_cast<uint32_t>(std::stoul(f[5]))});
    }
  }
  for (const PlantedRecord& r : planted) {
    expected[r.Kind - 1].push_back(ExpectedBody(r, root1, root2));
  }
  ReportRecords found = ParseReport(reportText);
  // Stray lines or unreadable entries fail the check even if every planted record was reported.
  bool ok = found.Stray.empty() && found.Bodies[3].empty();
  for (int k = 0; k < 3; ++k) {
    std::sort(expected[k].begin(), expected[k].end());
    std::vector<std::string> reported = found.Bodies[k];
    std::sort(reported.begin(), reported.end());
    std::vector<std::string> missing, unexpected;
    // Needs both lists sorted. Duplicates count: a text planted twice but reported once appears
    // once in missing.
    std::set_difference(expected[k].begin(), expected[k].end(), reported.begin(), reported.end(),
                        std::back_inserter(missing));
    std::set_difference(reported.begin(), reported.end(), expected[k].begin(), expected[k].end(),
                        std::back_inserter(unexpected));
    const bool kindOk = missing.empty() && unexpected.empty() && found.Numbered[k];
    ok = ok && kindOk;
    std::printf("%-25s planted %8zu  reported %8zu  %s%s\n", kHeadings[k], expected[k].size(),
                reported.size(), kindOk ? "ok" : "MISMATCH",
                found.Numbered[k] ? "" : " (records not numbered 1, 2, 3, ...)");
    ShowSome("not reported", missing);
    ShowSome("not planted", unexpected);
  }
  if (!found.Bodies[3].empty()) {
    std::printf("entries that could not be read: %zu\n", found.Bodies[3].size());
    ShowSome("unreadable", found.Bodies[3]);
  }
  if (!found.Stray.empty()) {
    std::printf("lines that are no record: %zu\n", found.Stray.size());
    ShowSome("stray", found.Stray);
  }
  std::printf("%s\n", ok ? "report matches the planted records" : "REPORT DIFFERS");
  return ok ? 0 : 1;
}

}  // namespace vantrel::bench
