#pragma once
// TIFF/EXIF directory vocabulary: data types, directory entries, load flags
// and the section kinds of the tag store.
#include <cstdint>
#include <vector>

namespace bw {

enum TTiffDataType : uint16_t {
  tdByte = 1,
  tdAscii = 2,
  tdWord = 3,              // SHORT
  tdLongWord = 4,          // LONG
  tdLongWordFraction = 5,  // RATIONAL
  tdShortInt = 6,          // SBYTE
  tdUndefined = 7,
  tdSmallInt = 8,          // SSHORT
  tdLongInt = 9,           // SLONG
  tdLongIntFraction = 10,  // SRATIONAL
  tdSingle = 11,           // FLOAT
  tdDouble = 12,
  tdSubDirectory = 13,  // IFD
};

// Bytes per element, 0 for a code that is not a TIFF data type.
constexpr int ElementSize(uint16_t dataType) {
  switch (dataType) {
    case tdByte:
    case tdAscii:
    case tdShortInt:
    case tdUndefined:
      return 1;
    case tdWord:
    case tdSmallInt:
      return 2;
    case tdLongWord:
    case tdLongInt:
    case tdSingle:
    case tdSubDirectory:
      return 4;
    case tdLongWordFraction:
    case tdLongIntFraction:
    case tdDouble:
      return 8;
    default:
      return 0;
  }
}

// What the parser had to drop from a directory.
struct TDirectoryLoadFlags {
  static constexpr uint8_t DirectoryOutOfRange = 1;  // the directory lies outside the block
  static constexpr uint8_t EntryTableCut = 2;        // count too large, or two bad entries in a row
  static constexpr uint8_t BadEntrySeen = 4;         // an invalid entry was kept
  uint8_t bits = 0;

  bool Has(uint8_t flag) const { return (bits & flag) != 0; }
  void Add(uint8_t flag) { bits |= flag; }
  bool None() const { return bits == 0; }
  friend bool operator==(TDirectoryLoadFlags, TDirectoryLoadFlags) = default;
};

// One 12-byte directory entry as read; offsets are relative to the TIFF header.
struct TTiffTagInfo {
  int32_t HeaderOffset = 0;
  int32_t DataOffset = 0;
  uint16_t ID = 0;
  uint16_t DataType = 0;
  int32_t ElementCount = 0;  // -1 when the data lies outside the block

  int64_t DataSize() const;  // exact, or -1 when the type or size is not valid
  bool IsValid() const { return DataSize() >= 0; }
};

struct TTiffDirectory {
  int index = 0;  // 0 IFD0, 1 IFD1, else the ID of the tag that pointed here
  TDirectoryLoadFlags loadFlags;
  std::vector<TTiffTagInfo> entries;  // in file order
  bool moreFollow = false;            // a valid link to another directory was read after it
};

enum class TSectionKind : uint8_t {
  skMainImage = 1,    // IFD0
  skExifDetails = 2,  // Exif sub-directory (0x8769 in IFD0)
  skInterop = 3,      // interoperability sub-directory (0xA005 in the Exif one)
  skGPS = 4,          // GPS sub-directory (0x8825 in IFD0)
  skThumbnail = 5,    // IFD1
  skMakerNote = 6,
};

enum class TTiffByteOrder : uint8_t { LittleEndian, BigEndian };

}  // namespace bw
