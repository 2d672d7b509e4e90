#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "ErrorRecord.h"

namespace vantrel {

// The program's table of open files, addressed by small numbers: 1 to 3 the error files,
// 5 an error file being read, 6 the report being written, 7 to 9 the record stores of
// kinds 1 to 3, 10 to 12 their indices; each kind after those three has three numbers from
// 13 on: its error file, its store and its index.
class OpenFiles {
 public:
  OpenFiles() = default;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() { CloseAll(); }

  std::FILE* Get(int number) const { return files_[number].File; }
  // Takes over an open stream under a number; a stream already there is closed first. length
  // is the stream's length so far: where its next write lands.
  void Put(int number, std::FILE* file, int64_t length = 0);
  // Writes bytes to an open file; false when they could not all be written.
  bool Write(int number, std::string_view bytes);
  // The length of a file written through Write: its length when it was put, and every byte
  // written since.
  int64_t Length(int number) const { return files_[number].Length; }
  // Closes one file; returns false when buffered output could not be written.
  bool Close(int number);
  // Closes every open file; returns false when any of them failed to write its buffer.
  bool CloseAll();

 private:
  struct Open {
    std::FILE* File = nullptr;
    int64_t Length = 0;
  };
  std::array<Open, 13 + 3 * (std::size(kAllErrorKinds) - std::size(kErrorKinds))> files_{};
};

}  // namespace vantrel
