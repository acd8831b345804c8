#pragma once
// Contiguous growable bytes with a read position: the carver assembles each
// picture in one, the storage step writes it out and the metadata reader
// parses it in place.
#include <cstring>
#include <vector>

#include "common/stream.h"

namespace bw {

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t n) override {
    return ReadFromBytes(bytes_, position_, buffer, n);
  }
  void Seek(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  const uint8_t* Memory() const override { return bytes_.data(); }

  void Append(const uint8_t* data, size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
  void AppendByte(uint8_t byte) { bytes_.push_back(byte); }
  // Drops the bytes but keeps the capacity, so one stream serves a whole scan.
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }
  void Reserve(size_t n) { bytes_.reserve(n); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t ByteCount() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace bw
