// The disk service's failures as the opener needs them, and the object names
// it gives block devices.
#include "platform/udisks_service.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bw {
namespace {

// An empty error name falls back to the errno: ETIMEDOUT gives TimedOut, ENOENT gives NoService,
// EIO gives Failed. A generic Failed name is sorted by its message alone: "Device or resource
// busy" gives Busy, while "No such device" stays Failed. A dismissed authorization counts as
// Cancelled, not Refused, and AccessDenied with EACCES gives Failed, so EACCES alone does not mean
// Refused.
TEST(UdisksFailureAnswer, SortsTheServiceErrors) {
  struct TCase {
    const char* name;
    const char* message;
    int error;
    TDiskServiceAnswer answer;
  } const cases[] = {
      {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "Not authorized to perform operation", EACCES,
       TDiskServiceAnswer::Refused},
      {"org.freedesktop.UDisks2.Error.NotAuthorized", "", EACCES, TDiskServiceAnswer::Refused},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", "", EACCES, TDiskServiceAnswer::Cancelled},
      {"org.freedesktop.UDisks2.Error.Cancelled", "", EIO, TDiskServiceAnswer::Cancelled},
      {"", "", ETIMEDOUT, TDiskServiceAnswer::TimedOut},
      {"org.freedesktop.DBus.Error.NoReply", "", ETIMEDOUT, TDiskServiceAnswer::TimedOut},
      // The exclusive open of a mounted device, in words only.
      {"org.freedesktop.UDisks2.Error.Failed", "Error opening device /dev/loop0: Device or resource busy", EIO,
       TDiskServiceAnswer::Busy},
      {"org.freedesktop.UDisks2.Error.DeviceBusy", "", EBUSY, TDiskServiceAnswer::Busy},
      {"org.freedesktop.DBus.Error.ServiceUnknown", "", EHOSTUNREACH, TDiskServiceAnswer::NoService},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", "", ENXIO, TDiskServiceAnswer::NoService},
      {"", "", ENOENT, TDiskServiceAnswer::NoService},
      {"org.freedesktop.UDisks2.Error.Failed", "Error opening device /dev/sdz: No such device", EIO,
       TDiskServiceAnswer::Failed},
      {"org.freedesktop.DBus.Error.AccessDenied", "", EACCES, TDiskServiceAnswer::Failed},
      {"", "", EIO, TDiskServiceAnswer::Failed},
  };
  // Adds the name and message to the failure output, so a failing row is identified.
  for (const TCase& c : cases)
    EXPECT_EQ(UdisksFailureAnswer(c.name, c.message, c.error), c.answer) << c.name << " " << c.message;
}

// Every byte that is not a letter or digit becomes '_' plus two lowercase hex digits: '-' gives
// _2d, '_' gives _5f, '.' gives _2e.
TEST(UdisksBlockObjectPath, EscapesAllButLettersAndDigits) {
  EXPECT_EQ(UdisksBlockObjectPath("sdb1"), "/org/freedesktop/UDisks2/block_devices/sdb1");
  EXPECT_EQ(UdisksBlockObjectPath("mmcblk0p1"), "/org/freedesktop/UDisks2/block_devices/mmcblk0p1");
  EXPECT_EQ(UdisksBlockObjectPath("dm-0"), "/org/freedesktop/UDisks2/block_devices/dm_2d0");
  EXPECT_EQ(UdisksBlockObjectPath("a_b.c"), "/org/freedesktop/UDisks2/block_devices/a_5fb_2ec");
}

}  // namespace
}  // namespace bw
