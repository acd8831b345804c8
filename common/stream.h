#pragma once
// A seekable byte source, as the metadata reader and the carver's picture
// buffer see it. Kept virtual so tests can hand in streams that watch or fail
// particular reads.
#include <cstddef>
#include <cstdint>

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

}  // namespace bw
