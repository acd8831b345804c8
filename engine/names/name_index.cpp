/*
 * Builds the index from a start cluster to the file entries the directory residue holds there,
 * each with a resolved folder path and a repaired name, and decides whether a carved picture may
 * take one of those names. ChooseNameGrid first picks the cluster grid, either from boot sectors
 * or from votes cast by folder heads and picture-sized entries. AllocationTableReader can supply
 * chain lookups for that grid. The TNameIndex constructor links later folder clusters so that
 * DirectoryOf can place each entry before names and paths are built. Decide hands the candidates
 * that At returns for a picture's first cluster to DecideName.
 */
#include "engine/names/name_index.h"

#include "engine/names/folder_continuation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

namespace bw {
namespace {

// These limits keep walks bounded: folder paths stop at 64 levels and names at 255 bytes.
// Candidate cluster sizes are the 17 powers of two from 512 bytes to 32 MiB.
constexpr int kMaxFolderDepth = 64;
constexpr size_t kMaxComponent = 255;
constexpr uint32_t kSmallestCluster = 512;
constexpr uint32_t kLargestCluster = 32u << 20;
// A folder followed through a chain or an exFAT size counts at most this many clusters.
constexpr uint64_t kMaxFolderClusters = 4096;
constexpr const char* kFoundFolders = "Found folders";

// Little-endian reads; the caller keeps at+1 (or at+3) inside s.
uint16_t Le16At(const std::vector<uint8_t>& s, size_t at) {
  return static_cast<uint16_t>(s[at] | s[at + 1] << 8);
}
uint32_t Le32At(const std::vector<uint8_t>& s, size_t at) {
  return uint32_t{Le16At(s, at)} | uint32_t{Le16At(s, at + 2)} << 16;
}

// exFAT only takes the root cluster from byte 96. FAT kinds also get the table's start and width,
// and FAT12/16 get the fixed root region just before dataStart.
TNameGrid GridOfLayout(const TClusterLayout& layout, const std::vector<uint8_t>& sector) {
  TNameGrid grid;
  grid.dataStart = layout.dataStart;
  grid.clusterSize = layout.clusterSize;
  grid.rootRegionStart = layout.dataStart;
  grid.source = "boot sector";
  // A sector shorter than 512 bytes yields 0, which the size check below rejects for FAT.
  const uint16_t sectorSize = sector.size() >= 512 ? Le16At(sector, 11) : 0;
  if (layout.kind == TFileSystemKind::ExFat) {
    if (sector.size() >= 512) grid.rootCluster = Le32At(sector, 96);
    return grid;
  }
  // A boot sector read from its backup: the first sector says nothing.
  if (sectorSize != 512 && sectorSize != 1024 && sectorSize != 2048 && sectorSize != 4096)
    return grid;
  // The table lies the 16-bit count at byte 14, in sectors, past the volume start: 32 sectors of
  // 512 bytes put it 16384 bytes in.
  grid.fatStart = layout.volumeStart + uint64_t{Le16At(sector, 14)} * Le16At(sector, 11);
  grid.fatBits = layout.kind == TFileSystemKind::Fat32 ? 32 : layout.kind == TFileSystemKind::Fat16 ? 16 : 12;
  if (layout.kind == TFileSystemKind::Fat32) {
    grid.rootCluster = Le32At(sector, 44);
  } else {
    // The count at byte 17 is multiplied by 32 bytes and rounded up to whole sectors: 512 times 32
    // is 16384, so with dataStart 40960 the root starts at 24576. A size larger than dataStart
    // leaves the start at dataStart.
    const uint64_t rootBytes = (uint64_t{Le16At(sector, 17)} * 32 + sectorSize - 1) / sectorSize * sectorSize;
    if (rootBytes <= layout.dataStart) grid.rootRegionStart = layout.dataStart - rootBytes;
  }
  return grid;
}

// An entry fits on equal sizes, or when the carve stopped at its end marker and the entry is
// larger by less than a cluster. Entry 100000 with saved 98000 and 4096-byte clusters fits; saved
// 95000 does not.
bool SizeFits(uint64_t entrySize, uint64_t savedSize, bool cut, uint32_t clusterSize) {
  return entrySize == savedSize ||
         (cut && entrySize > savedSize && entrySize - savedSize < clusterSize);
}

// How many heads sit on their own cluster and how many file entries start
// on a picture of their size.
size_t ScoreGrid(const TNameGrid& grid, const TDirResidue& residue,
                 const std::unordered_map<uint64_t, const TPictureSpan*>& pictureAt) {
  size_t score = 0;
  for (const TDirHead& head : residue.heads)
    if (head.self >= 2 && grid.ClusterOffset(head.self) == head.offset) ++score;
  for (const TDirEntry& e : residue.entries) {
    if (e.Has(kEntryDirectory) || e.startCluster < 2) continue;
    const auto it = pictureAt.find(grid.ClusterOffset(e.startCluster));
    if (it != pictureAt.end() &&
        SizeFits(e.size, it->second->size, it->second->cutAtEndMarker, grid.clusterSize))
      ++score;
  }
  return score;
}

// Restores a deleted short name's first character from live names in the same folder; `firsts`
// maps characters 1 to 3 to the first characters seen with them. "?MG_0012.JPG" beside only
// "IMG_0011.JPG" becomes "IMG_0012.JPG". Two first characters, or none, give '_'.
std::string RestoredShortName(const TDirEntry& e,
                              const std::map<std::string, std::unordered_set<char>>& firsts) {
  if (!e.Has(kEntryFirstLost) || e.name.size() < 4) {
    if (e.Has(kEntryFirstLost)) return '_' + e.name.substr(1);
    return e.name;
  }
  const auto it = firsts.find(e.name.substr(1, 3));
  const char first = it != firsts.end() && it->second.size() == 1 ? *it->second.begin() : '_';
  return first + e.name.substr(1);
}

}  // namespace

// With dataStart 1048576 and 32768-byte clusters, offset 1114112 is cluster 4. Offset 1114113, any
// offset before dataStart, or a zero cluster size gives nothing.
std::optional<uint32_t> TNameGrid::ClusterStartingAt(uint64_t offset) const {
  if (clusterSize == 0 || offset < dataStart || (offset - dataStart) % clusterSize != 0)
    return std::nullopt;
  const uint64_t cluster = 2 + (offset - dataStart) / clusterSize;
  if (cluster > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(cluster);
}

std::optional<TNameGrid> ChooseNameGrid(
    const TDirResidue& residue,
    const std::vector<std::pair<TClusterLayout, std::vector<uint8_t>>>& bootSectors,
    std::span<const TPictureSpan> pictures, uint64_t sourceSize) {
  std::unordered_map<uint64_t, const TPictureSpan*> pictureAt;
  for (const TPictureSpan& p : pictures) pictureAt.emplace(p.start, &p);

  std::vector<TNameGrid> grids;
  for (const auto& [layout, sector] : bootSectors) grids.push_back(GridOfLayout(layout, sector));

  // Grids proposed by the residue itself: each head, and each file entry
  // with a picture of exactly its size, fixes where cluster 2 lies for every
  // cluster size.
  std::map<std::pair<uint32_t, uint64_t>, size_t> votes;
  // Each (cluster, offset) pair fixes dataStart once per cluster size: cluster 5 at offset 1000000
  // with 4096-byte clusters gives dataStart 987712. Sizes that would put cluster 2 before byte 0
  // or past the source are skipped.
  auto vote = [&](uint32_t cluster, uint64_t offset) {
    if (cluster < 2) return;
    for (uint64_t size = kSmallestCluster; size <= kLargestCluster; size *= 2) {
      const uint64_t before = uint64_t{cluster - 2} * size;
      if (before > offset || offset - before >= sourceSize) continue;
      ++votes[{static_cast<uint32_t>(size), offset - before}];
    }
  };
  for (const TDirHead& head : residue.heads) vote(head.self, head.offset);
  // A picture votes once for each entry of its exact size, so entries of equal size cast several
  // votes.
  std::unordered_multimap<uint64_t, uint32_t> clustersBySize;
  for (const TDirEntry& e : residue.entries)
    if (!e.Has(kEntryDirectory) && e.startCluster >= 2) clustersBySize.emplace(e.size, e.startCluster);
  for (const TPictureSpan& p : pictures) {
    const auto [from, to] = clustersBySize.equal_range(p.size);
    for (auto it = from; it != to; ++it) vote(it->second, p.start);
  }
  // Only grids with at least two votes compete. They are ranked by votes, then by smaller cluster
  // size and dataStart, and the top eight join the boot sectors' grids.
  std::vector<std::pair<size_t, std::pair<uint32_t, uint64_t>>> ranked;
  for (const auto& [grid, count] : votes)
    if (count >= 2) ranked.push_back({count, grid});
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (size_t i = 0; i < ranked.size() && i < 8; ++i) {
    TNameGrid grid;
    grid.clusterSize = ranked[i].second.first;
    grid.dataStart = ranked[i].second.second;
    grid.rootRegionStart = grid.dataStart;
    grid.source = "picture starts";
    grids.push_back(grid);
  }

  std::optional<TNameGrid> best;
  size_t bestScore = 0;
  for (const TNameGrid& grid : grids) {
    const size_t score = ScoreGrid(grid, residue, pictureAt);
    // Strictly better only: boot sectors come first and win ties.
    if (!best || score > bestScore) {
      best = grid;
      bestScore = score;
    }
  }
  // A voted grid that explains nothing is refused, but a boot sector's grid is kept even at score
  // 0.
  if (best && bestScore == 0 && best->source != "boot sector") return std::nullopt;
  return best;
}

const char* NameOutcomeText(TNameOutcome outcome) {
  switch (outcome) {
    case TNameOutcome::Named:
      return "named";
    case TNameOutcome::NoEntry:
      return "no entry";
    case TNameOutcome::NotClusterStart:
      return "not at a cluster start";
    case TNameOutcome::SizeDiffers:
      return "size differs";
    case TNameOutcome::Ambiguous:
      return "two entries fit";
  }
  // Reached only for values outside the enum.
  return "no entry";
}

TNameDecision DecideName(std::span<const TFileCandidate> candidates, uint64_t savedSize,
                         bool cutAtEndMarker, uint32_t clusterSize) {
  TNameDecision decision;
  // With no candidates, the default outcome NoEntry stands.
  if (candidates.empty()) return decision;
  std::vector<const TFileCandidate*> exact, near;
  for (const TFileCandidate& c : candidates) {
    const TDirEntry& e = *c.entry;
    // The flag comes from every candidate, including ones that are not chosen.
    if (e.Has(kEntryContiguous) && e.size != savedSize) decision.contiguousDisagrees = true;
    if (e.size == savedSize)
      exact.push_back(&c);
    else if (SizeFits(e.size, savedSize, cutAtEndMarker, clusterSize))
      near.push_back(&c);
  }
  // Exact matches shadow near ones completely: with one exact and two near, only the exact one
  // competes.
  const std::vector<const TFileCandidate*>& pool = exact.empty() ? near : exact;
  if (pool.empty()) {
    decision.outcome = TNameOutcome::SizeDiffers;
    return decision;
  }
  // The newest modified time wins. The tie flag clears when a newer entry takes over and is set on
  // an equal time, so times 5, 5, 7 name the 7, while 7, 5, 7 are Ambiguous.
  const TFileCandidate* chosen = pool[0];
  bool tie = false;
  for (size_t i = 1; i < pool.size(); ++i) {
    if (pool[i]->entry->modified > chosen->entry->modified) {
      chosen = pool[i];
      tie = false;
    } else if (pool[i]->entry->modified == chosen->entry->modified) {
      tie = true;
    }
  }
  if (tie) {
    decision.outcome = TNameOutcome::Ambiguous;
    return decision;
  }
  decision.outcome = TNameOutcome::Named;
  decision.chosen = chosen;
  return decision;
}

std::string SanitizeComponent(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes of 0x80 and above pass unchanged, so UTF-8 sequences survive.
    out += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : ch;
  }
  // The cut backs off from UTF-8 continuation bytes at position 255, so a character spanning bytes
  // 254 and 255 is dropped whole.
  if (out.size() > kMaxComponent) {
    size_t cut = kMaxComponent;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out == "." || out == "..") return "_";
  return out;
}

// With no table the function is empty, so callers can test it as a bool. Each lookup reads a 12-,
// 16- or 32-bit entry through a sector cache shared by every copy of the returned function.
TNextCluster AllocationTableReader(const TNameGrid& grid, TSourceRead read) {
  if (grid.fatBits == 0) return {};
  // The sectors read so far, by number: a chain mostly stays in one.
  auto sectors = std::make_shared<std::unordered_map<uint64_t, std::vector<uint8_t>>>();
  return [grid, read = std::move(read), sectors](uint32_t cluster) -> TTableEntry {
    // FAT12 packs two entries into three bytes: cluster 5 starts at byte 7 and, being odd, takes
    // the high 12 bits of the 16 read there.
    const uint64_t at = grid.fatBits == 12 ? uint64_t{cluster} * 3 / 2 : uint64_t{cluster} * grid.fatBits / 8;
    uint32_t value = 0;
    for (uint64_t k = 0; k < (grid.fatBits == 32 ? 4u : 2u); ++k) {
      const uint64_t byte = grid.fatStart + at + k;
      auto it = sectors->find(byte / 512);
      if (it == sectors->end()) {
        // The cache is cleared whole past 4096 sectors to bound memory. A short read makes the
        // lookup return all zero.
        if (sectors->size() > 4096) sectors->clear();
        it = sectors->emplace(byte / 512, read(byte / 512 * 512, 512)).first;
      }
      if (byte % 512 >= it->second.size()) return {};
      value |= uint32_t{it->second[byte % 512]} << (8 * k);
    }
    if (grid.fatBits == 32) value &= 0x0FFFFFFF;
    if (grid.fatBits == 16) value &= 0xFFFF;
    if (grid.fatBits == 12) value = (cluster & 1) ? (value >> 4) & 0xFFF : value & 0xFFF;
    const uint32_t lastValid = grid.fatBits == 32 ? 0x0FFFFFF6 : grid.fatBits == 16 ? 0xFFF6 : 0xFF6;
    const uint32_t firstEnd = grid.fatBits == 32 ? 0x0FFFFFF8 : grid.fatBits == 16 ? 0xFFF8 : 0xFF8;
    // Values from firstEnd upward end the chain. Values below 2, or above lastValid but below
    // firstEnd, mean there is no next cluster.
    if (value >= firstEnd) return TTableEntry{0, true};
    if (value < 2 || value > lastValid) return {};
    return TTableEntry{value, false};
  };
}

// Order matters: continuation_ must be complete (exFAT runs, FAT chains, headless clusters) before
// DirectoryOf places entries, and names must exist before namers and paths use them.
TNameIndex::TNameIndex(TDirResidue residue, TNameGrid grid, const TNextCluster& next)
    : residue_(std::move(residue)), grid_(std::move(grid)) {
  // Later clusters of exFAT folders that say they are contiguous.
  for (const TDirEntry& e : residue_.entries) {
    if (!e.Has(kEntryExFat) || !e.Has(kEntryDirectory) || !e.Has(kEntryContiguous)) continue;
    // The size is rounded up to clusters: 70000 bytes in 32768-byte clusters makes 3, so start+1
    // and start+2 map to start.
    const uint64_t clusters = std::min(kMaxFolderClusters, (e.size + grid_.clusterSize - 1) / grid_.clusterSize);
    for (uint64_t k = 1; k < clusters && e.startCluster + k <= UINT32_MAX; ++k)
      continuation_.emplace(static_cast<uint32_t>(e.startCluster + k), e.startCluster);
  }

  std::unordered_map<uint32_t, uint32_t> headParent;  // folder cluster -> parent per ".."
  // A parent equal to the root cluster becomes 0, the root's number in every folder map here.
  for (const TDirHead& head : residue_.heads)
    if (head.self >= 2 && grid_.ClusterOffset(head.self) == head.offset)
      headParent.emplace(head.self, head.parent == grid_.rootCluster ? 0 : head.parent);
  // FAT folders beyond their first cluster, where the table still holds
  // their chains (a folder deleted whole or a formatted card has none).
  std::unordered_map<uint32_t, uint32_t> lastOf;  // folder -> its last cluster known
  for (const auto& [self, parent] : headParent) lastOf.emplace(self, self);
  if (grid_.rootCluster >= 2) lastOf.emplace(grid_.rootCluster, grid_.rootCluster);
  if (next) {
    for (auto& [first, last] : lastOf) {
      uint32_t cluster = next(first).next;
      // A chain stops at an entry below 2, on a return to the first cluster, after 4096 steps, at
      // another folder's head, or at a cluster already claimed, which also ends loops between
      // chains.
      for (uint64_t steps = 0; cluster >= 2 && cluster != first && steps < kMaxFolderClusters; ++steps) {
        if (headParent.count(cluster) || !continuation_.emplace(cluster, first).second) break;
        last = cluster;
        cluster = next(cluster).next;
      }
    }
  }
  LinkHeadlessClusters(headParent, lastOf, next);

  std::vector<uint32_t> directoryOf(residue_.entries.size());
  std::unordered_map<uint32_t, std::map<std::string, std::unordered_set<char>>> firstsByFolder;
  for (size_t i = 0; i < residue_.entries.size(); ++i) {
    const TDirEntry& e = residue_.entries[i];
    directoryOf[i] = DirectoryOf(e.offset);
    // Only live short names teach first characters; long names and names already missing theirs do
    // not.
    if (!e.Has(kEntryFirstLost) && !e.Has(kEntryLongName) && e.name.size() >= 4)
      firstsByFolder[directoryOf[i]][e.name.substr(1, 3)].insert(e.name[0]);
  }
  std::vector<std::string> names(residue_.entries.size());
  for (size_t i = 0; i < residue_.entries.size(); ++i)
    names[i] = SanitizeComponent(RestoredShortName(residue_.entries[i], firstsByFolder[directoryOf[i]]));

  // The entry that names each folder: in the folder its ".." points to when
  // there is a head; in use before deleted; then the most recent.
  std::unordered_map<uint32_t, size_t> namer;
  for (size_t i = 0; i < residue_.entries.size(); ++i) {
    const TDirEntry& e = residue_.entries[i];
    if (!e.Has(kEntryDirectory) || e.startCluster < 2 || names[i].empty()) continue;
    const auto head = headParent.find(e.startCluster);
    // When a head names a parent, the naming entry must sit in that parent. Otherwise a live entry
    // beats a deleted one, then the later modified time wins; on equal times the first one found
    // stays.
    if (head != headParent.end() && head->second != directoryOf[i]) continue;
    const auto [it, added] = namer.emplace(e.startCluster, i);
    if (added) continue;
    const TDirEntry& held = residue_.entries[it->second];
    const bool better = held.Has(kEntryDeleted) != e.Has(kEntryDeleted)
                            ? !e.Has(kEntryDeleted)
                            : e.modified > held.modified;
    if (better) it->second = i;
  }
  for (const auto& [cluster, i] : namer) folders_.emplace(cluster, std::make_pair(&residue_.entries[i], directoryOf[i]));
  std::unordered_map<const TDirEntry*, size_t> indexOf;
  for (const auto& [cluster, i] : namer) indexOf.emplace(&residue_.entries[i], i);

  std::unordered_map<uint32_t, std::string> pathCache;
  // Walks up through naming entries to the root (0) and caches each result; references to
  // unordered_map values stay valid as the map grows. A folder with no naming entry starts a
  // "Found folders/<cluster>" prefix: "100CANON" inside unnamed folder 812 gives "Found
  // folders/812/100CANON".
  auto folderPath = [&](uint32_t dir) -> const std::string& {
    auto it = pathCache.find(dir);
    if (it != pathCache.end()) return it->second;
    std::vector<std::string> components;
    std::unordered_set<uint32_t> seen;
    uint32_t current = dir;
    std::string prefix;
    while (current != 0) {
      const auto folder = folders_.find(current);
      if (folder == folders_.end()) {
        prefix = std::string(kFoundFolders) + "/" + std::to_string(current);
        break;
      }
      if (!seen.insert(current).second || components.size() >= kMaxFolderDepth) {
        // A loop or an endless chain: nothing of it can be trusted.
        components.clear();
        // The prefix then uses the starting folder's own number, and every name collected is
        // discarded.
        prefix = std::string(kFoundFolders) + "/" + std::to_string(dir);
        break;
      }
      components.push_back(names[indexOf.at(folder->second.first)]);
      current = folder->second.second;
    }
    std::string path = prefix;
    for (auto c = components.rbegin(); c != components.rend(); ++c) path += (path.empty() ? "" : "/") + *c;
    return pathCache.emplace(dir, std::move(path)).first->second;
  };

  for (size_t i = 0; i < residue_.entries.size(); ++i) {
    const TDirEntry& e = residue_.entries[i];
    // A file whose long name was cut off is named by nobody: its alias is
    // not the name it had.
    if (e.Has(kEntryDirectory) || e.Has(kEntryLongNameLost) || e.startCluster < 2 || names[i].empty())
      continue;
    files_.push_back(TFileCandidate{&e, folderPath(directoryOf[i]), names[i]});
  }
  // stable_sort keeps residue order among entries sharing a start cluster, so each cluster's
  // candidates form one run whose bounds byCluster_ records as [i, j).
  std::stable_sort(files_.begin(), files_.end(), [](const TFileCandidate& a, const TFileCandidate& b) {
    return a.entry->startCluster < b.entry->startCluster;
  });
  for (size_t i = 0; i < files_.size();) {
    size_t j = i;
    while (j < files_.size() && files_[j].entry->startCluster == files_[i].entry->startCluster) ++j;
    byCluster_.emplace(files_[i].entry->startCluster, std::make_pair(static_cast<uint32_t>(i), static_cast<uint32_t>(j)));
    i = j;
  }
}

// Joins clusters that hold FAT entries but neither a head nor a chain to the folder they continue.
// sectorEnded tells, for each FAT sector read, whether an end-of-folder mark stopped it.
void TNameIndex::LinkHeadlessClusters(const std::unordered_map<uint32_t, uint32_t>& headParent,
                                      const std::unordered_map<uint32_t, uint32_t>& lastOf,
                                      const TNextCluster& next) {
  constexpr uint64_t kSector = 512;
  std::unordered_map<uint64_t, bool> sectorEnded;
  for (const TDirSector& sector : residue_.fatSectors) sectorEnded.emplace(sector.offset, sector.ended);
  // The first and last FAT entries of each cluster that holds any; a file
  // whose long name was cut off at the cluster's start says nothing.
  std::map<uint32_t, std::pair<const TDirEntry*, const TDirEntry*>> entriesIn;
  for (const TDirEntry& e : residue_.entries) {
    // Entries before dataStart lie in the fixed root region and are left out.
    if (e.Has(kEntryExFat) || e.Has(kEntryLongNameLost) || e.offset < grid_.dataStart) continue;
    const uint64_t cluster = 2 + (e.offset - grid_.dataStart) / grid_.clusterSize;
    if (cluster > UINT32_MAX) continue;
    auto [it, added] = entriesIn.emplace(static_cast<uint32_t>(cluster), std::make_pair(&e, &e));
    if (e.offset < it->second.first->offset) it->second.first = &e;
    if (e.offset > it->second.second->offset) it->second.second = &e;
  }
  auto tailOf = [&](uint32_t folder, uint32_t last) {
    TFolderTail tail;
    tail.folder = folder;
    tail.lastCluster = last;
    // A tail is full only when its last 512-byte sector was read and carries no end mark; an
    // unread sector counts as not full.
    const auto ended = sectorEnded.find(grid_.ClusterOffset(last) + grid_.clusterSize - kSector);
    tail.fullToItsEnd = ended != sectorEnded.end() && !ended->second;
    tail.tableEndsIt = next && next(last).chainEnds;
    const auto in = entriesIn.find(last);
    tail.lastEntry = in != entriesIn.end() ? in->second.second : nullptr;
    return tail;
  };
  std::vector<TFolderTail> tails;
  for (const auto& [folder, last] : lastOf) tails.push_back(tailOf(folder, last));
  // In the order of the disk: a folder grows into clusters after its last.
  for (const auto& [cluster, firstAndLast] : entriesIn) {
    // The skipped clusters are folder heads, clusters already linked, the root, and clusters whose
    // first sector was not read.
    if (headParent.count(cluster) || continuation_.count(cluster) || cluster == grid_.rootCluster ||
        !sectorEnded.count(grid_.ClusterOffset(cluster)))
      continue;
    const std::optional<uint32_t> folder =
        FolderContinuedBy(tails, THeadlessCluster{cluster, firstAndLast.first});
    if (!folder) continue;
    continuation_.emplace(cluster, *folder);
    // The folder's tail moves to the new cluster, so a run of headless clusters can join one after
    // another: folder 100 ending full at 130 takes 131, and then 132 may continue 131.
    for (TFolderTail& tail : tails)
      if (tail.folder == *folder) tail = tailOf(*folder, cluster);
  }
}

uint32_t TNameIndex::DirectoryOf(uint64_t entryOffset) const {
  // Offsets in the FAT12/16 root region, or any offset on a grid with no cluster size, belong to
  // the root, 0.
  if (entryOffset < grid_.dataStart || grid_.clusterSize == 0) return 0;
  const uint64_t index = 2 + (entryOffset - grid_.dataStart) / grid_.clusterSize;
  if (index > UINT32_MAX) return 0;
  uint32_t cluster = static_cast<uint32_t>(index);
  // A later cluster of a folder maps to the folder's first cluster, and the root cluster maps to
  // 0.
  const auto more = continuation_.find(cluster);
  if (more != continuation_.end()) cluster = more->second;
  return cluster == grid_.rootCluster ? 0 : cluster;
}

std::span<const TFileCandidate> TNameIndex::At(uint32_t cluster) const {
  const auto it = byCluster_.find(cluster);
  if (it == byCluster_.end()) return {};
  // The span points into files_, so it is valid only as long as the index.
  return std::span<const TFileCandidate>(files_).subspan(it->second.first, it->second.second - it->second.first);
}

TNameDecision TNameIndex::Decide(const TPictureSpan& picture) const {
  // Only a picture that starts exactly on a cluster boundary can match an entry's start cluster.
  const std::optional<uint32_t> cluster = grid_.ClusterStartingAt(picture.start);
  if (!cluster) {
    TNameDecision d;
    d.outcome = TNameOutcome::NotClusterStart;
    return d;
  }
  return DecideName(At(*cluster), picture.size, picture.cutAtEndMarker, grid_.clusterSize);
}

}  // namespace bw
