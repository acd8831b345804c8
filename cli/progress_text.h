#pragma once
// The progress the command line prints on stderr: a bar redrawn in place on
// a terminal, one plain line per block otherwise.
#include <cstdint>
#include <string>

namespace bw {

struct TProgressState {
  uint64_t bytesRead = 0;
  uint64_t totalSize = 0;
  int32_t restored = 0;
  int64_t elapsedSeconds = 0;
  uint64_t deepChecked = 0;  // the deep scan's second pass, when deepTotal > 0
  uint64_t deepTotal = 0;
};

// min(100, bytes read × 100 / size); 0 for a volume of unknown size.
long double PercentRead(uint64_t bytesRead, uint64_t totalSize);

// "0 h 3 m 12 s " as the window shows it, or "Estimating..." (translated)
// while nothing has been read.
std::string RemainingText(const TProgressState& state);

// "[########............]  42 %   17 pictures   0 h 3 m 12 s left", fitting
// into `width` columns; in the deep scan's second pass the bar counts its
// candidates: "[####................]  deep scan 12 of 176   17 pictures".
std::string ProgressBarText(const TProgressState& state, int width = 80);

// "42 % read (22020096 of 52428800 bytes), 17 pictures, 0 h 3 m 12 s left";
// in the deep scan's second pass "deep scan: 12 of 176 checked, 17 pictures".
std::string ProgressLineText(const TProgressState& state);

}  // namespace bw
