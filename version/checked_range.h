#pragma once
// The one bounds check for numbers read from a file: a table of `count` items
// of `itemSize` bytes at `offset` lies wholly inside `total` bytes, with no
// step of the arithmetic overflowing.
#include <cstdint>

namespace bw {

constexpr bool RangeFits(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t total) {
  if (offset > total) return false;
  if (itemSize != 0 && count > (total - offset) / itemSize) return false;
  return true;
}

}  // namespace bw
