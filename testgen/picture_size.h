#pragma once
// Frame sizes of the generated camera-like pictures: megapixels picked
// evenly between two bounds, at 4:3, both sides multiples of 8 and at
// least 16.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "testgen/seeded_random.h"

namespace bw::testgen {

struct TFrameSize {
  int width = 0, height = 0;
};

// Throws std::invalid_argument unless 0 < smallest <= largest <= 40.
inline void CheckMegapixelRange(double minMegapixels, double maxMegapixels) {
  if (minMegapixels <= 0 || maxMegapixels < minMegapixels || maxMegapixels > 40)
    throw std::invalid_argument("picture sizes must lie between 0 and 40 megapixels, smallest first");
}

inline TFrameSize PickFrameSize(TSeededRandom& random, double minMegapixels, double maxMegapixels) {
  const double span = std::max(0.0, maxMegapixels - minMegapixels);
  const double megapixels = minMegapixels + span * static_cast<double>(random.Below(1001)) / 1000.0;
  const int width = std::max(
      16, static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 * 4.0 / 3.0) / 8.0)) * 8);
  const int height = std::max(16, static_cast<int>(std::lround(width * 0.75 / 8.0)) * 8);
  return {width, height};
}

}  // namespace bw::testgen
