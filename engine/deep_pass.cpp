#include "engine/deep_pass.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <set>

#include "common/memory_stream.h"
#include "engine/deep/claim_conflicts.h"
#include "engine/deep/cluster_geometry.h"
#include "engine/deep/cluster_map.h"
#include "engine/deep/cluster_screen.h"
#include "engine/deep/jpeg_probe.h"
#include "engine/deep/rebuild_source.h"
#include "engine/deep/scan_walker.h"
#include "engine/deep/segment_chain.h"
#include "engine/deep/wide_start.h"
#include "engine/jpeg_start.h"

namespace bw {
namespace {

// Off a cluster grid, the decoder is fed in units of this size.
constexpr uint32_t kPlainUnit = 4096;
// Header segments (EXIF with its thumbnail, ICC, ...) lie within this much
// of a picture's start.
constexpr size_t kHeaderReach = 256 * 1024;
// Carves shorter than this hold too much header near their end for the
// screen of their last stretch to say anything.
constexpr uint64_t kScreenedCarve = 128 * 1024;

TFrameCandidate FrameOf(uint64_t start, const TSegmentChain& chain) {
  return TFrameCandidate{start, 0, chain.frame.width, chain.frame.height, FrameLayout(chain.frame)};
}

}  // namespace

TDeepPass::TDeepPass(IVolume& volume, const TCarveLog& log, TPictureStorage& storage,
                     const std::atomic<bool>& abortRequested, TRebuildLimits limits,
                     size_t workers)
    : volume_(volume),
      main_(volume, abortRequested, unreadable_),
      pool_(workers),
      log_(log),
      storage_(storage),
      abortRequested_(abortRequested),
      limits_(limits) {}

size_t TDeepPass::ReadInto(uint64_t offset, uint8_t* buffer, size_t length) {
  return main_.ReadInto(offset, buffer, length);
}

std::vector<uint8_t> TDeepPass::Read(uint64_t offset, size_t length) {
  return main_.Read(offset, length);
}

TVolumeView TDeepPass::Window(uint64_t offset, uint64_t length) {
  return main_.View(offset, length);
}

void TDeepPass::FindGeometry() {
  const uint64_t size = volume_.Size();
  const TSourceRead read = [this](uint64_t offset, size_t length) { return Read(offset, length); };
  const std::vector<TClusterLayout> layouts = FindClusterLayouts(read, size);
  const std::vector<TPartition> partitions = ReadPartitionTable(read, size);
  // Pictures the standard scan carved whole start where their files started.
  std::vector<uint64_t> starts;
  for (const TCarveRecord& carve : log_.Carves())
    if (carve.outcome == TCarveOutcome::Complete) starts.push_back(carve.start);
  geometry_ = ReconcileGeometry(layouts, partitions, starts, size);
  std::set<std::string> reasons;
  bool anyGrid = false;
  for (const TGeometryVerdict& verdict : geometry_) {
    if (verdict.grid)
      anyGrid = true;
    else if (!verdict.reason.empty())
      reasons.insert(verdict.reason);
  }
  if (!anyGrid) {
    for (const std::string& reason : reasons)
      counts_.rebuildSkipped += (counts_.rebuildSkipped.empty() ? "" : "; ") + reason;
    if (counts_.rebuildSkipped.empty()) counts_.rebuildSkipped = "no cluster structure found";
  }
}

const TClusterGrid* TDeepPass::GridFor(uint64_t offset) const {
  for (const TGeometryVerdict& verdict : geometry_)
    if (verdict.grid && verdict.grid->Contains(offset)) return &*verdict.grid;
  return nullptr;
}

const std::vector<uint64_t>& TDeepPass::ContinuationHeads(const TClusterGrid& grid) {
  const auto key = std::make_pair(grid.origin, grid.clusterSize);
  if (const auto known = heads_.find(key); known != heads_.end()) return known->second;
  TClusterMap* made = maps_ ? maps_->MapFor(grid) : nullptr;
  std::optional<TClusterMap> read;
  if (made == nullptr) {
    // No map from the first pass for this grid (it was found from the
    // pictures, not from a boot sector): the volume is read once more.
    read.emplace(grid.origin, grid.clusterSize, grid.begin, grid.end, kContinuationClasses);
    TClusterMapFiller filler(*read);
    constexpr size_t kChunk = size_t{8} << 20;
    std::vector<uint8_t> chunk(kChunk);
    for (uint64_t at = grid.begin; at < grid.end && !abortRequested_.load(); at += kChunk) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, grid.end - at));
      filler.Fill(std::span<const uint8_t>(chunk.data(), ReadInto(at, chunk.data(), length)), at);
    }
  }
  TClusterMap& map = made ? *made : *read;
  std::vector<uint64_t> starts;
  for (const TCarveRecord& carve : log_.Carves()) starts.push_back(carve.start);
  starts.insert(starts.end(), log_.WideStarts().begin(), log_.WideStarts().end());
  MarkPictureStarts(map, starts);
  MarkWholePictures(map, wholeCarves_);
  std::vector<uint64_t> heads;
  for (const TRunHead& head : ListContinuationHeads(map)) heads.push_back(head.offset);
  return heads_[key] = std::move(heads);
}

