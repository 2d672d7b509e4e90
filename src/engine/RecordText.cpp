#include "RecordText.h"

#include <time.h>

#include <cstdio>

#include "TextCompare.h"

namespace vantrel {
namespace {

// Every piece of a record's text. The report's second line of a size record is built from
// the same pieces, with the "While" field widened to the number field.
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kNumberFieldWidth = 11;
constexpr std::string_view kWhile = "While";
constexpr size_t kWhileFieldWidth = 8;
constexpr std::string_view kQuoteOpen = "\"   ";
constexpr std::string_view kQuoteClose = "   \"";
constexpr std::string_view kDoesNotExistIn = "    does not exist in   ";
constexpr std::string_view kHasSize = "    has size   ";
constexpr std::string_view kBytes = "  Bytes";
constexpr std::string_view kDiffersAtByte = "    differs at byte   ";
constexpr std::string_view kModified = "    modified   ";
// A time as TimeText writes it, "2026-12-25T07:40:20Z", digits at every '9'.
constexpr std::string_view kTimeShape = "9999-99-99T99:99:99Z";
constexpr std::string_view kDiffersByDigest = "    differs by digest";

void Append(std::string& text, std::string_view piece) {
  text.append(piece);
}

void AppendField(std::string& text, std::string_view word, size_t width) {
  text.append(word);
  if (word.size() < width) text.append(width - word.size(), ' ');
}

// A path in quotes with three spaces inside each quote.
void AppendQuoted(std::string& text, const std::string& path) {
  Append(text, kQuoteOpen);
  Append(text, UpperCase(path));
  Append(text, kQuoteClose);
}

bool IsPairKind(ErrorKind kind) {
  return kind == ErrorKind::FileSize || kind == ErrorKind::FileContent ||
         kind == ErrorKind::FileTime;
}

// What one line of a size, content or time difference says of its file (tree 1's on the
// first line, tree 2's on the second).
std::string WhatItSays(const ErrorRecord& record, bool first) {
  switch (record.Kind) {
    case ErrorKind::FileContent:
      // A content record found by digests has no byte to name.
      if (record.FirstDifference == 0) return std::string(kDiffersByDigest);
      return std::string(kDiffersAtByte) + SizeText(record.FirstDifference);
    case ErrorKind::FileTime:
      return std::string(kModified) + " " + TimeText(first ? record.Time1 : record.Time2);
    default:
      break;
  }
  return std::string(kHasSize) + SizeText(first ? record.Sizes.Size1 : record.Sizes.Size2) +
         std::string(kBytes);
}

// The two lines of a size, content or time difference, each ending in what it says of its
// file.
void AppendPairLines(std::string& text, const ErrorRecord& record) {
  AppendQuoted(text, record.PathA);
  Append(text, WhatItSays(record, true));
  Append(text, kLineEnd);
  AppendField(text, kWhile, kWhileFieldWidth);
  AppendQuoted(text, record.PathB);
  Append(text, WhatItSays(record, false));
}

bool HasTimeShape(std::string_view text) {
  if (text.size() != kTimeShape.size()) return false;
  for (size_t k = 0; k < text.size(); ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (kTimeShape[k] == '9' ? !digit : text[k] != kTimeShape[k]) return false;
  }
  return true;
}

// Whether line ends as a line of a two-line record of kind does: a size record's in
// "  Bytes", a content record's in "differs at byte" and a number, or in "differs by digest".
// Names are upper-cased in the record, so no piece of one ends in those lower-case letters.
bool EndsPairLine(ErrorKind kind, std::string_view line) {
  if (kind == ErrorKind::FileSize) {
    return line.size() >= kBytes.size() && line.substr(line.size() - kBytes.size()) == kBytes;
  }
  if (kind == ErrorKind::FileTime) {
    const size_t tail = kModified.size() + 1 + kTimeShape.size();
    return line.size() >= tail &&
           line.substr(line.size() - tail, kModified.size() + 1) == std::string(kModified) + " " &&
           HasTimeShape(line.substr(line.size() - kTimeShape.size()));
  }
  if (kind == ErrorKind::FileContent && line.ends_with(kDiffersByDigest)) return true;
  const size_t says = line.rfind(kDiffersAtByte);
  if (says == std::string_view::npos) return false;
  const std::string_view number = line.substr(says + kDiffersAtByte.size());
  return number.size() >= 2 && number[0] == ' ' &&
         number.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

}  // namespace

std::string NumberField(int32_t number) {
  std::string field(1, ' ');
  field += std::to_string(number);
  field += '-';
  if (field.size() < kNumberFieldWidth) field.append(kNumberFieldWidth - field.size(), ' ');
  return field;
}

std::string SizeText(int64_t length) {
  if (length < 0) return std::to_string(length);
  std::string text(1, ' ');
  text += std::to_string(length);
  return text;
}

std::string TimeText(ModificationTime time) {
  const time_t seconds = static_cast<time_t>(WholeSeconds(time));
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string RecordText(const ErrorRecord& record, int32_t number) {
  std::string text = NumberField(number);
  if (IsPairKind(record.Kind)) {
    AppendPairLines(text, record);
  } else {
    AppendQuoted(text, record.PathA);
    // The missing side's path has no spaces before its closing quote.
    Append(text, kDoesNotExistIn);
    Append(text, kQuoteOpen);
    Append(text, UpperCase(record.PathB));
    Append(text, "\"");
  }
  Append(text, kLineEnd);
  Append(text, kLineEnd);
  return text;
}

void ReportLines::Append(std::string& out, std::string_view line) {
  if (!IsPairKind(kind_)) {
    out.append(line);
    out.append(kLineEnd);
    return;
  }
  const bool ends = EndsPairLine(kind_, line);
  if (place_ == Place::WhileNext) {
    // Written from the constants, so it begins with "While" whatever the name holds.
    AppendField(out, kWhile, kNumberFieldWidth);
    if (line.size() > kWhileFieldWidth) out.append(line.substr(kWhileFieldWidth));
    place_ = ends ? Place::FirstLine : Place::SecondLine;
  } else {
    out.append(line);
    if (ends) place_ = place_ == Place::FirstLine ? Place::WhileNext : Place::FirstLine;
  }
  out.append(kLineEnd);
}

}  // namespace vantrel
