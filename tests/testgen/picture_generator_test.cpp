// Generated pictures must be real JPEG files that libjpeg decodes, laid out as
// the recipe asks, and the same bytes for the same recipe.

#include "testgen/picture_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "testgen/jpeg_segments.h"

namespace bw::testgen {
namespace {

// Result of one decode. ok is set only after every scanline was read and jpeg_finish_decompress
// returned; it stays false after a libjpeg error or when a row is wider than the buffer. warnings
// is libjpeg's num_warnings at the end.
struct TDecoded {
  bool ok = false;
  int width = 0, height = 0;
  long warnings = 0;
  bool progressive = false;
  unsigned restartInterval = 0;
  int rowsRead = 0;
};

// pub must stay the first member: libjpeg only holds a pointer to pub in info->err, and JumpOut
// casts that pointer back to the whole struct to reach jump.
struct TJumpingErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Stands in for libjpeg's error_exit, which must not return. It jumps back to the setjmp in
// DecodeInto instead of ending the process.
void JumpOut(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJumpingErrors*>(info->err)->jump, 1);
}
// Discards every message libjpeg would print, so test output stays clean.
void Quiet(j_common_ptr, int) {}

// Free of C++ objects with destructors: libjpeg's errors leave it by longjmp.
void DecodeInto(const uint8_t* data, size_t size, TDecoded* result, JSAMPLE* row, size_t rowSize) {
  // Plain C structs only, so skipping their scope by longjmp runs no destructor.
  jpeg_decompress_struct info;
  TJumpingErrors errors;
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpOut;
  errors.pub.emit_message = Quiet;
  // setjmp returns 0 on the first pass and 1 when JumpOut jumps back after a fatal error. The
  // decoder is then destroyed and ok is set to false.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    result->ok = false;
    return;
  }
  jpeg_create_decompress(&info);
  // The source reads straight from the caller's bytes, so data must stay alive until the decoder
  // is destroyed.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // TRUE makes a stream with tables but no image an error, which takes the jump.
  jpeg_read_header(&info, TRUE);
  // Both fields are known once the header has been read.
  result->progressive = info.progressive_mode;
  result->restartInterval = info.restart_interval;
  // output_width and output_height are filled in only by jpeg_start_decompress, so they are read
  // after it.
  jpeg_start_decompress(&info);
  result->width = static_cast<int>(info.output_width);
  result->height = static_cast<int>(info.output_height);
  // Reads only if one scanline fits the buffer. For example, 333 pixels with 3 components need 999
  // samples, far below Decode's 60000. A wider image is left unread and ok stays false.
  if (info.output_width * static_cast<size_t>(info.output_components) <= rowSize) {
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[1] = {row};
      // jpeg_read_scanlines returns how many rows it produced. The sum must reach the height for
      // the test to pass.
      result->rowsRead += static_cast<int>(jpeg_read_scanlines(&info, rows, 1));
    }
    // Reads through to EOI, so bad trailing entropy data still fails here by the jump.
    jpeg_finish_decompress(&info);
    result->ok = true;
  }
  // Copied on every path that does not jump, including the too-wide case.
  result->warnings = errors.pub.num_warnings;
  jpeg_destroy_decompress(&info);
}

// The row buffer is a vector owned here, outside DecodeInto, so a longjmp inside DecodeInto never
// skips its destructor. It has room for 20000 pixels of 3 samples.
TDecoded Decode(const std::vector<uint8_t>& jpeg) {
  TDecoded result;
  std::vector<JSAMPLE> row(20000 * 3);
  DecodeInto(jpeg.data(), jpeg.size(), &result, row.data(), row.size());
  return result;
}

bool Contains(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> pattern) {
  return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
}

// Offset of the start-of-scan segment, found by walking the header segments
// by their lengths as a carver does.
size_t StartOfScan(const std::vector<uint8_t>& jpeg) {
  // Starts right after SOI. Each segment is FF, a marker byte, then a big-endian length that
  // counts itself, so the next marker is 2 + length further on. For example, FF E0 00 10 at offset
  // 2 leads to offset 20. The walk stops at marker DA, or with fewer than 4 bytes left, and then
  // may return an offset past the data.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA)
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  return at;
}

// name becomes the suffix of the test name. progressive and restartInterval are copied into the
// recipe and compared with what libjpeg reports.
struct TVariant {
  const char* name;
  bool progressive;
  int restartInterval;
};

class PictureDecodes : public ::testing::TestWithParam<TVariant> {};

