#include "Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ErrorRecords.h"
#include "FileSystem.h"
#include "Session.h"

namespace vantrel {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kReportFile = 6;
constexpr int kReadFile = 5;
constexpr size_t kChunk = 64 * 1024;

const char* const kHeadings[] = {"DIRECTORY MISSING ERRORS", "FILE MISSING ERRORS",
                                 "FILE SIZE ERRORS"};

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

bool Write(std::FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Copies one error file into the report line by line. Lines end at CR LF only, so a name
// holding a lone line feed or carriage return stays inside its line.
std::string CopyErrorFile(Session& S, ErrorKind kind, std::FILE* report) {
  std::string path = ErrorFilePath(S, kind);
  std::FILE* in = std::fopen(path.c_str(), "rbe");
  if (!in) return Failure("Cannot read", path, errno);
  S.Files.Put(kReadFile, in);
  std::string pending;
  std::string out;
  char buffer[kChunk];
  for (;;) {
    size_t got = std::fread(buffer, 1, sizeof buffer, in);
    if (got == 0) break;
    pending.append(buffer, got);
    size_t start = 0;
    for (size_t end; (end = pending.find(kLineEnd, start)) != std::string::npos; start = end + 2) {
      AppendReportLine(out, std::string_view(pending).substr(start, end - start), kind);
    }
    pending.erase(0, start);
    if (!Write(report, out)) return Failure("Cannot write", ReportPath(S), errno);
    out.clear();
  }
  bool readFailed = std::ferror(in) != 0;
  int readError = errno;
  S.Files.Close(kReadFile);
  if (readFailed) return Failure("Cannot read", path, readError);
  if (!pending.empty()) AppendReportLine(out, pending, kind);
  if (!Write(report, out)) return Failure("Cannot write", ReportPath(S), errno);
  return {};
}

std::string ProblemsSection(const Session& S) {
  std::string text = SectionHeading("ENTRIES THAT COULD NOT BE READ");
  for (const ReadProblem& problem : S.ReadProblems) {
    PutLine(text, "\"   " + problem.Path + "   \"    " + problem.Reason);
  }
  PutLine(text, "");
  return text;
}

std::string WriteReport(Session& S, std::FILE* report) {
  for (ErrorKind kind : kErrorKinds) {
    const std::string heading = kHeadings[KindNumber(kind) - 1];
    const bool found = ErrorCounter(S, kind) != 0;
    std::string text = SectionHeading(heading);
    if (!found) {
      PutLine(text, std::string(28, ' ') + "NO " + heading + " FOUND");
      PutLine(text, "");
    }
    if (!Write(report, text)) return Failure("Cannot write", ReportPath(S), errno);
    if (found) {
      std::string error = CopyErrorFile(S, kind, report);
      if (!error.empty()) return error;
    }
  }
  if (!S.ReadProblems.empty() && !Write(report, ProblemsSection(S))) {
    return Failure("Cannot write", ReportPath(S), errno);
  }
  return {};
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Copies Source into a new file beside Destination and renames it over Destination, so
// that an existing file there is replaced only by a complete one.
std::string CopyOver(const std::string& Source, const std::string& Destination,
                     mode_t mode) {
  size_t slash = Destination.rfind('/');
  std::string dir = slash == std::string::npos ? "." : Destination.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? Destination : Destination.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + name + ".vantrel-XXXXXX";
  int out = mkstemp(temp.data());
  if (out < 0) return Failure("Cannot save the report in", dir, errno);
  int in = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  std::string error;
  if (in < 0) error = Failure("Cannot read", Source, errno);
  char buffer[kChunk];
  while (error.empty()) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0) error = Failure("Cannot read", Source, errno);
    if (got <= 0) break;
    for (ssize_t done = 0; error.empty() && done < got;) {
      ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) error = Failure("Cannot save the report to", Destination, errno);
      done += put > 0 ? put : 0;
    }
  }
  if (in >= 0) close(in);
  if (error.empty() && fchmod(out, mode) != 0) error = Failure("Cannot save", Destination, errno);
  if (error.empty() && fsync(out) != 0) error = Failure("Cannot save", Destination, errno);
  if (close(out) != 0 && error.empty()) error = Failure("Cannot save", Destination, errno);
  if (error.empty() && rename(temp.c_str(), Destination.c_str()) != 0) {
    error = Failure("Cannot save the report to", Destination, errno);
  }
  if (!error.empty()) {
    unlink(temp.c_str());
    return error;
  }
  unlink(Source.c_str());
  return {};
}

}  // namespace

std::string ReportPath(const Session& S) { return S.WorkDir + "/result.txt"; }

std::string BuildReport(Session& S) {
  CloseAllFiles(S);
  std::string path = ReportPath(S);
  std::FILE* report = std::fopen(path.c_str(), "wbe");
  if (!report) return Failure("Cannot write the report", path, errno);
  S.Files.Put(kReportFile, report);
  std::string error = WriteReport(S, report);
  errno = 0;
  if (!S.Files.Close(kReportFile) && error.empty()) {
    error = Failure("Cannot write the report", path, errno);
  }
  return error;
}

std::string SaveReport(Session& S, const std::string& Destination) {
  std::string error = BuildReport(S);
  if (!error.empty()) return error;
  mode_t mode = NewFileMode();
  struct stat existing;
  if (stat(Destination.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return Failure("Cannot save the report to", Destination, EISDIR);
    // A file the user may not write is left alone, as a read-only file should be.
    if (access(Destination.c_str(), W_OK) != 0) {
      return Failure("Cannot replace", Destination, errno);
    }
    mode = existing.st_mode & 07777;
  }
  // Renaming over the old file replaces it in one step, so it is never lost on the way.
  std::string source = ReportPath(S);
  if (rename(source.c_str(), Destination.c_str()) == 0) return {};
  if (errno != EXDEV) return Failure("Cannot save the report to", Destination, errno);
  return CopyOver(source, Destination, mode);
}

}  // namespace vantrel
