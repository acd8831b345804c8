/*
 * Turns the directory residue and the saved pictures' places into names. BuildNameIndex and
 * RecordedFileSizes both pick a cluster grid through ChooseGridOnVolume and give an empty result
 * when none is chosen. ChooseGridOnVolume finds candidate cluster layouts on the volume, reads
 * each one's boot sector, and lets ChooseNameGrid weigh them against the residue and the pictures.
 * NameSavedPictures asks the index for a decision on each saved picture, fills the report's info,
 * and when moving, rewrites the picture's path in place.
 */
#include "engine/original_names.h"

#include "engine/name_placement.h"
#include "engine/volume_read.h"

namespace bw {

namespace {

// Reads the volume for the names: damaged stretches read as zeros.
class TNamesSource {
 public:
  explicit TNamesSource(IVolume& volume) : read_(volume), size_(volume.Size()) {}
  TSourceRead Reader() {
    return [this](uint64_t offset, size_t length) {
      std::vector<uint8_t> bytes(length);
      // The vector is cut to the count Read returns. The unreadable ranges it notes pile up in
      // unreadable_ across every read made through this source.
      bytes.resize(read_.Read(offset, bytes.data(), length, unreadable_));
      return bytes;
    };
  }
  uint64_t Size() const { return size_; }

 private:
  TVolumeRead read_;
  std::vector<TUnreadableRange> unreadable_;
  uint64_t size_;
};

struct TChosenGrid {
  TNameGrid grid;
  uint64_t clusterCount = 0;  // of the volume the grid lies on
};

std::optional<TChosenGrid> ChooseGridOnVolume(const TDirResidue& residue, TNamesSource& source,
                                              std::span<const TPictureSpan> pictures) {
  const TSourceRead read = source.Reader();
  const std::vector<TClusterLayout> layouts = FindClusterLayouts(read, source.Size());
  std::vector<std::pair<TClusterLayout, std::vector<uint8_t>>> bootSectors;
  for (const TClusterLayout& layout : layouts)
    bootSectors.emplace_back(layout, read(layout.volumeStart, 512));
  const std::optional<TNameGrid> grid = ChooseNameGrid(residue, bootSectors, pictures, source.Size());
  if (!grid) return std::nullopt;
  TChosenGrid chosen{*grid, 0};
  // The cluster count comes from the layout whose data start and cluster size match the chosen
  // grid. With several matches, the last one wins.
  for (const TClusterLayout& layout : layouts)
    if (layout.dataStart == grid->dataStart && layout.clusterSize == grid->clusterSize)
      chosen.clusterCount = layout.clusterCount;
  // Without a matching layout, the count is taken from the bytes after the data start, rounded
  // down. For example, a 1,000,000-byte volume with data at 16,384 and 4,096-byte clusters gives
  // 240. A data start at or past the end leaves 0, which RecordedSizesByStart treats as unknown.
  if (chosen.clusterCount == 0 && source.Size() > grid->dataStart)
    chosen.clusterCount = (source.Size() - grid->dataStart) / grid->clusterSize;
  return chosen;
}

}  // namespace

std::unique_ptr<TNameIndex> BuildNameIndex(TDirResidue residue, IVolume& volume,
                                           std::span<const TPictureSpan> pictures) {
  TNamesSource source(volume);
  const std::optional<TChosenGrid> chosen = ChooseGridOnVolume(residue, source, pictures);
  if (!chosen) return nullptr;
  return std::make_unique<TNameIndex>(std::move(residue), chosen->grid,
                                      AllocationTableReader(chosen->grid, source.Reader()));
}

TRecordedSizes RecordedFileSizes(const TDirResidue& residue, IVolume& volume,
                                 std::span<const TPictureSpan> pictures) {
  TNamesSource source(volume);
  const std::optional<TChosenGrid> chosen = ChooseGridOnVolume(residue, source, pictures);
  // An empty TRecordedSizes has cluster size 0 and no entries, so At gives 0 for every offset.
  if (!chosen) return {};
  return RecordedSizesByStart(residue, chosen->grid, chosen->clusterCount);
}

std::unordered_map<int32_t, TOriginalNameInfo> NameSavedPictures(
    const TNameIndex& index, std::vector<TSavedForNaming>& saved, bool move,
    const std::string& outputFolder, const std::optional<TFileOwner>& owner) {
  std::unordered_map<int32_t, TOriginalNameInfo> infos;
  for (TSavedForNaming& picture : saved) {
    const TNameDecision decision = index.Decide(picture.span);
    TOriginalNameInfo info;
    info.outcome = decision.outcome;
    info.contiguousDisagrees = decision.contiguousDisagrees;
    if (decision.chosen != nullptr) {
      const TFileCandidate& c = *decision.chosen;
      // A candidate without a folder keeps the bare name, so the path never starts with a slash.
      info.originalPath = c.folder.empty() ? c.name : c.folder + "/" + c.name;
      info.created = c.entry->created;
      info.modified = c.entry->modified;
      // A picture is moved only when an entry was chosen, and its path becomes whatever
      // MoveToOriginalName returns.
      if (move)
        picture.path = MoveToOriginalName(outputFolder, picture.path, c.folder, c.name,
                                          c.entry->modified, owner);
    }
    // emplace keeps the first info if two saved pictures share a number.
    infos.emplace(picture.number, std::move(info));
  }
  return infos;
}

}  // namespace bw
