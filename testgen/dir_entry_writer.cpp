/*
 * Builds FAT and exFAT directory entries as raw 32-byte records and appends them to a caller's
 * buffer, which a test then places into a cluster itself. AppendFatEntry writes any long-name
 * parts and then the 8.3 entry, tying them together by a checksum of the short name;
 * AppendDotEntries reuses it. AppendExFatEntrySet builds the whole set locally first, since its
 * checksum covers every byte of the set.
 */
#include "testgen/dir_entry_writer.h"

#include <cstring>
#include <stdexcept>

namespace bw::testgen {
namespace {

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

// Long-name checksum: rotates the running sum right by one bit and adds the next of the 11 name
// bytes; each long-name part carries it so a reader can match parts to their 8.3 entry.
uint8_t ShortNameSum(const uint8_t* name) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

}  // namespace

uint16_t FatDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Two-second resolution: FatTime(14, 3, 37) gives 14<<11 | 3<<5 | 18 = 28786.
uint16_t FatTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

void AppendFatEntry(std::vector<uint8_t>& directory, const TFatEntryFields& fields) {
  if (fields.shortName.size() != 11) throw std::invalid_argument("8.3 names take 11 bytes");
  uint8_t entry[32] = {};
  std::memcpy(entry, fields.shortName.data(), 11);
  const uint8_t sum = ShortNameSum(entry);
  if (!fields.longName.empty()) {
    std::u16string name = fields.longName;
    // A NUL ends the name and 0xFFFF fills the last part: a 7-character name becomes 8 units,
    // padded to 13, one part with first byte 0x41.
    name.push_back(0);
    while (name.size() % 13 != 0) name.push_back(0xFFFF);
    const size_t parts = name.size() / 13;
    static constexpr int kCharAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    // Parts go out highest ordinal first, flagged 0x40, so ordinal 1 sits right before the 8.3
    // entry.
    for (size_t k = parts; k-- > 0;) {
      uint8_t part[32] = {};
      part[0] = static_cast<uint8_t>((k + 1) | (k + 1 == parts ? 0x40 : 0));
      // The checksum was taken before deletion, so it still matches the short name's original
      // bytes.
      if (fields.deleted) part[0] = 0xE5;
      part[11] = 0x0F;
      part[13] = sum;
      for (int i = 0; i < 13; ++i) PutLe16(part + kCharAt[i], name[k * 13 + i]);
      directory.insert(directory.end(), part, part + 32);
    }
  }
  if (fields.deleted) entry[0] = 0xE5;
  entry[11] = fields.attributes;
  PutLe16(entry + 14, fields.time);
  PutLe16(entry + 16, fields.date);
  PutLe16(entry + 18, fields.date);
  PutLe16(entry + 20, fields.cluster >> 16);
  PutLe16(entry + 22, fields.time);
  PutLe16(entry + 24, fields.date);
  PutLe16(entry + 26, fields.cluster & 0xFFFF);
  PutLe32(entry + 28, fields.size);
  directory.insert(directory.end(), entry, entry + 32);
}

void AppendDotEntries(std::vector<uint8_t>& directory, uint32_t self, uint32_t parent) {
  for (int i = 0; i < 2; ++i) {
    const uint32_t cluster = i == 0 ? self : parent;
    TFatEntryFields dot;
    dot.shortName = i == 0 ? ".          " : "..         ";
    dot.attributes = 0x10;
    dot.cluster = cluster;
    dot.date = FatDate(2024, 5, 1);
    dot.time = FatTime(10, 0, 0);
    AppendFatEntry(directory, dot);
  }
}

void AppendExFatEntrySet(std::vector<uint8_t>& directory, const TExFatEntryFields& fields) {
  // Fifteen UTF-16 units per File Name entry: a 16-unit name needs 2, making a 128-byte set with a
  // secondary count of 3.
  const size_t nameEntries = (fields.name.size() + 14) / 15;
  std::vector<uint8_t> set((2 + nameEntries) * 32, 0);
  set[0] = 0x85;
  set[1] = static_cast<uint8_t>(1 + nameEntries);
  PutLe16(&set[4], fields.directory ? 0x10 : 0x20);
  PutLe32(&set[8], fields.modified);
  PutLe32(&set[12], fields.modified);
  PutLe32(&set[16], fields.modified);
  set[22] = set[23] = set[24] = fields.utcOffset;
  uint8_t* stream = &set[32];
  stream[0] = 0xC0;
  stream[1] = static_cast<uint8_t>(0x01 | (fields.contiguous ? 0x02 : 0));
  stream[3] = static_cast<uint8_t>(fields.name.size());
  PutLe32(stream + 8, static_cast<uint32_t>(fields.size));
  PutLe32(stream + 12, static_cast<uint32_t>(fields.size >> 32));
  PutLe32(stream + 20, fields.cluster);
  PutLe32(stream + 24, static_cast<uint32_t>(fields.size));
  PutLe32(stream + 28, static_cast<uint32_t>(fields.size >> 32));
  for (size_t i = 0; i < fields.name.size(); ++i) {
    uint8_t* entry = &set[(2 + i / 15) * 32];
    entry[0] = 0xC1;
    PutLe16(entry + 2 + (i % 15) * 2, fields.name[i]);
  }
  uint16_t sum = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    // Bytes 2 and 3 hold the checksum itself and are skipped.
    if (i == 2 || i == 3) continue;
    sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set[i]);
  }
  PutLe16(&set[2], sum);
  // Clearing the top bit of each entry type marks the set unused; this comes after the checksum,
  // which still covers the in-use types.
  if (fields.deleted)
    for (size_t i = 0; i < set.size(); i += 32) set[i] &= 0x7F;
  directory.insert(directory.end(), set.begin(), set.end());
}

}  // namespace bw::testgen
