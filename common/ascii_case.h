#pragma once
// Changing the case of the letters A to Z only; every other byte, UTF-8
// sequences included, stays as it is.
#include <string>
#include <string_view>

namespace bw {

std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);

}  // namespace bw