TRebuildResult TDeepPass::Rebuild(const TClusterGrid& grid, const TOwnedRanges& owned,
                                  uint64_t start, const std::vector<uint64_t>* heads,
                                  const TRebuildLimits* limits) {
  if (heads == nullptr) heads = &ContinuationHeads(grid);
  if (!rebuildSource_)
    rebuildSource_.emplace(TVolumeView{}, volume_.Size(),
                           [this](uint64_t offset, uint8_t* into, size_t length) {
                             return ReadInto(offset, into, length);
                           });
  // The picture's own stretch in one read; the clusters tried behind its
  // breaks, near or far, one by one.
  rebuildSource_->SetWindow(Window(start, limits_.maxPictureSize + 2ull * grid.clusterSize));
  return RebuildPicture(*rebuildSource_, grid, owned, start, limits ? *limits : limits_, *heads);
}

uint64_t TDeepPass::RecordedSize(uint64_t offset) const {
  const TClusterGrid* grid = GridFor(offset);
  if (grid == nullptr || !grid->OnGrid(offset) || grid->clusterSize != recordedSizes_.clusterSize)
    return 0;
  return recordedSizes_.At(offset);
}

// An end marker behind bytes that cannot be image data is another file's.
bool TDeepPass::EndLooksWrong(TVolumeWindow& window, const TCarveRecord& carve) const {
  if (carve.end - carve.start < kScreenedCarve) return false;
  const std::vector<uint8_t> tail = window.Read(carve.end - kPlainUnit, kPlainUnit);
  return ScreenCluster(tail) != TScreenVerdict::Passes;
}

// On a volume with clusters a carve may run from a picture's first piece into
// other bytes up to some end marker: its image data are walked, without
// building the picture, to see whether they hold exactly the frame's MCUs.
// Pictures the walker does not take (progressive ones) are decoded instead:
// foreign bytes in a scan make libjpeg warn, and an end marker before the
// last scans leaves coefficients without their last bits. What libjpeg cannot
// decode at all (over its memory limit) passes, as nothing is known of it.
bool TDeepPass::WalksWhole(TVolumeWindow& window, const TCarveRecord& carve) const {
  const TVolumeView view = window.View(carve.start, carve.end - carve.start);
  const std::span<const uint8_t> bytes = view.Slice(carve.start, carve.end - carve.start);
  const TSegmentChain chain = CheckSegmentChain(bytes);
  if (chain.status != TChainStatus::WellFormed) return false;
  const TScanSetup setup = MakeScanSetup(bytes.first(chain.imageDataOffset), chain);
  if (!setup.supported) {
    const std::span<const uint8_t> units[] = {bytes};
    const TProbeResult probe = ProbeJpeg(units);
    return probe.outcome == TProbeOutcome::Failed || probe.Whole();
  }
  const std::span<const uint8_t> data = bytes.subspan(chain.imageDataOffset);
  if (setup.SmallestDataSize() > data.size()) return false;  // a header that claims too much
  TScanWalker walker(
      setup, [data](size_t index) { return index == 0 ? data : std::span<const uint8_t>(); });
  walker.KeepBrightness(false);  // only the verdict is needed
  walker.Start(0, 0);
  return walker.Run(setup.McuCount()) == TWalkStatus::Finished;
}

