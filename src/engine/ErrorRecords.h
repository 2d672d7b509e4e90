#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

struct Session;

// Error kinds; each kind's number is also its error file's name and open-file number.
enum ErrorKind : int32_t { kDirectoryMissing = 1, kFileMissing = 2, kFileSize = 3 };

// WorkDir + "/1", "/2" or "/3".
std::string ErrorFilePath(const Session& S, int kind);

// The 11-character number field of a record (longer for numbers of ten digits and more).
std::string NumberField(int32_t number);

// Appends one record of the given kind to its error file, then yields once whatever the
// kind. Kinds other than 1 to 3 write nothing. The caller has raised the kind's counter.
// A write that fails stops the run and becomes a problem of the run.
void WriteErrorRecord(Session& S, const std::string& PathA, const std::string& PathB,
                      int32_t Kind, const std::string& Extra);

// Creates (or truncates) "1", "2" and "3" and opens them as files 1 to 3.
bool CreateErrorFiles(Session& S);
// Reopens them for appending after a pause.
bool ReopenErrorFiles(Session& S);
// Closes files 1 to 3, which completes all buffered writing.
bool CloseErrorFiles(Session& S);
// Closes every open file of the program.
bool CloseAllFiles(Session& S);

}  // namespace vantrel
