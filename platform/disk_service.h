#pragma once
// The system's disk service: it opens a device for a user who may not open it
// directly, once the administrator allows it (the desktop's own password
// dialog asks). Tests put a fake in its place.
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace bw {

enum class TDiskServiceAnswer : uint8_t {
  Opened,      // fd holds the device, opened read-only
  NoService,   // no system bus, or no disk service on it
  NotManaged,  // the service does not know the path (an image file, say)
  Refused,     // the administrator's permission was refused
  Cancelled,   // the person dismissed the password dialog
  TimedOut,    // nobody answered within the call's time
  Busy,        // the device is in use (mounted) and the service opens only unused ones
  Failed,      // any other failure of the service
};

struct TDiskServiceReply {
  TDiskServiceAnswer answer = TDiskServiceAnswer::Failed;
  TUniqueFd fd;        // valid when answer is Opened
  std::string detail;  // the service's own words for a failure
};

class IDiskService {
 public:
  virtual ~IDiskService() = default;
  // Asks the service to open the block device at path read-only. May wait
  // minutes while a person types a password: never call it on a window's thread.
  virtual TDiskServiceReply OpenReadOnly(const std::string& path) = 0;
};

}  // namespace bw
