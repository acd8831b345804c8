#include "engine/deep/scene_likeness.h"

#include <algorithm>
#include <cstdlib>

namespace bw {

namespace {

// The probe's MCUs with the largest steps are compared first at each shift;
// a shift at which several of them differ by more than the bound below
// cannot fit, and the rest is not looked at. The bound is twice what the
// decision allows, and a few levels more for the noise of two shots at
// single MCUs.
constexpr size_t kAnchors = 8;
constexpr size_t kAnchorMisses = 3;
constexpr double kAnchorNoise = 6;

double LikenessMedian(std::vector<int>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

TSceneLikeness::TSceneLikeness(std::span<const TMcuBrightness> picture, TLikenessLayout layout)
    : layout_(layout) {
  layout_.across = std::clamp(layout_.across, 1, 4);
  layout_.colours = std::clamp(layout_.colours, 0, 2);
  values_ = static_cast<size_t>(2 * layout_.across + layout_.colours);
  steps_ = Steps(picture);
  firstValues_.reserve(steps_.size());
  for (const TStep& step : steps_) firstValues_.push_back(step[0]);
}

std::vector<TSceneLikeness::TStep> TSceneLikeness::Steps(
    std::span<const TMcuBrightness> mcus) const {
  std::vector<TStep> steps(mcus.size() > 1 ? mcus.size() - 1 : 0);
  for (size_t i = 0; i < steps.size(); ++i) {
    const TMcuBrightness &a = mcus[i], &b = mcus[i + 1];
    size_t k = 0;
    for (int h = 0; h < layout_.across; ++h) {
      const size_t x = static_cast<size_t>(h);
      steps[i][k++] = b.top[x] - a.top[x];
      steps[i][k++] = b.bottom[x] - a.bottom[x];
    }
    for (int c = 0; c < layout_.colours; ++c)
      steps[i][k++] = b.colour[static_cast<size_t>(c)] - a.colour[static_cast<size_t>(c)];
  }
  return steps;
}

int TSceneLikeness::Size(const TStep& s) const {
  int sum = 0;
  for (size_t k = 0; k < values_; ++k) sum += std::abs(s[k]);
  return sum;
}

int TSceneLikeness::Difference(const TStep& a, const TStep& b) const {
  int sum = 0;
  for (size_t k = 0; k < values_; ++k) sum += std::abs(a[k] - b[k]);
  return sum;
}

TLikeness TSceneLikeness::Best(std::span<const TMcuBrightness> probe) const {
  TLikeness best;
  const std::vector<TStep>& p = steps_;
  const std::vector<TStep> q = Steps(probe);
  if (q.size() < kLeastLikenessMcus || p.size() < kLeastLikenessMcus) return best;

  std::vector<int> sizes(q.size());
  for (size_t j = 0; j < q.size(); ++j) sizes[j] = Size(q[j]);
  std::vector<size_t> anchors(q.size());
  for (size_t j = 0; j < q.size(); ++j) anchors[j] = j;
  const size_t anchorCount = std::min(kAnchors, anchors.size());
  std::partial_sort(anchors.begin(), anchors.begin() + static_cast<std::ptrdiff_t>(anchorCount),
                    anchors.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  anchors.resize(anchorCount);
  std::vector<int> probeSizes = sizes;
  const double bound =
      2 * kSameScene * std::max(LikenessMedian(probeSizes), kLikenessFloor) + kAnchorNoise;
  // The first value of the first anchor alone, over every shift, before the rest.
  const int64_t first = static_cast<int64_t>(anchors[0]);
  const int firstValue = q[anchors[0]][0];
  const int firstBound = static_cast<int>(bound);

  const int64_t pn = static_cast<int64_t>(p.size()), qn = static_cast<int64_t>(q.size());
  // A stretch of another shot lies inside the frame: most of it is compared.
  const int64_t least =
      std::max(static_cast<int64_t>(kLeastLikenessMcus), (3 * qn + 3) / 4);
  std::vector<int> residuals, energies;
  for (int64_t shift = least - qn; shift <= pn - least; ++shift) {
    const int64_t at0 = first + shift;
    if (at0 >= 0 && at0 < pn &&
        std::abs(firstValues_[static_cast<size_t>(at0)] - firstValue) > firstBound)
      continue;
    size_t misses = 0;
    for (const size_t a : anchors) {
      const int64_t at = static_cast<int64_t>(a) + shift;
      if (at < 0 || at >= pn) continue;
      if (Difference(q[a], p[static_cast<size_t>(at)]) > bound && ++misses >= kAnchorMisses) break;
    }
    if (misses >= kAnchorMisses) continue;
    const int64_t from = std::max<int64_t>(0, -shift), to = std::min<int64_t>(qn, pn - shift);
    residuals.clear();
    energies.clear();
    for (int64_t j = from; j < to; ++j) {
      const TStep& s = p[static_cast<size_t>(j + shift)];
      residuals.push_back(Difference(q[static_cast<size_t>(j)], s));
      energies.push_back(Size(s));
    }
    const double residual = LikenessMedian(residuals), steps = LikenessMedian(energies);
    const double ratio = residual / std::max(steps, kLikenessFloor);
    if (ratio < best.ratio) best = TLikeness{ratio, shift, residuals.size(), residual, steps};
  }
  return best;
}

}  // namespace bw
