/*
 * Wraps another file system and keeps two running totals as calls go through it: names from the
 * listing calls and bytes from content reads. Results go back to the caller unchanged. CliFrontend
 * reads both totals when it draws its progress line.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "FileSystem.h"

namespace vantrel::cli {

// Passes every call on and counts the names listed and the bytes of contents read, for the
// progress display.
class CountingFileSystem : public FileSystem {
 public:
  // Only a reference is kept, so inner must outlive this object.
  explicit CountingFileSystem(FileSystem& inner) : inner_(inner) {}
  Listing List(const std::string& dirPath, const ListRequest& request) override;
  Listing ListAt(const std::string& dirPath, const ListRequest& request, DirPlace place) override;
  void WillList(const std::string& dirPath, const ListRequest& request) override {
    inner_.WillList(dirPath, request);
  }
  void WillScan(const std::string& root, const ListRequest& rootRequest,
                const ListRequest& request) override {
    inner_.WillScan(root, rootRequest, request);
  }
  int PrefetchWindow() const override { return inner_.PrefetchWindow(); }
  // Neither total is reset here; both keep growing over the object's life.
  void NewRun(const std::vector<std::string>& roots) override { inner_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return inner_.Identify(dirPath); }
  OpenedContents OpenContents(const std::string& path, const ContentRequest& request) override {
    return inner_.OpenContents(path, request);
  }
  // Called by the threads that compare contents, at once.
  int64_t ReadContents(int handle, int64_t offset, char* into, size_t size) override {
    const int64_t got = inner_.ReadContents(handle, offset, into, size);
    // A result of 0 or below adds nothing, so the total never goes down. Relaxed order is enough,
    // since no other data depends on the count.
    if (got > 0) bytesRead_.fetch_add(got, std::memory_order_relaxed);
    return got;
  }
  int64_t DataFrom(int handle, int64_t offset) override { return inner_.DataFrom(handle, offset); }
  int StampContents(int handle, FileStamp& stamp) override {
    return inner_.StampContents(handle, stamp);
  }
  void CloseContents(int handle) override { inner_.CloseContents(handle); }
  int ReadLinkText(const std::string& path, std::string& text) override {
    return inner_.ReadLinkText(path, text);
  }
  int64_t EntriesSeen() const { return entries_; }
  int64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  FileSystem& inner_;
  // Not atomic, unlike bytesRead_: List, ListAt and EntriesSeen must not overlap on different
  // threads.
  int64_t entries_ = 0;
  std::atomic<int64_t> bytesRead_{0};
};

}  // namespace vantrel::cli
