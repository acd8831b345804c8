#pragma once
// How well a picture's pixels fit together where two of its pieces meet.
//
// The decoder stops reading one piece and goes on in the next in the middle
// of an MCU (the join MCU): every MCU before it is the first piece's, every
// MCU from it on the next piece's. The seam between them is a staircase of
// MCU edges: the tops of the join MCU's row from the join on, the tops of the
// next row before it, and the left edge of the join MCU. Where the pieces
// belong together, those edges look like the picture's own MCU edges; where
// the next piece is another picture's (or the same scene shot again), the
// edges show the step of other content, a shift of everything behind the join
// (a DC predictor carried over from other data), or a join MCU made of two
// streams' bits.
//
// Each edge is measured on full-resolution pixels, brightness and both colour
// components, as the residual of the step across it after the gradient on
// both sides is taken out: smooth pictures then measure near zero on their
// own edges and a shift stands out however flat the picture is.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace bw {

// The layout of the decoded picture the measure works on.
struct TSeamGeometry {
  unsigned width = 0, height = 0;  // pixels
  unsigned components = 1;         // 1 (grey) or 3 (Y, Cb, Cr) per pixel
  unsigned mcuWidth = 8, mcuHeight = 8;
  // Pixels per sample of each component: a colour component sampled at half
  // resolution repeats each sample over 2 pixels.
  std::array<unsigned, 3> stepX{1, 1, 1}, stepY{1, 1, 1};

  unsigned McusPerRow() const { return (width + mcuWidth - 1) / mcuWidth; }
  unsigned McuRows() const { return (height + mcuHeight - 1) / mcuHeight; }
};

// The rows [first, end) of the picture a measure at `joinMcu` needs: two
// MCU rows above the join's row, the join's row and the two below it.
std::pair<unsigned, unsigned> SeamRows(const TSeamGeometry& geometry, uint64_t joinMcu);

// Residuals are summed over the components, in grey levels.
struct TJoinSeam {
  bool measurable = false;  // false when the picture has no edge to compare with
  double join = 0;          // mean residual over the staircase of join edges
  double reference = 0;     // mean residual over the picture's own edges near the join
  double shift = 0;         // the signed residual over the whole staircase, per edge
  double referenceShift = 0;  // the signed residual of each own edge, on average
  double worstMcu = 0;      // the mean over the four edges of the worst MCU at the join
  // How far the join stands out from the picture's own edges, the largest of
  // join / reference, shift / (kShiftAllowance × referenceShift) and
  // worstMcu / (kMcuAllowance × reference), each against a floor for flat
  // pictures: about 1 or below for a picture's own seam.
  double score = 0;
};

// `rows` holds the picture rows SeamRows() names, each width × components
// bytes. The reference is the picture's own MCU edges in the same columns,
// one row of MCUs above the staircase and one below it, so a join in the
// first rows is measured too.
TJoinSeam MeasureJoinSeam(const TSeamGeometry& geometry, std::span<const uint8_t> rows,
                          uint64_t joinMcu);

}  // namespace bw
