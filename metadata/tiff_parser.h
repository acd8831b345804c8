#pragma once
// Reads the TIFF structure of one EXIF block held in memory: the header, the
// directories and the values of their entries. Every offset and count is
// checked against the block's size; damage is recorded in load flags, never
// raised.
#include <cstdint>
#include <span>
#include <vector>

#include "metadata/tiff_types.h"

namespace bw {

class TTiffParser {
 public:
  // `base` is the position of the TIFF header within `block`. Raises
  // EInvalidTiffData when fewer than eight header bytes exist or they do not
  // match.
  TTiffParser(std::span<const uint8_t> block, int64_t base);

  int64_t Base() const { return base_; }
  TTiffByteOrder ByteOrder() const {
    return bigEndian_ ? TTiffByteOrder::BigEndian : TTiffByteOrder::LittleEndian;
  }
  std::span<const uint8_t> Block() const { return block_; }

  // One directory at `offset` from the TIFF header.
  TTiffDirectory ReadDirectory(int64_t offset, int index) const;

  // The main chain IFD0, IFD1, ...: MoveNext reads the next directory.
  bool MoveNext();
  const TTiffDirectory& Current() const { return current_; }

  // The value bytes of an entry, converted to little-endian order element by
  // element. The entry must be valid with its data inside the block.
  std::vector<uint8_t> ReadEntryData(const TTiffTagInfo& entry) const;

  uint16_t Get16(int64_t position) const;
  uint32_t Get32(int64_t position) const;

 private:
  TTiffDirectory ReadDirectoryAt(int64_t offset, int index, int64_t& endPosition) const;

  std::span<const uint8_t> block_;
  int64_t base_;
  bool bigEndian_ = false;
  int64_t maxLink_ = 0;
  int64_t link_ = 0;
  int index_ = 0;
  TTiffDirectory current_;
};

// A TIFF header (49 49 or 4D 4D, then 42 in either byte order) at `bytes`;
// `size` must be at least 4.
bool IsTiffHeader(const uint8_t* bytes);

}  // namespace bw
