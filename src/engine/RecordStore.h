#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "ErrorRecord.h"
#include "WorkDirectory.h"

namespace vantrel {

// The exact records of a run. Beside each error file, whose paths are upper-cased text, the
// work directory holds a store of the same records as values and the store's index
// (ErrorFiles.h names them), appended to as each record is written and opened and closed with
// the error files. Record n of a store is the record numbered n in its error file, and entry
// n of the index says where it begins, so that reading it is one seek. Nothing of a store is
// held in memory, so a run's records cost only disk space.

// One record as a store holds it: the length of the rest (4 bytes), then the kind and the
// side (1 byte each), the two root lengths, the two sizes and the first differing byte (8
// bytes each), then each path as its length (4 bytes) and its bytes. Integers are in the machine's
// byte order: a store is read only by the program that wrote it.
std::string EncodeRecord(const ErrorRecord& record);

// One entry of an index: the offset in its store of a record's first byte, 8 bytes in the
// machine's byte order.
std::string IndexEntry(int64_t offset);

// Reads a store one record at a time, from its start or from where Seek puts it.
class RecordReader {
 public:
  explicit RecordReader(const std::string& path);
  // Reads the store open as file (taken over), whose path path names in messages; a null
  // file is a store that could not be opened, errno saying why.
  RecordReader(std::FILE* file, const std::string& path);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads the next record into record; false at the end of the store or on a failure, which
  // Error() then describes.
  bool Next(ErrorRecord& record);
  // Goes to offset, where a record begins; false on a failure, which Error() then describes.
  bool Seek(int64_t offset);
  // Empty, or what failed: the path and the system's reason, or that the store is damaged.
  const std::string& Error() const { return error_; }

 private:
  bool ReadBody(std::string& body);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

// Record number (counted from 1) of the store storeName of the work directory, found
// through its index indexName. Nothing when there is no such record; then error says why, or
// is empty when the store simply holds fewer records.
std::optional<ErrorRecord> ReadStoredRecord(const WorkDirectory& dir, const std::string& storeName,
                                            const std::string& indexName, int64_t number,
                                            std::string& error);

}  // namespace vantrel
