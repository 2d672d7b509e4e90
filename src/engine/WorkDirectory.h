#pragma once

#include <cstdio>
#include <string>

namespace vantrel {

// The files the program writes in the work directory, and nothing else; "lock" last, so that
// the directory stays marked as in use until every other file is gone.
inline constexpr const char* kWorkFiles[] = {
    "1",       "2",         "3",       "1.records",  "2.records", "3.records",
    "1.index", "2.index",   "3.index", "4",          "4.records", "4.index",
    "5",       "5.records", "5.index", "result.txt", "lock"};

// A run's work directory: $TMPDIR (or /tmp) + "/vantrel" + the first free number, private to
// the user, reached only through descriptors held from its making to its removal. Every work
// file is opened relative to the directory's descriptor and never through a symbolic link, so
// that whoever may rename entries of the temporary directory (one without the sticky bit)
// cannot point a work file anywhere else, and a work file needs no path the system would find
// too long.
//
// While the directory exists its "lock" file is locked (flock) and holds the process's id.
// Making a work directory first removes those that earlier runs of the same user left in the
// same temporary directory, ended before they could remove them (by SIGKILL, say): a
// directory named "vantrel" and a number, the user's own, whose lock file holds an id and is
// locked by nobody. Only the work files are deleted there, then the directory if that left
// it empty; nothing is deleted recursively.
class WorkDirectory {
 public:
  WorkDirectory() = default;
  ~WorkDirectory() { Close(); }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  // Makes the work directory in tempDir. Returns an empty string, or a message with the path
  // and the system's reason; then nothing is made.
  std::string Create(const std::string& tempDir);

  bool Exists() const { return dir_ >= 0; }
  // Its full path, for messages; nothing is reached through it.
  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  // Opens the work file name as open(2) and fopen(3) would, with a new file private to the
  // user; -1 or nullptr with errno set on a failure.
  int Open(const std::string& name, int flags) const;
  std::FILE* OpenStream(const std::string& name, const char* mode) const;
  // Deletes the work file name; a file that is not there is no failure.
  bool Delete(const std::string& name) const;

  // Deletes the work files, then the directory. Nothing else is deleted: a directory that
  // holds anything else stays, and the message says so. Closes no descriptor, so that it is
  // safe while another thread still opens work files: those fail from then on. Returns an
  // empty string or the reason of a failure.
  std::string RemoveEntries() const;
  // Closes the descriptors; the work directory is not reached any more.
  void Close();

 private:
  std::string path_;
  std::string name_;  // its name in the temporary directory
  int parent_ = -1;   // the temporary directory
  int dir_ = -1;
  int lock_ = -1;  // the lock file, locked
};

}  // namespace vantrel
