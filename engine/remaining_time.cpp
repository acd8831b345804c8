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
  // An estimate that does not fit a signed 64-bit integer is an arithmetic
  // fault: the display keeps its text. Both bounds are exact in long double.
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (!std::isfinite(rounded) || rounded >= kLimit || rounded < -kLimit) return std::nullopt;
  const int64_t r = static_cast<int64_t>(rounded);
  // The magnitude of -2^63 still fits an unsigned 64-bit integer.
  const uint64_t m = r < 0 ? uint64_t{0} - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
  char text[96];
  std::snprintf(
      text, sizeof text, "%llu h %llu m %llu s ", static_cast<unsigned long long>(m / 3600),
      static_cast<unsigned long long>(m % 3600 / 60), static_cast<unsigned long long>(m % 60));
  return std::string(text);
}

}  // namespace bw
