#include "platform/posix_volume.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace bw {

namespace {

struct TFreeAligned {
  void operator()(uint8_t* p) const { std::free(p); }
};
using TAlignedBuffer = std::unique_ptr<uint8_t, TFreeAligned>;

TReadResult ReadOnce(int fd, uint64_t offset, uint8_t* buffer, size_t n) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return {static_cast<size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

// Uncached reads go through this aligned buffer, a whole number of units.
constexpr size_t kBounceSize = 1 << 20;

size_t PageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

// Bypassing the cache lets a damaged stretch be narrowed down to single
// sectors instead of whole cache pages. The uncached descriptor is set up on
// the first retry only: most scans never need it.
class TPosixVolume : public IVolume {
 public:
  TPosixVolume(TUniqueFd fd, std::string path, const struct stat& opened, uint64_t size,
               uint32_t sectorSize)
      : fd_(std::move(fd)), path_(std::move(path)), opened_(opened), size_(size), sectorSize_(sectorSize) {}

  uint64_t Size() const override { return size_; }
  uint32_t SectorSize() const override { return sectorSize_; }
  TReadResult ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return ReadOnce(fd_.Get(), offset, buffer, n);
  }

  size_t RetryUnit() const override {
    std::call_once(setUp_, [this] { SetUpUncachedReads(); });
    return retryUnit_;
  }

  TReadResult RetryReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    const size_t unit = RetryUnit();
    if (!direct_.Valid() || offset % unit != 0) return ReadAt(offset, buffer, n);
    const std::lock_guard bounceInUse(bounceLock_);  // one bounce buffer for every thread
    TReadResult total;
    while (n > 0) {
      // Whole units into the aligned buffer; the tail of the volume may be
      // shorter than a unit, which the device answers with a short read.
      const size_t want = std::min(n, kBounceSize);
      const size_t units = (want + unit - 1) / unit * unit;
      const TReadResult got = ReadOnce(direct_.Get(), offset, bounce_.get(), units);
      if (got.error == EINVAL && total.count == 0) return ReadAt(offset, buffer, n);
      if (got.error != 0) {
        if (total.count == 0) total.error = got.error;
        break;
      }
      const size_t used = std::min(want, got.count);
      std::memcpy(buffer, bounce_.get(), used);
      total.count += used;
      if (used < want) break;
      buffer += used;
      offset += used;
      n -= used;
    }
    return total;
  }

 private:
  // Opens the uncached second descriptor where the volume accepts it; keeps
  // the cached one, with page-sized retries, otherwise.
  void SetUpUncachedReads() const {
    retryUnit_ = PageSize();
    TUniqueFd direct(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT | O_NONBLOCK));
    if (!direct.Valid()) return;
    struct stat info {};
    if (::fstat(direct.Get(), &info) != 0 || info.st_dev != opened_.st_dev || info.st_ino != opened_.st_ino ||
        info.st_rdev != opened_.st_rdev)
      return;  // the path names something else by now
    const int flags = ::fcntl(direct.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(direct.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return;
    const bool blockDevice = S_ISBLK(opened_.st_mode);
    for (size_t unit : {static_cast<size_t>(sectorSize_), PageSize()}) {
      if (unit == 0 || kBounceSize % unit != 0) continue;
      void* memory = nullptr;
      if (::posix_memalign(&memory, std::max(unit, PageSize()), kBounceSize) != 0) return;
      TAlignedBuffer buffer(static_cast<uint8_t*>(memory));
      // A block device takes uncached reads of its logical sector. A file
      // system may want more: an alignment fault shows as EINVAL before any
      // I/O, while a damaged first sector (EIO) still shows acceptance.
      if (!blockDevice && ReadOnce(direct.Get(), 0, buffer.get(), unit).error == EINVAL) continue;
      direct_ = std::move(direct);
      retryUnit_ = unit;
      bounce_ = std::move(buffer);
      return;
    }
  }

  TUniqueFd fd_;
  std::string path_;
  struct stat opened_;
  uint64_t size_;
  uint32_t sectorSize_;
  mutable std::once_flag setUp_;
  mutable TUniqueFd direct_;
  mutable TAlignedBuffer bounce_;
  std::mutex bounceLock_;
  mutable size_t retryUnit_ = 0;
};

TOpenOutcome Failure(TOpenResult result, int error) {
  TOpenOutcome outcome;
  outcome.result = result;
  outcome.error = error;
  return outcome;
}

TOpenOutcome FailureFor(int error) {
  return Failure(error == ENOMEDIUM ? TOpenResult::NoMedium : TOpenResult::OpenFailed, error);
}

}  // namespace

TOpenOutcome TPosixVolumeOpener::Open(const std::string& path) {
  // Read-only, always: nothing may be written to a volume being recovered.
  // Non-blocking: a FIFO would hang the open itself.
  TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) return FailureFor(errno);
  return OpenVolumeFromDescriptor(std::move(fd), path);
}

TOpenOutcome OpenVolumeFromDescriptor(TUniqueFd fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return FailureFor(errno);
  if (S_ISDIR(info.st_mode)) return Failure(TOpenResult::OpenFailed, EISDIR);
  if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode)) return Failure(TOpenResult::OpenFailed, ENOTBLK);
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FailureFor(errno);
  uint64_t size = 0;
  uint32_t sectorSize = 512;
  if (S_ISBLK(info.st_mode)) {
    if (::ioctl(fd.Get(), BLKGETSIZE64, &size) != 0) return FailureFor(errno);
    int logical = 0;
    if (::ioctl(fd.Get(), BLKSSZGET, &logical) == 0 && logical > 0) sectorSize = static_cast<uint32_t>(logical);
  } else {
    size = static_cast<uint64_t>(info.st_size);
  }
  if (size == 0) return Failure(TOpenResult::NoMedium, ENOMEDIUM);

  TOpenOutcome outcome;
  outcome.result = TOpenResult::Ok;
  outcome.volume = std::make_unique<TPosixVolume>(std::move(fd), path, info, size, sectorSize);
  return outcome;
}

}  // namespace bw
