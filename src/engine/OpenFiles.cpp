/*
 * Owns C streams by number and counts the bytes written to each; closing a stream also reports
 * write errors that buffering had delayed.
 */
#include "OpenFiles.h"

namespace vantrel {

void OpenFiles::Put(int number, std::FILE* file, int64_t length) {
  Close(number);
  files_[number] = {file, length};
}

bool OpenFiles::Write(int number, std::string_view bytes) {
  Open& open = files_[number];
  if (!open.File) return false;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), open.File);
  open.Length += static_cast<int64_t>(written);
  return written == bytes.size() && !std::ferror(open.File);
}

bool OpenFiles::Close(int number) {
  std::FILE* file = files_[number].File;
  if (!file) return true;
  files_[number] = {};
  // Read before fclose, after which the stream may not be touched.
  bool failed = std::ferror(file) != 0;
  return std::fclose(file) == 0 && !failed;
}

bool OpenFiles::CloseAll() {
  bool ok = true;
  for (int number = 0; number < static_cast<int>(files_.size()); ++number) {
    // Close stands first so that an earlier failure does not skip it.
    ok = Close(number) && ok;
  }
  return ok;
}

}  // namespace vantrel
