#pragma once
// Writes FAT and exFAT directory entries byte by byte, for tests that need
// entries no formatting tool leaves behind: deleted ones with their long
// names, two entries on one cluster, hostile names and cluster numbers.
#include <cstdint>
#include <string>
#include <vector>

namespace bw::testgen {

uint16_t FatDate(int year, int month, int day);
uint16_t FatTime(int hour, int minute, int second);

struct TFatEntryFields {
  std::string shortName;  // 11 bytes, padded with spaces ("IMG_4711JPG")
  std::u16string longName;  // none when empty
  uint8_t attributes = 0x20;
  uint32_t cluster = 0;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;  // modification; creation gets the same
  bool deleted = false;  // first byte of the 8.3 and long-name entries becomes E5
};

// Appends the long-name entries (when there is a long name) and the 8.3 entry.
void AppendFatEntry(std::vector<uint8_t>& directory, const TFatEntryFields& fields);
// Appends the "." and ".." entries that open a sub-folder's first cluster.
void AppendDotEntries(std::vector<uint8_t>& directory, uint32_t self, uint32_t parent);

struct TExFatEntryFields {
  std::u16string name;
  uint32_t cluster = 0;
  uint64_t size = 0;
  bool directory = false;
  bool contiguous = false;
  bool deleted = false;
  uint32_t modified = 0;  // date << 16 | time, as FatDate/FatTime
  uint8_t utcOffset = 0;  // top bit: valid; quarter hours east of UTC below
};

// Appends a File, Stream Extension and File Name entry set with its checksum.
void AppendExFatEntrySet(std::vector<uint8_t>& directory, const TExFatEntryFields& fields);

}  // namespace bw::testgen
