#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct Session;

// The two lists for scripts, as vantrel-compare --format and the desktop program's Save
// Results write them.
enum class ListFormat { Tsv, Json };

// The list of every record of S's last run, in the report's order: directories missing,
// files missing, sizes that differ, contents that differ, times that differ (each kind in its
// numbered order, from the record stores), then the entries that could not be read in the order
// met, then a line for a run that did not complete. Paths are exact and relative to their side's
// root. Written in the work directory where the report goes (replacing it); returns an empty string
// or what failed with the system's reason.
//
// TSV: a header line "kind side path path2 size1 size2 reason offset time1 time2"
// (tab-separated), then one line per record, every field there whether the record has it or
// not. In every field backslash, tab, line feed, carriage return and each byte
// that is not part of valid UTF-8 are written as \\, \t, \n, \r and \xHH.
// JSON Lines: one object per record with the same keys (absent ones omitted, numbers as
// numbers); a path that is not valid UTF-8 has U+FFFD for each invalid byte and its exact
// bytes in base64 under "path_bytes" (or "path2_bytes"). The times of a time record are
// strings in the form of TimeText (RecordText.h).
std::string WriteRecordList(Session& S, ListFormat format);

// The number of entries of the trees that could not be read (the unreadable lines).
int64_t UnreadableCount(const Session& S);

// One field of a TSV line, escaped as above.
std::string TsvField(std::string_view text);
void AppendTsvField(std::string& out, std::string_view text);
// A JSON string literal of text, quotes included; invalid UTF-8 bytes become U+FFFD.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);
// Whether text is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);
std::string Base64(std::string_view bytes);

}  // namespace vantrel
