// The EXIF writer must lay out blocks that a real reader (exiftool) reads as
// written, in both byte orders, and its damage hooks must put exactly the
// bytes asked for where they belong.

#include "testgen/exif_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "testgen/file_bytes.h"
#include "testgen/image_encoder.h"
#include "testgen/picture_generator.h"
#include "testgen/run_program.h"

namespace bw::testgen {
namespace {

// Splits on newlines. A final newline adds no empty line because getline stops at the end of the
// stream.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Names the file by process id like the other temporary files. The caller must remove it.
std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "-" + name))
          .string();
  WriteWholeFile(path, bytes);
  return path;
}

// The parameter is the recipe's bigEndian flag.
class ExiftoolReads : public ::testing::TestWithParam<bool> {};

TEST_P(ExiftoolReads, TagsAsWrittenAndAValidLayout) {
  if (!HaveProgram("exiftool"))
    GTEST_SKIP() << "exiftool is not installed (Debian: libimage-exiftool-perl)";
  TExifRecipe exif;
  exif.bigEndian = GetParam();
  exif.make = "Kestrel Optics";
  exif.model = "KX-200";
  exif.software = "PixelForge 3.2";
  exif.modifyDate = "2019:05:18 10:00:00";
  exif.dateTimeOriginal = "2019:05:17 14:03:22";
  exif.subSecTimeOriginal = "042";
  exif.gps = true;
  exif.interop = true;
  exif.makerNote = true;
  exif.thumbnail = true;
  // CameraPicture builds a picture recipe around the EXIF recipe with seed 9. Its segment list is
  // then replaced so that JFIF, ICC, EXIF and XMP segments all appear in that order.
  TPictureRecipe recipe = CameraPicture(exif, 9);
  recipe.segments = {TSegmentKind::Jfif, TSegmentKind::Icc, TSegmentKind::Exif, TSegmentKind::Xmp};
  const std::vector<uint8_t> jpeg = MakePicture(recipe);
  const std::string path = WriteTemp(GetParam() ? "exif-mm.jpg" : "exif-ii.jpg", jpeg);
  // This local guard deletes the file when the scope ends, including when a failed assertion
  // leaves the test early.
  struct TRemove {
    std::string path;
    ~TRemove() { std::filesystem::remove(path); }
  } removeFile{path};

  // Three -s flags print bare values, one line per tag in the order asked. The later query
  // compares ThumbnailLength with a fresh encoding of the thumbnail recipe that uses
  // exif.thumbnailSeed, so the writer must embed exactly that encoding. The -validate query must
  // print nothing but OK.
  EXPECT_EQ(Lines(RunProgram({"exiftool", "-s", "-s", "-s", "-IFD0:Make", "-IFD0:Software",
                              "-ExifIFD:DateTimeOriginal", path})),
            (std::vector<std::string>{"Kestrel Optics", "PixelForge 3.2", "2019:05:17 14:03:22"}));
  // -n: numbers as stored, one per line in the order asked.
  EXPECT_EQ(
      Lines(RunProgram({"exiftool", "-n", "-s", "-s", "-s", "-File:ExifByteOrder", "-IFD0:Model",
                        "-ExifIFD:SubSecTimeOriginal", "-InteropIFD:InteropIndex",
                        "-GPS:GPSLatitudeRef", "-IFD1:ThumbnailLength", "-XMP-xmp:CreatorTool",
                        "-ICC_Profile:ProfileDescription", path})),
      (std::vector<std::string>{
          GetParam() ? "MM" : "II", "KX-200", "042", "R98", "N",
          std::to_string(
              EncodeImage(TImageRecipe{160, 120, 75, false, 0, exif.thumbnailSeed}).size()),
          "PixelForge 3.2", "Brindlewick test RGB"}));
  // exiftool's own layout check: offsets, counts, order, required tags.
  EXPECT_EQ(Lines(RunProgram({"exiftool", "-s", "-s", "-s", "-validate", "-warning", "-a", path})),
            (std::vector<std::string>{"OK"}));
}

// Gives each instance a readable name in place of the default index suffix.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ExiftoolReads, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "BigEndian" : "LittleEndian");
                         });

// Reads the fields of IFD0 the way the block was laid out (first directory at
// offset 8 unless moved).
struct TReadEntry {
  // value keeps the raw four bytes of the entry's value or offset field, in file order and not
  // converted.
  uint16_t tag, type;
  uint32_t count;
  uint8_t value[4];
};

// Builds an unsigned number from 1 to 4 bytes at the given position. In big-endian order the first
// byte is the most significant: bytes 00 2A read as two bytes give 42 big-endian and 0x2A00
// little-endian. vector::at throws if the read runs past the end.
uint32_t Read(const std::vector<uint8_t>& tiff, size_t at, int bytes, bool bigEndian) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<uint32_t>(tiff.at(at + static_cast<size_t>(i)))
             << (bigEndian ? 8 * (bytes - 1 - i) : 8 * i);
  return value;
}

// Entry i lies at 8 + 2 + 12 * i: the directory at offset 8, its two-byte count, then 12-byte
// entries. The caller's count is used in place of the stored count, which a recipe may have
// overridden.
std::vector<TReadEntry> Ifd0(const std::vector<uint8_t>& tiff, bool bigEndian, uint16_t count) {
  std::vector<TReadEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 8 + 2 + 12 * i;
    TReadEntry e{static_cast<uint16_t>(Read(tiff, at, 2, bigEndian)),
                 static_cast<uint16_t>(Read(tiff, at + 2, 2, bigEndian)),
                 Read(tiff, at + 4, 4, bigEndian),
                 {tiff.at(at + 8), tiff.at(at + 9), tiff.at(at + 10), tiff.at(at + 11)}};
    entries.push_back(e);
  }
  return entries;
}

