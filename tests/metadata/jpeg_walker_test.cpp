// The JPEG marker walk, the segment tests and the load operation over it.
#include <gtest/gtest.h>

#include <string>

#include "common/memory_stream.h"
#include "header_limited_stream.h"
#include "metadata/exif_data.h"
#include "metadata/jpeg_segments.h"
#include "metadata/metadata_errors.h"
#include "tiff_block_builder.h"

namespace bw {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Concat;
using test::Jpeg;
using test::Segment;

// Wraps a single ASCII entry with ID 0x010F, the one MakeOf reads back, in SimpleExifBlock. The
// builder here only encodes that entry in the block's byte order.
Bytes ExifWithMake(const std::string& make, bool bigEndian = false) {
  test::TiffBlockBuilder b(bigEndian);
  return test::SimpleExifBlock(bigEndian, {b.Ascii(0x010F, make)});
}
// Unlike ExifWithMake, the result starts directly at a big-endian TIFF header with no six-byte
// "Exif\0\0" prefix, so it checks that the bare form is still taken as EXIF.
Bytes BareExifWithMake(const std::string& make) {
  test::TiffBlockBuilder b(true);
  b.SetFirstDirectory(b.AddDirectory({b.Ascii(0x010F, make)}));
  return b.Block();
}
// The s-suffixed literal keeps the embedded zero, so the identifier bytes end with their
// terminator; a plain char pointer would stop before it. The 16 packet bytes that follow are
// enough for LooksLikeXmp.
Bytes XmpPayload() {
  const std::string identifier = "http://ns.adobe.com/xap/1.0/\0"s;
  return Concat(
      Bytes(identifier.begin(), identifier.end()),
      Bytes{'<', '?', 'x', 'p', 'a', 'c', 'k', 'e', 't', ' ', 'b', '=', '"', '"', '?', '>'});
}
// The identifier and the first bytes of a packet: too short for "<?xpacket ".
Bytes IdentifierOnly() {
  Bytes b = XmpPayload();
  // 35 bytes keep the 29-byte identifier with its zero and only six packet bytes, "<?xpac", so the
  // packet start cannot match.
  b.resize(35);
  return b;
}
// With the marker and length bytes around its 14-byte payload, this APP0 takes 18 bytes in a
// picture, which the offset checks below count as 2 + 18 behind SOI.
Bytes App0() { return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}); }

std::string MakeOf(const TExifData& data) {
  const TExifTag* tag = data.Section(TSectionKind::skMainImage).Find(0x010F);
  return tag ? tag->ToString() : "<none>";
}

// As the table shows, only marker 0xE1 qualifies. EXIF needs either "Exif\0\0" followed by a full
// four-byte TIFF start (10 bytes), or a bare TIFF header of at least 8 bytes, and the bare form
// passes with 2A in either position after II or MM. XMP needs the identifier followed by a packet
// start, or a bare packet start in a payload of at least 20 bytes.
TEST(SegmentTests, LooksLikeExifAndXmp) {
  struct Case {
    const char* name;
    uint8_t marker;
    Bytes payload;
    bool exif;
    bool xmp;
  } cases[] = {
      {"prefixed II", 0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0}, true, false},
      {"prefixed MM", 0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A}, true, false},
      {"II with 00 2A", 0xE1, Bytes{'I', 'I', 0, 0x2A, 8, 0, 0, 0}, true, false},
      {"MM with 2A 00", 0xE1, Bytes{'M', 'M', 0x2A, 0, 0, 0, 0, 8}, true, false},
      {"bare header needs 8 bytes", 0xE1, Bytes{'I', 'I', 0x2A, 0, 8, 0, 0}, false, false},
      {"prefix without header bytes", 0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A}, false,
       false},
      {"damaged header", 0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'M', 0x2A, 0}, false, false},
      {"APP2", 0xE2, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0}, false, false},
      {"XMP with identifier", 0xE1, XmpPayload(), false, true},
      {"bare packet", 0xE1,
       Bytes{'<', '?', 'x', 'p', 'a', 'c', 'k', 'e', 't', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
       true},
      {"bare packet below 20 bytes", 0xE1,
       Bytes{'<', '?', 'x', 'p', 'a', 'c', 'k', 'e', 't', ' ', 0}, false, false},
      {"identifier without packet", 0xE1, IdentifierOnly(), false, false},
  };
  for (const Case& c : cases) {
    // The segment is built by hand, so both predicates are checked without a walk or a stream.
    const TFoundJPEGSegment segment{c.marker, 2, c.payload};
    EXPECT_EQ(LooksLikeExif(segment), c.exif) << c.name;
    EXPECT_EQ(LooksLikeXmp(segment), c.xmp) << c.name;
  }
}

