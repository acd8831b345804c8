/*
 * Copies text through code point by code point, replacing what a terminal could act on with
 * escapes and keeping every other byte as it is.
 */
#include "update/printable_text.h"

#include <cstdio>

#include "common/utf8.h"

namespace bw {
namespace {

// Sixteen bytes hold the longest escape made here, six characters plus the terminator.
std::string Escape(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t codePoint = NextCodePoint(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    // U+FFFD from a single byte marks a byte that is not UTF-8; a real U+FFFD in the text takes
    // three bytes and is kept.
    if (codePoint == U'\uFFFD' && bytes.size() == 1)
      printable += Escape("\\x%02X", static_cast<unsigned char>(bytes[0]));
    else if (codePoint < 0x20 || codePoint == 0x7F)
      printable += Escape("\\x%02X", static_cast<unsigned>(codePoint));
    else if (codePoint >= 0x80 && codePoint <= 0x9F)
      printable += Escape("\\u%04X", static_cast<unsigned>(codePoint));
    else if (codePoint == U'\\')
      printable += "\\\\";
    else
      printable += bytes;
  }
  return printable;
}

}  // namespace bw
