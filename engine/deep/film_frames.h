#pragma once
// Frames of a video (motion JPEG) are not pictures to give back: they come
// without Huffman tables (the decoder's standard ones are meant), or as runs
// of frames of one size at even spacing.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/deep/segment_chain.h"

namespace bw {

// A Huffman-coded frame whose header brought no Huffman table.
bool LacksHuffmanTables(const TSegmentChain& chain);

struct TFrameCandidate {
  uint64_t offset = 0;  // of its first byte on the volume
  uint64_t length = 0;
  uint16_t width = 0, height = 0;
  uint32_t layout = 0;  // frame type and sampling: FrameLayout()
};

// Frame type, component count and sampling factors in one number: frames of
// one video share it.
uint32_t FrameLayout(const TFrameInfo& frame);

struct TFilmRule {
  size_t minRun = 4;  // frames in a run
  double spacingTolerance =
      0.0625;  // each start-to-start distance within this share of the run's first one
  uint64_t maxGap = 64 * 1024;  // bytes between one frame's end and the next one's start
};

// For frames sorted by offset: true for each one that lies in a run of at
// least minRun consecutive frames of the same size and layout whose starts
// are evenly spaced and close behind each other.
std::vector<bool> FindFilmRuns(std::span<const TFrameCandidate> frames, const TFilmRule& rule = {});

}  // namespace bw
