/*
 * Packs the files of each directory into one run of bytes and reads back the numbers at its front.
 * Files are added one after another, then Keep copies them behind three numbers (file count,
 * excluded count, sum of lengths) into a block of exactly the needed size, stored by table index.
 * Count and TotalLength read no further than those three numbers. What is written here has to
 * match byte for byte what Take reads, and the times setting must be the same for both.
 */
#include "KeptFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vantrel {
namespace {

// Numbers are stored seven bits to a byte, low bits first: most names and lengths take one
// or two bytes instead of eight.
void AppendNumber(std::string& to, uint64_t value) {
  // 300 becomes 0xAC 0x02: its low seven bits, 0x2C, with the high bit set because more follows,
  // then 300 >> 7 = 2.
  while (value >= 0x80) {
    to += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  to += static_cast<char>(value);
}

// The bytes AppendNumber takes for Value.
size_t NumberBytes(uint64_t value) {
  size_t bytes = 1;
  for (; value >= 0x80; value >>= 7)
    ++bytes;
  return bytes;
}

// The result is 0 for a file whose length was read and whose contents are bytes; Add then writes
// no marks and leaves the lowest bit of the head clear.
uint64_t Marks(ContentKind content, bool failed) {
  return (static_cast<uint64_t>(content) << 1) | (failed ? 1 : 0);
}

uint64_t LengthOrError(int64_t length, bool failed, int error) {
  return failed ? static_cast<uint64_t>(static_cast<unsigned>(error))
                : static_cast<uint64_t>(length);
}

}  // namespace

ModificationTime KeptFiles::ReadTime(const char*& at) {
  // A time follows names and numbers of varying size and may lie at any address, so it is copied
  // out rather than read in place.
  ModificationTime time = 0;
  std::memcpy(&time, at, sizeof time);
  at += sizeof time;
  return time;
}

uint64_t KeptFiles::ReadNumber(const char*& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(*at++);
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return value;
  }
}

// For a name of five bytes and a length of 300, with no marks and no times, this writes the head
// 10 (5 << 1), the name and two bytes of length: 8 bytes. Bytes must count the same fields under
// the same conditions.
void FileBlock::Add(std::string_view name, int64_t length, bool failed, int error,
                    ContentKind content, ModificationTime time, int contentError,
                    const ContentDigest& digest) {
  const uint64_t marks = Marks(content, failed);
  AppendNumber(bytes_, (static_cast<uint64_t>(name.size()) << 1) | (marks != 0 ? 1 : 0));
  bytes_.append(name);
  if (marks != 0) AppendNumber(bytes_, marks);
  AppendNumber(bytes_, LengthOrError(length, failed, error));
  if (times_ && !failed) bytes_.append(reinterpret_cast<const char*>(&time), sizeof time);
  if (content == ContentKind::NotHashed) {
    AppendNumber(bytes_, static_cast<uint32_t>(contentError));
  } else if (content == ContentKind::Digest) {
    bytes_.append(reinterpret_cast<const char*>(&digest), sizeof digest);
  }
  if (!failed) lengths_ += static_cast<uint64_t>(length);
  ++count_;
}

size_t FileBlock::Bytes(std::string_view name, int64_t length, bool failed, int error,
                        ContentKind content, bool times, int contentError) {
  const uint64_t marks = Marks(content, failed);
  size_t bytes = NumberBytes((static_cast<uint64_t>(name.size()) << 1) | (marks != 0 ? 1 : 0)) +
                 name.size() + NumberBytes(LengthOrError(length, failed, error));
  if (marks != 0) bytes += NumberBytes(marks);
  if (times && !failed) bytes += sizeof(ModificationTime);
  if (content == ContentKind::NotHashed) {
    bytes += NumberBytes(static_cast<uint32_t>(contentError));
  } else if (content == ContentKind::Digest) {
    bytes += sizeof(ContentDigest);
  }
  return bytes;
}

void FileBlock::Clear() {
  // A huge directory's room is given back rather than held for the rest of the scan.
  if (bytes_.capacity() > size_t{64} * 1024) {
    std::string().swap(bytes_);
  } else {
    bytes_.clear();
  }
  count_ = 0;
  lengths_ = 0;
}

void KeptFiles::Add(std::string_view name, int64_t length, bool failed, int error,
                    ContentKind content, ModificationTime time, int contentError,
                    const ContentDigest& digest) {
  adding_.Add(name, length, failed, error, content, time, contentError, digest);
}

void KeptFiles::Keep(int32_t index, uint64_t excluded) {
  Keep(index, adding_, excluded);
}

// A directory without files still gets a block, so Has is true for it and its excluded count is
// kept. A second Keep for the same index replaces the first block.
void KeptFiles::Keep(int32_t index, FileBlock& files, uint64_t excluded) {
  std::string count;
  AppendNumber(count, static_cast<uint64_t>(files.count_));
  AppendNumber(count, excluded);
  AppendNumber(count, files.lengths_);
  auto block = std::make_unique_for_overwrite<char[]>(count.size() + files.bytes_.size());
  std::memcpy(block.get(), count.data(), count.size());
  std::memcpy(block.get() + count.size(), files.bytes_.data(), files.bytes_.size());
  if (dirs_.size() <= static_cast<size_t>(index)) dirs_.resize(static_cast<size_t>(index) + 1);
  dirs_[static_cast<size_t>(index)] = std::move(block);
  files.Clear();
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
  // Both operands below are capped at INT64_MAX, so adding them cannot wrap in 64 unsigned bits.
  uint64_t total = 0;
  for (const std::unique_ptr<char[]>& dir : dirs_) {
    if (!dir) continue;
    const char* at = dir.get();
    ReadNumber(at);
    ReadNumber(at);
    // Lengths a listing gives may add up beyond any disk's; the sum stops at the largest.
    total = std::min<uint64_t>(total + std::min<uint64_t>(ReadNumber(at), INT64_MAX), INT64_MAX);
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
  // A new block starts with times off, so the setting is put back after it.
  adding_ = FileBlock();
  adding_.KeepTimes(times_);
}

}  // namespace vantrel