std::vector<bool> TDeepPass::SuspectCarves(const std::vector<size_t>& listed) {
  const std::vector<TCarveRecord>& carves = log_.Carves();
  std::vector<uint8_t> suspect(listed.size(), 0);  // not vector<bool>: written from several threads
  std::vector<std::vector<TUnreadableRange>> unreadable(listed.size());
  std::deque<TVolumeWindow> windows;
  for (size_t w = 0; w < std::min(pool_.Workers(), listed.size()); ++w)
    windows.emplace_back(volume_, abortRequested_, unreadable[0]);
  pool_.Run(
      listed.size(),
      [&](size_t job, size_t worker) {
        TVolumeWindow& window = windows[worker];
        window.Restart(unreadable[job]);
        const TCarveRecord& carve = carves[listed[job]];
        const TClusterGrid* grid = GridFor(carve.start);
        suspect[job] = EndLooksWrong(window, carve) ||
                       (grid != nullptr && grid->OnGrid(carve.start) && !WalksWhole(window, carve));
      },
      [this] { return abortRequested_.load(); });
  for (const std::vector<TUnreadableRange>& ranges : unreadable)
    for (const TUnreadableRange& r : ranges) AddUnreadable(unreadable_, r.offset, r.length);
  return std::vector<bool>(suspect.begin(), suspect.end());
}

std::vector<TByteRange> TDeepPass::IndexedRanges(const TCarveRecord& carve) {
  const std::vector<uint8_t> head = Read(
      carve.start, static_cast<size_t>(std::min<uint64_t>(carve.end - carve.start, kHeaderReach)));
  std::vector<TByteRange> ranges = CheckSegmentChain(head).indexedPictures;
  for (TByteRange& r : ranges) r.offset += carve.start;
  return ranges;
}

std::vector<TDeepPass::TCandidate> TDeepPass::Candidates() {
  const std::vector<TCarveRecord>& carves = log_.Carves();
  const std::vector<uint64_t>& wide = log_.WideStarts();
  std::vector<TCandidate> candidates;
  // A carve that did not end well may have run over other pictures' starts
  // (a header walked by lengths through foreign bytes): look again inside it.
  auto startsInside = [&](const TCarveRecord& carve) {
    const uint64_t from = carve.start + 1;
    const uint64_t length = carve.end + kWideStartSpan - 1 - from;
    const TVolumeView view = Window(from, length);
    std::vector<uint64_t> inside;
    FindWideStarts(view.Slice(from, length), from, inside);
    for (const uint64_t start : inside)
      if (start < carve.end) candidates.push_back(TCandidate{start, start, 0, true});
  };
  // Another picture's start inside the image data: the bytes behind it are
  // not this one's. Longer than the file its directory entry records: it ran
  // on past the file's bytes. The other complete carves are looked at, all
  // at once.
  auto foreignStart = [&](const TCarveRecord& carve) {
    const auto inside = std::upper_bound(wide.begin(), wide.end(), carve.start);
    return inside != wide.end() && *inside < carve.end;
  };
  auto longerThanFile = [&](const TCarveRecord& carve) {
    const uint64_t recorded = RecordedSize(carve.start);
    return recorded != 0 && carve.end - carve.start > recorded;
  };
  std::vector<size_t> looked;
  for (size_t i = 0; i < carves.size(); ++i)
    if (carves[i].outcome == TCarveOutcome::Complete && !foreignStart(carves[i]) &&
        !longerThanFile(carves[i]))
      looked.push_back(i);
  const std::vector<bool> suspect = SuspectCarves(looked);
  if (abortRequested_.load()) return {};
  size_t next = 0;  // into looked
  for (size_t i = 0; i < carves.size(); ++i) {
    const TCarveRecord& carve = carves[i];
    if (carve.outcome != TCarveOutcome::Complete) {
      candidates.push_back(TCandidate{carve.start, carve.end, carve.savedNumber, false});
      startsInside(carve);
      continue;
    }
    const bool wasLooked = next < looked.size() && looked[next] == i;
    if (!wasLooked || suspect[next++]) {
      candidates.push_back(TCandidate{carve.start, carve.end, carve.savedNumber, false});
      startsInside(carve);
    } else {
      owned_.Add(carve.start, carve.end - carve.start);
      wholeCarves_.emplace_back(carve.start, carve.end - carve.start);
    }
  }
  // A wide start in a range that a saved picture's multi-picture index names
  // is that picture's preview.
  size_t indexedFor = SIZE_MAX;
  std::vector<TByteRange> indexed;
  for (const uint64_t start : wide) {
    const auto after =
        std::upper_bound(carves.begin(), carves.end(), start,
                         [](uint64_t s, const TCarveRecord& c) { return s < c.start; });
    size_t before = static_cast<size_t>(after - carves.begin());
    while (before > 0 && carves[before - 1].outcome != TCarveOutcome::Complete) --before;
    if (before > 0) {
      if (indexedFor != before - 1) {
        indexedFor = before - 1;
        indexed = IndexedRanges(carves[indexedFor]);
      }
      if (std::any_of(indexed.begin(), indexed.end(), [start](const TByteRange& r) {
            return start >= r.offset && start < r.offset + r.length;
          }))
        continue;
    }
    candidates.push_back(TCandidate{start, start, 0, true});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TCandidate& a, const TCandidate& b) { return a.start < b.start; });
  candidates.erase(
      std::unique(candidates.begin(), candidates.end(),
                  [](const TCandidate& a, const TCandidate& b) { return a.start == b.start; }),
      candidates.end());
  return candidates;
}

