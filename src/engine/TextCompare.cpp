#include "TextCompare.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Utf8.h"

namespace vantrel {
namespace {

// Invalid bytes are placed above every code point, in the order of their values.
constexpr uint32_t kInvalidBase = 0x110000;

locale_t Utf8Locale() {
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!made) made = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return made;
  }();
  return locale;
}

uint32_t AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32u : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Decodes one code point at text[pos] and advances pos; an invalid sequence yields
// kInvalidBase + its first byte and advances by one byte.
uint32_t Decode(std::string_view text, size_t& pos) {
  uint32_t code = 0;
  const size_t length = CharLength(text, pos, code);
  if (length == 0) return kInvalidBase + static_cast<unsigned char>(text[pos++]);
  pos += length;
  return code;
}

void Encode(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

uint32_t LowerKey(std::string_view text, size_t& pos) {
  uint32_t cp = Decode(text, pos);
  if (cp < 0x80) return AsciiLower(static_cast<unsigned char>(cp));
  if (cp >= kInvalidBase) return cp;
  locale_t locale = Utf8Locale();
  return locale ? static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), locale)) : cp;
}

}  // namespace

int TextCompare(std::string_view a, std::string_view b) {
  // Names of one directory often begin alike: the bytes they share, up to the first that is
  // not ASCII, compare equal whatever their case, eight at a time.
  size_t i = 0;
  const size_t shorter = std::min(a.size(), b.size());
  while (i + 8 <= shorter) {
    uint64_t wa;
    uint64_t wb;
    std::memcpy(&wa, a.data() + i, 8);
    std::memcpy(&wb, b.data() + i, 8);
    if (wa != wb || (wa & 0x8080808080808080ull) != 0) break;
    i += 8;
  }
  size_t j = i;
  while (i < a.size() && j < b.size()) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[j]);
    if ((ca | cb) < 0x80) {
      if (ca != cb) {
        uint32_t la = AsciiLower(ca);
        uint32_t lb = AsciiLower(cb);
        if (la != lb) return la < lb ? -1 : 1;
      }
      ++i;
      ++j;
      continue;
    }
    uint32_t ka = LowerKey(a, i);
    uint32_t kb = LowerKey(b, j);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void AppendSortKey(std::string& Key, std::string_view name) {
  size_t pos = 0;
  while (pos < name.size()) {
    auto c = static_cast<unsigned char>(name[pos]);
    if (c < 0x80) {
      Key += static_cast<char>(AsciiLower(c));
      ++pos;
      continue;
    }
    const uint32_t key = LowerKey(name, pos);
    if (key >= kInvalidBase) {
      Key += '\xF8';
      Key += static_cast<char>(key - kInvalidBase);
    } else {
      Encode(key, Key);
    }
  }
}

namespace {

// Text mapped code point by code point: ASCII by asciiMap, the rest by wideMap under the
// UTF-8 locale; invalid bytes are kept.
template <typename AsciiMap, typename WideMap>
std::string MapCase(std::string_view text, AsciiMap asciiMap, WideMap wideMap) {
  std::string out;
  out.reserve(text.size());
  locale_t locale = Utf8Locale();
  size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out += static_cast<char>(asciiMap(c));
      ++pos;
      continue;
    }
    size_t start = pos;
    uint32_t cp = Decode(text, pos);
    if (cp >= kInvalidBase || !locale) {
      out.append(text.substr(start, pos - start));
    } else {
      Encode(static_cast<uint32_t>(wideMap(static_cast<wint_t>(cp), locale)), out);
    }
  }
  return out;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  return MapCase(
      text, [](unsigned char c) { return AsciiUpper(static_cast<char>(c)); }, towupper_l);
}

std::string LowerCase(std::string_view text) {
  return MapCase(text, AsciiLower, towlower_l);
}

}  // namespace vantrel
