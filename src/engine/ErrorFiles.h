#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ErrorRecord.h"

namespace vantrel {

struct Session;

// A run's records and where they go: each kind's error file in the work directory ("1", "2",
// "3", "4" when contents are compared and "5" when times are: the records' text) and beside
// it the kind's record store and its index (RecordStore.h, the same records as values),
// opened and closed together. Only the kinds the run compares have files.

// A directory found in one tree (relative path Dir, ending in "/") whose parent in the other
// tree (relative path Parent) lacks it.
ErrorRecord DirectoryMissingRecord(const Session& S, Side existsIn, const std::string& Dir,
                                   const std::string& Parent);
// A file Name of directory DirPathA (a full path below the root of side existsIn) that
// directory DirPathB of the other tree lacks.
ErrorRecord FileMissingRecord(const Session& S, Side existsIn, const std::string& DirPathA,
                              const std::string& Name, const std::string& DirPathB);
// A file of both trees whose sizes differ: Name1 in DirPath1 of tree 1, Name2 in DirPath2
// of tree 2 (the names may differ in letter case).
ErrorRecord FileSizeRecord(const Session& S, const std::string& DirPath1, const std::string& Name1,
                           const std::string& DirPath2, const std::string& Name2, SizePair sizes);

// A file of both trees whose sizes are equal, length, and whose bytes differ first at byte
// firstDifference (counted from 1): Path1 of tree 1, in the directory of its first
// Dir1Length bytes, and Path2 of tree 2 likewise.
ErrorRecord FileContentRecord(const Session& S, const std::string& Path1, size_t Dir1Length,
                              const std::string& Path2, size_t Dir2Length, int64_t length,
                              int64_t firstDifference);

// A file of both trees whose modification times are further apart than the run's tolerance:
// Name1 in DirPath1 of tree 1 with time1, Name2 in DirPath2 of tree 2 with time2.
ErrorRecord FileTimeRecord(const Session& S, const std::string& DirPath1, const std::string& Name1,
                           const std::string& DirPath2, const std::string& Name2,
                           ModificationTime time1, ModificationTime time2);

// The names of a kind's files in the work directory: its number ("1" to "5"); that
// and ".records"; that and ".index", the index of that store.
std::string ErrorFileName(ErrorKind kind);
std::string RecordStoreName(ErrorKind kind);
std::string RecordIndexName(ErrorKind kind);

// WorkDir + "/" and each of those names: where they are, for messages.
std::string ErrorFilePath(const Session& S, ErrorKind kind);
std::string RecordStorePath(const Session& S, ErrorKind kind);
std::string RecordIndexPath(const Session& S, ErrorKind kind);

// Opens a kind's error file for reading; -1 with errno set on a failure.
int OpenErrorFile(const Session& S, ErrorKind kind);

// Appends one record to its kind's error file and its record store, then yields once. The caller
// has raised the kind's counter, whose value is the record's number. A value that is no kind
// writes nothing but still yields, and so does a kind the run does not compare. A write that
// fails ends the run as a failure.
void WriteErrorRecord(Session& S, const ErrorRecord& Record);

// Creates (or truncates) the error files of the kinds the run compares, "1", "2" and "3" as
// files 1 to 3 (and "4" as file 13, "5" as file 16), then their record stores and indices
// (OpenFiles.h).
bool CreateErrorFiles(Session& S);
// Reopens them for appending after a pause.
bool ReopenErrorFiles(Session& S);
// Closes files 1 to 3, the stores and their indices, which completes all buffered writing.
bool CloseErrorFiles(Session& S);
// Closes every open file of the program.
bool CloseAllFiles(Session& S);

// After a run whose writing failed (a disk that filled up, say), with every file closed: each
// kind's error file, record store and index are cut back to the records all three hold whole,
// and the kind's counter to their number, so that no half of a record is ever shown or
// reported, and the counts agree with the files.
void KeepWholeRecords(Session& S);

// Record number (counted from 1) of a kind in S's store, for example to copy its exact path.
// A store is complete up to the last record written once its error files are closed: after a
// run, or during a pause. Nothing when there is no such record; then error says why, or is
// empty when the store simply holds fewer records.
std::optional<ErrorRecord> ReadRecord(const Session& S, ErrorKind kind, int64_t number,
                                      std::string& error);

}  // namespace vantrel
