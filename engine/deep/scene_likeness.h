#pragma once
// Whether two stretches of image data show the same scene: the test that
// tells shots of one burst from other pictures.
//
// Shots of one scene taken one after another (a burst) share size, tables and
// content and differ only by the sensor's noise; a sibling's tail that falls
// in step with the decoder behind a picture's break fits that picture's seams
// as well as its own continuation would, so no seam can tell them apart. What
// can be seen is that the scene lies on the card more than once: a stretch of
// image data near the break, decoded from the break, shows the scene of the
// continuation found (or of the picture's own first piece) again.
//
// The measure works on the picture at 1/8 scale as the walker keeps it (the
// blocks' DC values), on the steps from each MCU to the one before it: a
// stretch decoded behind another picture's break carries that picture's DC
// predictor, which shifts every value but no step. The probe is slid over
// the picture MCU by MCU (a sibling's data may lie anywhere of its frame),
// and at each shift the steps of both are compared:
//   likeness = median over the MCUs of |probe's step - picture's step|
//              / max(median over the MCUs of |picture's step|, kLikenessFloor)
// with the steps summed over the brightness blocks and the colour samples of
// an MCU. Medians, so that the MCUs a decoder needs to fall in step again
// (a few at the start of a stretch, the join MCU of the picture) do not
// count. Shots of one scene measure near 0, other pictures near 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/deep/scan_walker.h"

namespace bw {

// Below this (pixel levels summed over an MCU's values) a stretch is flat:
// steps are measured against this floor, so that a flat scene shot twice
// still measures alike; see scene_likeness.cpp for the figures.
inline constexpr double kLikenessFloor = 4.0;
// Stretches more alike than this show one scene: shots of one burst measured
// 0 to 0.12 in the table of burst cases, other pictures 0.5 and more.
inline constexpr double kSameScene = 0.2;
// Fewer MCUs than this compared say nothing.
inline constexpr size_t kLeastLikenessMcus = 12;

// Which of an MCU's values are compared.
struct TLikenessLayout {
  int across = 1;   // brightness blocks across an MCU (1 to 4)
  int colours = 0;  // colour components (0 or 2)
};

struct TLikeness {
  double ratio = std::numeric_limits<double>::infinity();  // at the best shift
  int64_t shift = 0;     // picture MCU = probe MCU + shift, at the best
  size_t compared = 0;   // MCUs compared at the best
  double residual = 0;   // the median step difference at the best
  double steps = 0;      // the median step of the picture there
};

// The picture a stretch is measured against, its steps worked out once.
class TSceneLikeness {
 public:
  TSceneLikeness(std::span<const TMcuBrightness> picture, TLikenessLayout layout);

  // The shift at which `probe` fits the picture best (each holds MCUs in
  // decoding order), over every shift that compares at least three quarters
  // of the probe and kLeastLikenessMcus MCUs (a stretch of another shot lies
  // inside the frame; a few MCUs at the frame's edge match anything). A
  // shorter probe gives the default (no likeness).
  TLikeness Best(std::span<const TMcuBrightness> probe) const;

 private:
  // Up to 4 brightness blocks across, top and bottom rows, and 2 colours.
  static constexpr size_t kMaxValues = 10;
  using TStep = std::array<int, kMaxValues>;

  std::vector<TStep> Steps(std::span<const TMcuBrightness> mcus) const;
  int Size(const TStep& step) const;
  int Difference(const TStep& a, const TStep& b) const;

  TLikenessLayout layout_;
  size_t values_ = 0;
  std::vector<TStep> steps_;  // steps_[i]: MCU i + 1 less MCU i
  std::vector<int> firstValues_;  // steps_[i][0], side by side for the first look
};

inline TLikeness BestLikeness(std::span<const TMcuBrightness> picture,
                              std::span<const TMcuBrightness> probe, TLikenessLayout layout) {
  return TSceneLikeness(picture, layout).Best(probe);
}

}  // namespace bw
