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
    return ReadFromBytes(bytes_, position_, buffer, n);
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
