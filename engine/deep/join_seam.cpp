#include "engine/deep/join_seam.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bw {

namespace {

// Fewer of the picture's own edges than this say too little about it.
constexpr size_t kLeastReferenceEdges = 2;
// Below this mean residual per component (in grey levels) every edge looks
// alike: smooth and flat pictures are measured against this floor instead of
// their own near-zero edges, so that the rounding of the decoded samples
// (about 0.5 per component on a residual of four samples) does not make a
// join stand out.
constexpr double kReferenceFloor = 1.0;
// An MCU of the picture's own may hold a hard edge of the scene and measure
// up to three times the mean of its neighbours' edges; a join MCU made of two
// streams' bits measures ten times and more on all four of its edges.
constexpr double kMcuAllowance = 2.5;
// A hard horizontal edge of the scene that runs along an MCU boundary
// shifts that seam as a whole: a picture's own seams were seen at up to twice
// the shift of their single edges.
constexpr double kShiftAllowance = 2.0;
// MCUs from the join MCU on whose four edges are looked at.
constexpr uint64_t kJoinMcusChecked = 3;

// One MCU edge: the mean residual across it, per component, with and without
// its sign.
struct TEdge {
  bool valid = false;
  std::array<double, 3> signedMean{}, absMean{};
  double Abs() const { return absMean[0] + absMean[1] + absMean[2]; }
};

class TSeamPixels {
 public:
  TSeamPixels(const TSeamGeometry& g, std::span<const uint8_t> rows, unsigned first)
      : g_(g), rows_(rows), first_(first) {
    const size_t stride = size_t{g.width} * g.components;
    end_ = first + static_cast<unsigned>(stride ? rows.size() / stride : 0);
  }

  // Across the top edge of MCU k.
  TEdge Top(uint64_t k) const {
    TEdge edge;
    if (Row(k) == 0 || Row(k) >= g_.McuRows()) return edge;
    const unsigned y = Row(k) * g_.mcuHeight;
    const unsigned x0 = Col(k) * g_.mcuWidth, x1 = std::min(g_.width, x0 + g_.mcuWidth);
    for (unsigned c = 0; c < g_.components; ++c) {
      const unsigned s = g_.stepY[c];
      if (y < first_ + 2 * s || y + s >= end_) continue;
      Accumulate(edge, c, x0, x1, g_.stepX[c], [&](unsigned x, int i) {
        return At(x, static_cast<unsigned>(static_cast<int>(y) + i * static_cast<int>(s)), c);
      });
    }
    return edge;
  }

  // Across the left edge of MCU k.
  TEdge Left(uint64_t k) const {
    TEdge edge;
    if (Col(k) == 0 || Row(k) >= g_.McuRows()) return edge;
    const unsigned x = Col(k) * g_.mcuWidth;
    const unsigned y0 = std::max(first_, Row(k) * g_.mcuHeight);
    const unsigned y1 = std::min({end_, g_.height, Row(k) * g_.mcuHeight + g_.mcuHeight});
    for (unsigned c = 0; c < g_.components; ++c) {
      const unsigned s = g_.stepX[c];
      if (x < 2 * s || x + s >= g_.width) continue;
      Accumulate(edge, c, y0, y1, g_.stepY[c], [&](unsigned y, int i) {
        return At(static_cast<unsigned>(static_cast<int>(x) + i * static_cast<int>(s)), y, c);
      });
    }
    return edge;
  }

  uint64_t Count() const { return uint64_t{g_.McusPerRow()} * g_.McuRows(); }
  unsigned PerRow() const { return g_.McusPerRow(); }

 private:
  // `sample(along, i)`: the sample i steps across the edge (-2, -1 before it, 0, 1 behind it).
  template <class F>
  static void Accumulate(TEdge& edge, unsigned c, unsigned from, unsigned to, unsigned step,
                         F sample) {
    double sum = 0, abs = 0;
    unsigned n = 0;
    for (unsigned t = from; t < to; t += step, ++n) {
      const double a2 = sample(t, -2), a1 = sample(t, -1), b1 = sample(t, 0), b2 = sample(t, 1);
      // The step across the edge less the gradient on either side of it.
      const double r = (b1 - a1) - ((a1 - a2) + (b2 - b1)) / 2;
      sum += r;
      abs += std::abs(r);
    }
    if (n == 0) return;
    edge.valid = true;
    edge.signedMean[c] = sum / n;
    edge.absMean[c] = abs / n;
  }

