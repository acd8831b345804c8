#pragma once
// Removes leading and/or trailing bytes up to and including the space (0x00..0x20).
#include <string>
#include <string_view>

namespace bw {

std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

}  // namespace bw
