#pragma once
// The progress bar during a download: the share of the file received, where
// the first byte is counted before any has arrived, so that the bar shows
// 100 × (1 + received) ÷ length, rounded half to even and kept within 0..100.
#include <algorithm>
#include <cstdint>

namespace bw {

constexpr int DownloadBarPosition(uint64_t received, uint64_t length) {
  if (length == 0) return 0;
  // Exact in integers: a file is at most a few hundred MiB, so 100 × it fits.
  const uint64_t numerator = 100 * (received + 1);
  uint64_t quotient = numerator / length;
  const uint64_t twiceRest = 2 * (numerator % length);
  if (twiceRest > length || (twiceRest == length && quotient % 2 == 1)) ++quotient;
  return static_cast<int>(std::min<uint64_t>(quotient, 100));
}

}  // namespace bw
