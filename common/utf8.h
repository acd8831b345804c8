#pragma once
// Building UTF-8 text from code points and from UTF-16 little-endian bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bw {

// Appends one code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& text, char32_t codePoint);

// Decodes `unitCount` UTF-16 units stored little-endian at `bytes`; a lone
// surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount);

}  // namespace bw
