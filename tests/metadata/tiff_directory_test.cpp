// The EXIF directory parser on damaged blocks: what it keeps, what it drops,
// and the load flags it records.
#include <gtest/gtest.h>

#include "metadata/exif_data.h"
#include "metadata/metadata_errors.h"
#include "tiff_block_builder.h"

namespace bw {
namespace {

using test::Bytes;
using test::TestEntry;
using test::TiffBlockBuilder;

// Returns the main-image section (IFD0), which most checks below inspect.
const TExifSection& Main(const TExifData& d) { return d.Section(TSectionKind::skMainImage); }

// ASCII and RATIONAL values are longer than 4 bytes, so the builder puts them behind the
// directory. IFD0 sits at 8, and its 4 entries end at 8 + 2 + 48 + 4 = 62. "Maker\0" therefore
// lands at 62, and the LONGs 300 and 2 land at 68, which read back as "300/2". WithExifPrefix adds
// the 6 bytes "Exif\0\0", hence an OffsetBase of 6.
TEST(ParseExifBlock, BothByteOrdersGiveTheSameValues) {
  for (const bool bigEndian : {false, true}) {
    TiffBlockBuilder b(bigEndian);
    b.SetFirstDirectory(b.AddDirectory({b.Ascii(0x010F, "Maker"),
                                        b.Short(0x0112, 6),
                                        b.Long(0x0100, 4000),
                                        {0x011A, 5, 1, test::Concat(b.U32(300), b.U32(2)), {}}}));
    TExifData data;
    data.ParseExifBlock(b.WithExifPrefix());
    SCOPED_TRACE(bigEndian ? "MM" : "II");
    EXPECT_EQ(data.ByteOrder(),
              bigEndian ? TTiffByteOrder::BigEndian : TTiffByteOrder::LittleEndian);
    EXPECT_EQ(Main(data).Find(0x010F)->ToString(), "Maker");
    EXPECT_EQ(Main(data).Find(0x0112)->ToString(), "6");
    EXPECT_EQ(Main(data).Find(0x0100)->ToString(), "4000");
    EXPECT_EQ(Main(data).Find(0x011A)->ToString(), "300/2");
    EXPECT_EQ(data.OffsetBase(), 6);
  }
}

TEST(ParseExifBlock, ByteOrderFollowsTheFortyTwoNotThePair) {
  // "II" with 00 2A and "MM" with 2A 00: the 42 decides.
  for (const bool bigEndian : {false, true}) {
    TiffBlockBuilder b(bigEndian);
    // 0x0102 is 258; read in the other order, the same bytes would give 0x0201, which is 513.
    b.SetFirstDirectory(b.AddDirectory({b.Short(0x0112, 0x0102)}));
    Bytes block = b.Block();
    block[0] = block[1] = bigEndian ? 'I' : 'M';
    TExifData data;
    data.ParseExifBlock(block);
    EXPECT_EQ(data.ByteOrder(),
              bigEndian ? TTiffByteOrder::BigEndian : TTiffByteOrder::LittleEndian);
    EXPECT_EQ(Main(data).Find(0x0112)->ToString(), "258");
    EXPECT_EQ(data.OffsetBase(), 0);  // no "Exif" prefix
  }
}

// Each case first loads a valid block into the same object. The Empty check after the throw then
// shows that a rejected header also drops what an earlier parse kept.
TEST(ParseExifBlock, ShortOrForeignHeaderRaisesAndLeavesEverythingEmpty) {
  // The rejected headers are: no bytes at all, 3 offset bytes where 4 are needed (with or without
  // the prefix), a mixed "IM" pair, 0x2B in place of 42, and a "JJ" pair behind a valid prefix.
  const Bytes cases[] = {
      {},
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0x00, 8, 0, 0},  // offset cut short
      {'I', 'I', 0x2A, 0x00, 8, 0, 0},
      {'I', 'M', 0x2A, 0x00, 8, 0, 0, 0},
      {'I', 'I', 0x2B, 0x00, 8, 0, 0, 0},
      {'E', 'x', 'i', 'f', 0, 0, 'J', 'J', 0x2A, 0x00, 8, 0, 0, 0},
  };
  for (const Bytes& block : cases) {
    TExifData data;
    TiffBlockBuilder earlier(false);
    earlier.SetFirstDirectory(earlier.AddDirectory({earlier.Ascii(0x010F, "Old")}));
    data.ParseExifBlock(earlier.Block());
    EXPECT_THROW(data.ParseExifBlock(block), EInvalidTiffData) << block.size();
    EXPECT_TRUE(data.Empty());
  }
}

// Unlike header faults, damage inside a directory never throws; what survives is kept and the
// damage is recorded in the section's LoadFlags bits.
TEST(ParseExifBlock, DirectoryDamageIsRecordedNotRaised) {
  struct Case {
    const char* name;
    Bytes block;
    size_t mainCount;
    uint8_t flags;
  };
  std::vector<Case> cases;
  {
    TiffBlockBuilder b(false);
    b.SetFirstDirectory(5000);
    cases.push_back(
        {"IFD0 beyond the block", b.Block(), 0, TDirectoryLoadFlags::DirectoryOutOfRange});
  }
  {
    TiffBlockBuilder b(true);
    b.SetFirstDirectory(0xFFFFFFF0);  // negative as a signed link
    cases.push_back(
        {"negative IFD0 offset", b.Block(), 0, TDirectoryLoadFlags::DirectoryOutOfRange});
  }
  {
    TiffBlockBuilder b(false);
    b.SetFirstDirectory(b.AddDirectory({b.Short(1, 1), b.Short(2, 2), b.Short(3, 3)}, 0, 500));
    // 3 entries and the 4-byte link fit: 3 entries are read (the link's bytes
    // are not enough for a fourth).
    cases.push_back(
        {"count of 500 for 3 entries", b.Block(), 3, TDirectoryLoadFlags::EntryTableCut});
  }
  {
    TiffBlockBuilder b(false);
    // The middle entry has type 0, count 1 and a zero value field; it is still counted among the 3
    // kept entries.
    b.SetFirstDirectory(b.AddDirectory({b.Short(1, 1), {2, 0, 1, {}, 0}, b.Short(3, 3)}));
    cases.push_back({"one entry of type 0", b.Block(), 3, TDirectoryLoadFlags::BadEntrySeen});
  }
  {
    TiffBlockBuilder b(false);
    b.SetFirstDirectory(
        b.AddDirectory({b.Short(1, 1), {2, 0, 1, {}, 0}, {3, 99, 1, {}, 0}, b.Short(4, 4)}));
    cases.push_back({"two invalid entries in a row", b.Block(), 2,
                     TDirectoryLoadFlags::BadEntrySeen | TDirectoryLoadFlags::EntryTableCut});
  }
  {
    TiffBlockBuilder b(false);
    // With count 900 and an invalid first entry, nothing is kept, so the whole object ends up
    // empty.
    b.SetFirstDirectory(b.AddDirectory({{1, 0, 1, {}, 0}, b.Short(2, 2)}, 0, 900));
    cases.push_back({"cut table starting with an invalid entry", b.Block(), 0,
                     TDirectoryLoadFlags::BadEntrySeen | TDirectoryLoadFlags::EntryTableCut});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TExifData data;
    data.ParseExifBlock(c.block);
    EXPECT_EQ(Main(data).Count(), c.mainCount);
    EXPECT_EQ(Main(data).LoadFlags().bits, c.flags);
    if (c.mainCount == 0) {
      EXPECT_TRUE(data.Empty());
    }
  }
}

// Each bad entry stays listed under its tag, but as UNDEFINED with no elements and no data.
// Because no two bad entries are adjacent, the table is not marked cut.
TEST(ParseExifBlock, InvalidEntriesBecomeUndefinedTagsWithoutData) {
  TiffBlockBuilder b(false);
  const uint32_t dir = b.AddDirectory({
      b.Short(0x0100, 1),
      {0x0101, 0, 1, {}, 0},  // type 0
      b.Short(0x0102, 2),
      {0x0103, 5, 1, {}, 0},  // RATIONAL: offset patched to 4 bytes before the end
      b.Short(0x0104, 3),
      {0x0105, 4, 1073741825, {}, 8},  // data size beyond 31 bits
      b.Short(0x0106, 4),
      {0x0107, 2, 10, {}, 4},  // offset below 8
  });
  b.Pad(16);
  // This patches the value field of the fourth entry (0x0103): dir, plus 2 for the count, plus 3 *
  // 12 for the earlier entries, plus 8 for tag, type and count. It points 4 bytes before the end
  // of the padded block, too little room for a RATIONAL's 8 bytes.
  b.Put32(dir + 2 + 3 * 12 + 8, static_cast<uint32_t>(b.Block().size() - 4));
  b.SetFirstDirectory(dir);
  TExifData data;
  data.ParseExifBlock(b.Block());
  ASSERT_EQ(Main(data).Count(), 8u);
  for (const uint16_t id : {0x0101, 0x0103, 0x0105, 0x0107}) {
    const TExifTag* tag = Main(data).Find(id);
    ASSERT_NE(tag, nullptr) << id;
    EXPECT_FALSE(tag->DataValid()) << id;
    EXPECT_EQ(tag->DataType(), tdUndefined) << id;
    EXPECT_EQ(tag->ElementCount(), 0) << id;
    EXPECT_EQ(tag->ToString(), "") << id;
  }
  EXPECT_TRUE(Main(data).Find(0x0106)->DataValid());
  EXPECT_EQ(Main(data).LoadFlags().bits, TDirectoryLoadFlags::BadEntrySeen);
}

// Entries are given out of order with 0x0100 twice; both duplicates survive, in ascending ID
// order.
TEST(ParseExifBlock, TagsComeOutSortedByID) {
  TiffBlockBuilder b(true);
  b.SetFirstDirectory(b.AddDirectory(
      {b.Short(0x0131, 3), b.Short(0x0100, 1), b.Short(0x0110, 2), b.Short(0x0100, 9)}));
  TExifData data;
  data.ParseExifBlock(b.Block());
  std::vector<uint16_t> ids;
  for (const TExifTag& tag : Main(data).Tags()) ids.push_back(tag.ID());
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x0100, 0x0100, 0x0110, 0x0131}));
}

