/*
 * Loads the EXIF metadata of a JPEG picture into TExifData: six tag sections, the thumbnail and
 * the position of the XMP segment. LoadFromGraphicStream walks the APP1 segments and passes the
 * first EXIF segment to ParseExifBlock. ParseExifBlock reads IFD0 and IFD1 through a TTiffParser,
 * then follows pointer tags to the EXIF, GPS and interop directories. TakeThumbnail then cuts out
 * the JPEG that IFD1 points to. offsetBase_ and byteOrder_ are set during the parse and read again
 * by TakeThumbnail. DateTimeOriginal reads the sections once they are loaded.
 */
#include "metadata/exif_data.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/byte_view_stream.h"
#include "common/scope_guard.h"
#include "common/str_to_int.h"
#include "common/byte_range.h"
#include "metadata/jpeg_header_check.h"
#include "metadata/jpeg_segments.h"
#include "metadata/metadata_errors.h"
#include "metadata/tiff_parser.h"

namespace bw {
namespace {


// A pointer is followed only when it holds exactly one LONG or sub-directory element; any other
// form is skipped.
bool IsPointerType(const TExifTag& tag) {
  return (tag.DataType() == tdLongWord || tag.DataType() == tdSubDirectory) &&
         tag.ElementCount() == 1;
}

uint32_t FirstLong(const TExifTag& tag) {
  const auto& d = tag.Data();
  // Tag data is kept little-endian whatever the block's byte order, so the low byte comes first.
  return uint32_t{d[0]} | uint32_t{d[1]} << 8 | uint32_t{d[2]} << 16 | uint32_t{d[3]} << 24;
}

}  // namespace

TExifData::TExifData()
    : sections_{TExifSection(TSectionKind::skMainImage), TExifSection(TSectionKind::skExifDetails),
                TExifSection(TSectionKind::skInterop),   TExifSection(TSectionKind::skGPS),
                TExifSection(TSectionKind::skThumbnail), TExifSection(TSectionKind::skMakerNote)} {}

TExifSection& TExifData::Section(TSectionKind kind) {
  // Kind n is stored at index n-1. Any value outside 1..6 throws instead of reading past the
  // array.
  const auto ordinal = static_cast<size_t>(kind);
  if (ordinal < 1 || ordinal > sections_.size())
    throw std::out_of_range("Section kind must be 1 to 6");
  return sections_[ordinal - 1];
}

const TExifSection& TExifData::Section(TSectionKind kind) const {
  // The cast only lets the const overload share the range check; nothing is modified.
  return const_cast<TExifData*>(this)->Section(kind);
}

bool TExifData::Empty() const {
  for (const auto& section : sections_) {
    if (!section.Empty()) return false;
  }
  // The XMP location and the exifFound_ flag do not count here.
  return thumbnail_.empty();
}

void TExifData::Clear(bool clearXmp) {
  thumbnail_.clear();
  makerNoteKind_ = TMakerNoteKind::Unrecognised;
  for (auto& section : sections_) section.Clear();
  offsetBase_ = 0;
  byteOrder_ = TTiffByteOrder::LittleEndian;
  if (clearXmp) xmp_ = {};
}

bool TExifData::LoadFromGraphicStream(TStream& stream) {
  // Reset before the JPEG check, so a stream that is not a JPEG keeps no flags from the previous
  // picture.
  exifFound_ = false;
  xmp_ = {};
  Clear(true);
  if (!IsJpegStream(stream)) return false;  // other containers are not read

  TJPEGMarkers wanted;
  wanted.set(kMarkerAPP1);
  TJPEGHeaderParser walker(stream, wanted);
  while (walker.MoveNext()) {
    const TFoundJPEGSegment& segment = walker.Current();
    // Only the first EXIF segment is parsed. Later EXIF segments are tested only as XMP
    // candidates.
    if (!exifFound_ && LooksLikeExif(segment)) {
      exifFound_ = true;
      // If the parse raises, the exception leaves this method with exifFound_ already set.
      const auto ifd1 = ParseExifBlock(std::span<const uint8_t>(segment.payload));
      // Runs before offsetBase_ is shifted, because TakeThumbnail works with positions relative to
      // the block.
      if (ifd1) TakeThumbnail(segment.payload, *ifd1);
      // Turns the block-relative base into a stream position, as OffsetBase promises. For example,
      // a base of 6 and a payload offset of 24 give 30.
      offsetBase_ += segment.PayloadOffset();
    } else if (!xmp_.found && LooksLikeXmp(segment)) {
      xmp_.found = true;
      xmp_.segmentOffset = segment.offset;
      xmp_.payloadSize = static_cast<int64_t>(segment.payload.size());
    }
  }
  return true;
}

std::optional<TTiffDirectory> TExifData::ParseExifBlock(TStream& stream) {
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  // A memory-backed stream is parsed in place. Any other stream has its remaining bytes copied
  // into a buffer first.
  if (const uint8_t* memory = stream.Memory()) {
    // A position past the end is clamped to the size, which gives an empty span instead of a
    // negative length.
    const int64_t start = position < size ? position : size;
    return ParseExifBlock(
        std::span<const uint8_t>(memory + start, static_cast<size_t>(size - start)));
  }
  std::vector<uint8_t> block(position < size ? static_cast<size_t>(size - position) : 0);
  // Read may return fewer bytes than asked for; the buffer is trimmed to what actually arrived.
  block.resize(stream.Read(block.data(), block.size()));
  return ParseExifBlock(std::span<const uint8_t>(block));
}

std::optional<TTiffDirectory> TExifData::ParseExifBlock(std::span<const uint8_t> block) {
  // Clear(false) keeps the XMP location that the calling loop may already have recorded.
  Clear(false);
  // A parse that fails part-way leaves no half-filled store behind.
  TFailureGuard restore([this] { Clear(false); });

  // A block shorter than the prefix is read as a bare TIFF block.
  const bool prefixed = block.size() >= kExifPrefix.size() &&
                        std::memcmp(block.data(), kExifPrefix.data(), kExifPrefix.size()) == 0;
  TTiffParser parser(block, prefixed ? static_cast<int64_t>(kExifPrefix.size()) : 0);
  offsetBase_ = parser.Base();
  byteOrder_ = parser.ByteOrder();

  std::optional<TTiffDirectory> ifd1;
  // Only IFD0 and IFD1 are read; the chain is followed no further.
  while (parser.MoveNext()) {
    const TTiffDirectory& directory = parser.Current();
    // The first directory whose index is not 0 is taken as IFD1, and the loop stops there.
    if (directory.index == 0) {
      Section(TSectionKind::skMainImage).Load(parser, directory);
    } else {
      Section(TSectionKind::skThumbnail).Load(parser, directory);
      ifd1 = directory;
      break;
    }
  }

  struct Pointer {
    TSectionKind from;
    uint16_t tag;
    TSectionKind to;
  };
  // Order matters: the interop pointer lives in the EXIF details, so that section must be loaded
  // before its row is read.
  static constexpr Pointer kPointers[] = {
      {TSectionKind::skMainImage, kTagExifPointer, TSectionKind::skExifDetails},
      {TSectionKind::skMainImage, kTagGpsPointer, TSectionKind::skGPS},
      {TSectionKind::skExifDetails, kTagInteropPointer, TSectionKind::skInterop},
  };
  for (const Pointer& pointer : kPointers) {
    const TExifTag* tag = Section(pointer.from).Find(pointer.tag);
    if (tag == nullptr || !IsPointerType(*tag)) continue;
    const TTiffDirectory directory = parser.ReadDirectory(FirstLong(*tag), pointer.tag);
    // A damaged sub-directory with hardly any entries is more likely noise.
    if (directory.loadFlags.None() || directory.entries.size() > 2)
      Section(pointer.to).Load(parser, directory);
  }

  // Only the presence of a MakerNote is recorded; its contents are not parsed.
  if (Section(TSectionKind::skExifDetails).Find(kTagMakerNote) != nullptr)
    makerNoteKind_ = TMakerNoteKind::Generic;
  return ifd1;
}

void TExifData::TakeThumbnail(std::span<const uint8_t> block, const TTiffDirectory& ifd1) {
  thumbnail_.clear();
  try {
    const TTiffTagInfo* offsetEntry = nullptr;
    for (const TTiffTagInfo& entry : ifd1.entries) {
      // Entries are in file order. The first entry above 0x0200 must be the thumbnail offset
      // 0x0201, otherwise there is no thumbnail; for example, a 0x0202 met first ends the search.
      if (entry.ID > 0x0200) {
        offsetEntry = &entry;
        break;
      }
    }
    if (offsetEntry == nullptr || offsetEntry->ID != kTagThumbnailOffset ||
        offsetEntry->ElementCount != 1)
      return;
    const uint16_t type = offsetEntry->DataType;
    if (type != tdWord && type != tdLongWord && type != tdSubDirectory) return;

    // Reading the value goes through a parser in the block's byte order.
    const TTiffParser parser(block, offsetBase_);
    // DataOffset is relative to the TIFF header. With a base of 6 and an offset of 8, the value is
    // read at 14.
    const int64_t valuePosition = offsetBase_ + offsetEntry->DataOffset;
    const auto size = static_cast<int64_t>(block.size());
    // The value takes 2 bytes for SHORT and 4 bytes for the other two types.
    if (!SignedSpanFits(valuePosition, type == tdWord ? 2 : 4, size)) return;
    const int64_t value =
        type == tdWord ? parser.Get16(valuePosition) : parser.Get32(valuePosition);
    const int64_t start = offsetBase_ + value;
    // The thumbnail must start with FF D8 at the base plus the value.
    if (!SignedSpanFits(start, 2, size) || block[start] != 0xFF || block[start + 1] != kMarkerSOI)
      return;

    TByteViewStream stream(block);
    stream.Seek(start);
    // JpegDataSize measures the JPEG from its SOI marker. A length that runs past the block gives
    // no thumbnail.
    const int64_t length = JpegDataSize(stream);
    if (!SignedSpanFits(start, length, size)) return;
    const auto jpeg = block.subspan(static_cast<size_t>(start), static_cast<size_t>(length));
    // The header is checked with libjpeg; 0 means it could not be read.
    if (bw_jpeg_header_readable(jpeg.data(), jpeg.size()) == 0) return;
    thumbnail_.assign(jpeg.begin(), jpeg.end());
  } catch (const EMetadataError&) {
    thumbnail_.clear();  // a broken thumbnail does not stop the load
  }
}

TDateTimeTagValue TExifData::DateTimeOriginal() const {
  const TExifSection& details = Section(TSectionKind::skExifDetails);
  const TExifTag* tag = details.Find(kTagDateTimeOriginal);
  if (tag == nullptr) return {};
  const std::string_view text = tag->PlainBytes();
  // Positions 11, 14 and 17 (a space and two colons) are not examined.
  if (text.size() != 19 || text[4] != ':' || text[7] != ':') return {};
  uint16_t fields[6];
  static constexpr size_t kStart[6] = {0, 5, 8, 11, 14, 17};
  static constexpr size_t kLength[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    const auto value = TryStrToInt(text.substr(kStart[i], kLength[i]));
    if (!value) return {};
    fields[i] = static_cast<uint16_t>(*value);  // a negative field fails the range check
  }
  // Impossible values, such as month 13, fail here and the result is missing.
  const auto encoded =
      TryEncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0);
  if (!encoded) return {};
  TDateTimeTagValue result{*encoded};

  const TExifTag* subSeconds = details.Find(kTagSubSecTimeOriginal);
  // A count above 1 means there is at least one character before the terminator.
  if (subSeconds != nullptr && subSeconds->DataType() == tdAscii &&
      subSeconds->ElementCount() > 1) {
    // "5", "12" and "123456" mean 500, 120 and 123 milliseconds.
    char digits[3] = {'0', '0', '0'};
    // count - 1 drops the terminator, and at most 3 digits are taken. Missing digits stay '0' on
    // the right, so "5" reads as 500.
    const size_t n = std::min<size_t>(3, static_cast<size_t>(subSeconds->ElementCount() - 1));
    std::memcpy(digits, subSeconds->Data().data(), n);
    // If any of the three characters is not a digit, the conversion fails and only the whole
    // seconds are kept.
    if (const auto ms = TryStrToInt(std::string_view(digits, 3)))
      result.value = IncMilliSecond(result.value, *ms);
  }
  return result;
}

}  // namespace bw
