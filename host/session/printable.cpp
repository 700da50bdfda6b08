/*
 * Scans the text once from left to right, copying printable ASCII, newlines if asked for, and
 * whole UTF-8 sequences that the decoder accepts. The decoder answers with a length, and its 0
 * sends just the lead byte to the escapes.
 */
#include "host/session/printable.h"

#include <cstdio>

namespace sim {
namespace {

// The length of the well-formed UTF-8 sequence of a printable character
// starting at s[i], or 0.
std::size_t printableSequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0xA0;  // C2 80 to C2 9F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > s.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  unsigned code = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length, this refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
  const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (length == 2 && code < min) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text, bool keepNewlines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
    } else if (c == '\n' && keepNewlines) {
      out += '\n';
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? printableSequence(text, i) : 0; n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      char escaped[5];
      if (c == '\t') {
        out += "\\t";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
      }
      // Only one byte is consumed, so C3 41 becomes \xC3 followed by a plain A.
      ++i;
    }
  }
  return out;
}

}  // namespace sim
