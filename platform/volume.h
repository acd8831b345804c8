#pragma once
// The raw volume as the reader sees it: a size, a sector size and positioned
// reads. The platform layer opens real devices and image files read-only;
// tests put volumes in memory or volumes that fail on purpose in its place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace bw {

// Outcome of one positioned read: `count` bytes arrived; `error` is the errno
// value of a failed read (0 when it worked). count 0 with error 0 is the end.
struct TReadResult {
  size_t count = 0;
  int error = 0;
};

// Reads may come from several threads at once.
class IVolume {
 public:
  virtual ~IVolume() = default;
  virtual uint64_t Size() const = 0;
  virtual uint32_t SectorSize() const = 0;
  // One read of up to n bytes at offset (may return fewer).
  virtual TReadResult ReadAt(uint64_t offset, uint8_t* buffer, size_t n) = 0;
  // Smallest range worth retrying alone inside a damaged stretch: the sector
  // when reads can bypass the cache, else the page size.
  virtual size_t RetryUnit() const = 0;
  // Read used to narrow a damaged stretch down (uncached where the device
  // allows it). offset and n are multiples of RetryUnit() except at the end.
  virtual TReadResult RetryReadAt(uint64_t offset, uint8_t* buffer, size_t n) = 0;
};

// Result of opening a volume, with the byte values the job reports on.
enum class TOpenResult : uint8_t { Ok = 0, OpenFailed = 2, NoMedium = 4 };

// Why the system's disk service did not open a device the user may not
// read directly; None when it was not asked or could not help.
enum class TOpenDenial : uint8_t {
  None,
  PermissionNotGiven,  // the administrator's password was refused or not given
  DeviceInUse,         // mounted: the service opens only devices nobody uses
};

struct TOpenOutcome {
  TOpenResult result = TOpenResult::OpenFailed;
  std::unique_ptr<IVolume> volume;  // set when result is Ok
  int error = 0;                    // errno of the failure, 0 when none
  TOpenDenial denial = TOpenDenial::None;
};

// Opens a volume by path (block device or image file); tests replace it.
class IVolumeOpener {
 public:
  virtual ~IVolumeOpener() = default;
  virtual TOpenOutcome Open(const std::string& path) = 0;
};

// The volume can no longer be read: the device is gone, or too long a
// stretch in a row could not be read. Ends a scan as failed.
class EVolumeFailed : public std::runtime_error {
 public:
  EVolumeFailed(const std::string& what, uint64_t offset, int error)
      : std::runtime_error(what), offset_(offset), error_(error) {}
  uint64_t Offset() const { return offset_; }
  int Error() const { return error_; }

 private:
  uint64_t offset_;
  int error_;
};

}  // namespace bw