void TDeepPass::Examine(const TCandidate& c, std::vector<TFound>& found) {
  auto giveUp = [&](const std::string& reason) { GiveUp(c, reason); };
  // Inside a picture known to be whole, or in a picture's header segments (a
  // thumbnail): part of it, not a picture of its own.
  if (owned_.Overlaps(c.start, 1) || (c.wide && headers_.Overlaps(c.start, 1))) return;
  const uint64_t headLength = limits_.maxPictureSize + 2;
  TVolumeView view = Window(c.start, headLength);
  const TSegmentChain chain = CheckSegmentChain(view.Slice(c.start, headLength));
  const TClusterGrid* grid = GridFor(c.start);
  if (!chain.segments.empty()) {
    // A header that does not hold together may run on into another file
    // behind its first cluster: only that cluster is surely its own.
    const TSegmentSpan& last = chain.segments.back();
    uint64_t end = c.start + last.offset + last.length;
    if (chain.status != TChainStatus::WellFormed && grid != nullptr && grid->OnGrid(c.start))
      end = std::min<uint64_t>(end, c.start + grid->clusterSize);
    headers_.Add(c.start, end - c.start);
  }
  if (chain.status != TChainStatus::WellFormed) {
    if (!c.wide)
      giveUp(chain.status == TChainStatus::Truncated ? "its header runs past the size limit"
                                                    : "its header is damaged: " + chain.problem);
    return;
  }
  if (c.standardNumber == 0 && LacksHuffmanTables(chain)) {
    ++counts_.filmSkipped;
    return;
  }

  // A file that holds the other pictures its multi-picture index names is
  // larger than this one: its size bounds nothing.
  TRebuildLimits limits = limits_;
  limits.recordedSize = chain.indexedPictures.empty() ? RecordedSize(c.start) : 0;
  const uint64_t origin = grid ? grid->origin : 0;
  const uint64_t unit = grid ? grid->clusterSize : kPlainUnit;
  const std::vector<std::span<const uint8_t>> units =
      SplitIntoUnits(view.Slice(c.start, headLength), c.start, origin, unit);
  const TProbeResult probe = ProbeJpeg(units);
  std::vector<TByteRange> pieces;
  if (probe.Valid() && probe.stop.streamOffset <= limits_.maxPictureSize) {
    pieces.push_back(TByteRange{c.start, probe.stop.streamOffset});
  } else if (grid != nullptr && grid->OnGrid(c.start)) {
    const TRebuildResult result = Rebuild(*grid, owned_, c.start, nullptr, &limits);
    clustersAtBreaks_.insert(clustersAtBreaks_.end(), result.clustersAtBreaks.begin(),
                             result.clustersAtBreaks.end());
    if (result.noneFitted) {
      retries_.push_back(TRetry{c, FrameOf(c.start, chain), limits.recordedSize, result.reason});
      return;
    }
    if (result.outcome != TRebuildOutcome::Whole && result.outcome != TRebuildOutcome::Rebuilt) {
      counts_.givenUpAtLimit += result.limitReached;
      return giveUp(result.reason);
    }
    pieces = result.pieces;
  } else {
    return giveUp(grid == nullptr
                      ? "it does not decode whole, and it lies on no cluster grid to rebuild it on"
                      : "it does not decode whole, and it does not start on a cluster");
  }

  if (pieces.size() == 1 && limits.recordedSize != 0 && pieces[0].length > limits.recordedSize)
    return giveUp("it decodes whole to " + std::to_string(pieces[0].length) +
                  " bytes, more than the " + std::to_string(limits.recordedSize) +
                  " its directory entry records: bytes not its own decode in step with it");
  Keep(c, FrameOf(c.start, chain), limits.recordedSize, std::move(pieces), found);
}

