/*
 * Maps the byte offset where each picture-named file entry starts to the size that entry records,
 * using the grid to turn start clusters into offsets. An offset claimed with two different sizes
 * is dropped and stays dropped.
 */
#include "engine/names/recorded_sizes.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

namespace bw {

namespace {

bool HasPictureExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The match ignores case: "PHOTO.JPEG" counts and "PHOTO.PNG" does not.
  return extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif";
}

}  // namespace

TRecordedSizes RecordedSizesByStart(const TDirResidue& residue, const TNameGrid& grid,
                                    uint64_t clusterCount) {
  TRecordedSizes sizes;
  if (grid.clusterSize == 0) return sizes;
  sizes.clusterSize = grid.clusterSize;
  // Cluster numbers above 16 bits: the high half may have been cleared.
  const bool wideClusters = clusterCount == 0 || clusterCount + 2 > 0x10000;
  std::unordered_set<uint64_t> contradicted;
  for (const TDirEntry& e : residue.entries) {
    if (e.Has(kEntryDirectory) || e.size == 0 || e.startCluster < 2) continue;
    // With 1000 clusters, valid starts are 2 through 1001.
    if (clusterCount != 0 && e.startCluster - 2ull >= clusterCount) continue;
    if (!HasPictureExtension(e.name)) continue;
    // On wide volumes, deleted FAT entries starting below 0x10000 are skipped, since their start
    // may be truncated; exFAT entries keep theirs.
    if (e.Has(kEntryDeleted) && !e.Has(kEntryExFat) && wideClusters && e.startCluster <= 0xFFFF)
      continue;
    const uint64_t offset = grid.ClusterOffset(e.startCluster);
    if (contradicted.count(offset) != 0) continue;
    const auto [it, added] = sizes.byStart.emplace(offset, e.size);
    // Duplicate entries with equal sizes keep the offset.
    if (!added && it->second != e.size) {
      sizes.byStart.erase(it);
      contradicted.insert(offset);
    }
  }
  return sizes;
}

}  // namespace bw
