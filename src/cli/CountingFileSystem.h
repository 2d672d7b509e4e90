#pragma once

#include <atomic>
#include <cstdint>

#include "FileSystem.h"

namespace vantrel::cli {

// Passes every call on and counts the names listed, for the progress display.
class CountingFileSystem : public FileSystem {
 public:
  explicit CountingFileSystem(FileSystem& inner) : inner_(inner) {}
  Listing List(const std::string& dirPath, const ListRequest& request) override;
  void WillList(const std::string& dirPath, const ListRequest& request) override {
    inner_.WillList(dirPath, request);
  }
  int PrefetchWindow() const override { return inner_.PrefetchWindow(); }
  void NewRun(const std::vector<std::string>& roots) override { inner_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return inner_.Identify(dirPath); }
  int64_t EntriesSeen() const { return entries_; }

 private:
  FileSystem& inner_;
  int64_t entries_ = 0;
};

}  // namespace vantrel::cli
