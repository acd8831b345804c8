// libFuzzer target: arbitrary bytes as directory clusters of a FAT or exFAT
// volume, through the scanner, the index and the naming rule. Nothing may
// read outside the input or loop, whatever names and cluster numbers it holds.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/names/dir_residue.h"
#include "engine/names/name_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // Each parser on its own at the input's start, with exactly its bytes.
  bw::TDirResidue single;
  bw::TPendingLongName pending;
  if (size >= 512) (void)bw::ParseFatDirectorySector(data, 512, 0, pending, single);
  (void)bw::ParseExFatEntrySet(data, size, 0, single);

  // The scanner over the input cut in two, as at a block end.
  bw::TDirResidueScanner scanner;
  const size_t half = size / 1024 * 512;
  scanner.Scan(bytes.first(half), 0);
  scanner.Scan(bytes.subspan(half), half);
  bw::TDirResidue residue = scanner.TakeResidue();

  // Pictures wherever entries say, of their sizes and one byte less.
  std::vector<bw::TPictureSpan> pictures;
  bw::TNameGrid grid;
  grid.dataStart = 512;
  grid.clusterSize = 512;
  grid.rootCluster = 2;
  for (const bw::TDirEntry& e : residue.entries) {
    if (e.startCluster < 2) continue;
    pictures.push_back({grid.ClusterOffset(e.startCluster), e.size, true});
    pictures.push_back({grid.ClusterOffset(e.startCluster), e.size - 1, false});
  }
  (void)bw::ChooseNameGrid(residue, {}, pictures, uint64_t{size} << 20);
  const bw::TNameIndex index(std::move(residue), grid);
  for (const bw::TPictureSpan& p : pictures) (void)index.Decide(p);
  return 0;
}
