/*
 * Finds FAT and exFAT boot sectors and their backups, at offset 0 and at each partition named by
 * an MBR or GPT table, and turns them into cluster layouts. ReconcileGeometry groups these layouts
 * by volume start into stretches, adds partitions that have no boot sector, and falls back to the
 * whole source. For each stretch, Judge keeps the boot-sector grid when at most one in nine
 * picture starts falls off it. Otherwise InferGrid derives a grid from the starts themselves, or
 * the verdict records a reason. Every byte comes through the TSourceRead callback, whose results
 * are checked for short length before use.
 */
#include "engine/deep/cluster_geometry.h"

#include <algorithm>
#include <limits>
#include <map>

#include "common/byte_range.h"

namespace bw {

namespace {

// FAT clusters above 256 KiB are rejected as implausible.
constexpr uint32_t kMaxFatCluster = 256 * 1024;
constexpr uint32_t kMaxGptEntries = 256;
constexpr uint32_t kSmallestCluster = 512;
// InferGrid tries cluster sizes from 512 bytes to 32 MiB.
constexpr uint32_t kLargestCluster = 32u << 20;

uint64_t Le(std::span<const uint8_t> b, size_t at, int bytes) {
  uint64_t value = 0;
  // Little-endian: bytes 00 02 give 0x0200 = 512.
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + i];
  return value;
}

bool PowerOfTwo(uint64_t v) { return v && !(v & (v - 1)); }

// The 0x55 0xAA signature closes every boot sector and MBR.
bool Signed(std::span<const uint8_t> s) { return s[510] == 0x55 && s[511] == 0xAA; }

std::optional<TClusterLayout> ParseExFat(std::span<const uint8_t> s, uint64_t volumeStart) {
  for (size_t i = 11; i < 64; ++i)
    if (s[i] != 0) return std::nullopt;  // where FAT keeps its BPB, exFAT keeps zeros
  const unsigned sectorShift = s[108], clusterShift = s[109];
  // A sector shift of 9–12 means sectors of 512 bytes to 4 KiB. Limiting the sum of both shifts to
  // 25 caps clusters at 32 MiB and keeps the shift below stays in range.
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) return std::nullopt;
  if (s[110] < 1 || s[110] > 2) return std::nullopt;
  const uint64_t sectors = Le(s, 72, 8), fatOffset = Le(s, 80, 4), fatLength = Le(s, 84, 4);
  const uint64_t heap = Le(s, 88, 4), clusters = Le(s, 92, 4);
  // The FATs start at sector 24 or later, and the cluster heap lies after all of them.
  if (fatOffset < 24 || fatLength == 0 || heap < fatOffset + fatLength * s[110] || clusters == 0)
    return std::nullopt;
  if (heap + (clusters << clusterShift) > sectors) return std::nullopt;
  // Guards the byte size at the next shift against overflow.
  if (sectors > std::numeric_limits<uint64_t>::max() >> sectorShift) return std::nullopt;
  TClusterLayout layout;
  layout.kind = TFileSystemKind::ExFat;
  layout.volumeStart = volumeStart;
  layout.volumeSize = sectors << sectorShift;
  layout.dataStart = volumeStart + (heap << sectorShift);
  layout.clusterSize = static_cast<uint32_t>(1u << (sectorShift + clusterShift));
  layout.clusterCount = clusters;
  return layout;
}

