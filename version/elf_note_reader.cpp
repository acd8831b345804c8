/*
 * Searches an ELF file for the first note with a given owner and type and returns its descriptor
 * bytes. It also reports whether the bytes are ELF at all, the file type, and whether any
 * PT_INTERP segment exists. TLayout gives the places of the header fields for the file's word
 * size. TElfReader turns bytes at those places into numbers in the file's byte order.
 * FindNoteInRegion walks the notes of one section or segment under a byte budget shared by all
 * regions. Each count, offset and size read from the file passes a range check before it is used
 * to allocate or read.
 */
#include "version/elf_note_reader.h"

#include <elf.h>

#include <cstring>
#include <vector>

#include "common/byte_range.h"

namespace bw {
namespace {

// Limits that keep a hostile file from making the reader allocate or read a lot.
constexpr uint64_t kMaxTableBytes = 16u << 20;
// The most a single note region may hold. The next limit is the total over all regions searched.
constexpr uint64_t kMaxNoteRegionBytes = 1u << 20;
constexpr uint64_t kMaxNoteBytesInAll = 16u << 20;

// A note begins with three 4-byte words: owner size, descriptor size and type.
constexpr uint64_t kNoteHeaderSize = 12;

struct TRegion {
  uint64_t offset;
  uint64_t size;
  uint64_t align;
};

// The fields this reader needs, at their places for one word size.
struct TLayout {
  bool is64;
  size_t headerSize, phoff, shoff, phentsize, phnum, shentsize, shnum;
  size_t minSectionHeader, shType, shOffset, shSize, shInfo, shAlign;
  size_t minProgramHeader, pOffset, pFilesz, pAlign;
};

// The numbers follow the order of TLayout's fields. An entry shorter than minSectionHeader or
// minProgramHeader is never read.
constexpr TLayout kElf32 = {false, 52, 28, 32, 42, 44, 46, 48, 40,
                            4,     16, 20, 28, 32, 32, 4,  16, 28};
constexpr TLayout kElf64 = {true, 64, 32, 40, 54, 56, 58, 60, 64, 4, 24, 32, 44, 48, 56, 8, 32, 48};

class TElfReader {
 public:
  TElfReader(const IByteSource& file, const TLayout& layout, bool bigEndian)
      : file_(file), layout_(layout), bigEndian_(bigEndian) {}

  // Builds the value from its most significant byte down, taking index i for big-endian and
  // width-1-i for little-endian; for example, little-endian bytes 01 02 at width 2 give 0x0201.
  uint64_t Unsigned(const uint8_t* at, size_t width) const {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
      const uint64_t byte = at[bigEndian_ ? i : width - 1 - i];
      value = (value << 8) | byte;
    }
    return value;
  }
  uint64_t Word(const uint8_t* at) const { return Unsigned(at, 4); }
  uint64_t Address(const uint8_t* at) const { return Unsigned(at, layout_.is64 ? 8 : 4); }
  uint64_t Half(const uint8_t* at) const { return Unsigned(at, 2); }

  // `count` entries of `entrySize` bytes at `offset`, or none when they do not
  // fit in the file or the limit.
  std::vector<uint8_t> ReadTable(uint64_t offset, uint64_t count, uint64_t entrySize) const {
    // Checking against kMaxTableBytes as well keeps count * entrySize at 16 MiB or less, so the
    // multiplication below cannot overflow. An empty table means "no table" to callers.
    if (count == 0 || !RangeFits(offset, count, entrySize, file_.Size()) ||
        !RangeFits(0, count, entrySize, kMaxTableBytes)) {
      return {};
    }
    std::vector<uint8_t> table(count * entrySize);
    if (!file_.ReadAt(offset, table.data(), table.size())) return {};
    return table;
  }

  const IByteSource& File() const { return file_; }
  const TLayout& Layout() const { return layout_; }

 private:
  const IByteSource& file_;
  const TLayout& layout_;
  bool bigEndian_;
};

// `align` must be a power of two, and callers pass only 4 or 8; for example, AlignUp(13, 4) is 16.
uint64_t AlignUp(uint64_t value, uint64_t align) { return (value + align - 1) & ~(align - 1); }

std::optional<std::string> FindNoteInRegion(const TElfReader& elf, const TRegion& region,
                                            std::string_view owner, uint32_t type,
                                            uint64_t& budget) {
  // The region is checked as one item of region.size bytes. The budget is charged before the read,
  // so a region whose read fails still uses it up.
  if (region.size < kNoteHeaderSize || region.size > kMaxNoteRegionBytes || region.size > budget ||
      !RangeFits(region.offset, 1, region.size, elf.File().Size())) {
    return std::nullopt;
  }
  budget -= region.size;
  std::vector<uint8_t> notes(region.size);
  if (!elf.File().ReadAt(region.offset, notes.data(), notes.size())) return std::nullopt;

  // Any alignment other than 8, including 0, is treated as 4.
  const uint64_t align = region.align == 8 ? 8 : 4;
  uint64_t at = 0;
  // The walk stops when fewer bytes remain than one note header holds.
  while (RangeFits(at, 1, kNoteHeaderSize, notes.size())) {
    const uint64_t ownerSize = elf.Word(&notes[at]);
    const uint64_t descriptorSize = elf.Word(&notes[at + 4]);
    const uint64_t noteType = elf.Word(&notes[at + 8]);
    const uint64_t ownerAt = at + kNoteHeaderSize;
    // Both parts start at the alignment counted from the start of the notes.
    const uint64_t descriptorAt = AlignUp(ownerAt + ownerSize, align);
    // A note whose owner or descriptor runs past the region ends the search of the whole region
    // rather than being skipped.
    if (!RangeFits(ownerAt, 1, ownerSize, notes.size()) ||
        !RangeFits(descriptorAt, 1, descriptorSize, notes.size())) {
      return std::nullopt;
    }
    const char* ownerText = reinterpret_cast<const char*>(&notes[ownerAt]);
    // The owner must match including its terminating NUL, so an owner of three letters needs
    // ownerSize 4.
    if (noteType == type && ownerSize == owner.size() + 1 &&
        std::string_view(ownerText, owner.size()) == owner && ownerText[owner.size()] == '\0') {
      // The descriptor is returned without its padding, exactly descriptorSize bytes.
      return std::string(reinterpret_cast<const char*>(&notes[descriptorAt]), descriptorSize);
    }
    at = AlignUp(descriptorAt + descriptorSize, align);
  }
  return std::nullopt;
}

}  // namespace

