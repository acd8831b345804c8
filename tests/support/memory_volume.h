#pragma once
// An in-memory volume for tests and benchmarks, with faults on demand: sectors
// that fail to read, a device that disappears at an offset, reads that come
// back short.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/volume.h"

namespace bw::test {

class TMemoryVolume : public IVolume {
 public:
  explicit TMemoryVolume(std::vector<uint8_t> bytes, uint32_t sectorSize = 512)
      : owned_(std::move(bytes)), bytes_(owned_), sectorSize_(sectorSize), size_(bytes_.size()) {}
  // Reads bytes that the caller keeps alive (a large image read once).
  struct TBorrow {};
  TMemoryVolume(TBorrow, std::span<const uint8_t> bytes, uint32_t sectorSize = 512)
      : bytes_(bytes), sectorSize_(sectorSize), size_(bytes_.size()) {}

  // Reads touching [offset, offset + length) fail with EIO.
  void AddBadRange(uint64_t offset, uint64_t length) { bad_.push_back({offset, length}); }
  // Every read at or past offset fails with `error` (ENODEV: the device is gone).
  void FailFrom(uint64_t offset, int error) { goneAt_ = offset; goneError_ = error; }
  // No read returns more than this many bytes.
  void LimitReadsTo(size_t n) { maxRead_ = n; }
  // The size the volume reports (may differ from the bytes it holds).
  void ReportSize(uint64_t size) { size_ = size; }
  size_t ReadCalls() const { std::lock_guard l(m_); return calls_; }
  // Called before every read with its offset (a test raises a signal there).
  void SetReadHook(std::function<void(uint64_t offset)> hook) { readHook_ = std::move(hook); }

  uint64_t Size() const override { return size_; }
  uint32_t SectorSize() const override { return sectorSize_; }
  size_t RetryUnit() const override { return sectorSize_; }
  TReadResult ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return Read(offset, buffer, std::min(n, maxRead_));
  }
  TReadResult RetryReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return Read(offset, buffer, n);
  }

 private:
  struct TRange { uint64_t offset, length; };
  TReadResult Read(uint64_t offset, uint8_t* buffer, size_t n) {
    { std::lock_guard l(m_); ++calls_; }
    if (readHook_) readHook_(offset);
    if (offset >= goneAt_) return {0, goneError_};
    if (n > goneAt_ - offset) n = static_cast<size_t>(goneAt_ - offset);  // short, then gone
    for (const TRange& r : bad_)
      if (offset < r.offset + r.length && r.offset < offset + n) return {0, EIO};
    if (offset >= bytes_.size()) return {0, 0};
    const size_t count = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, count);
    return {count, 0};
  }

  std::vector<uint8_t> owned_;
  std::span<const uint8_t> bytes_;
  uint32_t sectorSize_;
  uint64_t size_;
  std::vector<TRange> bad_;
  uint64_t goneAt_ = UINT64_MAX;
  int goneError_ = ENODEV;
  size_t maxRead_ = SIZE_MAX;
  std::function<void(uint64_t)> readHook_;
  mutable std::mutex m_;
  size_t calls_ = 0;
};

}  // namespace bw::test
