/*
 * Implements TVolumeWindow over a TVolumeRead whose interruption check is the shared abort flag.
 * window_ holds volume bytes starting at windowBase_. View answers from it when the request lies
 * inside; otherwise it moves the overlapping tail to the front and reads only the rest. ReadInto
 * and Read go straight to the read path.
 */
#include "engine/volume_window.h"

#include <algorithm>
#include <cstring>

namespace bw {

TVolumeWindow::TVolumeWindow(IVolume& volume, const std::atomic<bool>& abortRequested,
                             std::vector<TUnreadableRange>& unreadable)
    : volume_(volume), abortRequested_(abortRequested) {
  Restart(unreadable);
}

void TVolumeWindow::Restart(std::vector<TUnreadableRange>& unreadable) {
  // A fresh TVolumeRead starts its bad-run count and reached offset at zero for each piece.
  read_.emplace(volume_, [this] { return abortRequested_.load(); });
  unreadable_ = &unreadable;
  window_.clear();
  windowBase_ = 0;
}

size_t TVolumeWindow::ReadInto(uint64_t offset, uint8_t* buffer, size_t length) {
  return read_->Read(offset, buffer, length, *unreadable_);
}

std::vector<uint8_t> TVolumeWindow::Read(uint64_t offset, size_t length) {
  std::vector<uint8_t> bytes(length);
  bytes.resize(ReadInto(offset, bytes.data(), length));
  return bytes;
}

TVolumeView TVolumeWindow::View(uint64_t offset, uint64_t length) {
  const uint64_t size = volume_.Size();
  if (offset >= size) return TVolumeView{offset, {}};
  length = std::min(length, size - offset);
  const uint64_t end = windowBase_ + window_.size();
  if (offset >= windowBase_ && offset + length <= end)
    return TVolumeView{
        offset, std::span<const uint8_t>(window_).subspan(static_cast<size_t>(offset - windowBase_),
                                                          static_cast<size_t>(length))};
  size_t kept = 0;
  // Only an offset inside the old window keeps bytes. With base 1000 and 1000 bytes, View(1500,
  // 1000) keeps 500, moves them to the front and reads 500 from 2000.
  if (offset >= windowBase_ && offset < end) {
    kept = static_cast<size_t>(end - offset);
    std::memmove(window_.data(), window_.data() + (offset - windowBase_), kept);
  }
  windowBase_ = offset;
  window_.resize(static_cast<size_t>(length));
  window_.resize(
      kept + ReadInto(offset + kept, window_.data() + kept, static_cast<size_t>(length) - kept));
  return TVolumeView{offset, window_};
}

void TVolumeWindow::Release() {
  // Assigning an empty vector gives up the memory, which clear in Restart keeps.
  window_ = {};
  windowBase_ = 0;
}

}  // namespace bw
