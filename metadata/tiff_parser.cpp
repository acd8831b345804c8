/*
 * Reads the TIFF structure of one in-memory EXIF block, with every offset counted from base, the
 * position of the TIFF header. The constructor checks the header, fixes the byte order that Get16
 * and Get32 follow and takes the IFD0 link. Each MoveNext reads the directory at the current link
 * with ReadDirectoryAt and takes the next link from the end of its entry table. ReadEntryData
 * copies an entry's value bytes into little-endian order.
 */
#include "metadata/tiff_parser.h"

#include "common/byte_range.h"
#include "metadata/metadata_errors.h"

namespace bw {

bool IsTiffHeader(const uint8_t* b) {
  const bool pairOk = (b[0] == 0x49 && b[1] == 0x49) || (b[0] == 0x4D && b[1] == 0x4D);
  const bool magicOk = (b[2] == 0x00 && b[3] == 0x2A) || (b[2] == 0x2A && b[3] == 0x00);
  return pairOk && magicOk;
}

TTiffParser::TTiffParser(std::span<const uint8_t> block, int64_t base)
    : block_(block), base_(base) {
  const auto size = static_cast<int64_t>(block_.size());
  // Eight bytes: the byte-order pair, the 42 and the IFD0 offset.
  if (!SignedSpanFits(base_, 8, size) || !IsTiffHeader(block_.data() + base_)) {
    throw EInvalidTiffData("The EXIF block has no valid TIFF header");
  }
  // The byte order follows the 42 alone; the II/MM pair is only tested.
  bigEndian_ = block_[base_ + 2] == 0x00;
  // Read after bigEndian_ is set, since Get32 follows it.
  link_ = static_cast<int32_t>(Get32(base_ + 4));
  // Largest next link that is accepted: a 100-byte block with base 6 gives 90, and position 96
  // still has four bytes left.
  maxLink_ = size - base_ - 4;
}

uint16_t TTiffParser::Get16(int64_t p) const {
  const uint8_t* b = block_.data() + p;
  return bigEndian_ ? static_cast<uint16_t>(b[0] << 8 | b[1])
                    : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

uint32_t TTiffParser::Get32(int64_t p) const {
  const uint8_t* b = block_.data() + p;
  if (bigEndian_) return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

TTiffDirectory TTiffParser::ReadDirectory(int64_t offset, int index) const {
  int64_t endPosition = -1;
  return ReadDirectoryAt(offset, index, endPosition);
}

TTiffDirectory TTiffParser::ReadDirectoryAt(int64_t offset, int index, int64_t& endPosition) const {
  TTiffDirectory dir;
  dir.index = index;
  endPosition = -1;
  const auto size = static_cast<int64_t>(block_.size());
  const int64_t position = base_ + offset;
  if (!SignedSpanFits(position, 2, size)) {
    dir.loadFlags.Add(TDirectoryLoadFlags::DirectoryOutOfRange);
    return dir;
  }
  // Clamp the count to what the block can hold before anything is sized by it.
  const int64_t capacity = (size - position - 2) / 12;
  int64_t count = Get16(position);
  const bool cut = count > capacity;
  if (cut) {
    count = capacity;
    dir.loadFlags.Add(TDirectoryLoadFlags::EntryTableCut);
  }
  dir.entries.reserve(static_cast<size_t>(count));
  int64_t p = position + 2;
  bool previousValid = true;
  for (int64_t i = 0; i < count; ++i, p += 12) {
    TTiffTagInfo entry;
    entry.HeaderOffset = static_cast<int32_t>(p - base_);
    entry.ID = Get16(p);
    entry.DataType = Get16(p + 2);
    entry.ElementCount = static_cast<int32_t>(Get32(p + 4));
    // An invalid type or size counts as 0 bytes here, so DataOffset points at the entry's own
    // 4-byte value field.
    const int64_t dataSize = entry.IsValid() ? entry.DataSize() : 0;
    if (dataSize <= 4) {
      entry.DataOffset = entry.HeaderOffset + 8;
    } else {
      const int64_t dataOffset = Get32(p + 8);
      // An offset below 8 would point into the header. ElementCount -1 makes DataSize negative, so
      // the entry becomes invalid.
      if (dataOffset < 8 || !SignedSpanFits(base_ + dataOffset, dataSize, size)) {
        entry.ElementCount = -1;
      } else {
        entry.DataOffset = static_cast<int32_t>(dataOffset);
      }
    }
    const bool valid = entry.IsValid();
    if (!valid) {
      if (i == 0 && cut) {
        // A cut table that starts with garbage is not a directory at all.
        dir.entries.clear();
        dir.loadFlags.Add(TDirectoryLoadFlags::BadEntrySeen);
        endPosition = p + 12;
        return dir;
      }
      // A second invalid entry in a row ends the table and is not kept.
      if (!previousValid) {
        dir.loadFlags.Add(TDirectoryLoadFlags::EntryTableCut);
        endPosition = p + 12;
        return dir;
      }
      // A lone bad entry is kept and flagged, so later entries still load.
      dir.loadFlags.Add(TDirectoryLoadFlags::BadEntrySeen);
    }
    dir.entries.push_back(entry);
    previousValid = valid;
  }
  // End of the entry table, where MoveNext looks for the next link.
  endPosition = p;
  return dir;
}

bool TTiffParser::MoveNext() {
  if (link_ == 0) return false;
  int64_t endPosition = -1;
  current_ = ReadDirectoryAt(link_, index_, endPosition);
  // Cleared first, so a missing or rejected link ends the chain after this directory.
  link_ = 0;
  // A directory outside the block has no end from which a next link could be read.
  if (endPosition >= 0 && SignedSpanFits(endPosition, 4, static_cast<int64_t>(block_.size()))) {
    const auto next = static_cast<int32_t>(Get32(endPosition));
    // A zero link, or one past maxLink_, ends the chain without a flag.
    if (next != 0 && next <= maxLink_) {
      current_.moreFollow = true;
      link_ = next;
      ++index_;
    }
  }
  return true;
}

std::vector<uint8_t> TTiffParser::ReadEntryData(const TTiffTagInfo& entry) const {
  const int64_t size = entry.DataSize();
  const int64_t position = base_ + entry.DataOffset;
  // Returns an empty vector for invalid or zero-size entries and for data outside the block.
  if (size <= 0 || !SignedSpanFits(position, size, static_cast<int64_t>(block_.size()))) return {};
  std::vector<uint8_t> data(block_.begin() + position, block_.begin() + position + size);
  // Values are kept little-endian; a big-endian block is turned element by
  // element (RATIONALs as two 32-bit halves).
  int unit = ElementSize(entry.DataType);
  // RATIONAL types are two 4-byte numbers and are swapped as such; only DOUBLE is swapped as all 8
  // bytes.
  if (unit == 8 && entry.DataType != tdDouble) unit = 4;
  if (bigEndian_ && unit > 1) {
    // With unit 2, the bytes 12 34 56 78 become 34 12 78 56.
    for (size_t i = 0; i + unit <= data.size(); i += unit) {
      for (int a = 0, b = unit - 1; a < b; ++a, --b) std::swap(data[i + a], data[i + b]);
    }
  }
  return data;
}

}  // namespace bw
