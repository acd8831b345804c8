/*
 * Implements TVolumeRead. Read clamps a request to the volume's size and loops on ReadAt,
 * continuing short reads and EINTR. On a damaged-medium error it hands the rest to ReadDamaged,
 * which aligns to RetryUnit for RetryRange. RetryRange retries with RetryReadAt and halves
 * recursively down to one unit, zero-filling and recording through AddUnreadable what still fails.
 * badRun_ and badEnd_ persist across calls, so consecutive failing bytes spread over several reads
 * count as one run. reached_ advances after every success or recorded failure.
 */
#include "engine/volume_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace bw {
namespace {

bool IsDamagedMedium(int error) {
  return error == EIO || error == ENODATA || error == EBADMSG || error == EREMOTEIO;
}

bool IsDeviceGone(int error) { return error == ENODEV || error == ENXIO || error == ENOMEDIUM; }

[[noreturn]] void ThrowDeviceGone(uint64_t offset, int error) {
  throw EVolumeFailed("the drive stopped responding at byte " + std::to_string(offset) + " (" +
                          std::strerror(error) + ")",
                      offset, error);
}

[[noreturn]] void ThrowReadError(uint64_t offset, int error) {
  throw std::system_error(error, std::generic_category(),
                          "reading the volume failed at byte " + std::to_string(offset));
}

}  // namespace

void AddUnreadable(std::vector<TUnreadableRange>& ranges, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  uint64_t end = offset + length;
  // The first range that ends at or after the new one's start may touch it.
  auto first = std::lower_bound(ranges.begin(), ranges.end(), offset,
                                [](const TUnreadableRange& r, uint64_t at) {
                                  return r.offset + r.length < at;
                                });
  // Ranges must already be sorted and disjoint, as each call leaves them. Take {0,10},{20,5} and
  // add offset 10 with length 10, so end is 20. The search stops at {0,10} because its end 10 is
  // not below 10. The loop then takes in both ranges, and they are replaced by {0,25}.
  auto last = first;
  while (last != ranges.end() && last->offset <= end) {
    offset = std::min(offset, last->offset);
    end = std::max(end, last->offset + last->length);
    ++last;
  }
  first = ranges.erase(first, last);
  ranges.insert(first, TUnreadableRange{offset, end - offset});
}

TVolumeRead::TVolumeRead(IVolume& volume, std::function<bool()> interrupted)
    : volume_(volume), interrupted_(std::move(interrupted)) {}

size_t TVolumeRead::Read(uint64_t offset, uint8_t* buffer, size_t length,
                         std::vector<TUnreadableRange>& unreadable) {
  const uint64_t size = volume_.Size();
  // A request at or past the end reads nothing; one running over it is cut to the size.
  const size_t want =
      offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(length, size - offset));
  size_t got = 0;
  while (got < want) {
    const TReadResult r = volume_.ReadAt(offset + got, buffer + got, want - got);
    if (r.error == 0) {
      if (r.count == 0) break;
      got += r.count;
      // A good read ends any run of failing bytes, so kMaxUnreadableRun counts only failures in a
      // row.
      badRun_ = 0;
      reached_.store(offset + got, std::memory_order_relaxed);
      continue;
    }
    if (r.error == EINTR) continue;
    if (IsDeviceGone(r.error)) ThrowDeviceGone(offset + got, r.error);
    if (!IsDamagedMedium(r.error)) ThrowReadError(offset + got, r.error);
    // ReadDamaged fills everything still missing, [got, want), so the loop ends after it.
    ReadDamaged(offset, buffer, got, want, unreadable);
    got = want;
  }
  return got;
}

void TVolumeRead::ReadDamaged(uint64_t start, uint8_t* buffer, size_t from, size_t to,
                              std::vector<TUnreadableRange>& unreadable) {
  const size_t unit = std::max<size_t>(volume_.RetryUnit(), 1);
  // The first piece runs up to the next unit boundary so that every retry
  // after it is aligned.
  const uint64_t first = start + from;
  // Say unit is 512, start 1000 and from 100: then first is 1100, aligned is 1536 and split is
  // 536, so the first piece covers bytes 1100..1535. An already aligned first gives split == from
  // and no first piece.
  const uint64_t aligned = (first + unit - 1) / unit * unit;
  const size_t split = static_cast<size_t>(std::min<uint64_t>(aligned - start, to));
  if (split > from) RetryRange(start, buffer, from, split, unreadable);
  if (split < to) RetryRange(start, buffer, split, to, unreadable);
}

// Reads [from, to) of the buffer, halving the range on failure down to one
// retry unit; a unit that still fails reads as zeros and is recorded.
void TVolumeRead::RetryRange(uint64_t start, uint8_t* buffer, size_t from, size_t to,
                             std::vector<TUnreadableRange>& unreadable) {
  // Once interrupted, the rest reads as zeros without a record, and every later half returns here
  // at once.
  if (Interrupted()) {
    std::memset(buffer + from, 0, to - from);
    return;
  }
  const size_t unit = std::max<size_t>(volume_.RetryUnit(), 1);
  size_t got = from;
  int error = 0;
  while (got < to) {
    const TReadResult r = volume_.RetryReadAt(start + got, buffer + got, to - got);
    if (r.error == EINTR) continue;
    if (r.error != 0) {
      error = r.error;
      break;
    }
    if (r.count == 0) {  // the volume ends early: nothing more to retry
      std::memset(buffer + got, 0, to - got);
      return;
    }
    got += r.count;
  }
  if (got > from) {
    badRun_ = 0;
    reached_.store(start + got, std::memory_order_relaxed);
  }
  if (got == to) return;
  if (IsDeviceGone(error)) ThrowDeviceGone(start + got, error);
  if (!IsDamagedMedium(error)) ThrowReadError(start + got, error);
  if (to - got > unit) {
    // Halves what is left, rounded down to whole units but never below one: 4096 left with unit
    // 512 gives 2048, 1000 left gives 512.
    const size_t half = std::max(unit, (to - got) / 2 / unit * unit);
    RetryRange(start, buffer, got, got + half, unreadable);
    RetryRange(start, buffer, got + half, to, unreadable);
    return;
  }
  std::memset(buffer + got, 0, to - got);
  AddUnreadable(unreadable, start + got, to - got);
  // Only failing bytes that follow each other make a run.
  if (start + got != badEnd_) badRun_ = 0;
  badRun_ += to - got;
  badEnd_ = start + to;
  reached_.store(start + to, std::memory_order_relaxed);
  if (badRun_ > kMaxUnreadableRun) ThrowDeviceGone(start + got, error);
}

}  // namespace bw
