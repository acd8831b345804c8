// The benchmark image and its manifest: every listed picture where the
// manifest says, every block end crossed, no stray picture starts, the same
// image for the same seed. Also the manifest file format and its hash.

#include "testgen/bench_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "testgen/file_bytes.h"
#include "testgen/manifest.h"
#include "testgen/sha256.h"

namespace bw::testgen {
namespace {

// A file in the test folder, unique to this process, removed at the end of the test.
class TTempFile {
 public:
  // The path joins the gtest temporary folder with the process id and the given name, so two runs
  // of the test binary at the same time each get their own file.
  explicit TTempFile(const std::string& name)
      : Path((std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "-" + name))
                 .string()) {}
  // std::filesystem::remove returns false instead of throwing when the path does not exist, so a
  // test that stops before the file is written still ends cleanly.
  ~TTempFile() { std::filesystem::remove(Path); }
  // Copying is disabled so that exactly one object owns the path and removes it.
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string Path;
};

TEST(BenchImage, ManifestMatchesTheImageAndEveryBlockEndIsCrossed) {
  TBenchImageRecipe recipe;
  recipe.size = 64u << 20;
  recipe.blockSize = 16u << 20;  // three block ends in a small image
  recipe.poolSize = 6;
  recipe.seed = 42;
  const TTempFile file("bench.img");
  const std::string& path = file.Path;
  const std::vector<TManifestEntry> placed = MakeBenchImage(path, recipe);
  const std::vector<uint8_t> image = ReadWholeFile(path);
  ASSERT_EQ(image.size(), recipe.size);
  ASSERT_FALSE(placed.empty());

  // previousEnd holds the end of the last entry seen, so each entry must start at or after it: the
  // manifest is sorted and no two pictures overlap.
  uint64_t pictureBytes = 0, previousEnd = 0;
  std::set<uint64_t> offsets, crossed;
  bool splitIdentifier = false;
  for (const TManifestEntry& e : placed) {
    EXPECT_GE(e.offset, previousEnd) << "pictures overlap or are out of order";
    ASSERT_LE(e.offset + e.length, image.size());
    // Each listed hash must match the image bytes at that offset and length, which ties every
    // manifest line to its real position in the image.
    EXPECT_EQ(Sha256Hex(image.data() + e.offset, e.length), e.sha256) << e.offset;
    pictureBytes += e.length;
    previousEnd = e.offset + e.length;
    offsets.insert(e.offset);
    // blockEnd is the first block boundary above the start: an entry at 20 MiB with 16 MiB blocks
    // gives (1 + 1) * 16 = 32 MiB. The entry crosses that boundary only if it ends past it.
    const uint64_t blockEnd = (e.offset / recipe.blockSize + 1) * recipe.blockSize;
    if (e.offset + e.length > blockEnd) {
      crossed.insert(blockEnd);
      // Records whether at least one crossing picture starts fewer than 35 bytes before the block
      // end it crosses.
      splitIdentifier |= blockEnd - e.offset < 35;
    }
  }
  // Pictures must fill more than 5% and less than 25% of the image bytes.
  const double share = static_cast<double>(pictureBytes) / static_cast<double>(recipe.size);
  EXPECT_GT(share, 0.05);
  EXPECT_LT(share, 0.25);
  // With 64 MiB and 16 MiB blocks this visits 16, 32 and 48 MiB; 64 MiB is the image end and fails
  // end + 1 < size. Block ends past the last picture need no crossing.
  for (uint64_t end = recipe.blockSize; end + 1 < recipe.size; end += recipe.blockSize)
    if (end < previousEnd) {
      EXPECT_TRUE(crossed.count(end)) << "no picture across the block end at " << end;
    }
  EXPECT_TRUE(splitIdentifier);

  // Looks for the JPEG start marker FF D8 followed by FF E0 or FF E1. Every such match must be a
  // listed offset, so the filler between pictures never looks like a picture start.
  for (size_t i = 0; i + 3 < image.size(); ++i)
    if (image[i] == 0xFF && image[i + 1] == 0xD8 && image[i + 2] == 0xFF &&
        (image[i + 3] == 0xE0 || image[i + 3] == 0xE1)) {
      ASSERT_TRUE(offsets.count(i))
          << "a picture start at " << i << " that the manifest does not list";
    }

  // Same seed, same image.
  const TTempFile againFile("bench-again.img");
  const std::string& again = againFile.Path;
  // A second run with the same recipe must give the same entry count and a byte-identical image.
  EXPECT_EQ(MakeBenchImage(again, recipe).size(), placed.size());
  EXPECT_EQ(ReadWholeFile(again), image);
}

TEST(BenchImage, RefusesToWriteOverSomethingOtherThanAFile) {
  TBenchImageRecipe recipe;
  recipe.size = 1u << 20;
  recipe.poolSize = 1;
  // The temporary folder is a directory, so MakeBenchImage must throw instead of writing.
  EXPECT_THROW(MakeBenchImage(::testing::TempDir(), recipe), std::runtime_error);
}

TEST(BenchImage, ByteSizes) {
  // K, M and G are powers of 1024, and a plain number counts bytes.
  EXPECT_EQ(ParseByteSize("2G"), 2ull << 30);
  EXPECT_EQ(ParseByteSize("512M"), 512ull << 20);
  EXPECT_EQ(ParseByteSize("100K"), 100ull << 10);
  EXPECT_EQ(ParseByteSize("12345"), 12345u);
  // Refused: an empty string, a suffix without digits, the unknown suffix T, a sign, an inner
  // space, and a value that overflows 64 bits once scaled.
  for (const char* bad : {"", "G", "2T", "-1", "2 G", "99999999999999999999G"})
    EXPECT_THROW(ParseByteSize(bad), std::invalid_argument) << bad;
}

TEST(Manifest, RoundTripKeepsEveryFieldAndEmptyTexts) {
  const std::vector<TManifestEntry> entries{
      {52'428'700, 6'232'281, "2eeb4455", "DCIM/100KESTR/KSTR0005.JPG", "Kestrel Optics", "",
       "2019:07:04 21:45:10"},
      {0, 87'480, "6d14156d", "Pictures/web banner.jpg", "", "", ""}};
  const TTempFile file("round.manifest");
  const std::string& path = file.Path;
  WriteManifest(path, entries);
  const std::vector<TManifestEntry> read = ReadManifest(path);
  ASSERT_EQ(read.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read[i].offset, entries[i].offset);
    EXPECT_EQ(read[i].length, entries[i].length);
    EXPECT_EQ(read[i].sha256, entries[i].sha256);
    EXPECT_EQ(read[i].name, entries[i].name);
    EXPECT_EQ(read[i].maker, entries[i].maker);
    EXPECT_EQ(read[i].software, entries[i].software);
    EXPECT_EQ(read[i].date, entries[i].date);
  }
  WriteWholeFile(path, {'1', '\t', 'x', '\n'});
  EXPECT_THROW(ReadManifest(path), std::runtime_error);
}

TEST(Manifest, Sha256KnownAnswers) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(nullptr, 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // 56 bytes: the length no longer fits into the first padding block.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(two.data()), two.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace bw::testgen
