#pragma once
// The one bounds test for every read inside an EXIF block: does the range of
// `length` bytes at `position` lie within a block of `blockSize` bytes? Written
// so that no sum can overflow, whatever the damaged values are.
#include <cstdint>

namespace bw {

constexpr bool RangeInBlock(int64_t blockSize, int64_t position, int64_t length) {
  return position >= 0 && length >= 0 && position <= blockSize && length <= blockSize - position;
}

}  // namespace bw
