// The EXIF thumbnail: which one is kept, and the decoder's header check.
#include <gtest/gtest.h>

#include "common/memory_stream.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_header_check.h"
#include "tiff_block_builder.h"
#include "testgen/image_encoder.h"

namespace bw {
namespace {

using test::Bytes;

// A small real JPEG from the test encoder, so the header check has a decodable picture to work
// with.
Bytes SmallJpeg() { return testgen::EncodeImage(testgen::TImageRecipe{16, 16, 50, false, 0, 3}); }

// The JPEG up to the end of its scan header.
Bytes UpToScanData(const Bytes& jpeg) {
  // Searches from index 2 for FF DA and cuts after the scan header, whose big-endian length counts
  // its own two bytes. The bound i + 3 < size keeps both length bytes in range, and without an SOS
  // the input is returned whole.
  for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
      return Bytes(jpeg.begin(),
                   jpeg.begin() + static_cast<long>(i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])));
  }
  return jpeg;
}

// One stray byte before the second marker: decoders warn and read on.
Bytes WithExtraneousByte(Bytes jpeg) {
  // Index 2 is right after SOI, in front of the second marker.
  jpeg.insert(jpeg.begin() + 2, 0x00);
  return jpeg;
}

TEST(JpegHeaderCheck, ReadableHeadersOnlyAndSilently) {
  const Bytes good = SmallJpeg();
  struct Case {
    const char* name;
    Bytes bytes;
    bool readable;
  } cases[] = {
      {"whole picture", good, true},
      {"header without the scan data", UpToScanData(good), true},
      {"stray byte: a warning only", WithExtraneousByte(good), true},
      {"SOI alone", Bytes{0xFF, 0xD8}, false},
      {"SOI and EOI", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, false},
      {"two SOI", Bytes{0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xD9}, false},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G'}, false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    // Stderr is captured so the test can require that the decoder prints nothing, even for the
    // stray byte that only warns.
    testing::internal::CaptureStderr();
    const int readable = bw_jpeg_header_readable(c.bytes.data(), c.bytes.size());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readable != 0, c.readable) << c.name;
    EXPECT_EQ(printed, "") << c.name;
  }
}

// An EXIF block whose IFD1 holds 0x0201 (of `type`) pointing at `thumbnail`
// stored behind the directories.
Bytes BlockWithThumbnail(bool bigEndian, const Bytes& thumbnail, uint16_t type = tdLongWord,
                         std::vector<test::TestEntry> extraFirst = {}) {
  test::TiffBlockBuilder b(bigEndian);
  std::vector<test::TestEntry> ifd1 = std::move(extraFirst);
  // The offset starts as 0 and is patched below once the block's size, where the thumbnail will
  // go, is known. A SHORT type gets a two-byte placeholder.
  ifd1.push_back({0x0201, type, 1, type == tdWord ? b.U16(0) : b.U32(0), {}});
  ifd1.push_back(b.Long(0x0202, static_cast<uint32_t>(thumbnail.size())));
  const uint32_t ifd1At = b.AddDirectory(ifd1);
  // The value field of 0x0201 lies after the 2 count bytes, 12 bytes per extra entry ahead of it,
  // and 8 bytes of tag, type and count. With one extra entry and IFD1 at 8, that is 8 + 2 + 12 + 8
  // = 30.
  const size_t valueField = ifd1At + 2 + 12 * (ifd1.size() - 2) + 8;
  // IFD0 is added after IFD1 so it can link to ifd1At as its next directory.
  b.SetFirstDirectory(b.AddDirectory({b.Ascii(0x010F, "M")}, ifd1At));
  const auto at = static_cast<uint32_t>(b.Block().size());
  // A SHORT offset goes in the first two bytes of the value field, in the block's byte order.
  if (type == tdWord) {
    const Bytes v = b.U16(static_cast<uint16_t>(at));
    b.BytesRef()[valueField] = v[0];
    b.BytesRef()[valueField + 1] = v[1];
  } else {
    b.Put32(valueField, at);
  }
  b.BytesRef().insert(b.BytesRef().end(), thumbnail.begin(), thumbnail.end());
  return b.WithExifPrefix();
}

