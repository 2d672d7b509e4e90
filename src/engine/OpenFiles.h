#pragma once

#include <array>
#include <cstdio>

namespace vantrel {

// The program's table of open files, addressed by small numbers: 1 to 3 the error files,
// 5 an error file being read, 6 the report being written, 7 to 9 the record stores of
// kinds 1 to 3.
class OpenFiles {
 public:
  OpenFiles() = default;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() { CloseAll(); }

  std::FILE* Get(int number) const { return files_[number]; }
  // Takes over an open stream under a number; a stream already there is closed first.
  void Put(int number, std::FILE* file);
  // Closes one file; returns false when buffered output could not be written.
  bool Close(int number);
  // Closes every open file; returns false when any of them failed to write its buffer.
  bool CloseAll();

 private:
  std::array<std::FILE*, 10> files_{};
};

}  // namespace vantrel
