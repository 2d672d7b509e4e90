#include "KeptFiles.h"

#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vantrel {
namespace {

// Numbers are stored seven bits to a byte, low bits first: most names and lengths take one
// or two bytes instead of eight.
void AppendNumber(std::string& to, uint64_t value) {
  while (value >= 0x80) {
    to += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  to += static_cast<char>(value);
}

}  // namespace

uint64_t KeptFiles::ZigZag(ModificationTime time) {
  return (static_cast<uint64_t>(time) << 1) ^ static_cast<uint64_t>(time >> 63);
}

ModificationTime KeptFiles::UnZigZag(uint64_t value) {
  return static_cast<ModificationTime>((value >> 1) ^ (~(value & 1) + 1));
}

uint64_t KeptFiles::ReadNumber(const char*& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(*at++);
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return value;
  }
}

void KeptFiles::Add(std::string_view name, int64_t length, bool failed, int error,
                    ContentKind content, ModificationTime time) {
  const uint64_t marks = (static_cast<uint64_t>(content) << 1) | (failed ? 1 : 0);
  AppendNumber(adding_, (static_cast<uint64_t>(name.size()) << 1) | (marks != 0 ? 1 : 0));
  adding_.append(name);
  if (marks != 0) AppendNumber(adding_, marks);
  AppendNumber(adding_, failed ? static_cast<uint64_t>(static_cast<unsigned>(error))
                               : static_cast<uint64_t>(length));
  if (times_ && !failed) AppendNumber(adding_, ZigZag(time));
  if (!failed) addedLength_ += static_cast<uint64_t>(length);
  ++added_;
}

void KeptFiles::Keep(int32_t index, uint64_t excluded) {
  std::string count;
  AppendNumber(count, static_cast<uint64_t>(added_));
  AppendNumber(count, excluded);
  AppendNumber(count, addedLength_);
  auto block = std::make_unique_for_overwrite<char[]>(count.size() + adding_.size());
  std::memcpy(block.get(), count.data(), count.size());
  std::memcpy(block.get() + count.size(), adding_.data(), adding_.size());
  if (dirs_.size() <= static_cast<size_t>(index)) dirs_.resize(static_cast<size_t>(index) + 1);
  dirs_[static_cast<size_t>(index)] = std::move(block);
  // A huge directory's scratch room is given back rather than held for the rest of the scan.
  if (adding_.capacity() > size_t{64} * 1024) {
    std::string().swap(adding_);
  } else {
    adding_.clear();
  }
  added_ = 0;
  addedLength_ = 0;
}

bool KeptFiles::Has(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < dirs_.size() &&
         dirs_[static_cast<size_t>(index)] != nullptr;
}

int32_t KeptFiles::Count(int32_t index) const {
  if (!Has(index)) return 0;
  const char* at = dirs_[static_cast<size_t>(index)].get();
  return static_cast<int32_t>(ReadNumber(at));
}

int64_t KeptFiles::TotalLength() const {
  uint64_t total = 0;
  for (const std::unique_ptr<char[]>& dir : dirs_) {
    if (!dir) continue;
    const char* at = dir.get();
    ReadNumber(at);
    ReadNumber(at);
    total += ReadNumber(at);
  }
  return static_cast<int64_t>(total);
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void KeptFiles::Erase() {
  std::vector<std::unique_ptr<char[]>>().swap(dirs_);
  std::string().swap(adding_);
  added_ = 0;
  addedLength_ = 0;
}

}  // namespace vantrel
