/*
 * Wraps XXH3-128 for contents that arrive in pieces or lie whole in memory, and turns digests into
 * a 16-byte form that reads back the same on any machine.
 */
#include "ContentDigests.h"

#include <xxhash.h>

#include <algorithm>
#include <new>

namespace vantrel {
namespace {

ContentDigest FromHash(const XXH128_hash_t& hash) {
  return {.High = hash.high64, .Low = hash.low64};
}

}  // namespace

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  // A created state is not yet initialised; the reset must precede the first update.
  XXH3_128bits_reset(state_);
}

ContentHasher::~ContentHasher() {
  XXH3_freeState(state_);
}

void ContentHasher::Add(const char* bytes, size_t size) {
  XXH3_128bits_update(state_, bytes, size);
}

ContentDigest ContentHasher::Digest() const {
  // Leaves the state unchanged, so more bytes may follow.
  return FromHash(XXH3_128bits_digest(state_));
}

ContentDigest DigestOf(std::string_view bytes) {
  // Equals what a ContentHasher gives for the same bytes, however split.
  return FromHash(XXH3_128bits(bytes.data(), bytes.size()));
}

void PutDigest(std::string& out, const ContentDigest& digest) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, {.low64 = digest.Low, .high64 = digest.High});
  out.append(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

ContentDigest DigestFrom(const unsigned char* bytes) {
  XXH128_canonical_t canonical;
  // The caller must supply 16 readable bytes; no length is checked.
  std::copy(bytes, bytes + sizeof canonical.digest, canonical.digest);
  return FromHash(XXH128_hashFromCanonical(&canonical));
}

}  // namespace vantrel
