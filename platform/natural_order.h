#pragma once
// Orders device names as a person would: runs of digits compare by value, so
// loop2 comes before loop10 and sdb2 before sdb10.
#include <string_view>

namespace bw {

bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace bw