TEST(Walker, HandsOutWantedSegmentsWithTheirOffsets) {
  // Fill bytes before a marker: FF FF FF E1 is one APP1.
  const Bytes picture =
      Jpeg({App0(), Bytes{0xFF, 0xFF}, Segment(0xE1, {1, 2, 3}), Segment(0xE2, {9})});
  // APP0 is not in the wanted set and is skipped. The first segment handed out is therefore the
  // APP1 behind the two fill bytes, which sit at offsets 20 and 21.
  TMemoryStream stream(picture);
  TJPEGMarkers wanted;
  wanted.set(0xE1);
  wanted.set(0xE2);
  TJPEGHeaderParser walker(stream, wanted);
  ASSERT_TRUE(walker.MoveNext());
  EXPECT_EQ(walker.Current().marker, 0xE1);
  EXPECT_EQ(walker.Current().offset, 22);  // the FF right before E1, behind the fill bytes
  EXPECT_EQ(walker.Current().payload, (Bytes{1, 2, 3}));
  ASSERT_TRUE(walker.MoveNext());
  EXPECT_EQ(walker.Current().marker, 0xE2);
  // After the last wanted segment the walk reaches the scan and ends, and a further MoveNext keeps
  // returning false.
  EXPECT_FALSE(walker.MoveNext());
  EXPECT_FALSE(walker.MoveNext());
}

// One byte cannot hold the SOI marker and raises EReadError, while readable bytes that do not
// start with FF D8 raise EInvalidJPEGHeader. Both come from the constructor.
TEST(Walker, RejectsDataThatIsNotJpeg) {
  TMemoryStream one(Bytes{0xFF});
  EXPECT_THROW({ TJPEGHeaderParser walker(one, TJPEGMarkers{}); }, EReadError);
  TMemoryStream png(Bytes{0x89, 'P', 'N', 'G'});
  EXPECT_THROW({ TJPEGHeaderParser walker(png, TJPEGMarkers{}); }, EInvalidJPEGHeader);
}

TEST(JpegDataSize, MeasuresUpToTheEndMarkerAfterTheScan) {
  struct Case {
    const char* name;
    Bytes bytes;
    int64_t size;
  } cases[] = {
      {"whole picture, trailing bytes ignored", Concat(Jpeg({App0()}), {0x00, 0x11}), 2 + 18 + 25},
      {"no end marker", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x01, 0x02, 0x03}, 9},
      // The byte after the one that ended the walk is where the search starts:
      // FF D9 directly behind the scan header's first data byte is not seen there.
      {"end marker at the first data byte",
       Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x01, 0xFF, 0xD9, 0x05}, 10},
      {"FF FF D9 is not taken as the end",
       Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x01, 0x00, 0xFF, 0xFF, 0xD9, 0x07}, 12},
      {"FF 00 FF D9",
       Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0xD9, 0x07}, 12},
      {"EOI among the markers", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0x01, 0x02}, 4},
  };
  // Traced sizes: Jpeg({App0()}) is 2 + 18 + 25 bytes, so the two trailing bytes are left out.
  // Without FF D9 the whole input counts. FF 00 FF D9 ends at byte 12 of 13, while FF FF D9 is not
  // taken as the end, so all 12 bytes count.
  for (const Case& c : cases) {
    TMemoryStream memory(c.bytes);
    EXPECT_EQ(JpegDataSize(memory), c.size) << c.name;
    // JpegDataSize seeks back to where it started, so a caller can read the picture from the start
    // right after measuring.
    EXPECT_EQ(memory.Position(), 0) << c.name;
    // A stream without its own memory gives the same answer.
    test::HeaderLimitedStream plain(c.bytes, static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(JpegDataSize(plain), c.size) << c.name;
  }
  // The SOF length field 0x0020 runs past the seven bytes present. The read error escapes, but the
  // position is still put back to 0.
  TMemoryStream cut(Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x20, 0x01});
  EXPECT_THROW(JpegDataSize(cut), EReadError);
  EXPECT_EQ(cut.Position(), 0);
}

