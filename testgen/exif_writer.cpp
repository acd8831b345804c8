/*
 * Builds a TIFF block for an EXIF segment in one growing buffer, so every offset it writes counts
 * from the TIFF header at the buffer's start. MakeTiffBlock assembles each directory's standard
 * entries, lets Merge swap in or add a test's raw entries, and hands the directory to
 * TTiffBuilder::Write, which lays out the table, its next link and then the values too large to
 * sit inline. Pointer entries to directories written later hold zero until Resolve patches in the
 * target's start, so each target is written before its link is resolved; IFD0's next link is
 * patched to IFD1 the same way.
 */
#include "testgen/exif_writer.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "testgen/byte_order.h"
#include "testgen/image_encoder.h"

namespace bw::testgen {

namespace {

// Overwrites four bytes already present at `at`, in the block's byte order; the copy does not grow
// the vector.
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t value, bool bigEndian) {
  std::vector<uint8_t> bytes;
  Put32(bytes, value, bigEndian);
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Where a standard entry's value field must point once the target is laid out.
enum class TLink { None, ExifIfd, GpsIfd, InteropIfd, Thumbnail };

// An entry with positionedValue is always written out of line, even when its bytes would fit in
// four; `link` marks a pointer whose value field Resolve fills in.
struct TEntry {
  TRawEntry raw;
  TLink link = TLink::None;
  // Value bytes that depend on their own position in the block (a maker note
  // whose offsets count from the TIFF header).
  std::function<std::vector<uint8_t>(uint32_t position)> positionedValue;
};

// The override count is written as given while all entries are still written, so the table's
// length and its count can disagree.
struct TDirectory {
  std::vector<TEntry> entries;
  std::optional<uint16_t> countOverride;
  std::optional<uint32_t> nextLinkOverride;
};

// `start` is the table's offset in the block; `nextLinkField` is where its four-byte next link
// sits, for later patching.
struct TLaidOut {
  uint32_t start = 0;
  size_t nextLinkField = 0;
};

class TTiffBuilder {
 public:
  explicit TTiffBuilder(bool bigEndian) : BigEndian(bigEndian) {}

  std::vector<uint8_t> Block;

  // Writes the table, the next link (0 unless overridden) and the values
  // that do not fit into their entries.
  TLaidOut Write(const TDirectory& directory) {
    // Tables and out-of-line values start on even offsets; after the 8-byte header IFD0 starts at
    // 8 with no padding.
    Align();
    TLaidOut laidOut{static_cast<uint32_t>(Block.size()), 0};
    const auto& entries = directory.entries;
    Put16(Block, directory.countOverride.value_or(static_cast<uint16_t>(entries.size())),
          BigEndian);
    std::vector<size_t> valueFields;
    for (const TEntry& entry : entries) {
      Put16(Block, entry.raw.tag, BigEndian);
      Put16(Block, entry.raw.type, BigEndian);
      Put32(Block, entry.raw.count, BigEndian);
      // Each value field's offset is kept so out-of-line values can be patched in after the next
      // link is written.
      valueFields.push_back(Block.size());
      if (entry.link != TLink::None) PendingLinks.emplace_back(entry.link, Block.size());
      if (entry.raw.offsetOverride) {
        Put32(Block, *entry.raw.offsetOverride, BigEndian);
      } else if (!entry.positionedValue && entry.raw.value.size() <= 4) {
        std::vector<uint8_t> inlineValue = entry.raw.value;
        inlineValue.resize(4, 0);
        Block.insert(Block.end(), inlineValue.begin(), inlineValue.end());
      } else {
        Put32(Block, 0, BigEndian);  // patched below when the value is laid out
      }
    }
    laidOut.nextLinkField = Block.size();
    Put32(Block, directory.nextLinkOverride.value_or(0), BigEndian);
    for (size_t i = 0; i < entries.size(); ++i) {
      const TEntry& entry = entries[i];
      // This test must match the one in the loop above, or a field would keep a stale zero or an
      // inline value would be overwritten.
      if (entry.raw.offsetOverride || (!entry.positionedValue && entry.raw.value.size() <= 4))
        continue;
      Align();
      const uint32_t position = static_cast<uint32_t>(Block.size());
      const std::vector<uint8_t> value =
          entry.positionedValue ? entry.positionedValue(position) : entry.raw.value;
      Block.insert(Block.end(), value.begin(), value.end());
      Patch32(Block, valueFields[i], position, BigEndian);
    }
    return laidOut;
  }

  // Points every pending value field of `link` at `position`.
  void Resolve(TLink link, uint32_t position) {
    // PendingLinks is never cleared, so resolving a link again repoints every field recorded for
    // it.
    for (const auto& [pending, field] : PendingLinks)
      if (pending == link) Patch32(Block, field, position, BigEndian);
  }

  void Align() {
    if (Block.size() % 2) Block.push_back(0);
  }

  bool BigEndian;

 private:
  std::vector<std::pair<TLink, size_t>> PendingLinks;
};

TEntry Standard(TRawEntry raw, TLink link = TLink::None) {
  return TEntry{std::move(raw), link, {}};
}

TEntry PointerTo(uint16_t tag, TLink link, bool bigEndian) {
  return Standard(TRawEntry::Longs(tag, {0}, bigEndian), link);
}

// Puts the extras in: one with a standard entry's tag takes its place.
std::vector<TEntry> Merge(std::vector<TEntry> standard, const std::vector<TRawEntry>& extras,
                          bool sortEntries) {
  // Each standard entry is replaced once at most, so two extras with one tag both stay.
  std::vector<bool> replaced(standard.size(), false);
  // Each extra replaces the first not-yet-replaced standard entry with its tag, else it is
  // appended: two extras with tag 0x8769 replace the pointer and then add a second entry. A
  // replacement has no link, so Resolve leaves the extra's value field as given.
  for (const TRawEntry& extra : extras) {
    size_t i = 0;
    while (i < replaced.size() && (replaced[i] || standard[i].raw.tag != extra.tag)) ++i;
    if (i < replaced.size()) {
      standard[i] = Standard(extra);
      replaced[i] = true;
    } else {
      standard.push_back(Standard(extra));
    }
  }
  // stable_sort keeps entries with equal tags in their prior order.
  if (sortEntries)
    std::stable_sort(standard.begin(), standard.end(),
                     [](const TEntry& a, const TEntry& b) { return a.raw.tag < b.raw.tag; });
  return standard;
}

// A small maker-note directory: a version, a firmware text and a counter; its
// offsets count from the TIFF header, as many cameras write them.
std::vector<uint8_t> MakerNoteAt(uint32_t position, bool bigEndian) {
  const std::string firmware = "KX firmware 1.04";
  std::vector<uint8_t> note;
  Put16(note, 3, bigEndian);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count) {
    Put16(note, tag, bigEndian);
    Put16(note, type, bigEndian);
    Put32(note, count, bigEndian);
  };
  // The four version bytes fit inline in the entry's value field.
  entry(0x0001, kTiffUndefined, 4);
  note.insert(note.end(), {'0', '1', '0', '0'});
  entry(0x0002, kTiffAscii, static_cast<uint32_t>(firmware.size() + 1));
  // The firmware text follows the directory: 2 count bytes, 3 entries of 12 and a 4-byte next link
  // put it at position + 42.
  Put32(note, position + 2 + 3 * 12 + 4, bigEndian);
  entry(0x0003, kTiffLong, 1);
  Put32(note, 1234, bigEndian);
  Put32(note, 0, bigEndian);
  note.insert(note.end(), firmware.begin(), firmware.end());
  note.push_back(0);
  return note;
}

}  // namespace

