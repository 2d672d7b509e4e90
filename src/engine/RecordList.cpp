/*
 * Writes the run's result as a list for other programs, tab-separated or with one JSON object a
 * line. WriteRecordList reads the stored records back kind by kind, turns each into a Line, then
 * adds the entries that could not be read and, for a run that did not complete, a closing line
 * with the reason. ListWriter formats the lines into a buffer and keeps the first error, which
 * becomes the return value. The escaping functions keep line breaks and tabs inside a name from
 * breaking the format.
 */
#include "RecordList.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "ErrorFiles.h"
#include "FileSystem.h"
#include "RecordStore.h"
#include "RecordText.h"
#include "Report.h"
#include "Session.h"
#include "Utf8.h"

namespace vantrel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// One record of the list; empty optionals are absent fields. The paths point into the record
// or problem the line is made from.
struct Line {
  std::string_view Kind;
  std::optional<int> Side;
  std::optional<std::string_view> Path;
  std::optional<std::string_view> Path2;
  std::optional<int64_t> Size1;
  std::optional<int64_t> Size2;
  std::optional<std::string_view> Reason;
  std::optional<int64_t> Offset;  // the first differing byte of a content record
  // The two times of a record that has them.
  std::optional<std::string> Time1;
  std::optional<std::string> Time2;
};

void AppendNumber(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and the closing null, so it fits.
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  out.append(digits, static_cast<size_t>(length));
}

// Absent fields still get their tab, so a line has ten columns in the order of the heading in
// WriteRecordList; change both together. A missing directory "a" of tree 1 gives dir-missing, 1
// and a, followed by seven tabs.
void AppendTsv(std::string& out, const Line& line) {
  out += line.Kind;
  out += '\t';
  if (line.Side) AppendNumber(out, *line.Side);
  out += '\t';
  if (line.Path) AppendTsvField(out, *line.Path);
  out += '\t';
  if (line.Path2) AppendTsvField(out, *line.Path2);
  out += '\t';
  if (line.Size1) AppendNumber(out, *line.Size1);
  out += '\t';
  if (line.Size2) AppendNumber(out, *line.Size2);
  out += '\t';
  if (line.Reason) AppendTsvField(out, *line.Reason);
  out += '\t';
  if (line.Offset) AppendNumber(out, *line.Offset);
  out += '\t';
  if (line.Time1) AppendTsvField(out, *line.Time1);
  out += '\t';
  if (line.Time2) AppendTsvField(out, *line.Time2);
  out += '\n';
}

void AppendJsonPath(std::string& out, std::string_view key,
                    const std::optional<std::string_view>& path) {
  if (!path) return;
  out.append(",\"").append(key).append("\":");
  AppendJsonString(out, *path);
  // The JSON string has lost the invalid bytes by now, so the exact ones follow in Base64 under a
  // second key. A path of the single byte 0xFF gets "path_bytes":"/w==".
  if (IsValidUtf8(*path)) return;
  out.append(",\"").append(key).append("_bytes\":\"").append(Base64(*path)).append("\"");
}

void AppendJson(std::string& out, const Line& line) {
  out += "{\"kind\":";
  AppendJsonString(out, line.Kind);
  if (line.Side) {
    out += ",\"side\":";
    AppendNumber(out, *line.Side);
  }
  AppendJsonPath(out, "path", line.Path);
  AppendJsonPath(out, "path2", line.Path2);
  if (line.Size1) {
    out += ",\"size1\":";
    AppendNumber(out, *line.Size1);
  }
  if (line.Size2) {
    out += ",\"size2\":";
    AppendNumber(out, *line.Size2);
  }
  if (line.Reason) {
    out += ",\"reason\":";
    AppendJsonString(out, *line.Reason);
  }
  if (line.Offset) {
    out += ",\"offset\":";
    AppendNumber(out, *line.Offset);
  }
  for (const auto& [key, time] :
       {std::pair{",\"time1\":", &line.Time1}, {",\"time2\":", &line.Time2}}) {
    if (!*time) continue;
    out += key;
    AppendJsonString(out, **time);
  }
  out += "}\n";
}

