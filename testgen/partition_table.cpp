/*
 * Builds the sectors for a one-partition MBR or GPT and returns them as offset and byte writes for
 * the caller to apply. OnePartitionTable checks alignment and fit. For an MBR it returns one
 * sector. For a GPT it returns the protective MBR, the primary header at sector 1 with its entries
 * at sector 2, and the backup entries and header in the last 33 sectors. Both headers carry Crc32
 * of the same entry array and their own checksum.
 */
#include "testgen/partition_table.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace bw::testgen {

namespace {

constexpr uint64_t kSector = 512;
constexpr uint32_t kGptEntries = 128;
constexpr uint32_t kGptEntrySize = 128;
// 128 entries of 128 bytes fill 16 KiB, or 32 sectors.
constexpr uint64_t kGptEntrySectors = kGptEntries * kGptEntrySize / kSector;  // 32

// All MBR and GPT numbers are little-endian.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One MBR entry; CHS fields hold the "beyond CHS" value, as for any modern disk.
void PutMbrEntry(uint8_t* entry, uint8_t type, uint64_t firstLba, uint64_t sectors) {
  const uint8_t chs[3] = {0xFE, 0xFF, 0xFF};
  entry[0] = 0x00;
  std::memcpy(entry + 1, chs, 3);
  entry[4] = type;
  std::memcpy(entry + 5, chs, 3);
  Put32(entry + 8, static_cast<uint32_t>(firstLba));
  // The MBR sector count has 32 bits, so larger partitions are capped at 0xFFFFFFFF.
  Put32(entry + 12, static_cast<uint32_t>(sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : sectors));
}

// Only the first of the four entries is filled. The boot code and the other entries stay zero, and
// 55 AA marks the sector as an MBR.
std::vector<uint8_t> Mbr(uint8_t type, uint64_t firstLba, uint64_t sectors) {
  std::vector<uint8_t> sector(kSector);
  PutMbrEntry(&sector[446], type, firstLba, sectors);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

// GUIDs in their on-disk byte order (first three fields little-endian).
constexpr uint8_t kBasicDataType[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                        0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
constexpr uint8_t kDiskGuid[16] = {0x3B, 0x1F, 0x4A, 0x52, 0x9C, 0x0D, 0x4E, 0x41,
                                   0x9A, 0x55, 0x21, 0x7C, 0x0E, 0x6B, 0x88, 0x14};
constexpr uint8_t kPartitionGuid[16] = {0x6D, 0x02, 0xC1, 0x9E, 0x47, 0xA3, 0x4B, 0x4F,
                                        0x81, 0x16, 0x3E, 0xD9, 0x70, 0x25, 0x5A, 0x0B};

std::vector<uint8_t> GptHeader(uint64_t current, uint64_t backup, uint64_t firstUsable,
                               uint64_t lastUsable, uint64_t entriesLba, uint32_t entriesCrc) {
  std::vector<uint8_t> sector(kSector);
  std::memcpy(&sector[0], "EFI PART", 8);
  // Revision 1.0 and a 92-byte header; bytes 92..511 stay zero.
  Put32(&sector[8], 0x00010000);
  Put32(&sector[12], 92);
  Put64(&sector[24], current);
  Put64(&sector[32], backup);
  Put64(&sector[40], firstUsable);
  Put64(&sector[48], lastUsable);
  std::memcpy(&sector[56], kDiskGuid, 16);
  Put64(&sector[72], entriesLba);
  Put32(&sector[80], kGptEntries);
  Put32(&sector[84], kGptEntrySize);
  Put32(&sector[88], entriesCrc);
  // The header CRC covers its 92 bytes while its own field is still zero, so it is computed last.
  Put32(&sector[16], Crc32(sector.data(), 92));
  return sector;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones only when the low bit is set, so the polynomial is XORed in
    // without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<TSectorWrite> OnePartitionTable(TPartitionTable table, uint64_t diskBytes,
                                            uint64_t partitionStart, uint64_t partitionBytes,
                                            uint8_t mbrType) {
  if (table == TPartitionTable::None) return {};
  if (partitionStart % kSector || partitionBytes % kSector || diskBytes % kSector ||
      partitionBytes == 0)
    throw std::invalid_argument("partition start, size and disk size must be whole sectors");
  const uint64_t diskSectors = diskBytes / kSector;
  const uint64_t first = partitionStart / kSector;
  // last is inclusive: a 1 MiB partition at 1 MiB gives first 2048 and last 4095.
  const uint64_t last = first + partitionBytes / kSector - 1;
  if (table == TPartitionTable::Mbr) {
    // Sector 0 holds the MBR itself.
    if (first < 1 || last >= diskSectors)
      throw std::invalid_argument("the partition does not fit behind the MBR on the disk");
    return {{0, Mbr(mbrType, first, last - first + 1)}};
  }

  // Sectors 0..33 hold the MBR, the header and the entries, and the last 33 hold their backups.
  // For example, an 8 MiB disk (16384 sectors) gives usable sectors 34 to 16350.
  const uint64_t firstUsable = 2 + kGptEntrySectors;
  const uint64_t lastUsable = diskSectors - 2 - kGptEntrySectors;
  // The disk-size test guards lastUsable, which wraps around for a disk of fewer than 34 sectors.
  if (diskSectors < 2 * (2 + kGptEntrySectors) || first < firstUsable || last > lastUsable)
    throw std::invalid_argument(
        "the partition does not fit between the disk's GPT copies (sectors " +
        std::to_string(firstUsable) + " to " + std::to_string(lastUsable) + ")");
  std::vector<uint8_t> entries(kGptEntries * kGptEntrySize);
  std::memcpy(&entries[0], kBasicDataType, 16);
  std::memcpy(&entries[16], kPartitionGuid, 16);
  Put64(&entries[32], first);
  Put64(&entries[40], last);
  const char16_t name[] = u"PICTURES";
  // The name field holds 36 UTF-16LE units; those after the name stay zero.
  for (size_t i = 0; name[i]; ++i) Put16(&entries[56 + 2 * i], static_cast<uint16_t>(name[i]));
  const uint32_t entriesCrc = Crc32(entries.data(), entries.size());
  const uint64_t backupHeader = diskSectors - 1;
  const uint64_t backupEntries = backupHeader - kGptEntrySectors;
  // The 0xEE entry claims the whole disk after the MBR. Each header names the other as its
  // alternate.
  return {{0, Mbr(0xEE, 1, diskSectors - 1)},
          {kSector, GptHeader(1, backupHeader, firstUsable, lastUsable, 2, entriesCrc)},
          {2 * kSector, entries},
          {backupEntries * kSector, entries},
          {backupHeader * kSector,
           GptHeader(backupHeader, 1, firstUsable, lastUsable, backupEntries, entriesCrc)}};
}

}  // namespace bw::testgen
