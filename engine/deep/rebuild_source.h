#pragma once
// Where a rebuild reads the volume: the stretch around the picture's start is
// in memory at once (a window), any other cluster is read when it is asked
// for, so that the rest of a picture can be looked for anywhere on the volume
// without holding the volume in memory.

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <map>
#include <vector>

#include "engine/deep/fragment_rebuild.h"

namespace bw {

// Reads up to `length` bytes at `offset` into `into`; returns how many (fewer
// only at the volume's end).
using TFarRead = std::function<size_t(uint64_t offset, uint8_t* into, size_t length)>;

class TRebuildSource {
 public:
  // The volume holds `volumeEnd` bytes. Bytes outside `window` are read
  // through `readFar` and kept until `farKept` more bytes have been read.
  TRebuildSource(TVolumeView window, uint64_t volumeEnd, TFarRead readFar,
                 size_t farKept = size_t{32} << 20);
  // The whole volume in memory (tests, small volumes).
  explicit TRebuildSource(TVolumeView whole)
      : window_(whole), volumeEnd_(whole.End()), farKept_(0) {}

  // [offset, offset + length), fewer at the volume's end. A span inside the
  // window stays valid as long as the source; one read from outside it stays
  // valid until `farKept` bytes more have been read from outside (a span
  // longer than that is valid until the next read from outside).
  std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length);

  const TVolumeView& Window() const { return window_; }
  // For the next picture: what was read from outside stays kept (the first
  // bytes of clusters many pictures try).
  void SetWindow(TVolumeView window) { window_ = window; }
  uint64_t VolumeEnd() const { return volumeEnd_; }
  uint64_t FarBytesRead() const { return farRead_; }

 private:

  TVolumeView window_;
  uint64_t volumeEnd_ = 0;
  TFarRead readFar_;
  size_t farKept_ = 0;
  std::map<uint64_t, std::vector<uint8_t>> kept_;  // by offset
  std::deque<uint64_t> keptOrder_;                 // oldest first
  size_t keptBytes_ = 0;
  uint64_t farRead_ = 0;
};

}  // namespace bw
