#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "EntryTable.h"

struct XXH3_state_s;

namespace vantrel {

// Hashes bytes given in pieces, as a file's contents are read.
class ContentHasher {
 public:
  ContentHasher();  // std::bad_alloc where its state cannot be had
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  void Add(const char* bytes, size_t size);
  ContentDigest Digest() const;

 private:
  XXH3_state_s* state_;
};

// The digest of bytes held in memory: a link's target text.
ContentDigest DigestOf(std::string_view bytes);

// The 16 bytes of a digest as it is written down: the high half first, each half from its
// most significant byte, as XXH3-128's canonical form has it.
void PutDigest(std::string& out, const ContentDigest& digest);
ContentDigest DigestFrom(const unsigned char* bytes);

}  // namespace vantrel