// ASCII counts include the NUL: "abc" gets count 4 and just fits inline.
TRawEntry TRawEntry::Ascii(uint16_t tag, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  const uint32_t count = static_cast<uint32_t>(bytes.size());
  return TRawEntry{tag, kTiffAscii, count, std::move(bytes), std::nullopt};
}

TRawEntry TRawEntry::Undefined(uint16_t tag, const std::vector<uint8_t>& bytes) {
  return TRawEntry{tag, kTiffUndefined, static_cast<uint32_t>(bytes.size()), bytes, std::nullopt};
}

TRawEntry TRawEntry::Shorts(uint16_t tag, const std::vector<uint16_t>& values, bool bigEndian) {
  std::vector<uint8_t> bytes;
  for (uint16_t v : values) Put16(bytes, v, bigEndian);
  return TRawEntry{tag, kTiffShort, static_cast<uint32_t>(values.size()), std::move(bytes),
                   std::nullopt};
}

TRawEntry TRawEntry::Longs(uint16_t tag, const std::vector<uint32_t>& values, bool bigEndian) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) Put32(bytes, v, bigEndian);
  return TRawEntry{tag, kTiffLong, static_cast<uint32_t>(values.size()), std::move(bytes),
                   std::nullopt};
}

// The count is the number of pairs, eight bytes each, so a rational never fits inline.
TRawEntry TRawEntry::Rationals(uint16_t tag,
                               const std::vector<std::pair<uint32_t, uint32_t>>& values,
                               bool bigEndian) {
  std::vector<uint8_t> bytes;
  for (const auto& [numerator, denominator] : values) {
    Put32(bytes, numerator, bigEndian);
    Put32(bytes, denominator, bigEndian);
  }
  return TRawEntry{tag, kTiffRational, static_cast<uint32_t>(values.size()), std::move(bytes),
                   std::nullopt};
}

