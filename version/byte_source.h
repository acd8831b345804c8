#pragma once
// Random-access reading of a file, or of bytes in memory, for the ELF reader.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bw {

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when that is not possible.
  virtual bool ReadAt(uint64_t offset, void* out, size_t count) const = 0;
};

class TMemoryByteSource final : public IByteSource {
 public:
  explicit TMemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* out, size_t count) const override;

 private:
  std::string bytes_;
};

// Reads through an open descriptor it does not own.
class TFileByteSource final : public IByteSource {
 public:
  TFileByteSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t count) const override;

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace bw
