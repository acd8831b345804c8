#pragma once
// A large buffer taken straight from the system: not zero-filled by us (the
// reads fill it), and backed by huge pages where the system offers them, so
// that the first touch of a 50 MiB block costs a few faults, not thousands.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace bw {

class TPageBuffer {
 public:
  TPageBuffer() = default;
  explicit TPageBuffer(size_t size) : size_(size) {
    if (size == 0) return;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, size, MADV_HUGEPAGE);  // a hint; without huge pages it changes nothing
    data_ = static_cast<uint8_t*>(p);
  }
  ~TPageBuffer() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  TPageBuffer(TPageBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  TPageBuffer& operator=(TPageBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  TPageBuffer(const TPageBuffer&) = delete;
  TPageBuffer& operator=(const TPageBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace bw
