// The sample card must hold every listed picture whole and contiguous after
// the deletion and the quick format, while its file system no longer lists
// them: exactly what the demo recovers.

#include "testgen/sample_card.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "testgen/file_bytes.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"

namespace bw::testgen {
namespace {

// 50 MiB. A picture that starts below this offset and ends above it counts as lying across a block
// end.
constexpr uint64_t kBlockSize = 52'428'800;

bool HasBytes(const uint8_t* data, size_t size, std::initializer_list<uint8_t> pattern) {
  return std::search(data, data + size, pattern.begin(), pattern.end()) != data + size;
}

TEST(SampleCard, PicturesLieWholeInTheDataAreaButTheFileSystemHasForgottenThem) {
  for (const char* tool : {"mkfs.fat", "mmd", "mcopy", "mdel", "mdir"})
    if (!HaveProgram(tool))
      GTEST_SKIP() << tool << " is not installed (Debian: dosfstools, mtools)";
  // The process id in the name keeps test processes running side by side from writing the same
  // image.
  const std::string image = (std::filesystem::path(::testing::TempDir()) /
                             ("sample-card-" + std::to_string(getpid()) + ".img"))
                                .string();
  // Its destructor deletes the image on every way out of the test, including a failed ASSERT,
  // which returns early.
  struct TRemove {
    std::string path;
    ~TRemove() { std::filesystem::remove(path); }
  } removeImage{image};
  const std::vector<TManifestEntry> pictures = MakeSampleCard(image);
  const std::vector<uint8_t> bytes = ReadWholeFile(image);
  ASSERT_EQ(bytes.size(), kSampleCardSize);
  ASSERT_GE(pictures.size(), 10u);

  std::set<std::string> makers, dates;
  std::set<uint64_t> offsets;
  bool acrossBlockEnd = false, progressive = false, xmpFirst = false, jfifOnly = false,
       bigEndian = false, littleEndian = false, restart = false, big = false;
  for (const TManifestEntry& picture : pictures) {
    SCOPED_TRACE(picture.name);
    ASSERT_LE(picture.offset + picture.length, bytes.size());
    const uint8_t* p = bytes.data() + picture.offset;
    EXPECT_EQ(Sha256Hex(p, picture.length), picture.sha256);
    // At least 40 bytes, so the fixed reads below, up to p + 35, stay inside the picture.
    ASSERT_GE(picture.length, 40u);
    // Each picture starts with SOI followed at once by an APP0 or APP1 segment.
    EXPECT_TRUE(p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF && (p[3] == 0xE0 || p[3] == 0xE1));
    EXPECT_TRUE(p[picture.length - 2] == 0xFF && p[picture.length - 1] == 0xD9);
    offsets.insert(picture.offset);
    if (!picture.maker.empty()) makers.insert(picture.maker);
    if (!picture.date.empty()) dates.insert(picture.date);
    acrossBlockEnd |= picture.offset < kBlockSize && picture.offset + picture.length > kBlockSize;
    progressive |= HasBytes(p, picture.length, {0xFF, 0xC2});
    // FF DD 00 04 is a restart interval segment with its 4-byte length.
    restart |= HasBytes(p, picture.length, {0xFF, 0xDD, 0x00, 0x04});
    // p + 6 skips SOI, the marker and the length, so the first segment's payload must be the XMP
    // identifier.
    xmpFirst |= std::string(p + 6, p + 35) == std::string("http://ns.adobe.com/xap/1.0/\0", 29);
    jfifOnly |= picture.maker.empty() && picture.software.empty() &&
                !HasBytes(p, picture.length, {'E', 'x', 'i', 'f', 0, 0});
    // Looks for big-endian ("MM") and little-endian ("II") TIFF headers right after the Exif
    // identifier, in the first 64 KiB from the picture's start.
    bigEndian |= HasBytes(p, 64 * 1024, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A});
    littleEndian |= HasBytes(p, 64 * 1024, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0});
    // Set by any picture larger than 5 MiB.
    big |= picture.length > 5u << 20;
  }
  EXPECT_GE(makers.size(), 3u);
  EXPECT_GE(dates.size(), 5u);
  EXPECT_TRUE(acrossBlockEnd && progressive && restart && xmpFirst && jfifOnly && bigEndian &&
              littleEndian && big);

  // Nothing else on the card can begin a picture: a carver finds exactly these.
  for (size_t i = 0; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8 && bytes[i + 2] == 0xFF &&
        (bytes[i + 3] == 0xE0 || bytes[i + 3] == 0xE1)) {
      EXPECT_TRUE(offsets.count(i))
          << "a picture start at " << i << " that the manifest does not list";
    }

  // The quick format left an empty root; the picture folders are gone.
  EXPECT_NE(RunProgram({"mdir", "-i", image, "::/"}).find("No files"), std::string::npos);
  // Listing any of the old folders must throw, because none exists any more.
  for (const char* folder : {"::/DCIM", "::/DCIM/100KESTR", "::/Pictures"})
    EXPECT_THROW(RunProgram({"mdir", "-i", image, folder}), std::runtime_error) << folder;
}

}  // namespace
}  // namespace bw::testgen
