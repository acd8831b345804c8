// Prints how many of the progressive pictures in pieces on a generated card
// come back byte for byte when searched on their own, with continuations
// anywhere on the volume, and how long each search takes:
//   bw-bench-progressive IMAGE MANIFEST
// The whole pictures own their clusters and the cluster map lists the run
// heads, as the first pass would give them; each picture is read through a
// window around its start, the rest from the image file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/deep/cluster_map.h"
#include "engine/deep/progressive_rebuild.h"
#include "testgen/file_bytes.h"
#include "testgen/piece_manifest.h"
#include "testgen/reach_card.h"
#include "testgen/sha256.h"

int main(int argc, char** argv) {
  using namespace bw::testgen;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE MANIFEST\n", argv[0]);
    return 2;
  }
  try {
    std::ifstream manifest(argv[2]);
    std::string line;
    uint64_t dataStart = 0, clusterSize = 0, clusters = 0;
    // All three numbers have to appear in one line. Reading stops at the first line that does not
    // start with "#", and a later matching header line overrides an earlier one.
    const std::regex geometry("data area at ([0-9]+), clusters of ([0-9]+) bytes, ([0-9]+) clusters");
    while (std::getline(manifest, line) && line.starts_with("#")) {
      std::smatch m;
      if (std::regex_search(line, m, geometry)) {
        dataStart = std::stoull(m[1]);
        clusterSize = std::stoull(m[2]);
        clusters = std::stoull(m[3]);
      }
    }
    // A cluster size still at 0 means no header line matched, and nothing below can work without
    // one.
    if (clusterSize == 0) throw std::runtime_error("the manifest names no cluster geometry");
    const std::vector<TPieceManifestEntry> pictures = ReadPieceManifest(argv[2]);
    const std::vector<uint8_t> image = ReadWholeFile(argv[1]);
    // The grid runs from the data start over all the clusters, clipped to the image: 1000 clusters
    // of 4096 bytes from offset 1,048,576 end at 5,144,576 unless the image is shorter.
    const bw::TClusterGrid grid{dataStart, static_cast<uint32_t>(clusterSize), dataStart,
                                std::min<uint64_t>(image.size(), dataStart + clusters * clusterSize)};

    // This time covers filling the map, marking starts and whole pictures, and listing the heads.
    const auto mapStarted = std::chrono::steady_clock::now();
    // Unlike the speed bench, this map is built for the continuation classes only.
    bw::TClusterMap map(dataStart, static_cast<uint32_t>(clusterSize), 0, image.size(),
                        bw::kContinuationClasses);
    bw::TClusterMapFiller filler(map);
    constexpr size_t kBlock = 50 << 20;
    for (size_t at = 0; at < image.size(); at += kBlock)
      filler.Fill(std::span<const uint8_t>(image).subspan(at, std::min(kBlock, image.size() - at)),
                  at);
    std::vector<uint64_t> starts;
    std::vector<std::pair<uint64_t, uint64_t>> whole;
    bw::TOwnedRanges owned;
    // Embedded pictures and films mark nothing. Every other picture's first byte is marked as a
    // start, and a picture in one piece is both marked whole and added to the owned ranges handed
    // to each rebuild.
    for (const TPieceManifestEntry& e : pictures) {
      if (e.expect == "embedded" || e.expect == "film") continue;
      starts.push_back(e.pieces.front().offset);
      if (e.pieces.size() == 1) {
        whole.emplace_back(e.pieces[0].offset, e.pieces[0].length);
        owned.Add(e.pieces[0].offset, e.pieces[0].length);
      }
    }
    bw::MarkPictureStarts(map, starts);
    bw::MarkWholePictures(map, whole);
    std::vector<uint64_t> heads;
    // The binary_search further down needs these offsets in ascending order, the order
    // ListContinuationHeads returns them in.
    for (const bw::TRunHead& h : bw::ListContinuationHeads(map)) heads.push_back(h.offset);
    const double mapSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mapStarted).count();
    std::printf("  %zu clusters of %llu bytes, %zu run heads (map and heads: %.2f s)\n",
                map.Count(), static_cast<unsigned long long>(clusterSize), heads.size(),
                mapSeconds);

    struct TTally {
      int pictures = 0, exact = 0, wrong = 0, givenUp = 0, other = 0;
      double seconds = 0, slowest = 0;
      uint64_t decoded = 0;
      size_t continuations = 0;
    };
    std::map<std::string, TTally> byKind;
    std::map<std::string, int> reasons;
    const bw::TRebuildLimits limits;
    for (const TPieceManifestEntry& e : pictures) {
      // Only pictures in two or more pieces whose note mentions "progressive" are searched.
      if (e.pieces.size() < 2 || e.note.find("progressive") == std::string::npos) continue;
      std::string kind = ReachKindOf(e.note);
      if (kind.empty()) kind = "progressive";
      // The piece count is added to the kind name, so two-piece pictures and pictures in three or
      // more pieces are tallied apart.
      kind += e.pieces.size() == 2 ? ", two pieces" : ", three or more";
      TTally& t = byKind[kind];
      ++t.pictures;
      const uint64_t start = e.pieces[0].offset;
      // The window reaches the largest picture plus the search distance plus two clusters (8192
      // bytes with 4096-byte clusters), and is cut short at the end of the image.
      const uint64_t windowLength = std::min<uint64_t>(
          image.size() - start, limits.maxPictureSize + limits.searchDistance + 2 * clusterSize);
      // Reads inside the window come from the view; any other offset goes to the callback, which
      // cuts n to the bytes left before the image end and returns how many it copied.
      bw::TRebuildSource source(
          bw::TVolumeView{start, std::span<const uint8_t>(image).subspan(start, windowLength)},
          image.size(), [&image](uint64_t offset, uint8_t* into, size_t n) {
            n = static_cast<size_t>(std::min<uint64_t>(n, image.size() - offset));
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
            return n;
          });
      const auto started = std::chrono::steady_clock::now();
      // Each search is timed on its own, so the slowest search can be reported beside the average.
      const bw::TRebuildResult result = bw::RebuildProgressive(source, grid, owned, start, limits, heads);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      t.seconds += seconds;
      t.slowest = std::max(t.slowest, seconds);
      t.decoded += result.decodedBytes;
      t.continuations += result.continuationsTried;
      // For a rebuilt or whole result, the pieces are joined in order from the image, and the hash
      // of the joined bytes decides whether the result is exact or wrong.
      if (result.outcome == bw::TRebuildOutcome::Rebuilt ||
          result.outcome == bw::TRebuildOutcome::Whole) {
        std::vector<uint8_t> joined;
        for (const bw::TByteRange& p : result.pieces)
          joined.insert(joined.end(), image.begin() + static_cast<std::ptrdiff_t>(p.offset),
                        image.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
        if (Sha256Hex(joined.data(), joined.size()) == e.sha256) {
          ++t.exact;
        } else {
          ++t.wrong;
          std::printf("  WRONG: %s (%s)\n", e.name.c_str(), e.note.c_str());
        }
      } else if (result.outcome == bw::TRebuildOutcome::GivenUp) {
        ++t.givenUp;
        ++reasons[result.reason];
        // This shows whether the second piece, the picture's first continuation, starts at one of
        // the listed run heads.
        const bool head = std::binary_search(heads.begin(), heads.end(), e.pieces[1].offset);
        std::printf("  given up: %s (%s): %s [first piece %llu clusters, continuation %s]\n",
                    e.name.c_str(), e.note.c_str(), result.reason.c_str(),
                    static_cast<unsigned long long>(e.pieces[0].length / clusterSize),
                    head ? "heads a run" : "heads no run");
      } else {
        ++t.other;
        // Every other outcome is tallied under its name together with its reason.
        ++reasons[std::string(bw::RebuildOutcomeName(result.outcome)) + ": " + result.reason];
      }
    }
    // Each average is printed as 0 when a kind has no pictures; decoded bytes are shown in MiB.
    for (const auto& [kind, t] : byKind)
      std::printf(
          "  %-28s %3d pictures: exact %3d, wrong %d, given up %3d, other %d; %.3f s a picture "
          "(slowest %.3f s), %.1f MiB decoded and %.0f continuations walked a picture\n",
          kind.c_str(), t.pictures, t.exact, t.wrong, t.givenUp, t.other,
          t.pictures ? t.seconds / t.pictures : 0.0, t.slowest,
          t.pictures ? static_cast<double>(t.decoded) / t.pictures / (1 << 20) : 0.0,
          t.pictures ? static_cast<double>(t.continuations) / t.pictures : 0.0);
    for (const auto& [reason, count] : reasons) std::printf("  %3d x %s\n", count, reason.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bw-bench-progressive: %s\n", error.what());
    return 1;
  }
  return 0;
}