void TDeepPass::Keep(const TCandidate& c, const TFrameCandidate& frame, uint64_t recordedSize,
                     std::vector<TByteRange> pieces, std::vector<TFound>& found) {
  // Only pictures that decode as they lie own their bytes at once; pieces of
  // rebuilt ones are weighed against each other at the end.
  if (pieces.size() == 1) owned_.Add(pieces[0].offset, pieces[0].length);
  // A standard file that was whole after all stays as it is.
  if (c.standardNumber != 0 && pieces.size() == 1) return;
  TFound f;
  f.candidate = c;
  f.frame = frame;
  f.frame.length = 0;
  for (const TByteRange& p : pieces) f.frame.length += p.length;
  f.pieces = std::move(pieces);
  f.recordedSize = recordedSize;
  found.push_back(std::move(f));
}

// A picture's piece that lies right behind another picture's first piece,
// or behind old image data, heads no run on the cluster map. Where no
// continuation fitted, the clusters at the other pictures' breaks are tried;
// the rule that takes a continuation is the same.
void TDeepPass::RetryAtOtherBreaks(std::vector<TFound>& found) {
  std::vector<uint64_t> heads = std::move(clustersAtBreaks_);
  std::sort(heads.begin(), heads.end());
  heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
  TRebuildLimits limits = limits_;
  limits.screenedClusters = 0;  // those right behind the break were tried
  std::vector<TRetry> retries = std::move(retries_);
  for (const TRetry& r : retries) {
    if (abortRequested_.load()) return;
    limits.recordedSize = r.recordedSize;
    const TClusterGrid* grid = GridFor(r.candidate.start);
    const TRebuildResult result =
        grid && !heads.empty() ? Rebuild(*grid, owned_, r.candidate.start, &heads, &limits)
                               : TRebuildResult{};
    if (result.outcome == TRebuildOutcome::Rebuilt)
      Keep(r.candidate, r.frame, r.recordedSize, result.pieces, found);
    else
      GiveUp(r.candidate, r.reason);
  }
  std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    return a.candidate.start < b.candidate.start;
  });
}

// Two pictures cannot hold the same bytes: see claim_conflicts.h. A rebuilt
// picture is searched again as it was found, with the contested pieces owned
// by no one it may use.
void TDeepPass::ResolveConflicts(std::vector<TFound>& found) {
  std::vector<std::vector<TByteRange>> claims;
  for (const TFound& f : found) claims.push_back(f.pieces);
  const TSearchAgain searchAgain =
      [&](size_t index, const std::vector<TByteRange>& excluded)
      -> std::optional<std::vector<TByteRange>> {
    const TCandidate& c = found[index].candidate;
    const TClusterGrid* grid = GridFor(c.start);
    if (grid == nullptr) return std::nullopt;
    TOwnedRanges owned = owned_;
    for (const TByteRange& e : excluded) owned.Add(e.offset, e.length);
    TRebuildLimits limits = limits_;
    limits.recordedSize = found[index].recordedSize;
    const TRebuildResult result = Rebuild(*grid, owned, c.start, nullptr, &limits);
    if (result.outcome != TRebuildOutcome::Rebuilt) return std::nullopt;
    return result.pieces;
  };
  const std::vector<TClaimFate> fate = ResolveClaims(claims, searchAgain);
  size_t kept = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    if (fate[i] == TClaimFate::Kept) {
      found[i].pieces = claims[i];
      uint64_t length = 0;
      for (const TByteRange& p : claims[i]) length += p.length;
      found[i].frame.length = length;
      if (kept != i) found[kept] = std::move(found[i]);
      ++kept;
      continue;
    }
    GiveUp(found[i].candidate,
           fate[i] == TClaimFate::Dropped
               ? "it lies inside another picture"
               : "another picture claims its pieces, and without them no continuation alone fits");
  }
  found.resize(kept);
}

