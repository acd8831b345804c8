#pragma once
// The metadata of one picture: six sections of EXIF tags, the EXIF thumbnail
// and where the XMP packet lies. One object serves a whole scan: every load
// starts by clearing what the previous picture left.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/stream.h"
#include "metadata/date_time_tag_value.h"
#include "metadata/exif_section.h"
#include "metadata/tiff_types.h"

namespace bw {

inline constexpr uint16_t kTagMake = 0x010F;
inline constexpr uint16_t kTagSoftware = 0x0131;
inline constexpr uint16_t kTagExifPointer = 0x8769;
inline constexpr uint16_t kTagGpsPointer = 0x8825;
inline constexpr uint16_t kTagInteropPointer = 0xA005;
inline constexpr uint16_t kTagMakerNote = 0x927C;
inline constexpr uint16_t kTagDateTimeOriginal = 0x9003;
inline constexpr uint16_t kTagSubSecTimeOriginal = 0x9291;
inline constexpr uint16_t kTagThumbnailOffset = 0x0201;

enum class TMakerNoteKind : uint8_t { Unrecognised, Generic };

// Where the picture's XMP packet lies; the packet itself is not parsed.
struct TXmpSegmentInfo {
  bool found = false;
  int64_t segmentOffset = 0;
  int64_t payloadSize = 0;
};

class TExifData {
 public:
  TExifData();

  // Loads the metadata of the picture that begins at the stream's position.
  // True when the data begins with FF D8; whether anything was found is told
  // by Empty(). Raises EReadError, EInvalidTiffData (EMetadataError); what
  // was loaded before the error stays.
  bool LoadFromGraphicStream(TStream& stream);

  // Fills the sections from one EXIF block embedded in a picture (with or
  // without the "Exif\0\0" prefix). Returns IFD1 (entries in file order) when
  // the main chain reached it. Raises EInvalidTiffData when the TIFF header or
  // the first-directory offset is missing; then all sections stay empty.
  std::optional<TTiffDirectory> ParseExifBlock(std::span<const uint8_t> block);
  std::optional<TTiffDirectory> ParseExifBlock(TStream& stream);

  TExifSection& Section(TSectionKind kind);
  const TExifSection& Section(TSectionKind kind) const;
  // True when no section holds a tag and there is no thumbnail.
  bool Empty() const;
  // Drops everything loaded; the XMP location only when `clearXmp`.
  void Clear(bool clearXmp = true);

  // The capture date-time (0x9003 with 0x9291's milliseconds), or missing.
  TDateTimeTagValue DateTimeOriginal() const;

  // The EXIF thumbnail (a JPEG stream), empty when there is none.
  const std::vector<uint8_t>& Thumbnail() const { return thumbnail_; }
  bool ExifFound() const { return exifFound_; }
  const TXmpSegmentInfo& Xmp() const { return xmp_; }
  TMakerNoteKind MakerNoteKind() const { return makerNoteKind_; }
  // Stream position of the TIFF header of the loaded EXIF block.
  int64_t OffsetBase() const { return offsetBase_; }
  TTiffByteOrder ByteOrder() const { return byteOrder_; }

 private:
  void TakeThumbnail(std::span<const uint8_t> block, const TTiffDirectory& ifd1);

  std::array<TExifSection, 6> sections_;
  std::vector<uint8_t> thumbnail_;
  bool exifFound_ = false;
  TXmpSegmentInfo xmp_;
  TMakerNoteKind makerNoteKind_ = TMakerNoteKind::Unrecognised;
  int64_t offsetBase_ = 0;
  TTiffByteOrder byteOrder_ = TTiffByteOrder::LittleEndian;
};

}  // namespace bw
