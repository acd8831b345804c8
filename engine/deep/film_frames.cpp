/*
 * Tells video frames from pictures: frames whose Huffman-coded header brings no table, and runs of
 * frames of one size and layout at even spacing. FrameLayout gives the number that FindFilmRuns
 * compares between neighbours.
 */
#include "engine/deep/film_frames.h"

#include <cmath>

namespace bw {

bool LacksHuffmanTables(const TSegmentChain& chain) {
  return chain.status == TChainStatus::WellFormed && chain.frame.HuffmanCoded() &&
         !chain.huffmanTables;
}

uint32_t FrameLayout(const TFrameInfo& frame) {
  // Example: a 2x2 first component puts 0x22 in bits 8-15 and a 1x1 second 0x11 in bits 0-7.
  uint32_t layout = uint32_t{frame.sofMarker} << 24 | uint32_t(frame.components.size()) << 16;
  for (size_t c = 0; c < frame.components.size() && c < 2; ++c)
    layout |= uint32_t(frame.components[c].h << 4 | frame.components[c].v) << (8 * (1 - c));
  return layout;
}

std::vector<bool> FindFilmRuns(std::span<const TFrameCandidate> frames, const TFilmRule& rule) {
  std::vector<bool> film(frames.size(), false);
  // Whether frame k + 1 continues a run whose first spacing is `reference`.
  auto follows = [&](size_t k, double reference) {
    const TFrameCandidate &a = frames[k], &b = frames[k + 1];
    if (a.width != b.width || a.height != b.height || a.layout != b.layout) return false;
    // Overlapping frames fail first, which also keeps the gap subtraction from wrapping.
    if (b.offset < a.offset + a.length || b.offset - (a.offset + a.length) > rule.maxGap)
      return false;
    const double spacing = static_cast<double>(b.offset - a.offset);
    // Reference 0 accepts any spacing; with 0.0625 and a first spacing of 1000, later ones must
    // lie within 937.5 to 1062.5.
    return reference == 0 || std::abs(spacing - reference) <= rule.spacingTolerance * reference;
  };
  size_t start = 0;
  while (start < frames.size()) {
    size_t end = start + 1;  // one past the run's last frame
    if (end < frames.size() && follows(start, 0)) {
      const double reference = static_cast<double>(frames[end].offset - frames[start].offset);
      while (end < frames.size() && follows(end - 1, reference)) ++end;
    }
    if (end - start >= rule.minRun)
      for (size_t k = start; k < end; ++k) film[k] = true;
    // A run too short moves on by one frame only.
    start = end - start >= rule.minRun ? end : start + 1;
  }
  return film;
}

}  // namespace bw
