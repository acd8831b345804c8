#pragma once
// Building UTF-8 text from code points and from UTF-16 bytes, and back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bw {

// Appends one code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& text, char32_t codePoint);

// Decodes `unitCount` UTF-16 units stored little-endian at `bytes`; a lone
// surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount);

// The same for units stored big-endian.
std::string Utf16BeToUtf8(const uint8_t* bytes, size_t unitCount);

// Decodes the code point that starts at `pos` and moves `pos` past it. A
// malformed, overlong or surrogate sequence gives U+FFFD and moves one byte on.
// `pos` must be below text.size().
char32_t NextCodePoint(std::string_view text, size_t& pos);

// Encodes UTF-8 text as UTF-16 bytes in the given byte order, without a
// byte-order mark; malformed bytes become U+FFFD.
std::string Utf8ToUtf16(std::string_view text, bool bigEndian);

}  // namespace bw