TEST(Thumbnail, TakenFromIfd1WhenItsHeaderReads) {
  const Bytes jpeg = SmallJpeg();
  Bytes trailing = jpeg;
  trailing.insert(trailing.end(), {0x01, 0x02, 0x03});
  Bytes noEnd(jpeg.begin(), jpeg.end() - 2);
  struct Case {
    const char* name;
    Bytes block;
    Bytes thumbnail;
  } cases[] = {
      {"LONG offset, little-endian", BlockWithThumbnail(false, jpeg), jpeg},
      {"SHORT offset, big-endian", BlockWithThumbnail(true, jpeg, tdWord), jpeg},
      {"IFD offset", BlockWithThumbnail(false, jpeg, tdSubDirectory), jpeg},
      {"bytes after the end marker are not taken", BlockWithThumbnail(false, trailing), jpeg},
      {"no end marker: up to the end of the block", BlockWithThumbnail(false, noEnd), noEnd},
      {"decoder warning keeps it", BlockWithThumbnail(false, WithExtraneousByte(jpeg)),
       WithExtraneousByte(jpeg)},
      {"unreadable header drops it", BlockWithThumbnail(false, Bytes{0xFF, 0xD8, 0xFF, 0xD9}), {}},
      {"not FF D8 at the offset", BlockWithThumbnail(false, Bytes{0x00, 0xD8, 0xFF, 0xD9}), {}},
      {"RATIONAL offset is not used", BlockWithThumbnail(false, jpeg, tdLongWordFraction), {}},
      {"another tag above 0x0200 comes first",
       BlockWithThumbnail(false, jpeg, tdLongWord,
                          {test::TiffBlockBuilder(false).Short(0x0203, 1)}),
       {}},
      {"tags up to 0x0200 before it do not matter",
       BlockWithThumbnail(false, jpeg, tdLongWord,
                          {test::TiffBlockBuilder(false).Short(0x0103, 6)}),
       jpeg},
  };
  // A thumbnail is kept only when 0x0201 is LONG, SHORT or IFD, the data at the offset starts with
  // FF D8, and its header reads. It ends at the end marker, or at the end of the block when there
  // is none.
  for (const Case& c : cases) {
    TExifData data;
    TMemoryStream stream(test::Jpeg({test::Segment(0xE1, c.block)}));
    data.LoadFromGraphicStream(stream);
    EXPECT_EQ(data.Thumbnail(), c.thumbnail) << c.name;
    // The IFD1 section stays loaded even when its thumbnail is dropped.
    EXPECT_FALSE(data.Section(TSectionKind::skThumbnail).Empty()) << c.name;
    EXPECT_FALSE(data.Empty()) << c.name;
  }
}

TEST(Thumbnail, OffsetBeyondTheBlockOrACutStreamLeavesNone) {
  test::TiffBlockBuilder b(false);
  // 0xFFFFFFF0 lies far past the block, so there is nothing to take.
  const uint32_t ifd1 = b.AddDirectory({b.Long(0x0201, 0xFFFFFFF0)});
  b.SetFirstDirectory(b.AddDirectory({b.Ascii(0x010F, "M")}, ifd1));
  // A thumbnail whose segment length runs past the block raises inside the
  // size measurement; that is caught and the load goes on.
  test::TiffBlockBuilder c(false);
  const uint32_t ifd1c = c.AddDirectory({c.Long(0x0201, 0)});
  c.SetFirstDirectory(c.AddDirectory({c.Ascii(0x010F, "M")}, ifd1c));
  const auto at = static_cast<uint32_t>(c.Block().size());
  // The first entry's value field starts after the 2 count bytes and 8 bytes of tag, type and
  // count.
  c.Put32(ifd1c + 2 + 8, at);
  // An APP0 whose length field claims 0x4000 bytes, with only one following, makes the size
  // measurement throw.
  c.BytesRef().insert(c.BytesRef().end(), {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x00});
  for (const Bytes& block : {b.WithExifPrefix(), c.WithExifPrefix()}) {
    TExifData data;
    TMemoryStream stream(test::Jpeg({test::Segment(0xE1, block)}));
    EXPECT_NO_THROW(data.LoadFromGraphicStream(stream));
    EXPECT_TRUE(data.Thumbnail().empty());
    // The main image is still read, so a bad thumbnail does not stop the rest of the load.
    EXPECT_NE(data.Section(TSectionKind::skMainImage).Find(0x010F), nullptr);
  }
}

}  // namespace
}  // namespace bw
