/*
 * Measures how well each MCU row meets the row above it, at 1/8 scale. Measure compares every
 * MCU's top blocks with the bottom blocks of the MCU one row up. Typical runs Measure one row at a
 * time and keeps the medians, giving this picture's usual seam to hold a single seam against.
 */
#include "engine/deep/seam_meter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bw {

TSeamMeter::TSeamMeter(uint32_t mcusPerRow, int brightnessAcross, int colourComponents)
    : mcusPerRow_(mcusPerRow),
      across_(std::clamp(brightnessAcross, 1, 4)),
      colours_(std::clamp(colourComponents, 0, 2)) {}

TSeamStats TSeamMeter::Measure(const std::vector<TMcuBrightness>& b, uint64_t from,
                               uint64_t to) const {
  // Row 0 has no row above it, so the range starts at mcusPerRow_ or later. `to` stops at the MCUs
  // decoded so far, and an empty range gives zero stats.
  from = std::max<uint64_t>(from, mcusPerRow_);
  to = std::min<uint64_t>(to, b.size());
  if (to <= from) return {};
  double step = 0;
  std::array<std::vector<double>, 3> differences;
  for (uint64_t m = from; m < to; ++m) {
    const TMcuBrightness &below = b[m], &above = b[m - mcusPerRow_];
    double luma = 0;
    for (int h = 0; h < across_; ++h)
      luma += below.top[static_cast<size_t>(h)] - above.bottom[static_cast<size_t>(h)];
    // Averaging over the blocks keeps one scale for 1 to 4 blocks across: differences of 4 and -2
    // over 2 blocks give 1.
    luma /= across_;
    step += std::abs(luma);
    differences[0].push_back(luma);
    for (int c = 0; c < colours_; ++c) {
      const double d = below.colour[static_cast<size_t>(c)] - above.colour[static_cast<size_t>(c)];
      step += std::abs(d);
      differences[static_cast<size_t>(c) + 1].push_back(d);
    }
  }
  const double n = static_cast<double>(to - from);
  TSeamStats stats;
  stats.step = step / n;
  // Each channel keeps its signed median (the upper middle for an even count) and adds its
  // absolute value. Colour channels the layout leaves out stay empty and are skipped.
  for (std::vector<double>& d : differences) {
    if (d.empty()) continue;
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
    stats.shift += std::abs(d[d.size() / 2]);
  }
  return stats;
}

TSeamStats TSeamMeter::Typical(const std::vector<TMcuBrightness>& b, uint64_t from,
                               uint64_t to) const {
  std::vector<double> steps, shifts;
  // Only rows that start at or after `from` count, and never row 0. With 10 MCUs per row, from 15
  // and to 47, rows 2 and 3 are measured; row 4 would need `to` to reach 50.
  const uint64_t firstRow = std::max<uint64_t>(1, (from + mcusPerRow_ - 1) / mcusPerRow_);
  for (uint64_t row = firstRow; (row + 1) * mcusPerRow_ <= to; ++row) {
    const TSeamStats s = Measure(b, row * mcusPerRow_, (row + 1) * mcusPerRow_);
    steps.push_back(s.step);
    shifts.push_back(s.shift);
  }
  if (steps.empty()) return {};
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return TSeamStats{median(steps), median(shifts)};
}

}  // namespace bw