TEST(LoadFromGraphicStream, PicksTheFirstSegmentOfEachKind) {
  // The second byte-order byte is X, so LooksLikeExif rejects this segment and the big-endian one
  // behind it is taken.
  const Bytes damagedExif{'E', 'x', 'i', 'f', 0, 0, 'I', 'X', 0x2A, 0, 8, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes picture;
    std::string make;
    bool xmp;
  } cases[] = {
      {"XMP before EXIF",
       Jpeg({App0(), Segment(0xE1, XmpPayload()), Segment(0xE1, ExifWithMake("A"))}), "A", true},
      {"two EXIF segments: the first wins",
       Jpeg({Segment(0xE1, ExifWithMake("A")), Segment(0xE1, ExifWithMake("B"))}), "A", false},
      {"damaged EXIF then a valid one",
       Jpeg({Segment(0xE1, damagedExif), Segment(0xE1, ExifWithMake("B", true))}), "B", false},
      {"EXIF without the prefix",
       Jpeg({Segment(0xE1, BareExifWithMake("C")), Segment(0xE1, ExifWithMake("X"))}), "C", false},
      {"fill bytes before APP1", Jpeg({Bytes{0xFF, 0xFF}, Segment(0xE1, ExifWithMake("D"))}), "D",
       false},
      {"no APP1", Jpeg({App0()}), "<none>", false},
      {"EXIF after the scan is not seen", Concat(Jpeg({App0()}), Segment(0xE1, ExifWithMake("E"))),
       "<none>", false},
  };
  // A picture with no APP1, or with its APP1 only behind the scan, is still a readable JPEG and
  // returns true with nothing found.
  for (const Case& c : cases) {
    TExifData data;
    TMemoryStream stream(c.picture);
    EXPECT_TRUE(data.LoadFromGraphicStream(stream)) << c.name;
    EXPECT_EQ(MakeOf(data), c.make) << c.name;
    EXPECT_EQ(data.Xmp().found, c.xmp) << c.name;
  }
}

TEST(LoadFromGraphicStream, RecordsWhereTheExifAndXmpLie) {
  const Bytes xmp = Segment(0xE1, XmpPayload());
  const Bytes picture = Jpeg({App0(), xmp, Segment(0xE1, ExifWithMake("A"))});
  TExifData data;
  TMemoryStream stream(picture);
  data.LoadFromGraphicStream(stream);
  // The XMP offset is that of its FF E1 marker, right behind SOI (2) and APP0 (18). The payload
  // size leaves out the marker and length bytes, hence minus 4.
  EXPECT_EQ(data.Xmp().segmentOffset, 2 + 18);
  EXPECT_EQ(data.Xmp().payloadSize, static_cast<int64_t>(xmp.size() - 4));
  EXPECT_TRUE(data.ExifFound());
  // TIFF header: behind SOI, APP0, the XMP segment, the APP1 header and "Exif\0\0".
  EXPECT_EQ(data.OffsetBase(), static_cast<int64_t>(2 + 18 + xmp.size() + 4 + 6));
}

TEST(LoadFromGraphicStream, SegmentLengthsZeroAndOneSkipAlmostSixtyFourKilobytes) {
  for (const uint8_t length : {0, 1}) {
    // APP2 with a length of 0 or 1, then 65534 or 65535 bytes that hide an EXIF segment.
    Bytes hidden = Segment(0xE1, ExifWithMake("hidden"));
    // A length of 0 or 1 is shorter than the two length bytes it counts. The walk skips 65534 or
    // 65535 bytes, as if 2 were subtracted modulo 65536, so it lands exactly on the "after"
    // segment and never sees the EXIF copied 10 bytes into the filler.
    Bytes filler(static_cast<size_t>(65534 + length), 0x00);
    std::copy(hidden.begin(), hidden.end(), filler.begin() + 10);
    Bytes picture{0xFF, 0xD8, 0xFF, 0xE2, 0x00, length};
    picture = Concat(Concat(picture, filler), Segment(0xE1, ExifWithMake("after")));
    picture = Concat(picture, test::ScanHeaderAndData());
    TExifData data;
    TMemoryStream stream(picture);
    EXPECT_TRUE(data.LoadFromGraphicStream(stream));
    EXPECT_EQ(MakeOf(data), "after") << int(length);
  }
}

