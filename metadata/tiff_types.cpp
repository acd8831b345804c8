/*
 * Multiplies type size by count in 64 bits, so a count of -1, or a product over INT32_MAX, yields
 * -1 without overflow.
 */
#include "metadata/tiff_types.h"

namespace bw {

int64_t TTiffTagInfo::DataSize() const {
  const int elementSize = ElementSize(DataType);
  if (elementSize == 0) return -1;
  const int64_t size = static_cast<int64_t>(ElementCount) * elementSize;
  return size >= 0 && size <= INT32_MAX ? size : -1;
}

}  // namespace bw
