/*
 * Puts the text report together in the work directory and moves it to where it is wanted.
 * BuildReport opens the report stream, WriteReport runs through the sections in their order, and
 * CopyErrorFile streams the records of one kind from its error file. The section helpers only
 * build strings, while the functions that read or write files return an empty string or a message
 * made by Failure. MoveReport needs a report that is already built, which SaveReport sees to
 * first.
 */
#include "Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ErrorFiles.h"
#include "FileSystem.h"
#include "OptionsInForce.h"
#include "OutputFile.h"
#include "RecordText.h"
#include "Session.h"

namespace vantrel {
namespace {

constexpr const char* kLineEnd = "\r\n";
// Two slots of S.Files, because an error file is open for reading while the report is still open
// for writing.
constexpr int kReportFile = 6;
constexpr int kReadFile = 5;
constexpr size_t kChunk = size_t{64} * 1024;

// By kind, in the order of kAllErrorKinds.
const char* const kHeadings[] = {"DIRECTORY MISSING ERRORS", "FILE MISSING ERRORS",
                                 "FILE SIZE ERRORS", "FILE CONTENT ERRORS", "FILE TIME ERRORS"};

// An error of 0 is shown as EIO, so a stream operation that failed without setting errno still
// gets a reason.
std::string Failure(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + ErrorText(error ? error : EIO);
}

void PutLine(std::string& out, const std::string& line) {
  out += line;
  out += kLineEnd;
}

std::string SectionHeading(const std::string& heading) {
  std::string text;
  PutLine(text, "");
  PutLine(text, std::string(20, '-') + "  " + heading);
  PutLine(text, "");
  PutLine(text, "");
  PutLine(text, "");
  return text;
}

// An empty text counts as written, since 0 bytes asked for equals 0 bytes done.
bool Write(std::FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Copies one error file into the report line by line. Lines end at CR LF only, so a name
// holding a lone line feed or carriage return stays inside its line.
std::string CopyErrorFile(Session& S, ErrorKind kind, std::FILE* report) {
  std::string path = ErrorFilePath(S, kind);
  std::FILE* in = S.Work.OpenStream(ErrorFileName(kind), "rb");
  if (!in) return Failure("Cannot read", path, errno);
  S.Files.Put(kReadFile, in);
  ReportLines lines(kind);
  // Carries the unfinished end of a line from one chunk to the next. If a chunk ends in "ab\r" and
  // the next is "\ncd\r\n", the first search finds nothing and "ab\r" stays; the second pass then
  // yields "ab" and "cd" and leaves pending empty.
  std::string pending;
  std::string out;
  char buffer[kChunk];
  for (;;) {
    size_t got = std::fread(buffer, 1, sizeof buffer, in);
    if (got == 0) break;
    pending.append(buffer, got);
    size_t start = 0;
    for (size_t end; (end = pending.find(kLineEnd, start)) != std::string::npos; start = end + 2) {
      lines.Append(out, std::string_view(pending).substr(start, end - start));
    }
    pending.erase(0, start);
    if (!Write(report, out)) {
      // Taken before the close, which may change errno.
      const int writeError = errno;
      S.Files.Close(kReadFile);
      return Failure("Cannot write", ReportPath(S), writeError);
    }
    out.clear();
  }
  // fread returns 0 both at the end and on an error; only the stream can tell them apart, so it is
  // asked before it is closed.
  bool readFailed = std::ferror(in) != 0;
  int readError = errno;
  S.Files.Close(kReadFile);
  if (readFailed) return Failure("Cannot read", path, readError);
  // A last line without CR LF is still handed on as a line.
  if (!pending.empty()) lines.Append(out, pending);
  if (!Write(report, out)) return Failure("Cannot write", ReportPath(S), errno);
  return {};
}

std::string ProblemsSection(const Session& S) {
  std::string text = SectionHeading("ENTRIES THAT COULD NOT BE READ");
  for (const ReadProblem& problem : S.Result.ReadProblems) {
    PutLine(text, "\"   " + problem.Path + "   \"    " + problem.Reason);
  }
  PutLine(text, "");
  return text;
}

// After the other sections of a run that ended early: why it is not complete.
std::string NotCompleteSection(const Session& S) {
  std::string text = SectionHeading("COMPARISON NOT COMPLETE");
  PutLine(text, "   " + NotCompleteReason(S));
  PutLine(text, "");
  return text;
}

// Last, for a run made with options: which were in force.
std::string OptionsSection(const std::vector<std::string>& options) {
  std::string text = SectionHeading("OPTIONS IN FORCE");
  for (const std::string& option : options)
    PutLine(text, "   " + option);
  PutLine(text, "");
  return text;
}

std::string WriteReport(Session& S, std::FILE* report) {
  for (ErrorKind kind : kAllErrorKinds) {
    // A kind the run did not compare has no section.
    if (!S.Result.Compared(kind)) continue;
    // KindNumber counts from 1, the array from 0.
    const std::string heading = kHeadings[KindNumber(kind) - 1];
    const bool found = S.Result.Count(kind) != 0;
    std::string text = SectionHeading(heading);
    if (!found) {
      PutLine(text, std::string(28, ' ') + "NO " + heading + " FOUND");
      PutLine(text, "");
    }
    // The heading goes out before CopyErrorFile, which writes its records straight to the same
    // stream.
    if (!Write(report, text)) return Failure("Cannot write", ReportPath(S), errno);
    if (found) {
      std::string error = CopyErrorFile(S, kind, report);
      if (!error.empty()) return error;
    }
  }
  if (!S.Result.ReadProblems.empty() && !Write(report, ProblemsSection(S))) {
    return Failure("Cannot write", ReportPath(S), errno);
  }
  if (S.Result.LastRunEnd != RunEnd::Completed && !Write(report, NotCompleteSection(S))) {
    return Failure("Cannot write", ReportPath(S), errno);
  }
  const std::vector<std::string> options = OptionsInForce(S.Result);
  if (!options.empty() && !Write(report, OptionsSection(options))) {
    return Failure("Cannot write", ReportPath(S), errno);
  }
  return {};
}

}  // namespace

std::string NotCompleteReason(const Session& S) {
  // A failed run without a recorded failure falls through to the general sentence below.
  if (S.Result.LastRunEnd == RunEnd::Failed && S.Result.RunFailure) {
    return S.Result.RunFailure->Path + ": " + S.Result.RunFailure->Reason;
  }
  return "The comparison was stopped before it ended.";
}

std::string ReportPath(const Session& S) {
  return S.WorkDir + "/" + kReportName;
}

int OpenReport(const Session& S) {
  return S.Work.Open(kReportName, O_RDONLY);
}

std::string BuildReport(Session& S) {
  // Records still buffered in an open stream would be missing when CopyErrorFile reads the error
  // files back by name.
  CloseAllFiles(S);
  std::string path = ReportPath(S);
  std::FILE* report = S.Work.OpenStream(kReportName, "wb");
  if (!report) return Failure("Cannot write the report", path, errno);
  S.Files.Put(kReportFile, report);
  std::string error = WriteReport(S, report);
  // Cleared so that a failing close cannot be reported with a leftover errno from earlier work.
  errno = 0;
  // The close comes first in the condition, so it happens even after a failed write. Its own
  // failure matters because buffered text may reach the disk only now, but an earlier error is
  // kept as the cause.
  if (!S.Files.Close(kReportFile) && error.empty()) {
    error = Failure("Cannot write the report", path, errno);
  }
  return error;
}

std::string SaveReport(Session& S, const std::string& Destination) {
  const std::string error = BuildReport(S);
  return error.empty() ? MoveReport(S, Destination) : error;
}

std::string MoveReport(Session& S, const std::string& Destination) {
  const int report = OpenReport(S);
  if (report < 0) return Failure("Cannot read", ReportPath(S), errno);
  const OutputFailure failure = WriteOutputFile(report, ReportPath(S), Destination);
  close(report);
  // On a failure the report stays in the work directory, as the deletion below is not reached.
  if (failure.Failed()) return failure.Text();
  // The report has moved: the work directory keeps no copy of it.
  S.Work.Delete(kReportName);
  return {};
}

}  // namespace vantrel