TEST(LoadFromGraphicStream, OtherDataReturnsFalseAndLeavesEverythingCleared) {
  const Bytes cases[] = {{},
                         {0xFF},
                         {0x89, 'P', 'N', 'G'},
                         {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0},
                         {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0}};
  for (const Bytes& bytes : cases) {
    TExifData data;
    // The first load fills both EXIF and XMP, so the checks below show that a failed second load
    // clears them instead of keeping old data.
    TMemoryStream first(Jpeg({Segment(0xE1, XmpPayload()), Segment(0xE1, ExifWithMake("A"))}));
    data.LoadFromGraphicStream(first);
    ASSERT_FALSE(data.Empty());
    TMemoryStream stream(bytes);
    // None of these inputs is a JPEG. Even the one-byte input, which makes the walker's
    // constructor throw EReadError, ends in false here.
    EXPECT_FALSE(data.LoadFromGraphicStream(stream));
    EXPECT_TRUE(data.Empty());
    EXPECT_FALSE(data.Xmp().found);
    EXPECT_FALSE(data.ExifFound());
  }
}

TEST(LoadFromGraphicStream, ErrorsKeepWhatWasLoadedBefore) {
  // In the past-the-end case this EXIF segment comes first, so make "A" is stored before the APP0
  // skip fails and survives the exception.
  const Bytes exif = Segment(0xE1, ExifWithMake("A"));
  struct Case {
    const char* name;
    Bytes picture;
    bool readError;  // else EInvalidTiffData
    std::string make;
  } cases[] = {
      {"ends inside a marker", Bytes{0xFF, 0xD8, 0xFF}, true, "<none>"},
      {"ends inside a length", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, true, "<none>"},
      {"length points past the end",
       Concat(Concat(Bytes{0xFF, 0xD8}, exif), {0xFF, 0xE0, 0x10, 0x00, 1, 2}), true, "A"},
      {"wanted payload cut short", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20, 'E', 'x'}, true,
       "<none>"},
      {"EXIF too short for its TIFF header",
       Jpeg({Segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0})}), false,
       "<none>"},
  };
  // The too-short EXIF passes LooksLikeExif with its 12 bytes, but only six TIFF header bytes
  // follow the prefix, so parsing raises EInvalidTiffData rather than a read error.
  for (const Case& c : cases) {
    TExifData data;
    TMemoryStream stream(c.picture);
    if (c.readError) {
      EXPECT_THROW(data.LoadFromGraphicStream(stream), EReadError) << c.name;
    } else {
      EXPECT_THROW(data.LoadFromGraphicStream(stream), EInvalidTiffData) << c.name;
    }
    EXPECT_EQ(MakeOf(data), c.make) << c.name;
    // Empty agrees with the make column: nothing stored means empty.
    EXPECT_EQ(data.Empty(), c.make == "<none>") << c.name;
  }
}

TEST(LoadFromGraphicStream, ReadsOnlySegmentHeadersAndWantedPayloads) {
  // Large skipped segments and compressed data behind the scan header: none of
  // it may be read. The byte that ends the walk (the first data byte) is the
  // last one touched.
  const Bytes scan = test::ScanHeaderAndData();
  const Bytes headers =
      Concat(Concat(Bytes{0xFF, 0xD8}, App0()),
             Concat(Segment(0xE2, Bytes(3000, 0xAB)), Segment(0xE1, ExifWithMake("Cam"))));
  const Bytes picture = Concat(Concat(headers, scan), Bytes(5000, 0x55));
  // walkEnd counts the headers, the 14-byte SOS header and one data byte. Reading that byte ends
  // the walk, and any read past it throws, so loading touches none of the compressed data or the
  // 5000 trailing bytes.
  const int64_t walkEnd = static_cast<int64_t>(headers.size()) + 14 + 1;  // SOS header is 14 bytes
  TExifData data;
  test::HeaderLimitedStream stream(picture, walkEnd);
  EXPECT_TRUE(data.LoadFromGraphicStream(stream));
  EXPECT_EQ(MakeOf(data), "Cam");
  // The same stream with one byte less proves the limit is tight.
  TExifData other;
  test::HeaderLimitedStream tighter(picture, walkEnd - 1);
  // With the limit one byte lower, reading the first data byte throws std::logic_error from the
  // stream, which proves that byte is read.
  EXPECT_THROW(other.LoadFromGraphicStream(tighter), std::logic_error);
}

TEST(LoadFromGraphicStream, LoadingTwiceGivesTheSameResult) {
  const Bytes picture = Jpeg({Segment(0xE1, ExifWithMake("Twice"))});
  TExifData data;
  for (int i = 0; i < 2; ++i) {
    TMemoryStream stream(picture);
    data.LoadFromGraphicStream(stream);
    EXPECT_EQ(MakeOf(data), "Twice");
    // A second load into the same object replaces the tags instead of adding to them, so the main
    // image still holds one entry.
    EXPECT_EQ(data.Section(TSectionKind::skMainImage).Count(), 1u);
  }
}

}  // namespace
}  // namespace bw
