#pragma once
// What one scan did, for the summary a front end prints at its end.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/block_reader.h"

namespace bw {

enum class TScanEnding : uint8_t { NotRun, Completed, Aborted, Failed };

struct TScanSummary {
  TScanEnding ending = TScanEnding::NotRun;
  int32_t picturesSaved = 0;
  uint64_t leftOutByFilter = 0;
  uint64_t metadataUnreadable = 0;
  uint64_t bytesRead = 0;
  uint64_t volumeSize = 0;
  std::vector<TUnreadableRange> unreadable;
  double seconds = 0;
  std::string failure;  // why a failed scan stopped (English, with the system's cause)
  // The deep scan's second pass, when it ran.
  bool deep = false;
  uint64_t wideStartPictures = 0;
  uint64_t picturesRebuilt = 0;
  uint64_t picturesGivenUp = 0;
  uint64_t givenUpAtLimit = 0;  // of those, where a limit of the search ended it
  uint64_t filmFramesSkipped = 0;
  std::string rebuildSkipped;  // why no picture could be rebuilt, when so
};

// How many unreadable ranges the summary lists one by one.
inline constexpr size_t kListedUnreadableRanges = 20;

// Several lines, each ending with '\n'; labels in English, the ending's
// status text translated.
std::string FormatSummary(const TScanSummary& summary);

// "0-511 (512 bytes)": the first and last byte offsets and the length.
std::string UnreadableRangeText(const TUnreadableRange& range);

// Bytes per second in MB/s (10^6 bytes); 0 when no time passed.
double MegabytesPerSecond(uint64_t bytes, double seconds);

}  // namespace bw
