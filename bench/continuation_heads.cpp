// Prints how many of the continuations placed on a generated card the
// cluster map lists as run heads, and how many heads there are in all (the
// places a continuation search would screen), with the whole pictures and
// the picture starts marked as the first pass's carve log would give them:
//   bw-bench-heads IMAGE MANIFEST
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/deep/cluster_map.h"
#include "testgen/file_bytes.h"
#include "testgen/piece_manifest.h"
#include "testgen/reach_card.h"

int main(int argc, char** argv) {
  using namespace bw::testgen;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE MANIFEST\n", argv[0]);
    return 2;
  }
  try {
    // "# placed with: volume at V, data area at D, clusters of C bytes, N clusters"
    std::ifstream manifest(argv[2]);
    std::string line;
    uint64_t dataStart = 0, clusterSize = 0;
    const std::regex geometry("data area at ([0-9]+), clusters of ([0-9]+) bytes");
    while (std::getline(manifest, line) && line.starts_with("#")) {
      std::smatch m;
      if (line.find("placed with") != std::string::npos && std::regex_search(line, m, geometry)) {
        dataStart = std::stoull(m[1]);
        clusterSize = std::stoull(m[2]);
      }
    }
    if (clusterSize == 0) throw std::runtime_error("the manifest names no cluster geometry");
    const std::vector<TPieceManifestEntry> pictures = ReadPieceManifest(argv[2]);
    const std::vector<uint8_t> image = ReadWholeFile(argv[1]);

    bw::TClusterMap map(dataStart, static_cast<uint32_t>(clusterSize), 0, image.size());
    bw::TClusterMapFiller filler(map);
    constexpr size_t kBlock = 50 << 20;
    for (size_t at = 0; at < image.size(); at += kBlock)
      filler.Fill(std::span<const uint8_t>(image).subspan(at, std::min(kBlock, image.size() - at)),
                  at);
    std::vector<uint64_t> starts;
    std::vector<std::pair<uint64_t, uint64_t>> whole;
    for (const TPieceManifestEntry& e : pictures) {
      if (e.expect == "embedded" || e.expect == "film") continue;
      starts.push_back(e.pieces.front().offset);
      if (e.pieces.size() == 1) whole.emplace_back(e.pieces[0].offset, e.pieces[0].length);
    }
    bw::MarkPictureStarts(map, starts);
    bw::MarkWholePictures(map, whole);
    std::set<uint64_t> heads;
    for (const bw::TRunHead& h : bw::ListContinuationHeads(map)) heads.insert(h.offset);

    // The clusters of pictures in pieces: a continuation behind one of them
    // heads no run.
    std::set<size_t> inPieces;
    for (const TPieceManifestEntry& e : pictures) {
      if (e.pieces.size() < 2 || e.expect == "embedded") continue;
      for (const TPiece& p : e.pieces)
        for (uint64_t at = p.offset; at < p.offset + p.length; at += clusterSize)
          if (const auto index = map.IndexOf(at)) inPieces.insert(*index);
    }
    std::map<std::string, std::pair<int, int>> byKind;  // continuations, listed
    std::map<std::string, int> why;
    for (const TPieceManifestEntry& e : pictures) {
      if (e.pieces.size() < 2 || e.expect == "embedded") continue;
      std::string kind = ReachKindOf(e.note);
      if (kind.empty()) kind = e.pieces.size() == 2 ? "two pieces" : "three or more";
      for (size_t i = 1; i < e.pieces.size(); ++i) {
        ++byKind[kind].first;
        if (heads.count(e.pieces[i].offset)) {
          ++byKind[kind].second;
          continue;
        }
        const auto index = map.IndexOf(e.pieces[i].offset);
        if (!index || !map.Has(*index, bw::TClusterClass::EntropyLike))
          ++why["its first cluster is not image-data-like"];
        else if (*index > 0 && inPieces.count(*index - 1))
          ++why["behind a cluster of another picture in pieces"];
        else
          ++why["behind other image-data-like bytes"];
      }
    }
    std::printf("  %zu clusters of %llu bytes, %zu run heads (%.1f %% of the clusters)\n",
                map.Count(), static_cast<unsigned long long>(clusterSize), heads.size(),
                100.0 * static_cast<double>(heads.size()) / static_cast<double>(map.Count()));
    int all = 0, listed = 0;
    for (const auto& [kind, counts] : byKind) {
      std::printf("  %-16s continuations %4d, listed as heads %4d\n", kind.c_str(), counts.first,
                  counts.second);
      all += counts.first;
      listed += counts.second;
    }
    std::printf("  %-16s continuations %4d, listed as heads %4d\n", "all", all, listed);
    for (const auto& [reason, count] : why)
      std::printf("  not listed, %s: %d\n", reason.c_str(), count);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bw-bench-heads: %s\n", error.what());
    return 1;
  }
  return 0;
}
