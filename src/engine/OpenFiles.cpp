#include "OpenFiles.h"

namespace vantrel {

void OpenFiles::Put(int number, std::FILE* file) {
  Close(number);
  files_[number] = file;
}

bool OpenFiles::Close(int number) {
  std::FILE* file = files_[number];
  if (!file) return true;
  files_[number] = nullptr;
  bool failed = std::ferror(file) != 0;
  return std::fclose(file) == 0 && !failed;
}

bool OpenFiles::CloseAll() {
  bool ok = true;
  for (int number = 0; number < static_cast<int>(files_.size()); ++number) {
    ok = Close(number) && ok;
  }
  return ok;
}

}  // namespace vantrel
