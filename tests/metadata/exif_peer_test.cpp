// Pictures laid out as cameras and editors write them (from our generator):
// well-formed ones must give the same tag texts as exiftool; damaged ones the
// outcomes the reader's rules give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/memory_stream.h"
#include "metadata/exif_data.h"
#include "testgen/exif_writer.h"
#include "testgen/file_bytes.h"
#include "testgen/jpeg_segments.h"
#include "testgen/picture_generator.h"
#include "testgen/run_program.h"

namespace bw {
namespace {

using testgen::TExifRecipe;
using testgen::TPictureRecipe;
using testgen::TSegmentKind;
using Bytes = std::vector<uint8_t>;

// Gives the tag's own text, or "-" when the tag is missing, so that a missing tag on our side
// matches a missing one in exiftool's output line for line.
std::string TagText(const TExifData& data, TSectionKind kind, uint16_t id) {
  const TExifTag* tag = data.Section(kind).Find(id);
  return tag ? tag->ToString() : "-";  // exiftool's -f placeholder for a missing tag
}

// The name is handed to SCOPED_TRACE, so a failed comparison shows which picture it came from.
struct WellFormed {
  const char* name;
  TPictureRecipe recipe;
};

// Each picture comes from CameraPicture with its own seed, and then only the fields its case needs
// are changed. Later entries copy `plain` or `full`, so editing either of those two recipes
// changes several cases at once.
std::vector<WellFormed> WellFormedPictures() {
  std::vector<WellFormed> list;
  auto camera = [](TExifRecipe exif, uint64_t seed) { return testgen::CameraPicture(exif, seed); };
  TExifRecipe plain;
  list.push_back({"little-endian camera file", camera(plain, 1)});

  TExifRecipe full;
  full.bigEndian = true;
  full.software = "PixelForge 3.2";
  full.modifyDate = "2020:01:02 03:04:05";
  // The chained assignment sets all four flags to true.
  full.interop = full.makerNote = full.gps = full.thumbnail = true;
  full.subSecTimeOriginal = "5";
  list.push_back({"big-endian with sub-directories, maker note and thumbnail", camera(full, 2)});

  TPictureRecipe xmpFirst = camera(plain, 3);
  xmpFirst.segments = {TSegmentKind::Xmp, TSegmentKind::Exif};
  // With make reset, exiftool prints "-" for IFD0:Make, and TagText must give the same.
  xmpFirst.exif.make.reset();
  xmpFirst.exif.software = "PixelForge 3.2";
  list.push_back({"XMP before EXIF, software only", xmpFirst});

  TPictureRecipe icc = camera(full, 4);
  // The copy of `full` is big-endian, so this case switches back to little-endian.
  icc.exif.bigEndian = false;
  icc.segments = {TSegmentKind::Jfif, TSegmentKind::Icc, TSegmentKind::Exif};
  icc.progressive = true;
  list.push_back({"ICC profile before EXIF, progressive", icc});

  TPictureRecipe noExifIfd = camera(plain, 5);
  noExifIfd.exif.exifIfd = false;
  // Without the Exif sub-directory there is nowhere to put the date, so it is reset as well and
  // both readers should report "-" for it.
  noExifIfd.exif.dateTimeOriginal.reset();
  noExifIfd.exif.subSecTimeOriginal.reset();
  noExifIfd.restartInterval = 4;
  list.push_back({"no Exif sub-directory, restart markers", noExifIfd});

  TPictureRecipe exifFirst = camera(full, 6);
  exifFirst.segments = {TSegmentKind::Exif, TSegmentKind::Xmp};
  exifFirst.exif.dateTimeOriginal = "1899:12:29 06:00:00";
  list.push_back({"EXIF first, date before 1899", exifFirst});
  return list;
}

TEST(ExifPeer, WellFormedPicturesMatchExiftool) {
  if (!testgen::HaveProgram("exiftool"))
    GTEST_SKIP() << "exiftool is not installed (package libimage-exiftool-perl)";
  // mkstemp fills in the six X's and creates the file. The descriptor is closed at once because
  // each picture is rewritten by path, and the file is unlinked after the loop.
  char path[] = "/tmp/bw_exif_peer_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const WellFormed& picture : WellFormedPictures()) {
    SCOPED_TRACE(picture.name);
    const Bytes bytes = testgen::MakePicture(picture.recipe);
    testgen::WriteWholeFile(path, bytes);
    // The triple -s prints bare values, -n skips value conversion, and -f prints "-" for absent
    // tags. The output has one line per requested tag, in the order asked, each ending in a
    // newline.
    const std::string peer =
        testgen::RunProgram({"exiftool", "-s", "-s", "-s", "-n", "-f", "-IFD0:Make",
                             "-IFD0:Software", "-ExifIFD:DateTimeOriginal", path});
    TExifData data;
    TMemoryStream stream(bytes);
    ASSERT_TRUE(data.LoadFromGraphicStream(stream));
    // Same three tags in the same order as the exiftool call, each followed by "\n" to match its
    // output exactly.
    const std::string ours = TagText(data, TSectionKind::skMainImage, 0x010F) + "\n" +
                             TagText(data, TSectionKind::skMainImage, 0x0131) + "\n" +
                             TagText(data, TSectionKind::skExifDetails, 0x9003) + "\n";
    EXPECT_EQ(ours, peer);

    // The date folder agrees with exiftool's date text.
    std::istringstream lines(peer);
    std::string make, software, date;
    std::getline(lines, make);
    std::getline(lines, software);
    std::getline(lines, date);
    // Slices exiftool's text by position. For example, "2019:05:01 13:45:10" takes characters 0–3,
    // 5–6 and 8–9 to give "2019-05-01\\". A "-" means no date, which must give an empty folder
    // text.
    const std::string day =
        date == "-" ? ""
                    : date.substr(0, 4) + "-" + date.substr(5, 2) + "-" + date.substr(8, 2) + "\\";
    EXPECT_EQ(data.DateTimeOriginal().ToText("yyyy-mm-dd\\"), day);

    if (picture.recipe.exif.thumbnail) {
      const TExifTag* length = data.Section(TSectionKind::skThumbnail).Find(0x0202);
      ASSERT_NE(length, nullptr);
      // The loaded thumbnail's byte count must equal the value of tag 0x0202.
      EXPECT_EQ(std::to_string(data.Thumbnail().size()), length->ToString());
      ASSERT_GE(data.Thumbnail().size(), 4u);
      // Checks that the bytes are a JPEG: FF D8 at the start, and D9 as the last byte of the
      // closing marker.
      EXPECT_EQ(data.Thumbnail()[0], 0xFF);
      EXPECT_EQ(data.Thumbnail()[1], 0xD8);
      EXPECT_EQ(data.Thumbnail()[data.Thumbnail().size() - 1], 0xD9);
    } else {
      EXPECT_TRUE(data.Thumbnail().empty());
    }
    // The generic kind is expected only when the recipe wrote a maker note.
    EXPECT_EQ(data.MakerNoteKind(), picture.recipe.exif.makerNote ? TMakerNoteKind::Generic
                                                                  : TMakerNoteKind::Unrecognised);
  }
  unlink(path);
}

// Damage laid on top of the generator's output.
Bytes InsertAfterSoi(Bytes picture, const Bytes& segment) {
  // Offset 2 is just past the two-byte SOI marker, so the inserted segment comes before every
  // segment the generator wrote.
  picture.insert(picture.begin() + 2, segment.begin(), segment.end());
  return picture;
}

// Breaks the thumbnail's JPEG header (a second SOI right after the first)
// where the loaded data say it lies.
Bytes BreakThumbnailHeader(Bytes picture) {
  TExifData data;
  TMemoryStream stream(picture);
  data.LoadFromGraphicStream(stream);
  const TExifTag* offset = data.Section(TSectionKind::skThumbnail).Find(0x0201);
  // Without tag 0x0201 there is nothing to break, and the picture comes back unchanged.
  if (offset == nullptr) return picture;
  // The tag's value is counted from OffsetBase, so adding the two gives an index into the whole
  // file.
  const auto at = static_cast<size_t>(data.OffsetBase() + std::stoll(offset->ToString()));
  picture[at + 2] = 0xFF;
  picture[at + 3] = 0xD8;
  return picture;
}

TEST(ExifPeer, DamagedPicturesFollowTheReaderRules) {
  struct Case {
    const char* name;
    Bytes picture;
    std::string make;  // "-" when there is no such tag
    std::string day;   // date folder text, empty when none
    bool thumbnail;
    bool empty;
  };
  // Every damaged picture starts from seed 7 with a thumbnail, so cases differ only in what
  // `adjust` changes.
  auto picture = [](auto adjust) {
    TExifRecipe exif;
    exif.thumbnail = true;
    adjust(exif);
    return testgen::MakePicture(testgen::CameraPicture(exif, 7));
  };
  const std::string day = "2019-05-17\\";
  std::vector<Case> cases;
  cases.push_back({"II with 00 2A is read big-endian", picture([](TExifRecipe& e) {
                     // The comma operator runs both assignments.
                     e.bigEndian = true, e.headerOverride = Bytes{'I', 'I', 0x00, 0x2A};
                   }),
                   "Kestrel Optics", day, true, false});
  cases.push_back({"MM with 2A 00 is read little-endian", picture([](TExifRecipe& e) {
                     e.headerOverride = Bytes{'M', 'M', 0x2A, 0x00};
                   }),
                   "Kestrel Optics", day, true, false});
  // A header that is neither II nor MM drops the whole segment. No tag, date or thumbnail is read,
  // and Empty is true.
  cases.push_back({"bad TIFF header: the segment is ignored", picture([](TExifRecipe& e) {
                     e.headerOverride = Bytes{'M', 'I', 0x2A, 0x00};
                   }),
                   "-", "", false, true});
  // An IFD0 offset of 60000 lies outside the block, so nothing at all is read.
  cases.push_back({"IFD0 beyond the block",
                   picture([](TExifRecipe& e) { e.ifd0OffsetOverride = 60000; }), "-", "", false,
                   true});
  // The inflated count still lets the real entries be read, but the thumbnail is lost.
  cases.push_back({"IFD0 entry count of 500",
                   picture([](TExifRecipe& e) { e.ifd0CountOverride = 500; }), "Kestrel Optics",
                   day, false, false});
  // The bad link costs only the thumbnail; IFD0 and the Exif date are still read.
  cases.push_back({"IFD1 link beyond the block",
                   picture([](TExifRecipe& e) { e.ifd0NextLinkOverride = 0x7FFFFFF0; }),
                   "Kestrel Optics", day, false, false});
  cases.push_back({"unchecked date positions 11, 14, 17",
                   picture([](TExifRecipe& e) { e.dateTimeOriginal = "2019:05:17T14-03-22"; }),
                   "Kestrel Optics", day, true, false});
  cases.push_back({"hexadecimal month",
                   picture([](TExifRecipe& e) { e.dateTimeOriginal = "2019:$A:17 14:03:22"; }),
                   "Kestrel Optics", "2019-10-17\\", true, false});
  cases.push_back({"date with a trailing-space field",
                   picture([](TExifRecipe& e) { e.dateTimeOriginal = "2019:05:1  14:03:22"; }),
                   "Kestrel Optics", "", true, false});
  cases.push_back({"make padded with blanks is kept as it stands",
                   picture([](TExifRecipe& e) { e.make = "  Kestrel  "; }), "  Kestrel  ", day,
                   true, false});
  cases.push_back(
      {"Exif pointer of type SHORT is not followed", picture([](TExifRecipe& e) {
         // 0x8769 is written with a SHORT value here. The make is kept, but the capture date is
         // not found.
         e.extraIfd0Entries.push_back({0x8769, testgen::kTiffShort, 1, {0x08, 0x00}, {}});
       }),
       "Kestrel Optics", "", true, false});
  cases.push_back(
      {"date count far beyond the block", picture([](TExifRecipe& e) {
         // The count claims 1000000 bytes while only 20 are present, so the date is rejected and
         // the rest of the picture is still read.
         e.extraExifEntries.push_back({0x9003, testgen::kTiffAscii, 1000000, Bytes(20, '1'), {}});
       }),
       "Kestrel Optics", "", true, false});
  {
    TExifRecipe first;
    first.make = "First";
    first.dateTimeOriginal = "2001:02:03 04:05:06";
    // The inserted segment comes first in the file, so its make and date are the ones read. Its
    // recipe asks for no thumbnail, which is why none is expected.
    cases.push_back({"first EXIF segment wins",
                     InsertAfterSoi(picture([](TExifRecipe&) {}),
                                    testgen::MakeSegment(0xE1, testgen::MakeExifBlock(first))),
                     "First", "2001-02-03\\", false, false});
  }
  cases.push_back({"thumbnail whose header a decoder cannot read",
                   BreakThumbnailHeader(picture([](TExifRecipe&) {})), "Kestrel Optics", day, false,
                   false});

  // Every case must still report a successful load, even those where Empty is expected to be true.
  for (const Case& c : cases) {
    TExifData data;
    TMemoryStream stream(c.picture);
    EXPECT_TRUE(data.LoadFromGraphicStream(stream)) << c.name;
    EXPECT_EQ(TagText(data, TSectionKind::skMainImage, 0x010F), c.make) << c.name;
    EXPECT_EQ(data.DateTimeOriginal().ToText("yyyy-mm-dd\\"), c.day) << c.name;
    EXPECT_EQ(!data.Thumbnail().empty(), c.thumbnail) << c.name;
    EXPECT_EQ(data.Empty(), c.empty) << c.name;
  }
}

}  // namespace
}  // namespace bw
