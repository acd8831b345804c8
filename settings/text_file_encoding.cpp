/*
 * Converts a settings file's bytes to UTF-8 text and back, and records the encoding found so that
 * EncodeTextFile can write the text in that same form. Decoding tries the three byte-order marks
 * in turn and falls back to Windows-1252.
 */
#include "settings/text_file_encoding.h"

#include <cstdint>

#include "common/cp1252.h"
#include "common/utf8.h"

namespace bw {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

TDecodedText DecodeTextFile(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) {
    // Kept byte for byte, so that a read and a write change nothing the program did not.
    return {std::string(bytes.substr(kUtf8Mark.size())), TTextEncoding::Utf8};
  }
  if (bytes.starts_with(kUtf16LeMark)) {
    const std::string_view units = bytes.substr(kUtf16LeMark.size());
    // Two bytes make one UTF-16 unit, so 6 bytes after the mark give 3 units.
    return {Utf16LeToUtf8(Bytes(units), units.size() / 2), TTextEncoding::Utf16Le};
  }
  if (bytes.starts_with(kUtf16BeMark)) {
    const std::string_view units = bytes.substr(kUtf16BeMark.size());
    return {Utf16BeToUtf8(Bytes(units), units.size() / 2), TTextEncoding::Utf16Be};
  }
  return {Cp1252ToUtf8(bytes), TTextEncoding::Ansi};
}

std::string EncodeTextFile(std::string_view text, TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Utf8:
      return std::string(kUtf8Mark) + std::string(text);
    case TTextEncoding::Utf16Le:
      return std::string(kUtf16LeMark) + Utf8ToUtf16(text, false);
    case TTextEncoding::Utf16Be:
      return std::string(kUtf16BeMark) + Utf8ToUtf16(text, true);
    case TTextEncoding::Ansi:
      break;
  }
  // Reached for Ansi and for any value outside the enumerators. No mark is written, so
  // DecodeTextFile reads the result back as Windows-1252.
  return Utf8ToCp1252(text);
}

}  // namespace bw
