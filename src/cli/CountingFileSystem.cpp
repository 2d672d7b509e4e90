#include "CountingFileSystem.h"

namespace vantrel::cli {

Listing CountingFileSystem::List(const std::string& dirPath, const ListRequest& request) {
  Listing listing = inner_.List(dirPath, request);
  for (const ListedEntry& entry : listing.Entries) {
    if (entry.Name != "." && entry.Name != "..") ++entries_;
  }
  return listing;
}

}  // namespace vantrel::cli
