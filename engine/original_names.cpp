#include "engine/original_names.h"

#include "engine/name_placement.h"
#include "engine/volume_read.h"

namespace bw {

std::unique_ptr<TNameIndex> BuildNameIndex(TDirResidue residue, IVolume& volume,
                                           std::span<const TPictureSpan> pictures) {
  TVolumeRead read(volume);
  std::vector<TUnreadableRange> unreadable;
  const uint64_t size = volume.Size();
  const TSourceRead source = [&](uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    bytes.resize(read.Read(offset, bytes.data(), length, unreadable));
    return bytes;
  };
  std::vector<std::pair<TClusterLayout, std::vector<uint8_t>>> bootSectors;
  for (const TClusterLayout& layout : FindClusterLayouts(source, size))
    bootSectors.emplace_back(layout, source(layout.volumeStart, 512));
  const std::optional<TNameGrid> grid = ChooseNameGrid(residue, bootSectors, pictures, size);
  if (!grid) return nullptr;
  return std::make_unique<TNameIndex>(std::move(residue), *grid,
                                      AllocationTableReader(*grid, source));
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
      info.originalPath = c.folder.empty() ? c.name : c.folder + "/" + c.name;
      info.created = c.entry->created;
      info.modified = c.entry->modified;
      if (move)
        picture.path = MoveToOriginalName(outputFolder, picture.path, c.folder, c.name,
                                          c.entry->modified, owner);
    }
    infos.emplace(picture.number, std::move(info));
  }
  return infos;
}

}  // namespace bw