// The paths in the result are views into record, so the line must be written before record is read
// into again.
Line RecordLine(const ErrorRecord& record) {
  Line line;
  line.Side = record.ExistsIn == Side::Tree2 ? 2 : 1;
  line.Path = record.RelativeA();
  switch (record.Kind) {
    case ErrorKind::DirectoryMissing:
      line.Kind = "dir-missing";
      break;
    case ErrorKind::FileMissing:
      line.Kind = "file-missing";
      break;
    case ErrorKind::FileSize:
      line.Kind = "size";
      line.Path2 = record.RelativeB();
      line.Size1 = record.Sizes.Size1;
      line.Size2 = record.Sizes.Size2;
      break;
    case ErrorKind::FileContent:
      line.Kind = "content";
      line.Path2 = record.RelativeB();
      line.Size1 = record.Sizes.Size1;
      line.Size2 = record.Sizes.Size2;
      // A first difference of 0 leaves the field out, so a reader of the list sees no offset
      // instead of a zero.
      if (record.FirstDifference != 0) line.Offset = record.FirstDifference;
      break;
    case ErrorKind::FileTime:
      line.Kind = "time";
      line.Path2 = record.RelativeB();
      line.Time1 = TimeText(record.Time1);
      line.Time2 = TimeText(record.Time2);
      break;
  }
  return line;
}

// A text shorter than the prefix simply compares unequal, because compare cuts the range at the
// end of the text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// An entry of one of the trees that could not be read, with its side; nothing for a work
// file of the program, whose failure the incomplete line reports.
std::optional<Line> ProblemLine(const Session& S, const ReadProblem& problem) {
  // The slash keeps a sibling whose name merely begins like the work directory's from being taken
  // for a work file.
  if (StartsWith(problem.Path, S.WorkDir + "/")) return std::nullopt;
  Line line;
  line.Kind = "unreadable";
  // An entry below both roots (one root inside the other) lies in both trees; tree 1 is
  // named then.
  const bool inTree1 = StartsWith(problem.Path, S.Tree[0].RootPath);
  // A path below neither root has no side to name and gets no line.
  if (!inTree1 && !StartsWith(problem.Path, S.Tree[1].RootPath)) return std::nullopt;
  line.Side = inTree1 ? 1 : 2;
  // Cuts the root off: with the root "/data/", "/data/x/y" becomes "x/y". The view points into
  // problem, which must outlive the line.
  line.Path = std::string_view(problem.Path).substr(S.Tree[inTree1 ? 0 : 1].RootPath.size());
  line.Reason = problem.Reason;
  return line;
}

// Writes the lines through a buffer of its own; the first failure is kept.
class ListWriter {
 public:
  // Writes into file (taken over), which path names in messages; a null file is one that
  // could not be opened, errno saying why.
  ListWriter(ListFormat format, std::FILE* file, const std::string& path)
      : format_(format), path_(path), file_(file) {
    if (!file_) Fail(errno);
  }
  // Closes the file when Close was not reached, as after an exception; text still in the buffer is
  // then lost.
  ~ListWriter() {
    if (file_) std::fclose(file_);
  }

  void Put(const Line& line) {
    if (format_ == ListFormat::Json) {
      AppendJson(buffer_, line);
    } else {
      AppendTsv(buffer_, line);
    }
    // Tested after the line is added, so the buffer can pass the limit by one line and a line is
    // never split between two flushes.
    if (buffer_.size() >= kFlushSize) Flush();
  }

  void Write(std::string_view text) { buffer_ += text; }

  std::string Close() {
    Flush();
    if (file_) {
      const bool failed = std::ferror(file_) != 0;
      // Cleared so that an old errno is not reported as the reason. If the close succeeds but an
      // earlier write had failed, it normally stays 0 and the message falls back to EIO. fclose
      // stands first in the condition below so that it runs even when an error is already kept.
      errno = 0;
      if ((std::fclose(file_) != 0 || failed) && error_.empty()) Fail(errno);
      file_ = nullptr;
    }
    return error_;
  }

