/*
 * Both listing calls run on the wrapped file system first, then add the names in the finished
 * result to one running total.
 */
#include "CountingFileSystem.h"

namespace vantrel::cli {

namespace {

// "." and ".." are skipped: Entries of ".", ".." and "a" plus two Files give 3.
int64_t NamesListed(const Listing& listing) {
  int64_t names = listing.Files.Count();
  for (const ListedEntry& entry : listing.Entries) {
    if (entry.Name != "." && entry.Name != "..") ++names;
  }
  return names;
}

}  // namespace

Listing CountingFileSystem::List(const std::string& dirPath, const ListRequest& request) {
  Listing listing = inner_.List(dirPath, request);
  entries_ += NamesListed(listing);
  return listing;
}

Listing CountingFileSystem::ListAt(const std::string& dirPath, const ListRequest& request,
                                   DirPlace place) {
  Listing listing = inner_.ListAt(dirPath, request, place);
  entries_ += NamesListed(listing);
  return listing;
}

}  // namespace vantrel::cli
