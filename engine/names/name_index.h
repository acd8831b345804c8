#pragma once
// Start cluster -> the files the directory residue knows there, with their
// folders resolved, and the rule that decides whether a saved picture may
// take one of their names.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/deep/cluster_geometry.h"
#include "engine/names/dir_residue.h"

namespace bw {

// Where cluster 2 lies and how large clusters are, plus what the boot
// sector says about the root folder when the grid is the boot sector's.
struct TNameGrid {
  uint64_t dataStart = 0;
  uint32_t clusterSize = 0;
  uint64_t rootRegionStart = 0;  // FAT12/16: the fixed root folder [start, dataStart)
  uint32_t rootCluster = 0;      // FAT32, exFAT: the root folder's first cluster; 0 unknown
  std::string source;            // "boot sector" or "picture starts"
  // FAT12/16/32 from the boot sector: where the first allocation table lies.
  uint64_t fatStart = 0;
  uint8_t fatBits = 0;  // 12, 16 or 32; 0 when there is no table to follow

  uint64_t ClusterOffset(uint32_t cluster) const {
    return dataStart + uint64_t{cluster - 2} * clusterSize;
  }
  // The cluster that starts exactly at offset; nothing elsewhere.
  std::optional<uint32_t> ClusterStartingAt(uint64_t offset) const;
};

// A saved picture as the naming sees it.
struct TPictureSpan {
  uint64_t start = 0;
  uint64_t size = 0;
  bool cutAtEndMarker = true;  // the carve ended at its end-of-image marker
};

// The grid boot sectors and residue agree on: each boot sector's grid, and
// the grids on which entries' start clusters land on pictures of their size
// or FAT folder heads land on their own cluster, are scored by how many of
// those agree; the best wins, a boot sector on a tie. `bootSectors` holds
// (layout, its first 512 bytes).
std::optional<TNameGrid> ChooseNameGrid(
    const TDirResidue& residue, const std::vector<std::pair<TClusterLayout, std::vector<uint8_t>>>& bootSectors,
    std::span<const TPictureSpan> pictures, uint64_t sourceSize);

// A file entry with its place: `folder` is a relative path of sanitised
// components ("" for the root, "Found folders/<cluster>/..." below a folder
// whose parent is gone); `name` is sanitised, its lost first character
// restored.
struct TFileCandidate {
  const TDirEntry* entry = nullptr;
  std::string folder;
  std::string name;
};

enum class TNameOutcome : uint8_t { Named, NoEntry, NotClusterStart, SizeDiffers, Ambiguous };
// "named", "no entry", "not at a cluster start", "size differs", "two entries fit".
const char* NameOutcomeText(TNameOutcome outcome);

struct TNameDecision {
  TNameOutcome outcome = TNameOutcome::NoEntry;
  const TFileCandidate* chosen = nullptr;
  // An exFAT entry at the picture's start says its file was contiguous but
  // its size is not the saved size: the carve and the entry disagree.
  bool contiguousDisagrees = false;
};

// The rule: a candidate fits when it is a file whose size equals the saved
// size, or, for a picture cut at its end marker, exceeds it by less than one
// cluster. Exact sizes win over near ones; among several, the most recently
// modified; between equals, none.
TNameDecision DecideName(std::span<const TFileCandidate> candidates, uint64_t savedSize,
                         bool cutAtEndMarker, uint32_t clusterSize);

// A name made safe as one path component: '/', '\\' and control characters
// become '_', "." and ".." become "_", at most 255 bytes (whole UTF-8
// characters). Empty stays empty.
std::string SanitizeComponent(const std::string& name);

// The allocation table's entry for a cluster.
struct TTableEntry {
  uint32_t next = 0;        // the next cluster of its chain; 0 when there is none
  bool chainEnds = false;   // the cluster is marked as the last of a chain
};
// Reads a cluster's entry; all zero for a free or bad cluster or a read that fails.
using TNextCluster = std::function<TTableEntry(uint32_t cluster)>;

// Reads the entries of the table the grid names through `read`; empty
// when the grid has none.
TNextCluster AllocationTableReader(const TNameGrid& grid, TSourceRead read);

class TNameIndex {
 public:
  // `next`, when given, follows FAT folders beyond their first cluster.
  // Folder clusters that no chain reaches join a folder where their entries
  // single it out (see folder_continuation.h).
  TNameIndex(TDirResidue residue, TNameGrid grid, const TNextCluster& next = {});

  const TNameGrid& Grid() const { return grid_; }
  std::span<const TFileCandidate> At(uint32_t cluster) const;
  // The decision for a picture, from its first byte and saved size.
  TNameDecision Decide(const TPictureSpan& picture) const;
  size_t EntryCount() const { return residue_.entries.size(); }

 private:
  std::string FolderPath(uint32_t dirCluster) const;
  void LinkHeadlessClusters(const std::unordered_map<uint32_t, uint32_t>& headParent,
                            const std::unordered_map<uint32_t, uint32_t>& lastOf, const TNextCluster& next);
  uint32_t DirectoryOf(uint64_t entryOffset) const;

  TDirResidue residue_;
  TNameGrid grid_;
  std::vector<TFileCandidate> files_;
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> byCluster_;  // [first, last) in files_
  // Folder cluster -> the entry naming it and the folder that holds that entry.
  std::unordered_map<uint32_t, std::pair<const TDirEntry*, uint32_t>> folders_;
  std::unordered_map<uint32_t, uint32_t> continuation_;  // later clusters of contiguous folders
};

}  // namespace bw
