// Reading the names of an open directory and examining its entries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace vantrel {

enum class KindKnown { Unexamined, Examined };

// A directory with more names than this is read twice: once to count them, then into
// entries made once at their final place, instead of moved at every doubling with the old
// and the new storage held at once.
constexpr size_t kHugeListing = size_t{64} * 1024;

bool ReadNames(int fd, std::vector<ListedEntry>& entries, std::vector<unsigned char>& types,
               size_t most);

void ExamineAll(int dirFd, const std::vector<unsigned char>& types, const ListRequest& request,
                std::vector<ListedEntry>& entries, int helpers);

void LeaveOutExcluded(const std::string& dirPath, const ListRequest& request, Listing& listing,
                      std::vector<unsigned char>& types, KindKnown known);

void PutFilesInKeptForm(const ListRequest& request, Listing& listing);

}  // namespace vantrel
