// The direct open first, the disk service only for a missing permission, and
// its descriptor read as the volume the user chose.
#include "platform/asking_volume_opener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fake_disk_service.h"
#include "support/fake_opener.h"
#include "support/temp_folder.h"

namespace bw::test {
namespace {

// Only EACCES and EPERM make the opener ask the disk service. In every case the outcome keeps the
// direct result and errno, with no denial recorded.
TEST(AskingVolumeOpener, AsksTheServiceOnlyWhenPermissionIsMissing) {
  struct TCase {
    const char* what;
    TOpenResult direct;
    int error;
    bool asks;
  } const cases[] = {
      {"opened directly", TOpenResult::Ok, 0, false},
      {"no such device", TOpenResult::OpenFailed, ENOENT, false},
      {"no medium", TOpenResult::NoMedium, ENOMEDIUM, false},
      {"permission denied", TOpenResult::OpenFailed, EACCES, true},
      {"operation not permitted", TOpenResult::OpenFailed, EPERM, true},
  };
  for (const TCase& c : cases) {
    TFakeOpener direct;
    direct.bytes.assign(512, 7);
    direct.result = c.direct;
    direct.error = c.error;
    TFakeDiskService service;
    // Under NoService an ask cannot succeed, so the direct failure passes through even when the
    // service was asked.
    service.answer = TDiskServiceAnswer::NoService;
    TOpenOutcome outcome = TAskingVolumeOpener(direct, service).Open("/dev/sdz");
    EXPECT_EQ(service.askedPaths, c.asks ? std::vector<std::string>{"/dev/sdz"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(outcome.result, c.direct) << c.what;
    EXPECT_EQ(outcome.error, c.error) << c.what;
    EXPECT_EQ(outcome.denial, TOpenDenial::None) << c.what;
  }
}

// After the direct open fails with EACCES, the default fake service opens the file. It holds 3000
// bytes of i * 7 truncated to a byte, so a read at 2900 returns exactly the last 100 bytes, and
// the error becomes 0.
TEST(AskingVolumeOpener, ReadsTheDescriptorTheServiceOpened) {
  TTempFolder folder;
  const std::string image = folder / "card.img";
  std::string bytes(3000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(image, bytes);

  TFakeOpener direct;
  direct.result = TOpenResult::OpenFailed;
  direct.error = EACCES;
  TFakeDiskService service;
  TOpenOutcome outcome = TAskingVolumeOpener(direct, service).Open(image);
  ASSERT_EQ(outcome.result, TOpenResult::Ok);
  ASSERT_NE(outcome.volume, nullptr);
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.volume->Size(), bytes.size());
  std::vector<uint8_t> read(100);
  const TReadResult got = outcome.volume->ReadAt(2900, read.data(), read.size());
  ASSERT_EQ(got.count, 100u);
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes.substr(2900));
}

// The path may name something else by the time the service answers; what
// the user did not choose is never scanned.
TEST(AskingVolumeOpener, RefusesADescriptorOfAnotherFile) {
  TTempFolder folder;
  const std::string chosen = folder / "card.img";
  const std::string other = folder / "other.img";
  WriteFile(chosen, std::string(1024, 'a'));
  WriteFile(other, std::string(1024, 'b'));

  TFakeOpener direct;
  direct.result = TOpenResult::OpenFailed;
  direct.error = EACCES;
  TFakeDiskService service;
  // The service opens other.img instead of the chosen file. The outcome stays the direct failure:
  // EACCES and no volume.
  service.openInstead = other;
  TOpenOutcome outcome = TAskingVolumeOpener(direct, service).Open(chosen);
  EXPECT_EQ(outcome.result, TOpenResult::OpenFailed);
  EXPECT_EQ(outcome.volume, nullptr);
  EXPECT_EQ(outcome.error, EACCES);
}

}  // namespace
}  // namespace bw::test
