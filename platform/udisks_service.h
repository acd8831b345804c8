#pragma once
// The disk service on the system bus (udisks2), reached through sd-bus. Asks
// it to open a block device read-only with Block.OpenDevice, or with
// Block.OpenForBackup where the service is too old for that; polkit asks for
// the administrator's password in the session's authentication agent.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/disk_service.h"

namespace bw {

class TUdisksService : public IDiskService {
 public:
  // A person may be typing a password meanwhile: far beyond sd-bus's 25 s.
  static constexpr std::chrono::minutes kAnswerTime{5};

  TDiskServiceReply OpenReadOnly(const std::string& path) override;
};

// What a failed call to the service stands for: its D-Bus error name and
// message, and the errno sd-bus returned (positive).
TDiskServiceAnswer UdisksFailureAnswer(std::string_view errorName, std::string_view message, int error);

// The object the service gives the block device of a kernel name ("sdb1"),
// for services that cannot resolve a device path: every byte outside
// [A-Za-z0-9] is written as _ and two hex digits.
std::string UdisksBlockObjectPath(std::string_view kernelName);

}  // namespace bw
