#pragma once
// The one bounds test for numbers read from outside bytes (a card, a
// picture's header, an EXIF block, a boot sector, an executable): does what
// they describe lie wholly inside the bytes at hand? Every step is written so
// that no sum or product can wrap, whatever values damaged or hostile data
// carry; callers test before they add.
#include <cstdint>

namespace bw {

// A table of `count` items of `itemSize` bytes at `offset` lies inside
// `total` bytes.
constexpr bool RangeFits(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t total) {
  if (offset > total) return false;
  if (itemSize != 0 && count > (total - offset) / itemSize) return false;
  return true;
}

// `length` bytes at `offset` lie inside `total` bytes.
constexpr bool SpanFits(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

// The same for values kept signed (stream positions): negatives never fit.
constexpr bool SignedSpanFits(int64_t offset, int64_t length, int64_t total) {
  return offset >= 0 && length >= 0 && total >= 0 &&
         SpanFits(static_cast<uint64_t>(offset), static_cast<uint64_t>(length),
                  static_cast<uint64_t>(total));
}

}  // namespace bw
