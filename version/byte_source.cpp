/*
 * Reads an exact run of bytes either from a string held in memory or through an open descriptor,
 * and refuses any run that does not lie wholly inside the known size.
 */
#include "version/byte_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/byte_range.h"

namespace bw {

bool TMemoryByteSource::ReadAt(uint64_t offset, void* out, size_t count) const {
  if (!RangeFits(offset, count, 1, bytes_.size())) return false;
  // The copy is skipped for an empty read, so a zero count at the very end succeeds without
  // touching `out`.
  if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
  return true;
}

bool TFileByteSource::ReadAt(uint64_t offset, void* out, size_t count) const {
  if (!RangeFits(offset, count, 1, size_) ||
      offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return false;
  }
  auto* bytes = static_cast<char*>(out);
  while (count > 0) {
    const ssize_t n = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
    // A short read is resumed where it stopped, and an interrupted one is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file got shorter
    bytes += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace bw