TEST_P(PictureDecodes, LibjpegReadsEveryRowWithoutWarnings) {
  TExifRecipe exif;
  exif.thumbnail = true;
  exif.gps = true;
  TPictureRecipe recipe = CameraPicture(exif, 77);
  // 217 rows is not a multiple of 8 or 16 either, so both the right and the bottom edges end in
  // partial blocks.
  recipe.width = 333;  // not a multiple of the MCU size
  recipe.height = 217;
  recipe.progressive = GetParam().progressive;
  recipe.restartInterval = GetParam().restartInterval;
  const std::vector<uint8_t> jpeg = MakePicture(recipe);

  const TDecoded decoded = Decode(jpeg);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 333);
  EXPECT_EQ(decoded.height, 217);
  // Every row must come out, not just the header dimensions.
  EXPECT_EQ(decoded.rowsRead, 217);
  EXPECT_EQ(decoded.warnings, 0);
  EXPECT_EQ(decoded.progressive, GetParam().progressive);
  // libjpeg holds the interval as unsigned, hence the cast of the int parameter.
  EXPECT_EQ(decoded.restartInterval, static_cast<unsigned>(GetParam().restartInterval));

  // The entropy data hold what carvers must step over: stuffed FF 00 and,
  // when asked for, restart markers; the file ends with its EOI.
  const std::vector<uint8_t> data(jpeg.begin() + static_cast<std::ptrdiff_t>(StartOfScan(jpeg)),
                                  jpeg.end());
  // The slice starts at the SOS marker and runs to the end of the file. An FF inside entropy data
  // is always followed by a stuffed 00, so any real image shows the pair.
  EXPECT_TRUE(Contains(data, {0xFF, 0x00}));
  // FF D0 is the first restart marker. It must appear exactly when an interval was asked for, and
  // never otherwise.
  EXPECT_EQ(Contains(data, {0xFF, 0xD0}), GetParam().restartInterval > 0);
  // FF C2 is the progressive frame marker, searched across the whole file.
  EXPECT_EQ(Contains(jpeg, {0xFF, 0xC2}), GetParam().progressive);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg.back(), 0xD9);
}

// The lambda turns each variant's name into the test's suffix, such as
// Variants/PictureDecodes.LibjpegReadsEveryRowWithoutWarnings/Restart. ProgressiveRestart covers
// restart markers inside progressive scans.
INSTANTIATE_TEST_SUITE_P(Variants, PictureDecodes,
                         ::testing::Values(TVariant{"Baseline", false, 0},
                                           TVariant{"Progressive", true, 0},
                                           TVariant{"Restart", false, 3},
                                           TVariant{"ProgressiveRestart", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Output must depend on the recipe alone: two calls give equal bytes, and changing only seed
// changes them.
TEST(PictureGenerator, SameRecipeGivesSameBytesAndSeedChangesTheImage) {
  TExifRecipe exif;
  exif.thumbnail = true;
  exif.makerNote = true;
  const TPictureRecipe recipe = CameraPicture(exif, 5);
  EXPECT_EQ(MakePicture(recipe), MakePicture(recipe));
  TPictureRecipe other = recipe;
  other.seed = 6;
  EXPECT_NE(MakePicture(recipe), MakePicture(other));
}

// raw holds finished segments for recipe.rawSegments. It defaults to empty so that most rows can
// leave it out. expected lists each application segment in file order.
struct TOrder {
  const char* name;
  std::vector<TSegmentKind> segments;
  std::vector<std::string> expected;  // marker and identifier of each application segment
  std::vector<std::vector<uint8_t>> raw = {};
};

// The payload starts after the marker and its two length bytes, at at + 4. At most 29 bytes are
// taken, the length of the XMP identifier, cut short at the end of the file. The explicit lengths
// keep the terminating NUL bytes in the compared strings.
std::string Identify(const std::vector<uint8_t>& jpeg, size_t at) {
  const uint8_t marker = jpeg[at + 1];
  const std::string payload(
      jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
      jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4 + 29, jpeg.size())));
  if (marker == 0xE0 && payload.compare(0, 5, std::string("JFIF\0", 5)) == 0) return "JFIF";
  if (marker == 0xE1 && payload.compare(0, 6, std::string("Exif\0\0", 6)) == 0) return "EXIF";
  // The whole 29-byte payload must equal the identifier, so a shorter payload never counts as XMP.
  if (marker == 0xE1 && payload == std::string("http://ns.adobe.com/xap/1.0/\0", 29)) return "XMP";
  if (marker == 0xE2 && payload.compare(0, 12, std::string("ICC_PROFILE\0", 12)) == 0) return "ICC";
  // Any other marker is named by its hex, for example 0xEE gives "FFEE". Eight bytes hold the four
  // letters and the NUL.
  char other[8];
  std::snprintf(other, sizeof other, "FF%02X", marker);
  return other;
}

class SegmentOrder : public ::testing::TestWithParam<TOrder> {};

TEST_P(SegmentOrder, ApplicationSegmentsStandInTheOrderAsked) {
  TPictureRecipe recipe;
  recipe.segments = GetParam().segments;
  recipe.rawSegments = GetParam().raw;
  // With the thumbnail on, an EXIF segment carries a whole JPEG of its own. The walk must step
  // over it by the segment length rather than stop at its markers.
  recipe.exif.thumbnail = true;
  const std::vector<uint8_t> jpeg = MakePicture(recipe);
  ASSERT_EQ(jpeg[0], 0xFF);
  ASSERT_EQ(jpeg[1], 0xD8);
  std::vector<std::string> found;
  // Same length-driven walk as StartOfScan, but it stops at the first marker outside APP0 to
  // APP15.
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF;
       at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]))
    found.push_back(Identify(jpeg, at));
  EXPECT_EQ(found, GetParam().expected);
  if (GetParam().segments.empty()) {
    // jpeg[3] is the marker byte of the first segment after SOI. DB means the quantisation tables
    // come first.
    EXPECT_EQ(jpeg[3], 0xDB);  // straight to the quantisation tables, as thumbnails are
  }
  EXPECT_TRUE(Decode(jpeg).ok);
}