std::optional<TClusterLayout> ParseFat(std::span<const uint8_t> s, uint64_t volumeStart) {
  if (!((s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9)) return std::nullopt;
  const uint64_t sectorSize = Le(s, 11, 2), perCluster = s[13], reserved = Le(s, 14, 2);
  const uint64_t fats = s[16], rootEntries = Le(s, 17, 2), media = s[21];
  // A 16-bit field of zero means the 32-bit field holds the value.
  const uint64_t total = Le(s, 19, 2) ? Le(s, 19, 2) : Le(s, 32, 4);
  const uint64_t fatSize = Le(s, 22, 2) ? Le(s, 22, 2) : Le(s, 36, 4);
  if (!(sectorSize == 512 || sectorSize == 1024 || sectorSize == 2048 || sectorSize == 4096))
    return std::nullopt;
  // 512 × 128 = 64 KiB passes; 4096 × 128 = 512 KiB does not.
  if (!PowerOfTwo(perCluster) || sectorSize * perCluster > kMaxFatCluster) return std::nullopt;
  if (reserved == 0 || fats < 1 || fats > 4 || fatSize == 0 || total == 0) return std::nullopt;
  if (media != 0xF0 && media < 0xF8) return std::nullopt;
  const bool fat32Layout = Le(s, 22, 2) == 0;
  if (fat32Layout && rootEntries != 0) return std::nullopt;
  // Root directory sectors, rounded up: 512 entries × 32 bytes / 512 = 32 sectors.
  const uint64_t rootSectors = (rootEntries * 32 + sectorSize - 1) / sectorSize;
  const uint64_t dataSector = reserved + fats * fatSize + rootSectors;
  if (dataSector >= total) return std::nullopt;
  TClusterLayout layout;
  // With 2,000,000 sectors, one reserved, two FATs of 245 and 32 root sectors, data begins at
  // sector 523. With 64 sectors per cluster that gives 31,241 clusters, reported as FAT16.
  layout.clusterCount = (total - dataSector) / perCluster;
  if (layout.clusterCount == 0) return std::nullopt;
  layout.kind = fat32Layout                  ? TFileSystemKind::Fat32
                : layout.clusterCount < 4085 ? TFileSystemKind::Fat12
                                             : TFileSystemKind::Fat16;
  layout.volumeStart = volumeStart;
  layout.volumeSize = total * sectorSize;
  layout.dataStart = volumeStart + dataSector * sectorSize;
  layout.clusterSize = static_cast<uint32_t>(sectorSize * perCluster);
  return layout;
}

// Where the backup boot sector lies, from the main one's bytes.
std::optional<uint64_t> BackupOffset(std::span<const uint8_t> s) {
  if (std::equal(s.begin() + 3, s.begin() + 11, "EXFAT   ")) {
    const unsigned shift = s[108];
    // The exFAT backup lies at sector 12: 49,152 bytes with 4 KiB sectors; 6144 bytes when the
    // shift is unusable.
    if (shift >= 9 && shift <= 12) return uint64_t{12} << shift;
    return uint64_t{12} * 512;
  }
  if (Le(s, 22, 2) == 0) {  // FAT32: its BPB names the backup's sector
    const uint64_t sector = Le(s, 50, 2), size = Le(s, 11, 2);
    // The FAT32 backup sector must lie inside the reserved area: sector 6 of 512 bytes is offset
    // 3072.
    if (sector > 0 && sector < Le(s, 14, 2) && size >= 512) return sector * size;
  }
  return std::nullopt;
}

std::optional<TClusterLayout> ParseAt(const TSourceRead& read, uint64_t offset) {
  const std::vector<uint8_t> sector = read(offset, 512);
  if (sector.size() < 512) return std::nullopt;
  return ParseBootSector(sector, offset);
}

std::vector<TPartition> ReadGpt(const TSourceRead& read, uint64_t sourceSize, uint64_t sector) {
  const std::vector<uint8_t> header = read(sector, 512);
  // `sector` is both the sector size and, as a byte offset, LBA 1, where the GPT header lies.
  if (header.size() < 92 || !std::equal(header.begin(), header.begin() + 8, "EFI PART")) return {};
  const uint64_t entriesLba = Le(header, 72, 8);
  const uint64_t count = Le(header, 80, 4), entrySize = Le(header, 84, 4);
  if (count == 0 || count > kMaxGptEntries || entrySize < 128 || entrySize > 512) return {};
  const uint64_t sectors = sourceSize / sector;
  // Only the entry array's first sector is checked to fit; a short read of the array is handled
  // below.
  if (!SpanFits(entriesLba, 1, sectors)) return {};
  const std::vector<uint8_t> entries =
      read(entriesLba * sector, static_cast<size_t>(count * entrySize));
  std::vector<TPartition> partitions;
  // Stops at the last whole entry the read returned.
  for (uint64_t i = 0; i < count && (i + 1) * entrySize <= entries.size(); ++i) {
    const std::span<const uint8_t> e(entries.data() + i * entrySize, entrySize);
    // A zero type GUID marks an unused entry.
    if (std::all_of(e.begin(), e.begin() + 16, [](uint8_t b) { return b == 0; })) continue;
    const uint64_t first = Le(e, 32, 8), last = Le(e, 40, 8);
    // Last LBA is inclusive; inverted entries or entries that leave the source are skipped.
    if (last < first || !SpanFits(first, last - first + 1, sectors)) continue;
    partitions.push_back(TPartition{first * sector, (last - first + 1) * sector});
  }
  return partitions;
}

std::string Bytes(uint64_t value) { return std::to_string(value) + " bytes"; }

// The largest cluster size on which enough starts agree; nothing when none.
std::optional<TClusterGrid> InferGrid(const std::vector<uint64_t>& starts, uint64_t begin,
                                      uint64_t end, size_t& agreeing, size_t& disagreeing) {
  std::optional<TClusterGrid> best;
  for (uint64_t size = kSmallestCluster; size <= kLargestCluster && size <= end - begin;
       size *= 2) {
    std::map<uint64_t, size_t> phases;
    // Counts starts per phase; ties go to the smaller phase.
    for (uint64_t s : starts) ++phases[s % size];
    const auto top =
        std::max_element(phases.begin(), phases.end(), [](const auto& a, const auto& b) {
          return a.second < b.second || (a.second == b.second && a.first > b.first);
        });
    if (top == phases.end()) break;
    const size_t on = top->second, off = starts.size() - on;
    // A start on a grid of twice the size is also on this one, so the first failing size ends the
    // search, and the last size that passed, the largest, is kept.
    if (on < kMinAgreeingStarts || off * 8 > on) break;  // larger sizes agree less still
    // Clusters counted from the stretch's first one that lies on this phase.
    const uint64_t origin = begin + (top->first + size - begin % size) % size;
    best = TClusterGrid{origin, static_cast<uint32_t>(size), begin, end};
    agreeing = on;
    disagreeing = off;
  }
  return best;
}

struct TStretch {
  uint64_t begin, end;
  std::vector<TClusterLayout> layouts;
};

TGeometryVerdict Judge(const TStretch& stretch, const std::vector<uint64_t>& starts) {
  TGeometryVerdict verdict;
  verdict.begin = stretch.begin;
  verdict.end = stretch.end;
  // The boot sector (or its backup) that most starts agree with.
  std::optional<TClusterGrid> bootGrid;
  const TClusterLayout* bootLayout = nullptr;
  size_t bootOn = 0, bootOff = 0;
  for (const TClusterLayout& layout : stretch.layouts) {
    const TClusterGrid grid{layout.dataStart, layout.clusterSize, layout.dataStart,
                            std::min(layout.DataEnd(), stretch.end)};
    size_t on = 0;
    for (uint64_t s : starts) on += grid.OnGrid(s);
    // On equal counts the first layout, the main sector before its backup, wins.
    if (!bootLayout || on > bootOn) {
      bootGrid = grid;
      bootLayout = &layout;
      bootOn = on;
      bootOff = starts.size() - on;
    }
  }
  // One start off for every eight on is tolerated. With no starts in the stretch, both counts are
  // 0, so a boot-sector grid is accepted.
  if (bootLayout && bootOff * 8 <= bootOn) {
    verdict.grid = bootGrid;
    verdict.agreeing = bootOn;
    verdict.disagreeing = bootOff;
    verdict.source = std::string(FileSystemKindName(bootLayout->kind)) +
                     (bootLayout->fromBackup ? " backup boot sector" : " boot sector");
    return verdict;
  }
  verdict.grid =
      InferGrid(starts, stretch.begin, stretch.end, verdict.agreeing, verdict.disagreeing);
  if (verdict.grid) {
    verdict.source = "the starts of " + std::to_string(verdict.agreeing) + " pictures";
    // The inferred grid contradicts the boot sector, which the source text records.
    if (bootLayout)
      verdict.source += " (the " + std::string(FileSystemKindName(bootLayout->kind)) +
                        " boot sector says clusters of " + Bytes(bootLayout->clusterSize) +
                        ": formatted again since)";
    return verdict;
  }
  const std::string few = "fewer than " + std::to_string(kMinAgreeingStarts) +
                          " of the pictures that decode whole agree on a cluster size";
  if (bootLayout)
    verdict.reason = "the file system's clusters of " + Bytes(bootLayout->clusterSize) +
                     " do not fit where " + std::to_string(bootOff) + " of " +
                     std::to_string(starts.size()) + " whole pictures start, and " + few;
  else
    verdict.reason = "no FAT or exFAT file system was found, and " + few;
  return verdict;
}

}  // namespace

