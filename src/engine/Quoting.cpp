#include "Quoting.h"

#include <cstdint>

#include "Utf8.h"

namespace vantrel {
namespace {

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

}  // namespace vantrel
