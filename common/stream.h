#pragma once
// A seekable byte source, as the metadata reader and the carver's picture
// buffer see it. Kept virtual so tests can hand in streams that watch or fail
// particular reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace bw {

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to n bytes at the position and advances it; returns the count read.
  virtual size_t Read(void* buffer, size_t n) = 0;
  // Absolute seek; a position past the end is allowed (reads there return 0).
  virtual void Seek(int64_t position) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
  // The stream's own bytes when it lives in memory, else nullptr.
  virtual const uint8_t* Memory() const { return nullptr; }
};

// Read of a stream whose bytes lie in memory: copies what exists from the
// position on, at most n bytes, and moves the position behind them.
inline size_t ReadFromBytes(std::span<const uint8_t> bytes, int64_t& position, void* buffer,
                            size_t n) {
  if (position < 0 || static_cast<size_t>(position) >= bytes.size()) return 0;
  const size_t available = bytes.size() - static_cast<size_t>(position);
  const size_t count = n < available ? n : available;
  if (count != 0) std::memcpy(buffer, bytes.data() + position, count);
  position += static_cast<int64_t>(count);
  return count;
}

}  // namespace bw
