#pragma once
// A read-only stream over bytes owned by someone else, so that a block already
// in memory (a segment payload) can be read as a stream without copying it.
#include <cstring>
#include <span>

#include "common/stream.h"

namespace bw {

class TByteViewStream final : public TStream {
 public:
  explicit TByteViewStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Read(void* buffer, size_t n) override {
    if (position_ < 0 || static_cast<size_t>(position_) >= bytes_.size()) return 0;
    const size_t available = bytes_.size() - static_cast<size_t>(position_);
    const size_t count = n < available ? n : available;
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += static_cast<int64_t>(count);
    return count;
  }
  void Seek(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  const uint8_t* Memory() const override { return bytes_.data(); }

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace bw
