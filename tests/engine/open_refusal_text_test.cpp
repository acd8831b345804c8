// What the user reads when the drive needs a permission the user lacks: the
// disk service's answer decides between its own refusals and the system's
// hint on how to get the permission.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/open_failure_text.h"
#include "platform/asking_volume_opener.h"
#include "support/fake_disk_service.h"
#include "support/fake_opener.h"

namespace bw::test {
namespace {

TEST(OpenRefusalText, FollowsTheDiskServiceAnswer) {
  const std::string notGiven = "Reading the drive needs the administrator's permission, which was not given.";
  const std::string unmount = "The drive is in use: unmount the card first, then try again.";
  const std::string systemHint = "Permission denied — run as root, or join the disk group";
  struct TCase {
    TDiskServiceAnswer answer;
    TOpenDenial denial;
    std::string cause;
  } const cases[] = {
      {TDiskServiceAnswer::Refused, TOpenDenial::PermissionNotGiven, notGiven},
      {TDiskServiceAnswer::Cancelled, TOpenDenial::PermissionNotGiven, notGiven},
      {TDiskServiceAnswer::TimedOut, TOpenDenial::PermissionNotGiven, notGiven},
      {TDiskServiceAnswer::Busy, TOpenDenial::DeviceInUse, unmount},
      // The service could not help: root or the disk group still can.
      {TDiskServiceAnswer::NoService, TOpenDenial::None, systemHint},
      {TDiskServiceAnswer::NotManaged, TOpenDenial::None, systemHint},
      {TDiskServiceAnswer::Failed, TOpenDenial::None, systemHint},
  };
  for (const TCase& c : cases) {
    TFakeOpener direct;
    direct.result = TOpenResult::OpenFailed;
    direct.error = EACCES;
    TFakeDiskService service;
    service.answer = c.answer;
    const TOpenOutcome outcome = TAskingVolumeOpener(direct, service).Open("/dev/sdz");
    EXPECT_EQ(outcome.result, TOpenResult::OpenFailed) << c.cause;
    EXPECT_EQ(outcome.denial, c.denial) << c.cause;
    EXPECT_EQ(VolumeOpenFailureText(outcome, false), "Please check the disk. The drive can't be read!\n" + c.cause);
  }
}

}  // namespace
}  // namespace bw::test
