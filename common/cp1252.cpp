/*
 * Converts between Windows-1252 bytes and UTF-8 using one 32-entry table for the bytes 0x80..0x9F;
 * every other byte stands for the code point of the same value. Decoding emits through AppendUtf8.
 * Encoding walks code points with NextCodePoint and searches the table backwards.
 */
#include "common/cp1252.h"

#include <iterator>

#include "common/utf8.h"

namespace bw {
namespace {

// Code points of the bytes 0x80..0x9F; 0xA0..0xFF equal their Latin-1 values.
constexpr char16_t kHighControlRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ToCp1252Byte(char32_t cp) {
  // ASCII and 0xA0..0xFF map to the byte of the same value.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < std::size(kHighControlRow); ++i) {
    // This is a linear search over 32 entries: U+20AC at index 0 gives 0x80, and a C1 value kept
    // in the table, such as U+0081, returns to its own byte.
    if (kHighControlRow[i] == cp) return static_cast<char>(0x80 + i);
  }
  // Everything else becomes '?', including the U+FFFD that NextCodePoint returns for malformed
  // bytes.
  return '?';
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      // Zero bytes fall into this branch and are kept.
      text.push_back(c);
    } else if (byte < 0xA0) {
      AppendUtf8(text, kHighControlRow[byte - 0x80]);
    } else {
      AppendUtf8(text, byte);
    }
  }
  return text;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // NextCodePoint always moves pos on by at least one byte, so the loop ends.
  for (size_t pos = 0; pos < text.size();) bytes.push_back(ToCp1252Byte(NextCodePoint(text, pos)));
  return bytes;
}

}  // namespace bw
