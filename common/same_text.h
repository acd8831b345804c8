#pragma once
// Text comparison without regard to the case of the letters A to Z; other
// bytes compare as they are.
#include <string_view>

namespace bw {

bool SameText(std::string_view a, std::string_view b);

}  // namespace bw
