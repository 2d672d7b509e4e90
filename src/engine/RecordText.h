#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ErrorRecord.h"

namespace vantrel {

// The text of records, as the error files and the report hold it. Pure functions of their
// arguments: nothing here reads or writes a file.

// The 11-character number field of a record (longer for numbers of ten digits and more).
std::string NumberField(int32_t number);

// The decimal text of a size in a record: a space and the digits, or "-" and the digits
// for a negative number.
std::string SizeText(int64_t length);

// A modification time as a record and the lists give it: in UTC, ISO 8601, to the second
// (the fraction dropped), such as "2026-12-25T07:40:20Z".
std::string TimeText(ModificationTime time);

// The text of a record with its number, as its error file stores it: one line (two for a
// size, content or time difference) and an empty line, each ending in CR LF. A content
// difference gives the first byte that differs on each of its lines, as "differs at byte" and
// the number, or, found by digests (FirstDifference 0), "differs by digest"; a time difference
// each file's time, as "modified" and a space and TimeText.
std::string RecordText(const ErrorRecord& record, int32_t number);

// Copies the lines of one kind's error file into the report, in order, each with its line
// end. The second line of a size, content or time record gets a "While" field as wide as the
// number field there, which puts its quoted path under the first line's; every other line is
// copied as it is, also a piece of a name holding CR LF that begins with "W". A size record's
// own lines are told apart by the "  Bytes" that ends its first and its second line, a
// content record's by "differs at byte" and a number or by "differs by digest", a time
// record's by "modified" and a time, and nothing else: a name is upper-cased in the record, so
// no piece of one holds those lower-case letters.
class ReportLines {
 public:
  explicit ReportLines(ErrorKind kind) : kind_(kind) {}
  void Append(std::string& out, std::string_view line);

 private:
  enum class Place { FirstLine, WhileNext, SecondLine };
  ErrorKind kind_;
  Place place_ = Place::FirstLine;
};

}  // namespace vantrel