// SecondExifGivenRaw shows that raw segments follow the segments asked for, in the order given:
// the listed EXIF, then the raw EXIF, then FFEE.
INSTANTIATE_TEST_SUITE_P(
    Orders, SegmentOrder,
    ::testing::Values(
        TOrder{"Jfif", {TSegmentKind::Jfif}, {"JFIF"}},
        TOrder{"Exif", {TSegmentKind::Exif}, {"EXIF"}}, TOrder{"Xmp", {TSegmentKind::Xmp}, {"XMP"}},
        TOrder{"JfifThenExif", {TSegmentKind::Jfif, TSegmentKind::Exif}, {"JFIF", "EXIF"}},
        TOrder{"XmpBeforeExif", {TSegmentKind::Xmp, TSegmentKind::Exif}, {"XMP", "EXIF"}},
        TOrder{"IccBetween",
               {TSegmentKind::Jfif, TSegmentKind::Icc, TSegmentKind::Exif},
               {"JFIF", "ICC", "EXIF"}},
        TOrder{"None", {}, {}},
        TOrder{"SecondExifGivenRaw",
               {TSegmentKind::Exif},
               {"EXIF", "EXIF", "FFEE"},
               {MakeSegment(0xE1, MakeExifBlock(TExifRecipe{})),
                MakeSegment(0xEE, {'T', 'e', 's', 't'})}}),
    [](const auto& info) { return std::string(info.param.name); });

// The search pattern is SOI followed directly by DQT, which an EXIF block's own TIFF data does not
// begin with. Everything from there to the end of the block is treated as the thumbnail.
TEST(PictureGenerator, ThumbnailIsARealJpegInsideTheExifSegment) {
  TExifRecipe exif;
  exif.thumbnail = true;
  const std::vector<uint8_t> block = MakeExifBlock(exif);
  // The thumbnail is the last thing in the block: FF D8 FF DB ... FF D9.
  const std::vector<uint8_t> soi{0xFF, 0xD8, 0xFF, 0xDB};
  const auto start = std::search(block.begin(), block.end(), soi.begin(), soi.end());
  ASSERT_NE(start, block.end());
  const std::vector<uint8_t> thumbnail(start, block.end());
  const TDecoded decoded = Decode(thumbnail);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 160);
  EXPECT_EQ(decoded.height, 120);
  // The block's last two bytes must be the thumbnail's EOI, so nothing may follow the thumbnail.
  EXPECT_EQ(thumbnail[thumbnail.size() - 2], 0xFF);
  EXPECT_EQ(thumbnail.back(), 0xD9);
}

// Three recipes that must throw: a zero width, a quality above 100, and an EXIF block whose
// 70000-byte entry cannot fit a segment length field of 16 bits.
TEST(PictureGenerator, RefusesWhatItCannotMake) {
  TPictureRecipe recipe;
  recipe.width = 0;
  EXPECT_THROW(MakePicture(recipe), std::invalid_argument);
  recipe = TPictureRecipe{};
  recipe.quality = 101;
  EXPECT_THROW(MakePicture(recipe), std::invalid_argument);
  // An EXIF block too big for one segment.
  recipe = TPictureRecipe{};
  recipe.segments = {TSegmentKind::Exif};
  recipe.exif.extraIfd0Entries.push_back(
      TRawEntry::Undefined(0xC000, std::vector<uint8_t>(70000, 1)));
  EXPECT_THROW(MakePicture(recipe), std::length_error);
}

}  // namespace
}  // namespace bw::testgen
