#pragma once
// Appending numbers in a chosen byte order, for the generators that write
// TIFF and other headers in either order.

#include <cstdint>
#include <vector>

namespace bw::testgen {

inline void Put16(std::vector<uint8_t>& out, uint16_t value, bool bigEndian) {
  if (bigEndian) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
  } else {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  }
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = bigEndian ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

}  // namespace bw::testgen
