// The origin filter and the date folders decided from a picture's metadata,
// including pictures whose metadata the reader fails on.
#include "engine/classify_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "common/memory_stream.h"
#include "metadata/tiff_block_builder.h"

namespace bw {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Jpeg;
using test::Segment;
using test::TestEntry;
using test::TiffBlockBuilder;

// An absent field writes no tag at all. Make and software hold raw bytes so that a case controls
// their padding and terminators.
struct Meta {
  std::optional<Bytes> make;  // ASCII bytes with their terminator
  std::optional<Bytes> software;
  std::optional<std::string> date;
};

// Keeps every byte of s, zeros included, since the std::string argument carries its own length.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Make and software go into the first directory and the date into the EXIF one, so a picture with
// only a date has an empty first directory.
Bytes PictureWith(const Meta& m) {
  TiffBlockBuilder b(true);
  std::vector<TestEntry> ifd0, exif;
  if (m.make) ifd0.push_back(b.RawAscii(0x010F, *m.make));
  if (m.software) ifd0.push_back(b.RawAscii(0x0131, *m.software));
  if (m.date) exif.push_back(b.Ascii(0x9003, *m.date));
  if (ifd0.empty() && exif.empty())
    ifd0.push_back(b.Short(0x0112, 1));  // metadata without make or software
  return Jpeg({Segment(0xE1, test::SimpleExifBlock(true, ifd0, exif))});
}

// One row of the classification tables: a picture, the options, the verdict.
struct ClassifyCase {
  const char* name;
  const Bytes* picture;
  TOriginFilter filter;
  uint8_t sort;
  bool keep;
  std::string folder;
};

TEST(ClassifyPicture, OriginFilterAndDateFolders) {
  const Bytes noMetadata = Jpeg({Segment(0xE0, Str("JFIF\0\1\1\0\0\1\0\1\0\0"s))});
  const Bytes emptyBlock = Jpeg({Segment(0xE1, Str("Exif\0\0MM\0\x2A\0\0\0\0"s))});
  const Bytes camera = PictureWith({Str("Kestrel\0"s), {}, "2019:05:01 13:45:10"});
  const Bytes blankMake = PictureWith({Str("     \0"s), {}, "2019:05:01 13:45:10"});
  const Bytes zerosMake = PictureWith({Str("\0\0\0"s), {}, {}});
  const Bytes paddedMake = PictureWith({Str("Maker\0\0\0"s), {}, {}});
  const Bytes software = PictureWith({{}, Str("PixelForge\0"s), "2019:05:01 13:45:10"});
  const Bytes bothNoDate = PictureWith({Str("K\0"s), Str("P\0"s), {}});
  const Bytes badDate = PictureWith({Str("K\0"s), {}, "2019:02:29 10:00:00"});
  const Bytes neither = PictureWith({{}, {}, "2019:05:01 13:45:10"});
  // For the camera filter, a make of only spaces or only zero bytes is refused, while one padded
  // with trailing zeros is kept. The date folder is worked out whatever the verdict, as the
  // blank-make row shows. 2019:02:29, not a real day in 2019, gives no folder.
  const ClassifyCase cases[] = {
      {"all, by month", &camera, TOriginFilter::All, 2, true, "2019-05/"},
      {"all, by day", &camera, TOriginFilter::All, 1, true, "2019-05-01/"},
      {"all, by year", &camera, TOriginFilter::All, 3, true, "2019/"},
      {"all, no sorting", &camera, TOriginFilter::All, 0, true, ""},
      {"all, no metadata", &noMetadata, TOriginFilter::All, 2, true, ""},
      {"camera, make", &camera, TOriginFilter::Camera, 0, true, ""},
      {"camera, blank make", &blankMake, TOriginFilter::Camera, 1, false, "2019-05-01/"},
      {"camera, make of zero bytes", &zerosMake, TOriginFilter::Camera, 0, false, ""},
      {"camera, make padded with zeros", &paddedMake, TOriginFilter::Camera, 0, true, ""},
      {"camera, software only", &software, TOriginFilter::Camera, 0, false, ""},
      {"camera, no metadata", &noMetadata, TOriginFilter::Camera, 0, false, ""},
      {"software, empty metadata block", &emptyBlock, TOriginFilter::Software, 0, false, ""},
      {"software, software tag", &software, TOriginFilter::Software, 3, true, "2019/"},
      {"software, make only", &camera, TOriginFilter::Software, 0, false, ""},
      {"camera or software, software only", &software, TOriginFilter::CameraOrSoftware, 1, true,
       "2019-05-01/"},
      {"camera or software, neither", &neither, TOriginFilter::CameraOrSoftware, 1, false,
       "2019-05-01/"},
      {"camera or software, no date", &bothNoDate, TOriginFilter::CameraOrSoftware, 1, true, ""},
      {"all, invalid date", &badDate, TOriginFilter::All, 1, true, ""},
  };
  TExifData exifData;  // one reader for the whole run, as in a scan
  for (const ClassifyCase& c : cases) {
    TMemoryStream picture(*c.picture);
    picture.Seek(picture.Size());  // the step rewinds it itself
    const TPictureClassification result =
        ClassifyPicture(exifData, picture, c.filter, static_cast<TSortMode>(c.sort));
    EXPECT_EQ(result.keep, c.keep) << c.name;
    EXPECT_EQ(result.dateFolder, c.folder) << c.name;
    // None of these pictures counts as unreadable metadata, not even the empty EXIF block or the
    // impossible date.
    EXPECT_FALSE(result.metadataUnreadable) << c.name;
  }
}

TEST(ClassifyPicture, ReaderErrorsDoNotEndTheScan) {
  // A complete carve with an APP2 length of 1 after the EXIF segment: the walk
  // skips 65,535 bytes and runs off the end of the picture.
  Meta camera{Str("Kestrel\0"s), {}, "2019:05:01 13:45:10"};
  Bytes truncatedWalk = PictureWith(camera);
  truncatedWalk.resize(truncatedWalk.size() - test::ScanHeaderAndData().size());
  truncatedWalk = test::Concat(truncatedWalk, Bytes{0xFF, 0xE2, 0x00, 0x01, 0x00, 0xFF, 0xD9});
  const Bytes badLengthFirst = Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x00, 0x01, 0x02, 0xFF, 0xD9};
  const Bytes tooShortTiff = Jpeg({Segment(0xE1, Str("Exif\0\0II\x2A\0\x08\0"s))});
  // What was loaded before the error still decides: the truncated walk keeps its make and its date
  // folder. When the error comes before any metadata, the camera filter refuses the picture while
  // All still keeps it, and neither gets a date folder.
  const ClassifyCase cases[] = {
      {"read error after EXIF: classified from what was loaded", &truncatedWalk,
       TOriginFilter::Camera, 1, true, "2019-05-01/"},
      {"read error before any metadata", &badLengthFirst, TOriginFilter::Camera, 1, false, ""},
      {"read error before any metadata, all kept", &badLengthFirst, TOriginFilter::All, 1, true,
       ""},
      {"EXIF too short for its TIFF header", &tooShortTiff, TOriginFilter::All, 2, true, ""},
  };
  TExifData exifData;
  for (const ClassifyCase& c : cases) {
    TMemoryStream picture(*c.picture);
    const TPictureClassification result =
        ClassifyPicture(exifData, picture, c.filter, static_cast<TSortMode>(c.sort));
    EXPECT_TRUE(result.metadataUnreadable) << c.name;
    EXPECT_EQ(result.keep, c.keep) << c.name;
    EXPECT_EQ(result.dateFolder, c.folder) << c.name;
    EXPECT_TRUE(exifData.Empty()) << c.name;  // cleared for the next picture
  }
}

// Only the reader's own errors are turned into "metadata unreadable": the
// reader itself lets any other failure through.
TEST(ClassifyPicture, ReaderLetsOtherFailuresThrough) {
  // Every Read throws std::bad_alloc, and Size reports a nonzero length of 100 bytes.
  struct FailingStream final : TStream {
    size_t Read(void*, size_t) override { throw std::bad_alloc(); }
    void Seek(int64_t) override {}
    int64_t Position() const override { return 0; }
    int64_t Size() const override { return 100; }
  };
  TExifData exifData;
  FailingStream stream;
  EXPECT_THROW(exifData.LoadFromGraphicStream(stream), std::bad_alloc);
}

}  // namespace
}  // namespace bw