void TDeepPass::GiveUp(const TCandidate& c, const std::string& reason) {
  ++counts_.givenUp;
  if (c.standardNumber != 0) return MarkDamaged(c, "given up: " + reason);
  TReportEntry entry;
  entry.how = c.wide ? TFoundHow::WideStart : TFoundHow::Standard;
  if (c.end > c.start) entry.pieces = {TByteRange{c.start, c.end - c.start}};
  entry.status = "given up: " + reason;
  entry.start = c.start;
  givenUp_.push_back(std::move(entry));
}

void TDeepPass::MarkDamaged(const TCandidate& c, const std::string& why) {
  if (c.standardNumber == 0) return;
  const bool readZeros =
      std::any_of(unreadable_.begin(), unreadable_.end(), [&](const TUnreadableRange& r) {
        return r.offset < c.end && c.start < r.offset + r.length;
      });
  if (!readZeros) standardStatus_[c.standardNumber] = why.empty() ? "damaged" : "damaged; " + why;
}

void TDeepPass::Save(const TFound& f) {
  uint64_t length = 0;
  for (const TByteRange& p : f.pieces) length += p.length;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  size_t at = 0;
  for (const TByteRange& p : f.pieces) {
    at += ReadInto(p.offset, bytes.data() + at, static_cast<size_t>(p.length));
  }
  bytes.resize(at);
  TMemoryStream picture(std::move(bytes));

  const std::optional<TPictureStorage::TSaved> saved = storage_.Store(picture);
  const int32_t number = saved ? saved->number : 0;
  const TFoundHow how = f.pieces.size() > 1 ? TFoundHow::Rebuilt
                        : IsPictureStart(picture.Memory(), picture.ByteCount())
                            ? TFoundHow::DeepStandardStart
                            : TFoundHow::WideStart;
  if (number == 0) {  // left out by the filter
    MarkDamaged(f.candidate);
    return;
  }
  if (how == TFoundHow::Rebuilt) ++counts_.rebuilt;
  if (how == TFoundHow::WideStart) ++counts_.wideStart;
  if (f.candidate.standardNumber != 0)
    standardStatus_[f.candidate.standardNumber] = "superseded by " + std::to_string(number);
  saved_.push_back(TReportEntry{number, saved->path, how, f.pieces, "ok", f.candidate.start, {}});
}

void TDeepPass::Run() {
  FindGeometry();
  if (abortRequested_.load()) return;
  const std::vector<TCandidate> candidates = Candidates();
  std::vector<TFound> found;
  if (onChecked_) onChecked_(0, candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (abortRequested_.load()) return;
    Examine(candidates[i], found);
    if (onChecked_) onChecked_(i + 1, candidates.size());
  }
  RetryAtOtherBreaks(found);
  if (abortRequested_.load()) return;
  ResolveConflicts(found);
  std::stable_sort(givenUp_.begin(), givenUp_.end(),
                   [](const TReportEntry& a, const TReportEntry& b) { return a.start < b.start; });
  // Runs of frames of one size at even spacing are a video's.
  std::vector<TFrameCandidate> frames;
  std::vector<size_t> frameOf;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].candidate.standardNumber == 0 && found[i].pieces.size() == 1) {
      frames.push_back(found[i].frame);
      frameOf.push_back(i);
    }
  }
  const std::vector<bool> film = FindFilmRuns(frames);
  for (size_t k = 0; k < film.size(); ++k) {
    if (!film[k]) continue;
    found[frameOf[k]].film = true;
    ++counts_.filmSkipped;
  }
  main_.Release();  // the pictures are saved one by one from here on
  rebuildSource_.reset();
  for (const TFound& f : found) {
    if (abortRequested_.load()) return;
    if (!f.film) Save(f);
  }
}

}  // namespace bw