const char* FileSystemKindName(TFileSystemKind kind) {
  switch (kind) {
    case TFileSystemKind::Fat12:
      return "FAT12";
    case TFileSystemKind::Fat16:
      return "FAT16";
    case TFileSystemKind::Fat32:
      return "FAT32";
    case TFileSystemKind::ExFat:
      return "exFAT";
  }
  // Reached only for values outside the enumeration.
  return "?";
}

std::optional<TClusterLayout> ParseBootSector(std::span<const uint8_t> sector,
                                              uint64_t volumeStart) {
  if (sector.size() < 512 || !Signed(sector)) return std::nullopt;
  // The "EXFAT   " name at bytes 3–10 selects the exFAT parser; anything else is tried as FAT.
  if (std::equal(sector.begin() + 3, sector.begin() + 11, "EXFAT   "))
    return ParseExFat(sector, volumeStart);
  return ParseFat(sector, volumeStart);
}

std::vector<TPartition> ReadPartitionTable(const TSourceRead& read, uint64_t sourceSize) {
  const std::vector<uint8_t> mbr = read(0, 512);
  // A sector 0 that parses as a boot sector is an unpartitioned volume, not an MBR.
  if (mbr.size() < 512 || !Signed(mbr) || ParseBootSector(mbr, 0)) return {};
  std::vector<TPartition> partitions;
  bool protective = false;
  for (size_t i = 0; i < 4; ++i) {
    const std::span<const uint8_t> e(mbr.data() + 446 + 16 * i, 16);
    // Any boot flag other than 0x00 or 0x80 discards the whole table, including entries already
    // collected.
    if (e[0] != 0x00 && e[0] != 0x80) return {};  // not a partition table
    const uint8_t type = e[4];
    if (type == 0) continue;
    if (type == 0xEE) {
      protective = true;
      continue;
    }
    const uint64_t first = Le(e, 8, 4), count = Le(e, 12, 4);
    // MBR addresses count 512-byte sectors.
    if (first == 0 || count == 0 || !SpanFits(first, count, sourceSize / 512)) continue;
    partitions.push_back(TPartition{first * 512, count * 512});
  }
  if (protective) {
    // A GPT header is looked for at LBA 1 for 512- and 4096-byte sectors; a non-empty GPT replaces
    // the MBR entries.
    for (uint64_t sector : {512u, 4096u}) {
      std::vector<TPartition> gpt = ReadGpt(read, sourceSize, sector);
      if (!gpt.empty()) return gpt;
    }
  }
  std::sort(partitions.begin(), partitions.end(),
            [](const TPartition& a, const TPartition& b) { return a.start < b.start; });
  return partitions;
}

