#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "ListingFile.h"

namespace vantrel {

// A tree read from a listing instead of the disk: each directory a scan asks for, in the
// order the listing holds them (directories it skips, left out by exclusions, say, are passed
// over). A fault of the listing, or a directory asked for that is not in it, makes every
// listing and the root's identity fail with EBADMSG from then on, so that the run ends as not
// complete; Failure() tells what was wrong.
class ListingFileSystem : public FileSystem {
 public:
  // Reads from path, or from fd when it is not -1 (a stream that can be read once). waiting,
  // when given, is called while the stream has nothing to read yet; its true gives the
  // reading up, and the listings from then on fail with ECANCELED instead.
  static std::unique_ptr<ListingFileSystem> Open(const std::string& path, int fd,
                                                 std::string& failure,
                                                 std::function<bool()> waiting = {});
  ~ListingFileSystem() override;

  // The root as the comparison names it: the recorded absolute root, ending in "/".
  std::string RootPath() const;
  const ListingHeader& Header() const { return reader_->Header(); }

  Listing List(const std::string& dirPath, const ListRequest& request) override;
  void NewRun(const std::vector<std::string>& roots) override;
  Listing Identify(const std::string& dirPath) override;

  // Reads what is left of the listing, to check its end: the failure, or an empty string.
  std::string EndOfTree() override;
  std::string Failure() const override;
  std::string RecordedAt() const override;
  // A listing read from anything but a regular file: a pipe, a socket.
  bool Streamed() const override { return streamed_; }
  // A check made once the listing was read whole, whose failure the listing's becomes: an
  // empty string, or why the tree still cannot be trusted (the program that sent it over a
  // connection failed, say).
  void CheckEndWith(std::function<std::string()> check) { endCheck_ = std::move(check); }

 private:
  ListingFileSystem(std::string path, int fd, bool owned);
  bool Start(std::string& failure);
  bool FindDirectory(const std::string& relative);
  int FaultError() const;

  std::string path_;
  int fd_;
  bool owned_;
  bool streamed_ = false;
  bool used_ = false;
  std::unique_ptr<ListingReader> reader_;
  ListingDirectory current_;
  bool haveCurrent_ = false;
  std::string failure_;
  std::function<std::string()> endCheck_;
  std::function<bool()> waiting_;
};

// Where a listing's directories are numbered in Identity: a device no disk has.
inline constexpr uint64_t kListingDevice = ~uint64_t{0};

}  // namespace vantrel
