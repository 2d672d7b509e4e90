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
  void NewRun() override { inner_.NewRun(); }
  int64_t EntriesSeen() const { return entries_; }

 private:
  FileSystem& inner_;
  int64_t entries_ = 0;
};

}  // namespace vantrel::cli