// 0x8769 and 0x8825 hold the same value, so the Exif and GPS sections load or stay empty together.
// Only LONG and IFD pointers are followed. A sub-directory with one bad entry out of two is not
// loaded, while one with one bad entry out of three is.
TEST(ParseExifBlock, FollowsOnlyWellFormedPointersToUsableDirectories) {
  struct Case {
    const char* name;
    uint16_t pointerType;
    bool outOfRange;
    int subEntries;
    bool damagedSub;
    bool loaded;
  } cases[] = {
      {"LONG pointer", 4, false, 2, false, true},
      {"IFD pointer", 13, false, 1, false, true},
      {"SHORT pointer is not followed", 3, false, 2, false, false},
      {"pointer beyond the block", 4, true, 2, false, false},
      {"damaged sub-directory with two entries", 4, false, 2, true, false},
      {"damaged sub-directory with three entries", 4, false, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBlockBuilder b(false);
    std::vector<TestEntry> sub;
    for (int i = 0; i < c.subEntries - (c.damagedSub ? 1 : 0); ++i)
      sub.push_back(b.Short(static_cast<uint16_t>(0x9000 + i), 1));
    if (c.damagedSub) sub.push_back({0x9100, 0, 1, {}, 0});
    const uint32_t subAt = b.AddDirectory(sub, 0xDEAD);  // a sub-directory's link is never read
    const uint32_t target = c.outOfRange ? 70000 : subAt;
    // A SHORT pointer carries the target in 2 bytes, which the builder pads to the 4-byte value
    // field.
    const Bytes value = c.pointerType == 3 ? b.U16(static_cast<uint16_t>(target)) : b.U32(target);
    b.SetFirstDirectory(b.AddDirectory(
        {{0x8769, c.pointerType, 1, value, {}}, {0x8825, c.pointerType, 1, value, {}}}));
    TExifData data;
    data.ParseExifBlock(b.Block());
    EXPECT_EQ(!data.Section(TSectionKind::skExifDetails).Empty(), c.loaded);
    EXPECT_EQ(!data.Section(TSectionKind::skGPS).Empty(), c.loaded);
    EXPECT_TRUE(data.Section(TSectionKind::skInterop).Empty());
  }
}

// Each directory is added before anything that points to it, since a pointer needs its offset;
// IFD0 comes last and links to IFD1.
TEST(ParseExifBlock, ReadsIfd1AndNoFurtherAndHandsItBack) {
  TiffBlockBuilder b(false);
  const uint32_t third = b.AddDirectory({b.Short(0x0300, 3)});
  const uint32_t ifd1 = b.AddDirectory({b.Long(0x0201, 0), b.Short(0x0103, 6)}, third);
  const uint32_t exifInterop =
      b.AddDirectory({b.Ascii(0x0001, "R98"), b.Short(0x0002, 1), b.Short(0x0003, 1)});
  const uint32_t exif = b.AddDirectory({b.Long(0xA005, exifInterop), b.Ascii(0x927C, "note")});
  b.SetFirstDirectory(b.AddDirectory({b.Long(0x8769, exif), b.Ascii(0x010F, "M")}, ifd1));
  TExifData data;
  const auto handed = data.ParseExifBlock(b.Block());
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->index, 1);
  ASSERT_EQ(handed->entries.size(), 2u);
  EXPECT_EQ(handed->entries[0].ID, 0x0201);  // file order, not sorted
  EXPECT_EQ(data.Section(TSectionKind::skThumbnail).Count(), 2u);
  EXPECT_EQ(data.Section(TSectionKind::skInterop).Count(), 3u);
  // The 0x927C value gives a Generic maker note kind, yet the maker note section stays empty.
  EXPECT_EQ(data.MakerNoteKind(), TMakerNoteKind::Generic);
  EXPECT_TRUE(data.Section(TSectionKind::skMakerNote).Empty());
  // Kinds 1 to 6 are every section there is, and none of them holds the third directory's tag.
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_EQ(data.Section(static_cast<TSectionKind>(kind)).Find(0x0300), nullptr);
  }
  data.Clear(true);
  EXPECT_EQ(data.MakerNoteKind(), TMakerNoteKind::Unrecognised);
  EXPECT_TRUE(data.Empty());
}

