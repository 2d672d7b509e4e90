#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

// The decoder of UTF-8 that the engine and the front ends share, so that name comparison
// and upper-casing, the quoting of names in messages and the escaping in the lists all see
// the same characters.

// The length of the UTF-8 character that begins at text[at], its code point in code; 0 when
// the bytes there are not one (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF). Inline: every sort and the escaping of every name go through it.
inline size_t CharLength(std::string_view text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length;
  uint32_t min;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

inline size_t CharLength(std::string_view text, size_t at) {
  uint32_t code;
  return CharLength(text, at, code);
}

}  // namespace vantrel