  // A kept error also ends the output, since Flush writes nothing more once error_ is set.
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }

 private:
  static constexpr size_t kFlushSize = size_t{64} * 1024;

  void Flush() {
    if (file_ && error_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      Fail(errno);
    }
    // Emptied after a failure too, so that the lines still to come do not pile up in memory.
    buffer_.clear();
  }

  void Fail(int error) { Fail("Cannot write " + path_ + ": " + ErrorText(error ? error : EIO)); }

  ListFormat format_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string error_;
  std::string buffer_;
};

}  // namespace

std::string TsvField(std::string_view text) {
  std::string out;
  AppendTsvField(out, text);
  return out;
}

// Doubling the backslash keeps the escapes unambiguous: a real tab becomes \t, while a backslash
// followed by t becomes \\t. A byte that is not valid UTF-8, for which CharLength gives 0, is
// written as \xFF and the like, one byte at a time. Other control characters pass unchanged.
void AppendTsvField(std::string& out, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = CharLength(text, pos);
    const char c = text[pos];
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
      ++pos;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = CharLength(text, pos);
    const auto c = static_cast<unsigned char>(text[pos]);
    // Each invalid byte becomes one replacement character, so different names can give the same
    // string; AppendJsonPath adds the bytes for that reason.
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++pos;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  out += '"';
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = CharLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every three bytes begun: 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t pos = 0; pos < bytes.size(); pos += 3) {
    const size_t left = bytes.size() - pos;
    // Three bytes fill 24 bits, read as four groups of six; missing bytes count as zero and show
    // as '='. The single byte 0x61 gives the groups 24 and 16, hence "YQ==". Without the casts a
    // byte from 0x80 up could be sign-extended and spoil the bits above it.
    uint32_t group = static_cast<unsigned char>(bytes[pos]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[pos + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[pos + 2]);
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  return out;
}

// Uses the same filter as the list, so the count equals the number of "unreadable" lines that
// WriteRecordList puts out.
int64_t UnreadableCount(const Session& S) {
  int64_t count = 0;
  for (const ReadProblem& problem : S.Result.ReadProblems)
    count += ProblemLine(S, problem) ? 1 : 0;
  return count;
}

// Returns the first error's message, or an empty string when the whole list was written. The list
// goes to the report's own path.
std::string WriteRecordList(Session& S, ListFormat format) {
  CloseAllFiles(S);
  ListWriter out(format, S.Work.OpenStream(kReportName, "wb"), ReportPath(S));
  if (format == ListFormat::Tsv) {
    // JSON needs no heading, as its fields carry their names.
    out.Write("kind\tside\tpath\tpath2\tsize1\tsize2\treason\toffset\ttime1\ttime2\n");
  }
  for (ErrorKind kind : kAllErrorKinds) {
    // A kind's counter says how many records its store holds; a kind without records has
    // nothing to read, as in the report.
    if (S.Result.Count(kind) == 0) continue;
    RecordReader reader(S.Work.OpenStream(RecordStoreName(kind), "rb"), RecordStorePath(S, kind));
    ErrorRecord record;
    while (reader.Next(record))
      out.Put(RecordLine(record));
    // The loop goes on to the other kinds, but their lines are formatted and dropped; this error
    // is what the caller gets.
    if (!reader.Error().empty()) out.Fail(reader.Error());
  }
  for (const ReadProblem& problem : S.Result.ReadProblems) {
    if (std::optional<Line> line = ProblemLine(S, problem)) out.Put(*line);
  }
  if (S.Result.LastRunEnd != RunEnd::Completed) {
    // Held in a variable of its own because the line keeps just a view of it until Put has copied
    // the text.
    const std::string reason = NotCompleteReason(S);
    Line incomplete;
    incomplete.Kind = "incomplete";
    incomplete.Reason = reason;
    out.Put(incomplete);
  }
  return out.Close();
}

}  // namespace vantrel