  unsigned Row(uint64_t k) const { return static_cast<unsigned>(k / g_.McusPerRow()); }
  unsigned Col(uint64_t k) const { return static_cast<unsigned>(k % g_.McusPerRow()); }
  double At(unsigned x, unsigned y, unsigned c) const {
    return rows_[((size_t{y} - first_) * g_.width + x) * g_.components + c];
  }

  const TSeamGeometry& g_;
  std::span<const uint8_t> rows_;
  unsigned first_, end_ = 0;
};

// Edges gathered: their mean residual, the mean size of their own shifts,
// and their shift taken together (which a shift of everything behind a join
// builds up and a picture's own edges, shifting either way, do not).
struct TEdges {
  size_t count = 0;
  double abs = 0, shiftEach = 0;
  std::array<double, 3> shift{};
  void Add(const TEdge& e) {
    if (!e.valid) return;
    ++count;
    abs += e.Abs();
    for (size_t c = 0; c < 3; ++c) {
      shift[c] += e.signedMean[c];
      shiftEach += std::abs(e.signedMean[c]);
    }
  }
  double Abs() const { return count ? abs / static_cast<double>(count) : 0; }
  double ShiftEach() const { return count ? shiftEach / static_cast<double>(count) : 0; }
  double Shift() const {
    if (!count) return 0;
    return (std::abs(shift[0]) + std::abs(shift[1]) + std::abs(shift[2])) /
           static_cast<double>(count);
  }
};

}  // namespace

std::pair<unsigned, unsigned> SeamRows(const TSeamGeometry& g, uint64_t joinMcu) {
  const unsigned row = g.McusPerRow() ? static_cast<unsigned>(joinMcu / g.McusPerRow()) : 0;
  const unsigned first = row >= 2 ? (row - 2) * g.mcuHeight : 0;
  const unsigned end = static_cast<unsigned>(
      std::min<uint64_t>(g.height, (uint64_t{row} + 3) * g.mcuHeight));
  return {std::min(first, end), end};
}

TJoinSeam MeasureJoinSeam(const TSeamGeometry& g, std::span<const uint8_t> rows,
                          uint64_t joinMcu) {
  TJoinSeam seam;
  if (g.width == 0 || g.height == 0 || g.components == 0 || g.components > 3) return seam;
  const TSeamPixels p(g, rows, SeamRows(g, joinMcu).first);
  const uint64_t w = p.PerRow(), m = joinMcu, count = p.Count();
  if (m >= count) return seam;

  // The staircase: tops of the join's row from the join on, tops of the next
  // row before it, and the join MCU's left edge.
  TEdges join;
  for (uint64_t k = m; k < std::min(count, m + w); ++k) join.Add(p.Top(k));
  join.Add(p.Left(m));

  // The picture's own edges in the same columns, one MCU row above the
  // staircase (the first piece's) and one below it (the next piece's): the
  // same content, so a scene with more detail in some rows than in others
  // does not make its own seam stand out.
  TEdges reference;
  for (uint64_t k = m; k < std::min(count, m + w); ++k) {
    if (k >= w) reference.Add(p.Top(k - w));
    if (k + w < count) reference.Add(p.Top(k + w));
  }
  if (m >= w) reference.Add(p.Left(m - w));
  if (m + w < count) reference.Add(p.Left(m + w));

  double worst = 0;
  for (uint64_t k = m; k < std::min(count, m + kJoinMcusChecked); ++k) {
    TEdges edges;
    edges.Add(p.Top(k));
    edges.Add(p.Left(k));
    if (k + w < count) edges.Add(p.Top(k + w));
    if ((k + 1) % w != 0) edges.Add(p.Left(k + 1));
    worst = std::max(worst, edges.Abs());
  }

  if (join.count == 0 || reference.count < kLeastReferenceEdges) return seam;
  seam.measurable = true;
  seam.join = join.Abs();
  seam.reference = reference.Abs();
  seam.shift = join.Shift();
  seam.referenceShift = reference.ShiftEach();
  seam.worstMcu = worst;
  const double floor = kReferenceFloor * g.components;
  const double base = std::max(seam.reference, floor);
  seam.score =
      std::max({seam.join / base, seam.worstMcu / (kMcuAllowance * base),
                seam.shift / (kShiftAllowance * std::max(seam.referenceShift, floor))});
  return seam;
}

}  // namespace bw