std::vector<uint8_t> MakeTiffBlock(const TExifRecipe& recipe) {
  const bool be = recipe.bigEndian;
  TTiffBuilder builder(be);

  // Header; the first-directory offset is 8 (IFD0 follows at once).
  if (recipe.headerOverride) {
    if (recipe.headerOverride->size() != 4)
      throw std::invalid_argument("a TIFF header override must have exactly four bytes");
    builder.Block = *recipe.headerOverride;
  } else {
    builder.Block = be ? std::vector<uint8_t>{'M', 'M', 0x00, 0x2A}
                       : std::vector<uint8_t>{'I', 'I', 0x2A, 0x00};
  }
  // Written after a header override too; overriding it changes only this field, and IFD0 is still
  // laid out at 8.
  Put32(builder.Block, recipe.ifd0OffsetOverride.value_or(8), be);

  const bool wantExifIfd = recipe.exifIfd;
  std::vector<TEntry> ifd0;
  if (recipe.make) ifd0.push_back(Standard(TRawEntry::Ascii(0x010F, *recipe.make)));
  if (recipe.model) ifd0.push_back(Standard(TRawEntry::Ascii(0x0110, *recipe.model)));
  ifd0.push_back(Standard(TRawEntry::Shorts(0x0112, {1}, be)));           // Orientation
  ifd0.push_back(Standard(TRawEntry::Rationals(0x011A, {{72, 1}}, be)));  // XResolution
  ifd0.push_back(Standard(TRawEntry::Rationals(0x011B, {{72, 1}}, be)));  // YResolution
  ifd0.push_back(Standard(TRawEntry::Shorts(0x0128, {2}, be)));           // ResolutionUnit
  if (recipe.software) ifd0.push_back(Standard(TRawEntry::Ascii(0x0131, *recipe.software)));
  if (recipe.modifyDate) ifd0.push_back(Standard(TRawEntry::Ascii(0x0132, *recipe.modifyDate)));
  ifd0.push_back(Standard(TRawEntry::Shorts(0x0213, {2}, be)));  // YCbCrPositioning
  // The value field stays zero until Resolve fills in the Exif directory's start.
  if (wantExifIfd) ifd0.push_back(PointerTo(0x8769, TLink::ExifIfd, be));
  if (recipe.gps) ifd0.push_back(PointerTo(0x8825, TLink::GpsIfd, be));

  TDirectory ifd0Directory{Merge(std::move(ifd0), recipe.extraIfd0Entries, recipe.sortEntries),
                           recipe.ifd0CountOverride, recipe.ifd0NextLinkOverride};
  const TLaidOut ifd0LaidOut = builder.Write(ifd0Directory);

  if (wantExifIfd) {
    std::vector<TEntry> exif;
    exif.push_back(Standard(TRawEntry::Rationals(0x829A, {{1, 125}}, be)));        // ExposureTime
    exif.push_back(Standard(TRawEntry::Rationals(0x829D, {{28, 10}}, be)));        // FNumber
    exif.push_back(Standard(TRawEntry::Shorts(0x8827, {200}, be)));                // ISO
    exif.push_back(Standard(TRawEntry::Undefined(0x9000, {'0', '2', '3', '1'})));  // ExifVersion
    if (recipe.dateTimeOriginal) {
      exif.push_back(Standard(TRawEntry::Ascii(0x9003, *recipe.dateTimeOriginal)));
      exif.push_back(Standard(TRawEntry::Ascii(0x9004, *recipe.dateTimeOriginal)));
    }
    exif.push_back(
        Standard(TRawEntry::Undefined(0x9101, {1, 2, 3, 0})));  // ComponentsConfiguration
    if (recipe.makerNote) {
      // The value made at position 0 only sets the entry's count; the note's length does not
      // depend on its position, so the count stays right when the lambda rebuilds it.
      TEntry note = Standard(TRawEntry::Undefined(0x927C, MakerNoteAt(0, be)));
      note.positionedValue = [be](uint32_t position) { return MakerNoteAt(position, be); };
      exif.push_back(std::move(note));
    }
    if (recipe.subSecTimeOriginal)
      exif.push_back(Standard(TRawEntry::Ascii(0x9291, *recipe.subSecTimeOriginal)));
    exif.push_back(
        Standard(TRawEntry::Undefined(0xA000, {'0', '1', '0', '0'})));  // FlashpixVersion
    exif.push_back(Standard(TRawEntry::Shorts(0xA001, {1}, be)));       // ColorSpace sRGB
    // Both sizes must be nonzero for either tag to be written.
    if (recipe.pixelWidth && recipe.pixelHeight) {
      exif.push_back(Standard(TRawEntry::Longs(0xA002, {recipe.pixelWidth}, be)));
      exif.push_back(Standard(TRawEntry::Longs(0xA003, {recipe.pixelHeight}, be)));
    }
    if (recipe.interop) exif.push_back(PointerTo(0xA005, TLink::InteropIfd, be));
    const TLaidOut exifLaidOut = builder.Write(
        TDirectory{Merge(std::move(exif), recipe.extraExifEntries, recipe.sortEntries),
                   std::nullopt, std::nullopt});
    // Resolved only now, once the Exif table's start is known.
    builder.Resolve(TLink::ExifIfd, exifLaidOut.start);

    if (recipe.interop) {
      std::vector<TEntry> interop;
      interop.push_back(Standard(TRawEntry::Ascii(0x0001, "R98")));
      interop.push_back(Standard(TRawEntry::Undefined(0x0002, {'0', '1', '0', '0'})));
      // The interop table follows the Exif directory's values; its pointer lives in the Exif table
      // written just before.
      builder.Resolve(TLink::InteropIfd,
                      builder.Write(TDirectory{std::move(interop), {}, {}}).start);
    }
  }

  if (recipe.gps) {
    std::vector<TEntry> gps;
    gps.push_back(
        Standard(TRawEntry{0x0000, kTiffByte, 4, {2, 3, 0, 0}, std::nullopt}));  // GPSVersionID
    gps.push_back(Standard(TRawEntry::Ascii(0x0001, "N")));
    gps.push_back(Standard(TRawEntry::Rationals(0x0002, {{48, 1}, {8, 1}, {1234, 100}}, be)));
    gps.push_back(Standard(TRawEntry::Ascii(0x0003, "E")));
    gps.push_back(Standard(TRawEntry::Rationals(0x0004, {{11, 1}, {34, 1}, {5678, 100}}, be)));
    builder.Resolve(TLink::GpsIfd, builder.Write(TDirectory{std::move(gps), {}, {}}).start);
  }

  // IFD1 is written when a thumbnail is asked for, or when extra IFD1 entries alone call for a
  // directory.
  if (recipe.thumbnail || !recipe.extraIfd1Entries.empty()) {
    std::vector<uint8_t> thumbnail;
    std::vector<TEntry> ifd1;
    ifd1.push_back(Standard(TRawEntry::Shorts(0x0103, {6}, be)));  // Compression: JPEG
    ifd1.push_back(Standard(TRawEntry::Rationals(0x011A, {{72, 1}}, be)));
    ifd1.push_back(Standard(TRawEntry::Rationals(0x011B, {{72, 1}}, be)));
    ifd1.push_back(Standard(TRawEntry::Shorts(0x0128, {2}, be)));
    if (recipe.thumbnail) {
      // Encoded before IFD1 is laid out so that 0x0202 can carry its length; the bytes go in only
      // after IFD1.
      thumbnail = EncodeImage(TImageRecipe{160, 120, 75, false, 0, recipe.thumbnailSeed});
      ifd1.push_back(PointerTo(0x0201, TLink::Thumbnail, be));
      ifd1.push_back(
          Standard(TRawEntry::Longs(0x0202, {static_cast<uint32_t>(thumbnail.size())}, be)));
    }
    const TLaidOut ifd1LaidOut = builder.Write(
        TDirectory{Merge(std::move(ifd1), recipe.extraIfd1Entries, recipe.sortEntries),
                   std::nullopt, std::nullopt});
    // Without an override, IFD0's next link, written as 0, now points at IFD1; when no IFD1 is
    // written it stays 0.
    if (!recipe.ifd0NextLinkOverride)
      Patch32(builder.Block, ifd0LaidOut.nextLinkField, ifd1LaidOut.start, be);
    if (!thumbnail.empty()) {
      // Aligned first so the offset resolved into 0x0201 is the thumbnail's first byte.
      builder.Align();
      builder.Resolve(TLink::Thumbnail, static_cast<uint32_t>(builder.Block.size()));
      builder.Block.insert(builder.Block.end(), thumbnail.begin(), thumbnail.end());
    }
  }
  return builder.Block;
}

std::vector<uint8_t> MakeExifBlock(const TExifRecipe& recipe) {
  std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> tiff = MakeTiffBlock(recipe);
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  // A segment's 16-bit length counts its own two bytes, so 65,535 less 2 leaves 65,533 for the
  // payload.
  if (payload.size() > 65533)
    throw std::length_error("the EXIF block has " + std::to_string(payload.size()) +
                            " bytes, more than one segment can hold (65,533)");
  return payload;
}

}  // namespace bw::testgen
