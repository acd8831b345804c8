#pragma once
// Directory entries found in the raw bytes of a volume. Deleting a file on
// FAT or exFAT only marks its entry unused, and a quick format rewrites the
// root directory and the allocation tables but not the clusters of the
// sub-folders: names, first clusters, sizes and times survive there. The
// scanner looks at every sector it is given and keeps what it recognises;
// cluster numbers are turned into places on the volume later, once the
// geometry is known (see name_index.h).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace bw {

inline constexpr int64_t kUnknownTime = std::numeric_limits<int64_t>::min();

enum TEntryFlag : uint8_t {
  kEntryDeleted = 1,
  kEntryDirectory = 2,
  kEntryExFat = 4,
  kEntryContiguous = 8,  // exFAT: the file's clusters follow each other
  kEntryLongName = 16,   // the name is the long one
  kEntryFirstLost = 32,  // a deleted 8.3 name: its first character is unknown ('?')
  // A generated 8.3 alias ("HOLIDA~1.JPG") whose long-name entries may lie
  // where the scan did not join them (the end of the folder's previous
  // cluster): the name the file had is unknown.
  kEntryLongNameLost = 64,
};

// One file or folder entry. About 72 bytes, plus the name when it is longer
// than the string's own buffer.
struct TDirEntry {
  uint64_t offset = 0;  // of the entry (the 8.3 entry, or exFAT's File entry) on the source
  uint64_t size = 0;
  uint32_t startCluster = 0;
  uint8_t flags = 0;
  int64_t created = kUnknownTime;  // seconds since 1970, UTC
  int64_t modified = kUnknownTime;
  std::string name;  // UTF-8, as stored (not yet made safe for a file system)

  bool Has(TEntryFlag flag) const { return (flags & flag) != 0; }
};

// The head of a FAT sub-folder: its "." and ".." entries, at the start of
// the folder's first cluster.
struct TDirHead {
  uint64_t offset = 0;  // of the "." entry
  uint32_t self = 0;
  uint32_t parent = 0;  // 0: the root folder
};

// A FAT directory sector taken whole.
struct TDirSector {
  uint64_t offset = 0;
  bool ended = false;  // it holds the folder's end mark: nothing follows
};

struct TDirResidue {
  std::vector<TDirEntry> entries;
  std::vector<TDirHead> heads;
  std::vector<TDirSector> fatSectors;
};

// Seconds since 1970 of a FAT date and time (local time, 2-second steps),
// hundredths added; kUnknownTime when the fields are no valid date.
int64_t FatTimeToSeconds(uint16_t date, uint16_t time, uint8_t hundredths = 0);
// Of an exFAT timestamp with its 10-ms increment and UTC offset byte: the
// offset is used when its top bit marks it valid, else local time.
int64_t ExFatTimeToSeconds(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset);

// The checksum of an 11-byte 8.3 name that its long-name entries carry.
uint8_t ShortNameChecksum(const uint8_t* name11);
// The checksum of an exFAT entry set of `count` 32-byte entries, with the
// type bytes taken as in use (a deleted set keeps the checksum it had).
uint16_t EntrySetChecksum(const uint8_t* entries, size_t count);

// Long-name entries met so far, waiting for the 8.3 entry that follows them.
struct TPendingLongName {
  std::vector<uint8_t> entries;
  // They start at a sector's first slot with the sector before unseen: the
  // name's first entries may lie elsewhere.
  bool mayBeCut = false;
  void Clear() {
    entries.clear();
    mayBeCut = false;
  }
};

// Parses the FAT directory sector of `sectorSize` bytes (a multiple of 32) at
// `offset`: nothing is added unless every entry up to the end mark is a valid
// one and the bytes after the end mark are zeros. Long-name entries are kept
// in `pending` for the 8.3 entry that follows them, possibly in the next
// sector; the caller clears it when the sectors are not consecutive and then
// passes `sectorBeforeSeen` false.
bool ParseFatDirectorySector(const uint8_t* sector, size_t sectorSize, uint64_t offset,
                             TPendingLongName& pending, TDirResidue& out,
                             bool sectorBeforeSeen = false);

// Parses the exFAT entry set that starts at entries[0], with `available`
// bytes from there; false when it is none (wrong types, lengths or checksum).
bool ParseExFatEntrySet(const uint8_t* entries, size_t available, uint64_t offset,
                        TDirResidue& out);

// Looks for directory entries in the bytes at volume offset `offset`
// (a multiple of 512). Calls for consecutive stretches of the volume join up:
// a FAT long name or an exFAT entry set cut by the end of one buffer is read
// whole when the next buffer starts where that one ended (buffers of at
// least 1 KiB, whole sectors but the volume's last).
class TDirResidueScanner {
 public:
  void Scan(std::span<const uint8_t> bytes, uint64_t offset);
  const TDirResidue& Residue() const { return residue_; }
  TDirResidue TakeResidue() { return std::move(residue_); }

 private:
  void ScanExFatSector(const uint8_t* sector, size_t available, uint64_t offset,
                       size_t onlyCrossing);
  void ScanAcrossEdge(std::span<const uint8_t> bytes);

  TDirResidue residue_;
  TPendingLongName pendingLong_;
  uint64_t nextFatSector_ = UINT64_MAX;  // where a long name may continue
  // The last sectors of the previous buffer, for exFAT sets that run past it.
  std::vector<uint8_t> tail_;
  uint64_t tailOffset_ = 0;
};

}  // namespace bw
