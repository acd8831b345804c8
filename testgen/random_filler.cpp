/*
 * Fills a buffer with seeded random bytes, then alters one byte of every picture-start pattern
 * that lies wholly inside it, so that no start survives in the filler.
 */
#include "testgen/random_filler.h"

#include <cstring>

namespace bw::testgen {

void RemovePictureStarts(uint8_t* data, size_t size) {
  if (size < 4) return;
  const uint8_t* end = data + size - 3;
  uint8_t* p = data;
  while (p < end) {
    p = static_cast<uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
    if (!p) return;
    // memchr searches only up to end, so p[3] always lies inside the buffer, and p advances by one
    // so overlapping candidates are still checked.
    if (p[1] == 0xD8 && p[2] == 0xFF && (p[3] == 0xE0 || p[3] == 0xE1)) p[1] = 0xD7;
    ++p;
  }
}

void FillRandomWithoutPictureStarts(TSeededRandom& random, uint8_t* data, size_t size) {
  random.Fill(data, size);
  RemovePictureStarts(data, size);
}

}  // namespace bw::testgen
