#include "engine/remaining_time.h"

#include <cmath>
#include <cstdio>

namespace bw {

std::optional<std::string> RemainingTimeText(int64_t elapsedSeconds, long double progressPercent) {
  if (progressPercent == 0) return std::nullopt;
  const long double e = static_cast<long double>(elapsedSeconds);
  const long double estimate = e / progressPercent * 100 - e;
  // nearbyint follows the current rounding mode: ties go to even by default.
  const long double rounded = std::nearbyint(estimate);
  if (!std::isfinite(rounded) || rounded >= 9.2e18L || rounded <= -9.2e18L) return std::nullopt;
  const int64_t r = static_cast<int64_t>(rounded);
  const int64_t m = r < 0 ? -r : r;
  char text[96];
  std::snprintf(text, sizeof text, "%lld h %lld m %lld s ", static_cast<long long>(m / 3600),
                static_cast<long long>(m % 3600 / 60), static_cast<long long>(m % 60));
  return std::string(text);
}

}  // namespace bw
