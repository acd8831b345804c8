#pragma once
// Writes the payload of an APP1 EXIF segment ("Exif\0\0" + a TIFF block) laid
// out as cameras write it: TIFF header, IFD0 with its values behind it, the
// Exif sub-directory (with optional interoperability directory and maker note),
// the optional GPS directory, then IFD1 and the thumbnail's bytes. Both byte
// orders. Tests build damaged blocks with the raw entries and the overrides.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw::testgen {

// TIFF data type codes.
enum : uint16_t {
  kTiffByte = 1,
  kTiffAscii = 2,
  kTiffShort = 3,
  kTiffLong = 4,
  kTiffRational = 5,
  kTiffSByte = 6,
  kTiffUndefined = 7,
  kTiffSShort = 8,
  kTiffSLong = 9,
  kTiffSRational = 10,
  kTiffFloat = 11,
  kTiffDouble = 12,
  kTiffIfd = 13,
};

// One directory entry written exactly as given. `value` is written as it
// stands (already in the block's byte order): in the entry itself when it has
// at most four bytes (zero-padded), otherwise behind the directory with the
// entry pointing at it. `offsetOverride` puts that number into the entry's
// value field instead (and `value` is then not written anywhere), so that an
// entry can point outside the block or at the wrong place. Type and count are
// not checked against the value: damaged entries are the point.
struct TRawEntry {
  uint16_t tag = 0;
  uint16_t type = kTiffUndefined;
  uint32_t count = 0;
  std::vector<uint8_t> value;
  std::optional<uint32_t> offsetOverride;

  // Well-formed helpers; the byte order must be the block's.
  static TRawEntry Ascii(uint16_t tag, const std::string& text);  // NUL added
  static TRawEntry Undefined(uint16_t tag, const std::vector<uint8_t>& bytes);
  static TRawEntry Shorts(uint16_t tag, const std::vector<uint16_t>& values, bool bigEndian);
  static TRawEntry Longs(uint16_t tag, const std::vector<uint32_t>& values, bool bigEndian);
  static TRawEntry Rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values,
                             bool bigEndian);
};

struct TExifRecipe {
  bool bigEndian = false;  // "MM" 00 2A when true, "II" 2A 00 otherwise

  // IFD0 texts; an empty optional leaves the tag out.
  std::optional<std::string> make = "Kestrel Optics";  // 0x010F
  std::optional<std::string> model = "KX-200";         // 0x0110
  std::optional<std::string> software;                 // 0x0131
  std::optional<std::string> modifyDate;               // 0x0132 "YYYY:MM:DD HH:MM:SS"

  // Exif sub-directory (0x8769) with exposure data, the capture date and
  // the parts below; false leaves it and its pointer out.
  bool exifIfd = true;
  std::optional<std::string> dateTimeOriginal = "2019:05:17 14:03:22";  // 0x9003
  std::optional<std::string> subSecTimeOriginal = "042";                // 0x9291
  uint32_t pixelWidth = 0;   // 0xA002 / 0xA003; 0 leaves them out (MakePicture fills
  uint32_t pixelHeight = 0;  // them in from the picture's size)
  bool interop = false;      // 0xA005 pointer to an interoperability directory
  bool makerNote = false;    // 0x927C UNDEFINED holding a small directory

  bool gps = false;  // 0x8825 pointer to a GPS directory in IFD0

  // IFD1 with a real small JPEG (160×120, its own SOI and EOI) as thumbnail
  // (0x0201 offset, 0x0202 length), made from `thumbnailSeed`.
  bool thumbnail = false;
  uint64_t thumbnailSeed = 1;

  // Extra entries. An extra entry whose tag equals a standard entry of the
  // same directory replaces it (e.g. a 0x8769 pointer of type SHORT).
  std::vector<TRawEntry> extraIfd0Entries;
  std::vector<TRawEntry> extraExifEntries;
  std::vector<TRawEntry> extraIfd1Entries;
  // Entries are written sorted by tag, as the format asks; false keeps the
  // standard entries first, then the extras in the order given.
  bool sortEntries = true;

  // Damage: replace the four header bytes ("II*\0" / "MM\0*"), the
  // first-directory offset, IFD0's entry count, or IFD0's next link.
  std::optional<std::vector<uint8_t>> headerOverride;
  std::optional<uint32_t> ifd0OffsetOverride;
  std::optional<uint16_t> ifd0CountOverride;
  std::optional<uint32_t> ifd0NextLinkOverride;
};

// The APP1 payload: "Exif\0\0" followed by the TIFF block. Throws
// std::length_error when it would not fit into one segment (65,533 bytes).
std::vector<uint8_t> MakeExifBlock(const TExifRecipe& recipe);

// The TIFF block alone (what follows "Exif\0\0").
std::vector<uint8_t> MakeTiffBlock(const TExifRecipe& recipe);

}  // namespace bw::testgen
