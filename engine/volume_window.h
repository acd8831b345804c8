#pragma once
// The reads of one piece of the deep pass's work: through a read path of its
// own (a run of unreadable bytes is counted within the piece), recording what
// could not be read where the piece's owner says, and with one buffer for
// every look at the volume, so that memory stays at the largest window asked
// for. Pieces of work run on several threads each have their own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/deep/fragment_rebuild.h"
#include "engine/volume_read.h"
#include "platform/volume.h"

namespace bw {

class TVolumeWindow {
 public:
  // Unreadable stretches are added to `unreadable` (see AddUnreadable).
  TVolumeWindow(IVolume& volume, const std::atomic<bool>& abortRequested,
                std::vector<TUnreadableRange>& unreadable);

  // Starts another piece of work that records into `unreadable`: a fresh read
  // path, and nothing of the last window reused (what a piece reads does not
  // depend on the piece before it); the buffer's memory is kept.
  void Restart(std::vector<TUnreadableRange>& unreadable);

  // As TVolumeRead::Read.
  size_t ReadInto(uint64_t offset, uint8_t* buffer, size_t length);
  std::vector<uint8_t> Read(uint64_t offset, size_t length);
  // The volume from `offset` on, up to `length` bytes (fewer at its end); a
  // window that overlaps the last one reads only what is new. Valid until the
  // next call.
  TVolumeView View(uint64_t offset, uint64_t length);
  // Frees the buffer.
  void Release();

 private:
  IVolume& volume_;
  const std::atomic<bool>& abortRequested_;
  std::optional<TVolumeRead> read_;
  std::vector<TUnreadableRange>* unreadable_;
  std::vector<uint8_t> window_;
  uint64_t windowBase_ = 0;
};

}  // namespace bw
