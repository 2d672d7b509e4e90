#include "ListingFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

namespace {

// What a listing made with contents says of an entry's: its digest, why there is none, or
// that there are none (a device, a FIFO or a socket).
void ContentOf(const ListingEntry& entry, ListedEntry& listed) {
  if (!entry.Hashed) {
    listed.Content = ContentKind::None;
  } else if (entry.HashError != 0) {
    listed.Content = ContentKind::NotHashed;
    listed.ContentError = entry.HashError;
  } else {
    listed.Content = ContentKind::Digest;
    listed.Digest = entry.Digest;
  }
}

}  // namespace

ListingFileSystem::ListingFileSystem(std::string path, int fd, bool owned)
    : path_(std::move(path)), fd_(fd), owned_(owned) {
  struct stat st;
  streamed_ = fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode);
}

ListingFileSystem::~ListingFileSystem() {
  if (owned_ && fd_ >= 0) close(fd_);
}

std::unique_ptr<ListingFileSystem> ListingFileSystem::Open(const std::string& path, int fd,
                                                           std::string& failure,
                                                           std::function<bool()> waiting) {
  const bool owned = fd < 0;
  if (owned) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      failure = path + ": " + RecordedErrorText(errno);
      return nullptr;
    }
  }
  std::unique_ptr<ListingFileSystem> fs(new ListingFileSystem(path, fd, owned));
  fs->waiting_ = std::move(waiting);
  if (!fs->Start(failure)) return nullptr;
  return fs;
}

bool ListingFileSystem::Start(std::string& failure) {
  reader_ = std::make_unique<ListingReader>(fd_, path_);
  reader_->WaitWith(waiting_);
  haveCurrent_ = false;
  failure_.clear();
  if (!reader_->ReadHeader()) {
    failure = reader_->Failure();
    return false;
  }
  return true;
}

std::string ListingFileSystem::RootPath() const {
  const std::string& root = reader_->Header().AbsoluteRoot;
  return root.back() == '/' ? root : root + "/";
}

void ListingFileSystem::NewRun(const std::vector<std::string>& /*roots*/) {
  if (!used_) {
    used_ = true;
    return;
  }
  // Each run reads the listing from its start again; a stream can be read only once.
  std::string failure;
  if (lseek(fd_, 0, SEEK_SET) != 0 || !Start(failure)) {
    failure_ = failure.empty() ? path_ + ": the listing can be read only once" : failure;
  }
}

std::string ListingFileSystem::RecordedAt() const {
  // Once the listing has failed, what it refuses to tell was not recorded so.
  if (!Failure().empty()) return {};
  const ListingHeader& header = reader_->Header();
  std::string at = "listed";
  if (!header.Host.empty()) at += " on " + header.Host;
  if (!header.Time.empty()) at += " at " + header.Time;
  return at;
}

std::string ListingFileSystem::Failure() const {
  if (!failure_.empty()) return failure_;
  return reader_->Failure();
}

bool ListingFileSystem::FindDirectory(const std::string& relative) {
  if (haveCurrent_ && current_.Path == relative) return true;
  while (failure_.empty() && reader_->Next(current_)) {
    haveCurrent_ = true;
    if (current_.Path == relative) return true;
  }
  haveCurrent_ = false;
  if (failure_.empty() && !reader_->Failed()) {
    failure_ = path_ + ": the directory \"" + Shortened(relative) +
               "\" is not in the listing where the comparison looked for it";
  }
  return false;
}

Listing ListingFileSystem::List(const std::string& dirPath, const ListRequest& request) {
  Listing listing;
  const std::string root = RootPath();
  if (!dirPath.starts_with(root) || !FindDirectory(dirPath.substr(root.size()))) {
    listing.Error = FaultError();
    return listing;
  }
  if (current_.Identity != 0) listing.Identity = {kListingDevice, current_.Identity};
  listing.Error = current_.Error;
  // The request's patterns are applied here, and what they leave out is counted with what the
  // listing's own left out when it was made, as a disk's listing of the tree would count both.
  if (request.Exclude) {
    listing.Filtered = true;
    listing.ExcludedDirectories = static_cast<int64_t>(current_.ExcludedDirectories);
    listing.ExcludedFiles = static_cast<int64_t>(current_.ExcludedFiles);
  }
  listing.Entries.reserve(current_.Entries.size());
  for (ListingEntry& entry : current_.Entries) {
    const bool directory = entry.ComparedAs == EntryKind::Directory;
    if (RequestExcludes(request, dirPath, entry.Name, directory)) {
      ++(directory ? listing.ExcludedDirectories : listing.ExcludedFiles);
      continue;
    }
    ListedEntry& listed = listing.Entries.emplace_back();
    listed.Name = std::move(entry.Name);
    listed.Kind = entry.ComparedAs;
    listed.Length = entry.Length;
    listed.Error = entry.Error;
    if (request.Times && entry.HasTime) {
      listed.Time = MakeModificationTime(entry.Seconds, entry.Nanoseconds);
    }
    if (Header().Contents) ContentOf(entry, listed);
  }
  std::vector<ListingEntry>().swap(current_.Entries);
  // The directory is served once; its record is done with.
  current_.Path += '\0';
  return listing;
}

Listing ListingFileSystem::Identify(const std::string& dirPath) {
  Listing identified;
  if (!Failure().empty() || dirPath != RootPath()) {
    identified.Error = FaultError();
  } else {
    identified.Identity = {kListingDevice, 1};
  }
  return identified;
}

int ListingFileSystem::FaultError() const {
  return reader_->GaveUp() ? ECANCELED : EBADMSG;
}

std::string ListingFileSystem::EndOfTree() {
  ListingDirectory rest;
  while (failure_.empty() && reader_->Next(rest)) {
  }
  if (Failure().empty() && !reader_->AtEnd()) return path_ + ": the listing is not whole";
  if (Failure().empty() && endCheck_) failure_ = endCheck_();
  return Failure();
}

}  // namespace vantrel
