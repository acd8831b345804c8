#pragma once
// A stream over a picture that fails every read reaching past a given byte,
// and has no memory of its own to hand out: it proves which bytes a reader
// touches.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/stream.h"

namespace bw::test {

class HeaderLimitedStream final : public TStream {
 public:
  HeaderLimitedStream(std::vector<uint8_t> bytes, int64_t readableEnd)
      : bytes_(std::move(bytes)), readableEnd_(readableEnd) {}

  size_t Read(void* buffer, size_t n) override {
    const int64_t available = Size() - position_;
    const size_t count =
        available <= 0 ? 0
                       : (static_cast<int64_t>(n) < available ? n : static_cast<size_t>(available));
    if (count != 0 && position_ + static_cast<int64_t>(count) > readableEnd_) {
      throw std::logic_error("read past the scan header at " + std::to_string(position_));
    }
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += static_cast<int64_t>(count);
    return count;
  }
  void Seek(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  int64_t readableEnd_;
  int64_t position_ = 0;
};

}  // namespace bw::test
