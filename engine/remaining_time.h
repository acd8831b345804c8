#pragma once
// The remaining-time estimate shown once a second while a scan runs: the
// elapsed time scaled up by the fraction done, minus the time already spent.
#include <cstdint>
#include <optional>
#include <string>

namespace bw {

// "H h M m S s " (note the trailing blank) from whole elapsed seconds and the
// percent done. No estimate (nullopt) while progress is exactly 0, or when
// the arithmetic fails (overflow, not a number): the display keeps its text.
// Past 100 % the estimate turns negative; its magnitude is shown.
std::optional<std::string> RemainingTimeText(int64_t elapsedSeconds, long double progressPercent);

}  // namespace bw
