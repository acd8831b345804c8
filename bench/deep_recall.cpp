// Prints what a deep scan made of a generated card, by kind of picture:
//   bw-bench-recall MANIFEST OUTPUT_FOLDER REPORT
// MANIFEST is the card's piece manifest (notes "kind=...", see
// testgen/reach_card.h; the fragmented card's are sorted by their pieces),
// OUTPUT_FOLDER what `brindlewick-cli recover --deep --report REPORT` saved.
// For each picture:
//   exact     a saved file holds the picture's bytes
//   wrong     a file that starts where the picture starts and is called ok
//             holds other bytes: a wrong picture called right
//   given up  the report gives it up (or marks its standard file damaged)
//   unmarked  none of these, but the standard file that starts there (the
//             first piece and what followed it) is left "ok"
//   missed    none of these
// An embedded picture (a thumbnail inside another) counts "saved again"
// when a file holds its bytes, which it should not.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testgen/file_bytes.h"
#include "testgen/piece_manifest.h"
#include "testgen/reach_card.h"
#include "testgen/sha256.h"

namespace {

using namespace bw::testgen;

struct TReportLine {
  std::string path, found, status;
  uint64_t start = 0;
};

std::vector<TReportLine> ReadReport(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the report " + path);
  std::vector<TReportLine> lines;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 5) continue;
    lines.push_back(TReportLine{fields[0], fields[1], fields[3], std::stoull(fields[4])});
  }
  return lines;
}

// The fragmented card's notes name no kind: sort its pictures by their pieces.
std::string KindOf(const TPieceManifestEntry& e) {
  const std::string kind = ReachKindOf(e.note);
  if (!kind.empty()) return kind;
  if (e.expect == "film" || e.expect == "wide") return e.expect;
  if (e.pieces.size() == 1) return "whole";
  if (e.note.find("progressive") != std::string::npos) return "progressive";
  if (e.note.find("overwritten") != std::string::npos) return "overwritten";
  return e.pieces.size() == 2 ? "two-near" : e.pieces.size() == 3 ? "three" : "four";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MANIFEST OUTPUT_FOLDER REPORT\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<TPieceManifestEntry> pictures = ReadPieceManifest(argv[1]);
    const std::filesystem::path folder = argv[2];
    const std::vector<TReportLine> report = ReadReport(argv[3]);

    std::map<std::string, std::string> shaOfPath;
    std::set<std::string> savedShas;
    for (const TReportLine& line : report) {
      if (line.path.empty()) continue;
      const std::vector<uint8_t> bytes = ReadWholeFile((folder / line.path).string());
      const std::string sha = Sha256Hex(bytes.data(), bytes.size());
      shaOfPath[line.path] = sha;
      savedShas.insert(sha);
    }
    std::multimap<uint64_t, const TReportLine*> byStart;
    for (const TReportLine& line : report) byStart.emplace(line.start, &line);

    struct TTally {
      int placed = 0, exact = 0, wrong = 0, givenUp = 0, unmarked = 0, missed = 0;
    };
    std::map<std::string, TTally> tallies;
    int embedded = 0, embeddedAgain = 0;
    for (const TPieceManifestEntry& e : pictures) {
      const std::string kind = KindOf(e);
      if (e.expect == "embedded") {
        ++embedded;
        embeddedAgain += savedShas.count(e.sha256) != 0;
        continue;
      }
      if (e.expect == "film") continue;
      TTally& t = tallies[kind];
      ++t.placed;
      if (savedShas.count(e.sha256)) {
        ++t.exact;
        continue;
      }
      bool wrong = false, givenUp = false, unmarked = false;
      const auto [from, to] = byStart.equal_range(e.pieces.front().offset);
      for (auto it = from; it != to; ++it) {
        const TReportLine& line = *it->second;
        if (line.status == "ok" && !line.path.empty() && shaOfPath[line.path] != e.sha256)
          (line.found == "standard" ? unmarked : wrong) = true;
        if (line.status.starts_with("given up") || line.status.starts_with("damaged")) givenUp = true;
      }
      if (wrong)
        ++t.wrong;
      else if (givenUp)
        ++t.givenUp;
      else if (unmarked)
        ++t.unmarked;
      else
        ++t.missed;
    }
    std::printf("  %-16s %6s %6s %6s %8s %8s %6s\n", "kind", "placed", "exact", "wrong", "given up",
                "unmarked", "missed");
    TTally pieces;
    for (const auto& [kind, t] : tallies) {
      std::printf("  %-16s %6d %6d %6d %8d %8d %6d\n", kind.c_str(), t.placed, t.exact, t.wrong,
                  t.givenUp, t.unmarked, t.missed);
      if (kind != "whole" && kind != "wide") {
        pieces.placed += t.placed;
        pieces.exact += t.exact;
        pieces.wrong += t.wrong;
        pieces.givenUp += t.givenUp;
        pieces.unmarked += t.unmarked;
        pieces.missed += t.missed;
      }
    }
    std::printf("  %-16s %6d %6d %6d %8d %8d %6d\n", "all in pieces", pieces.placed, pieces.exact,
                pieces.wrong, pieces.givenUp, pieces.unmarked, pieces.missed);
    if (embedded)
      std::printf("  embedded thumbnails and previews: %d, saved again as files of their own: %d\n",
                  embedded, embeddedAgain);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bw-bench-recall: %s\n", error.what());
    return 1;
  }
  return 0;
}
