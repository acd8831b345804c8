#pragma once
// How well two rows of MCUs fit together at 1/8 scale. Where a picture's own
// data give way to other bytes, the blocks below the seam come from another
// picture or from noise, and, since each block's brightness is coded as a
// difference to the one before, everything behind the seam is shifted by
// whatever the decoder stood at: the seam shows a step, and a shift, that the
// picture's own rows do not show.

#include <cstdint>
#include <vector>

#include "engine/deep/scan_walker.h"

namespace bw {

struct TSeamStats {
  double step = 0;  // mean absolute difference across the seam, brightness and colour
  // Absolute median signed difference, summed over brightness and colour: a
  // shift of everything below the seam, which an edge across part of the
  // picture does not give.
  double shift = 0;
};

class TSeamMeter {
 public:
  TSeamMeter(uint32_t mcusPerRow, int brightnessAcross, int colourComponents);

  // Over the seams above MCUs [from, to); MCUs of the first row have none.
  TSeamStats Measure(const std::vector<TMcuBrightness>& b, uint64_t from, uint64_t to) const;

  // The median of the per-row measures of the rows wholly inside
  // [from, to): what this picture's seams look like.
  TSeamStats Typical(const std::vector<TMcuBrightness>& b, uint64_t from, uint64_t to) const;

  uint32_t McusPerRow() const { return mcusPerRow_; }

 private:
  uint32_t mcusPerRow_;
  int across_;
  int colours_;
};

}  // namespace bw
