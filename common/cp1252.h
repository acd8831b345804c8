#pragma once
// Windows-1252 code page bytes to UTF-8 text and back. ASCII maps to itself,
// zero bytes are kept, and the five bytes the code page leaves undefined map to
// the C1 control characters of the same value.
#include <string>
#include <string_view>

namespace bw {

std::string Cp1252ToUtf8(std::string_view bytes);

// Characters the code page lacks, and malformed UTF-8, become '?', as the
// system's conversion does by default.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace bw