TEST(ExifWriter, DamageHooksWriteExactlyTheBytesAsked) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "MM" : "II");
    TExifRecipe exif;
    exif.bigEndian = bigEndian;
    // Only the first four bytes change. Every other field is still written in the order
    // exif.bigEndian gives, which is why the reads below use bigEndian and not the header.
    exif.headerOverride =
        std::vector<uint8_t>{'I', 'I', 0x00, 0x2A};  // "II" with the big-endian 42
    // The directory claims 500 entries while only 12 are written.
    exif.ifd0CountOverride = 500;
    exif.ifd0NextLinkOverride = 0x7FFFFFF0;
    // The Exif pointer of type SHORT, an entry of type 0, an entry pointing outside the block,
    // and two entries with one tag.
    exif.extraIfd0Entries = {TRawEntry{0x8769, kTiffShort, 1, {0x12, 0x34}, std::nullopt},
                             TRawEntry{0x0131, 0, 1, {1, 2, 3, 4}, std::nullopt},
                             TRawEntry{0x0132, kTiffRational, 1, {}, 0xFFFFFF00u},
                             TRawEntry::Ascii(0xC001, "first"), TRawEntry::Ascii(0xC001, "second")};
    // With sorting off, the extras stay in the order given.
    exif.sortEntries = false;
    const std::vector<uint8_t> block = MakeExifBlock(exif);
    // The block opens with the six-byte "Exif\0\0" prefix, and every TIFF offset counts from the
    // byte after it.
    ASSERT_EQ(std::string(block.begin(), block.begin() + 6), std::string("Exif\0\0", 6));
    const std::vector<uint8_t> tiff(block.begin() + 6, block.end());

    EXPECT_EQ(std::vector<uint8_t>(tiff.begin(), tiff.begin() + 4),
              (std::vector<uint8_t>{'I', 'I', 0x00, 0x2A}));
    // The first-directory offset is still 8, read in the recipe's byte order.
    EXPECT_EQ(Read(tiff, 4, 4, bigEndian), 8u);
    EXPECT_EQ(Read(tiff, 8, 2, bigEndian), 500u);

    // Standard entries first (the SHORT pointer took the standard pointer's place),
    // then the extras that replaced nothing, in the order given.
    std::vector<TReadEntry> entries = Ifd0(tiff, bigEndian, 12);
    std::vector<uint16_t> tags;
    for (const TReadEntry& e : entries) tags.push_back(e.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t>{0x010F, 0x0110, 0x0112, 0x011A, 0x011B, 0x0128, 0x0213,
                                           0x8769, 0x0131, 0x0132, 0xC001, 0xC001}));
    // The next-directory link follows the twelve entries at 8 + 2 + 12 * 12 = 154.
    EXPECT_EQ(Read(tiff, 8 + 2 + 12 * 12, 4, bigEndian), 0x7FFFFFF0u);

    const TReadEntry& pointer = entries[7];
    EXPECT_EQ(pointer.type, kTiffShort);
    EXPECT_EQ(pointer.count, 1u);
    // A two-byte value sits at the start of the four-byte field and the rest is zero.
    EXPECT_EQ(std::vector<uint8_t>(pointer.value, pointer.value + 4),
              (std::vector<uint8_t>{0x12, 0x34, 0, 0}));
    EXPECT_EQ(entries[8].type, 0);
    EXPECT_EQ(std::vector<uint8_t>(entries[8].value, entries[8].value + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(entries[9].type, kTiffRational);
    // The rational entry's offset field keeps 0xFFFFFF00 even though it points past the block.
    EXPECT_EQ(Read(tiff, 8 + 2 + 12 * 9 + 8, 4, bigEndian), 0xFFFFFF00u);
    // Values longer than four bytes lie behind the directory, each where its entry points.
    const uint32_t first = Read(tiff, 8 + 2 + 12 * 10 + 8, 4, bigEndian);
    const uint32_t second = Read(tiff, 8 + 2 + 12 * 11 + 8, 4, bigEndian);
    // 8 + 2 + 12 * 12 + 4 = 158 is where the directory and its link end, so the first string value
    // must lie beyond that.
    EXPECT_GT(first, 8u + 2 + 12 * 12 + 4);
    EXPECT_EQ(std::string(tiff.begin() + first, tiff.begin() + first + 6),
              std::string("first\0", 6));
    EXPECT_EQ(std::string(tiff.begin() + second, tiff.begin() + second + 7),
              std::string("second\0", 7));
  }
}

TEST(ExifWriter, MovedFirstDirectoryAndSortedEntries) {
  TExifRecipe exif;
  exif.bigEndian = true;
  exif.ifd0OffsetOverride = 0x10000;  // beyond the block
  exif.extraIfd0Entries = {TRawEntry::Ascii(0x0001, "low")};
  const std::vector<uint8_t> tiff = MakeTiffBlock(exif);
  EXPECT_EQ(Read(tiff, 4, 4, true), 0x10000u);
  // Sorting is on by default, so tag 0x0001 comes before every standard tag.
  EXPECT_EQ(Read(tiff, 10, 2, true), 0x0001u)
      << "sorted: the extra with the lowest tag comes first";
}

}  // namespace
}  // namespace bw::testgen
