#pragma once
// The exact file sizes the directory residue records, by the offset of the
// file's first byte: the deep scan's rebuild takes them as a bound (see
// engine/deep/recorded_size.h). Only facts that can be relied on are kept.
#include <cstdint>
#include <unordered_map>

#include "engine/names/dir_residue.h"
#include "engine/names/name_index.h"

namespace bw {

struct TRecordedSizes {
  uint32_t clusterSize = 0;  // of the grid the offsets were placed on; 0: none
  std::unordered_map<uint64_t, uint64_t> byStart;

  // The size recorded for a file starting at `offset`; 0 when none.
  uint64_t At(uint64_t offset) const {
    const auto it = byStart.find(offset);
    return it == byStart.end() ? 0 : it->second;
  }
};

// Every file entry of a JPEG picture (by its name's extension: a picture at
// a cluster where only another kind of file is recorded was written there
// later) with a size and a start cluster among the volume's `clusterCount`
// clusters, placed on `grid`. Left out: a start for which the entries record
// two different sizes (two files started there in turn, and which of them
// the bytes hold now is unknown), and deleted FAT entries whose start
// cluster fits in 16 bits on a volume with more clusters (deleting clears
// the high half of the start cluster on some systems, which moves the entry
// onto another file's cluster). `clusterCount` 0: unknown, no such check.
TRecordedSizes RecordedSizesByStart(const TDirResidue& residue, const TNameGrid& grid,
                                    uint64_t clusterCount);

}  // namespace bw
