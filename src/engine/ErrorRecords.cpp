#include "ErrorRecords.h"

#include <cerrno>
#include <cstdio>

#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr size_t kBufferSize = 64 * 1024;

int32_t Counter(const Session& S, int kind) {
  switch (kind) {
    case kDirectoryMissing:
      return S.DirMissingCount;
    case kFileMissing:
      return S.FileMissingCount;
    default:
      return S.SizeErrorCount;
  }
}

// A file that cannot be written makes the rest of the run meaningless: stop it as Stop
// would, and keep the reason as a problem of the run.
void FailErrorFile(Session& S, int kind, int error) {
  NoteReadProblem(S, ErrorFilePath(S, kind), error ? error : EIO);
  S.StopRequested = true;
}

bool OpenErrorFiles(Session& S, const char* mode) {
  for (int kind = kDirectoryMissing; kind <= kFileSize; ++kind) {
    std::FILE* file = std::fopen(ErrorFilePath(S, kind).c_str(), mode);
    if (!file) {
      FailErrorFile(S, kind, errno);
      return false;
    }
    std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
    S.Files.Put(kind, file);
  }
  return true;
}

std::string QuotedWithSpaces(const std::string& path) {
  return "\"   " + UpperCase(path) + "   \"";
}

std::string RecordText(const std::string& PathA, const std::string& PathB, int32_t Kind,
                       const std::string& Extra, int32_t number) {
  std::string text = NumberField(number);
  if (Kind == kFileSize) {
    size_t percent = Extra.find('%');
    std::string size1 = Extra.substr(0, percent);
    std::string size2 = percent == std::string::npos ? std::string() : Extra.substr(percent + 1);
    text += QuotedWithSpaces(PathA) + "    has size   " + size1 + "  Bytes" + kLineEnd;
    text += "While   " + QuotedWithSpaces(PathB) + "    has size   " + size2 + "  Bytes" +
            kLineEnd;
  } else {
    text += QuotedWithSpaces(PathA) + "   " + " does not exist in   " + "\"   " +
            UpperCase(PathB) + "\"" + kLineEnd;
  }
  text += kLineEnd;
  return text;
}

}  // namespace

std::string ErrorFilePath(const Session& S, int kind) {
  return S.WorkDir + "/" + std::to_string(kind);
}

std::string NumberField(int32_t number) {
  std::string field(1, ' ');
  field += std::to_string(number);
  field += '-';
  if (field.size() < 11) field.append(11 - field.size(), ' ');
  return field;
}

void WriteErrorRecord(Session& S, const std::string& PathA, const std::string& PathB,
                      int32_t Kind, const std::string& Extra) {
  if (Kind >= kDirectoryMissing && Kind <= kFileSize) {
    if (std::FILE* file = S.Files.Get(Kind)) {
      std::string text = RecordText(PathA, PathB, Kind, Extra, Counter(S, Kind));
      errno = 0;
      if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::ferror(file)) {
        FailErrorFile(S, Kind, errno);
        S.Files.Close(Kind);
      }
    }
  }
  Yield(S);
}

bool CreateErrorFiles(Session& S) { return OpenErrorFiles(S, "wbe"); }

bool ReopenErrorFiles(Session& S) { return OpenErrorFiles(S, "abe"); }

bool CloseErrorFiles(Session& S) {
  bool ok = true;
  for (int kind = kDirectoryMissing; kind <= kFileSize; ++kind) {
    errno = 0;
    if (!S.Files.Close(kind)) {
      FailErrorFile(S, kind, errno);
      ok = false;
    }
  }
  return ok;
}

bool CloseAllFiles(Session& S) {
  bool ok = CloseErrorFiles(S);
  return S.Files.CloseAll() && ok;
}

}  // namespace vantrel
