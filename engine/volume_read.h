#pragma once
// The one way a scan reads its volume, for the block reader of the first pass
// and the look-ups of the deep pass alike. Short reads are continued; a
// damaged stretch is narrowed down to the units that still fail, which read
// as zeros and are recorded; a device that is gone, or too long a run of
// failing units, ends the scan with EVolumeFailed. Never does a failed read
// pass as bytes of the volume without being recorded.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/volume.h"

namespace bw {

// A stretch of unreadable bytes longer than this ends the scan as failed.
inline constexpr uint64_t kMaxUnreadableRun = 64ull * 1024 * 1024;

struct TUnreadableRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const TUnreadableRange&) const = default;
};

// Adds [offset, offset + length) to `ranges`, kept in order of their offsets
// with overlapping and touching ranges joined.
void AddUnreadable(std::vector<TUnreadableRange>& ranges, uint64_t offset, uint64_t length);

class TVolumeRead {
 public:
  // `interrupted` is asked between retries: once it says so, the rest of a
  // damaged stretch reads as zeros without more retries (nor records).
  explicit TVolumeRead(IVolume& volume, std::function<bool()> interrupted = {});

  // Reads `length` bytes at `offset` into `buffer`, or fewer where the
  // volume ends (its size, or a read that returns nothing); returns the
  // count. Unreadable units inside read as zeros and are added to
  // `unreadable`. Throws EVolumeFailed when the device is gone or a run of
  // unreadable bytes grows past kMaxUnreadableRun, std::system_error on any
  // other failure.
  size_t Read(uint64_t offset, uint8_t* buffer, size_t length,
              std::vector<TUnreadableRange>& unreadable);

  // The volume offset the reading has reached; may be asked from any thread.
  uint64_t Reached() const { return reached_.load(std::memory_order_relaxed); }

 private:
  void ReadDamaged(uint64_t start, uint8_t* buffer, size_t from, size_t to,
                   std::vector<TUnreadableRange>& unreadable);
  void RetryRange(uint64_t start, uint8_t* buffer, size_t from, size_t to,
                  std::vector<TUnreadableRange>& unreadable);
  bool Interrupted() const { return interrupted_ && interrupted_(); }

  IVolume& volume_;
  std::function<bool()> interrupted_;
  uint64_t badRun_ = 0;  // unreadable bytes in a row so far
  uint64_t badEnd_ = 0;  // where the last unreadable stretch ended
  std::atomic<uint64_t> reached_{0};
};

}  // namespace bw