std::vector<TClusterLayout> FindClusterLayouts(const TSourceRead& read, uint64_t sourceSize) {
  // Offset 0 is always tried, whether or not a partition table exists.
  std::vector<uint64_t> volumes{0};
  for (const TPartition& p : ReadPartitionTable(read, sourceSize)) volumes.push_back(p.start);
  std::vector<TClusterLayout> layouts;
  for (uint64_t start : volumes) {
    const std::vector<uint8_t> main = read(start, 512);
    if (main.size() < 512) continue;
    if (std::optional<TClusterLayout> layout = ParseBootSector(main, start))
      layouts.push_back(*layout);
    // The backup's place comes from the main sector's bytes, or else the
    // usual places: sector 6 (FAT32) and sector 12 (exFAT).
    std::vector<uint64_t> backups;
    if (std::optional<uint64_t> at = BackupOffset(main))
      backups.push_back(*at);
    else
      backups = {6 * 512, 12 * 512};
    for (uint64_t at : backups) {
      std::optional<TClusterLayout> backup = ParseAt(read, start + at);
      if (!backup) continue;
      backup->volumeStart = start;
      // The backup was parsed as if the volume began at its own offset, so its data start is
      // shifted back by `at`. A volume at 1,048,576 with its backup at 3072 loses those 3072 bytes
      // here.
      backup->dataStart += start - (start + at);  // the backup counts from the volume's start
      backup->fromBackup = true;
      layouts.push_back(*backup);
    }
  }
  return layouts;
}

std::vector<TGeometryVerdict> ReconcileGeometry(const std::vector<TClusterLayout>& layouts,
                                                const std::vector<TPartition>& partitions,
                                                std::span<const uint64_t> validatedStarts,
                                                uint64_t sourceSize) {
  std::vector<TStretch> stretches;
  for (const TClusterLayout& layout : layouts) {
    // The main sector and its backups land in one stretch.
    auto same = std::find_if(stretches.begin(), stretches.end(),
                             [&](const TStretch& s) { return s.begin == layout.volumeStart; });
    if (same == stretches.end()) {
      const uint64_t begin = std::min(layout.volumeStart, sourceSize);
      // A volume size claiming more than the source is cut at the source's end.
      stretches.push_back(
          TStretch{begin, begin + std::min(layout.volumeSize, sourceSize - begin), {}});
      same = stretches.end() - 1;
    }
    same->layouts.push_back(layout);
  }
  // Partitions without a readable boot sector still get a stretch, so their picture starts can
  // infer a grid.
  for (const TPartition& p : partitions)
    if (std::none_of(stretches.begin(), stretches.end(),
                     [&](const TStretch& s) { return s.begin == p.start; }))
      stretches.push_back(TStretch{p.start, std::min(sourceSize, p.start + p.size), {}});
  if (stretches.empty()) stretches.push_back(TStretch{0, sourceSize, {}});
  std::sort(stretches.begin(), stretches.end(),
            [](const TStretch& a, const TStretch& b) { return a.begin < b.begin; });

  std::vector<TGeometryVerdict> verdicts;
  for (const TStretch& stretch : stretches) {
    // A file on a FAT or exFAT volume starts on a sector; a picture that
    // does not (one stored inside another file) says nothing about clusters.
    std::vector<uint64_t> starts;
    for (uint64_t s : validatedStarts)
      if (s >= stretch.begin && s < stretch.end && s % 512 == 0) starts.push_back(s);
    verdicts.push_back(Judge(stretch, starts));
  }
  return verdicts;
}

}  // namespace bw
