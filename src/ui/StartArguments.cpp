#include "StartArguments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileSystem.h"

namespace {

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here(4096, '\0');
  while (getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) return path;
    here.resize(here.size() * 2);
  }
  here.resize(here.find('\0'));
  return here == "/" ? here + path : here + "/" + path;
}

}  // namespace

StartArguments ReadStartArguments(int argc, char** argv) {
  StartArguments result;
  if (argc <= 1) return result;
  if (argc != 3) {
    result.Problem = "Give two directories to compare, or none.";
    return result;
  }
  for (int i = 1; i < 3; ++i) {
    const std::string path = argv[i];
    struct stat st;
    int error = 0;
    if (stat(path.c_str(), &st) != 0) {
      error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
      error = ENOTDIR;
    }
    if (error != 0) {
      result.Problem = path + ": " + vantrel::ErrorText(error);
      result.Directories.clear();
      return result;
    }
    result.Directories.push_back(Absolute(path));
  }
  return result;
}