TElfNoteSearch FindElfNote(const IByteSource& file, std::string_view owner, uint32_t type) {
  TElfNoteSearch result;
  uint8_t header[64] = {};
  // Only the identification bytes are read at first. The buffer is large enough for the 64-bit
  // header read next.
  if (!file.ReadAt(0, header, EI_NIDENT) || std::memcmp(header, ELFMAG, SELFMAG) != 0)
    return result;
  const uint8_t wordClass = header[EI_CLASS];
  const uint8_t byteOrder = header[EI_DATA];
  if ((wordClass != ELFCLASS32 && wordClass != ELFCLASS64) ||
      (byteOrder != ELFDATA2LSB && byteOrder != ELFDATA2MSB)) {
    return result;
  }
  const TLayout& layout = wordClass == ELFCLASS64 ? kElf64 : kElf32;
  // A file too short for the full header returns with isElf still false.
  if (!file.ReadAt(0, header, layout.headerSize)) return result;
  const TElfReader elf(file, layout, byteOrder == ELFDATA2MSB);
  result.isElf = true;
  result.fileType = static_cast<uint16_t>(elf.Half(&header[16]));

  std::vector<TRegion> sectionNotes;
  std::vector<TRegion> segmentNotes;

  const uint64_t shoff = elf.Address(&header[layout.shoff]);
  const uint64_t shentsize = elf.Half(&header[layout.shentsize]);
  uint64_t shnum = elf.Half(&header[layout.shnum]);
  uint64_t phnum = elf.Half(&header[layout.phnum]);
  std::vector<uint8_t> sections;
  if (shoff != 0 && shentsize >= layout.minSectionHeader) {
    // Counts too large for the file header are kept in the first section header.
    const std::vector<uint8_t> first = elf.ReadTable(shoff, 1, shentsize);
    if (!first.empty()) {
      // A section count of 0 and a program-header count of PN_XNUM mean the real counts are kept
      // in the first section header's size and info fields.
      if (shnum == 0) shnum = elf.Address(&first[layout.shSize]);
      if (phnum == PN_XNUM) phnum = elf.Word(&first[layout.shInfo]);
    }
    sections = elf.ReadTable(shoff, shnum, shentsize);
  }
  // Entries are stepped by shentsize, so any bytes past the fields this reader uses are skipped.
  for (uint64_t at = 0; at < sections.size(); at += shentsize) {
    const uint8_t* entry = &sections[at];
    if (elf.Word(entry + layout.shType) != SHT_NOTE) continue;
    sectionNotes.push_back({elf.Address(entry + layout.shOffset),
                            elf.Address(entry + layout.shSize),
                            elf.Address(entry + layout.shAlign)});
  }

  const uint64_t phoff = elf.Address(&header[layout.phoff]);
  const uint64_t phentsize = elf.Half(&header[layout.phentsize]);
  std::vector<uint8_t> segments;
  if (phoff != 0 && phentsize >= layout.minProgramHeader) {
    segments = elf.ReadTable(phoff, phnum, phentsize);
  }
  for (uint64_t at = 0; at < segments.size(); at += phentsize) {
    const uint8_t* entry = &segments[at];
    const uint64_t segmentType = elf.Word(entry);
    // All segments are walked before any note is searched, so hasInterpreter is complete whichever
    // note matches.
    if (segmentType == PT_INTERP) result.hasInterpreter = true;
    if (segmentType != PT_NOTE) continue;
    segmentNotes.push_back({elf.Address(entry + layout.pOffset),
                            elf.Address(entry + layout.pFilesz),
                            elf.Address(entry + layout.pAlign)});
  }

  // Section notes are searched before segment notes, and the first match is returned. A region
  // that fails sets descriptor back to nullopt, and the search goes on with the next region.
  uint64_t budget = kMaxNoteBytesInAll;
  for (const auto* regions : {&sectionNotes, &segmentNotes}) {
    for (const TRegion& region : *regions) {
      result.descriptor = FindNoteInRegion(elf, region, owner, type, budget);
      if (result.descriptor) return result;
    }
  }
  return result;
}

}  // namespace bw