TEST(ParseExifBlock, ChainLinksThatPointBackDoNotLoop) {
  TiffBlockBuilder b(true);
  // The header is 8 bytes, so the directory added next lands at 8; linking IFD0 to 8 points it at
  // itself.
  const uint32_t ifd0 = static_cast<uint32_t>(b.Block().size());
  b.SetFirstDirectory(b.AddDirectory({b.Short(0x0100, 1)}, ifd0));  // links to itself
  TExifData data;
  // The self-link is read once more as IFD1, giving one thumbnail entry; nothing past IFD1 is
  // followed, so the parse ends.
  const auto ifd1 = data.ParseExifBlock(b.Block());
  ASSERT_TRUE(ifd1);
  EXPECT_EQ(data.Section(TSectionKind::skThumbnail).Count(), 1u);
}

// Section throws std::out_of_range for kind values outside 1 to 6.
TEST(Section, OnlyKindsOneToSixExist) {
  TExifData data;
  EXPECT_THROW(data.Section(static_cast<TSectionKind>(0)), std::out_of_range);
  EXPECT_THROW(data.Section(static_cast<TSectionKind>(7)), std::out_of_range);
  EXPECT_NO_THROW(data.Section(TSectionKind::skMakerNote));
}

}  // namespace
}  // namespace bw
