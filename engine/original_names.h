#pragma once
// The directory residue turned into names for the pictures a scan saved:
// the index is built once the passes are over, every saved picture gets a
// decision for the report, and with the option on the named ones are moved
// to their original folders and names.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/file_owner.h"
#include "engine/names/name_index.h"
#include "engine/names/recorded_sizes.h"
#include "platform/volume.h"

namespace bw {

// What the report says of one picture's entry.
struct TOriginalNameInfo {
  std::string originalPath;  // folder/name the entry gives; "" without a fitting entry
  int64_t created = kUnknownTime, modified = kUnknownTime;
  TNameOutcome outcome = TNameOutcome::NoEntry;
  bool contiguousDisagrees = false;
};

struct TSavedForNaming {
  int32_t number = 0;
  std::string path;  // relative to the output folder; updated when moved
  TPictureSpan span;
};

// The index for the residue, on the grid the volume's boot sectors and the
// pictures agree on; null when no grid holds.
std::unique_ptr<TNameIndex> BuildNameIndex(TDirResidue residue, IVolume& volume,
                                           std::span<const TPictureSpan> pictures);

// The sizes the residue records by file start, on the same grid as the
// index would be (see recorded_sizes.h); none when no grid holds.
TRecordedSizes RecordedFileSizes(const TDirResidue& residue, IVolume& volume,
                                 std::span<const TPictureSpan> pictures);

// Decides for every saved picture; with `move`, moves each named one (see
// MoveToOriginalName) and updates its path. Keyed by the picture's number.
std::unordered_map<int32_t, TOriginalNameInfo> NameSavedPictures(
    const TNameIndex& index, std::vector<TSavedForNaming>& saved, bool move,
    const std::string& outputFolder, const std::optional<TFileOwner>& owner = {});

}  // namespace bw
