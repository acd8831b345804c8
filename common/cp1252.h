#pragma once
// Bytes of the Windows-1252 code page to UTF-8 text. ASCII maps to itself,
// zero bytes are kept, and the five bytes the code page leaves undefined map to
// the C1 control characters of the same value.
#include <string>
#include <string_view>

namespace bw {

std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace bw
