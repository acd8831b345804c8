/*
 * Serves volume bytes to a rebuild. A request inside the in-memory window is a slice of it. Any
 * other is read through the far-read callback and kept in a map keyed by offset, with a queue
 * recording arrival order for eviction. Each far read adds to the far-byte count and to the kept
 * total, and eviction brings that total back under the bound.
 */
#include "engine/deep/rebuild_source.h"

#include <algorithm>

namespace bw {

TRebuildSource::TRebuildSource(TVolumeView window, uint64_t volumeEnd, TFarRead readFar,
                               size_t farKept)
    : window_(window), volumeEnd_(volumeEnd), readFar_(std::move(readFar)), farKept_(farKept) {}

std::span<const uint8_t> TRebuildSource::Bytes(uint64_t offset, uint64_t length) {
  // Nothing lies at or past the volume's end, and a longer request is cut there: 100 bytes asked
  // at volumeEnd - 40 give 40.
  if (offset >= volumeEnd_) return {};
  length = std::min(length, volumeEnd_ - offset);
  if (offset >= window_.base && offset + length <= window_.End())
    return window_.Slice(offset, length);
  if (!readFar_) return window_.Slice(offset, length);
  // upper_bound finds the first kept read starting after offset, so the one before it is the
  // nearest that starts at or before offset; only it is tried for covering the request.
  auto it = kept_.upper_bound(offset);
  if (it != kept_.begin()) {
    --it;
    if (offset + length <= it->first + it->second.size())
      return std::span<const uint8_t>(it->second)
          .subspan(static_cast<size_t>(offset - it->first), static_cast<size_t>(length));
  }
  // Kept already but shorter than asked: read again whole.
  if (const auto same = kept_.find(offset); same != kept_.end()) {
    keptBytes_ -= same->second.size();
    kept_.erase(same);
    keptOrder_.erase(std::find(keptOrder_.begin(), keptOrder_.end(), offset));
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  bytes.resize(readFar_(offset, bytes.data(), bytes.size()));
  farRead_ += bytes.size();
  keptBytes_ += bytes.size();
  const auto placed = kept_.emplace(offset, std::move(bytes)).first;
  keptOrder_.push_back(offset);
  // The newest stays whatever its size; older ones go once the rest is over the bound.
  while (keptOrder_.size() > 1 && keptBytes_ > farKept_) {
    const auto oldest = kept_.find(keptOrder_.front());
    keptBytes_ -= oldest->second.size();
    kept_.erase(oldest);
    keptOrder_.pop_front();
  }
  return std::span<const uint8_t>(placed->second);
}

}  // namespace bw
