#pragma once
// A partition table with one partition, as a card reader or a camera leaves
// it in front of the file system: an MBR, or a GPT with its protective MBR
// and the backup copy at the disk's end. 512-byte sectors.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bw::testgen {

enum class TPartitionTable { None, Mbr, Gpt };

struct TSectorWrite {
  uint64_t offset = 0;  // bytes from the disk's start
  std::vector<uint8_t> bytes;
};

// What to write to put the table on a disk of `diskBytes`; the partition
// covers [partitionStart, partitionStart + partitionBytes). `mbrType` is the
// MBR partition type (0x0C FAT32, 0x0E FAT16, 0x01 FAT12, 0x07 exFAT); a GPT
// partition is a basic data partition. Throws std::invalid_argument when the
// partition is not sector-aligned or does not fit. None gives no writes.
std::vector<TSectorWrite> OnePartitionTable(TPartitionTable table, uint64_t diskBytes,
                                            uint64_t partitionStart, uint64_t partitionBytes,
                                            uint8_t mbrType);

// CRC-32 as GPT headers use it (reflected, polynomial 0xEDB88320).
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace bw::testgen
