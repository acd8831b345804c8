#pragma once
// Strict text-to-integer conversion of the classic run-time library:
//   spaces* [+-]? ( '$' | 'x' | 'X' | '0x' | '0X' )? digits
// with at least one digit (hexadecimal after a prefix) and nothing after them.
// A zero byte, a trailing space or a value outside 32 bits fails.
#include <cstdint>
#include <optional>
#include <string_view>

namespace bw {

std::optional<int32_t> TryStrToInt(std::string_view text);

}  // namespace bw
