#include "Quoting.h"

#include <cstdint>

namespace vantrel::cli {
namespace {

// The length of the UTF-8 character that begins at text[at], or 0 when the bytes there are
// not one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t CharLength(std::string_view text, size_t at, uint32_t& code) {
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

// C0 and C1 controls and DEL: a terminal acts on these instead of showing them.
bool IsControl(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void PutEscape(std::string& out, unsigned char byte) {
  static const char* const kHex = "0123456789ABCDEF";
  // The letters of \a to \r, the bytes 7 to 13.
  static const char* const kLetters = "abtnvfr";
  out += '\\';
  if (byte >= '\a' && byte <= '\r') {
    out += kLetters[byte - '\a'];
  } else {
    out += 'x';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

// Copies text, escaping what cannot be shown; inside quotes also the quote and backslash.
// Returns whether anything could not be shown (quote and backslash do not count).
bool Escape(std::string_view text, bool quoted, std::string& out) {
  bool escaped = false;
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    const size_t length = CharLength(text, at, code);
    if (length == 0 || IsControl(code)) {
      // An invalid sequence is escaped one byte at a time; a control character whole.
      const size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i) {
        PutEscape(out, static_cast<unsigned char>(text[at + i]));
      }
      at += bytes;
      escaped = true;
      continue;
    }
    if (quoted && (code == '\'' || code == '\\')) out += '\\';
    out.append(text.substr(at, length));
    at += length;
  }
  return escaped;
}

}  // namespace

std::string QuoteName(std::string_view name) {
  std::string quoted = "$'";
  if (!Escape(name, true, quoted)) return std::string(name);
  quoted += '\'';
  return quoted;
}

std::string OneLine(std::string_view text) {
  std::string out;
  Escape(text, false, out);
  return out;
}

}  // namespace vantrel::cli
