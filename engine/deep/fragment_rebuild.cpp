#include "engine/deep/fragment_rebuild.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "engine/deep/cluster_screen.h"
#include "engine/deep/join_rule.h"
#include "engine/deep/join_seam.h"
#include "engine/deep/rebuild_source.h"
#include "engine/deep/jpeg_probe.h"
#include "engine/deep/recorded_size.h"
#include "engine/deep/progressive_rebuild.h"
#include "engine/deep/scan_walker.h"
#include "engine/deep/scene_likeness.h"
#include "engine/deep/seam_meter.h"
#include "engine/deep/stream_pieces.h"

namespace bw {

namespace {

// Partial continuations followed further, per level.
constexpr size_t kPartialsFollowed = 4;
// Break candidates taken from the end of a walk, and how much a seam must
// stand out for its boundary to be one too.
constexpr size_t kLatestBreaks = 3;
constexpr double kStandOut = 2.0;
// The DC pre-screen: a continuation goes on to the full measure only when its
// seams at the join stay within these of the picture's own, and its rows
// behind the join within the last two. Loose on purpose: what decides is the
// rule in join_rule.h.
constexpr double kJoinFactor = 2.5, kMiddleJoinFactor = 1.5, kJoinStepMargin = 10,
                 kJoinShiftMargin = 12;
constexpr double kRowFactor = 2.0, kRowMargin = 10;
// A glance at the first MCUs behind a join before the whole row is decoded:
// most clusters tried anywhere on the volume are other pictures' data, and
// their first MCUs already stand out from the row above by far. Looser than
// the row's pre-screen, as a few MCUs vary more than a row.
constexpr uint64_t kGlanceMcus = 16;
// Bytes of a cluster read for the glance: enough for its MCUs in most
// pictures (the whole cluster is read when they are not), and few enough that
// the first bytes of every head on a volume stay in the source's keeping.
constexpr uint32_t kGlanceBytes = 4096;
constexpr double kGlanceFactor = 4.0, kGlanceStepMargin = 16, kGlanceShiftMargin = 20;
// Stretches of image data kept to look for the scene shot again, per picture.
constexpr size_t kStretchesKept = 1024;
// MCUs of a stretch kept (after the few a decoder may need to fall in step
// behind a join): enough to tell a scene by.
constexpr uint64_t kStretchSkipped = 4, kStretchMcus = 64;

struct TBoundary {
  size_t unit = 0;
  TWalkState mcuStart;
};

// A cluster that decoded a row of MCUs from a break: the picture at 1/8
// scale it gave.
struct TSceneStretch {
  uint64_t cluster = 0;
  std::vector<TMcuBrightness> mcus;
};

// One stream walked as far as it goes: where its break may lie.
struct TLevel {
  std::vector<TStreamUnit> units;
  std::vector<TBoundary> boundaries;       // of units the walk entered, in order
  std::vector<TMcuBrightness> brightness;  // valid below stopMcu
  size_t firstBreakable = 1;               // a break lies at or behind this unit
  size_t badUnit = 0;                      // the first unit certainly not the picture's
  uint64_t stopMcu = 0;
  size_t pieces = 1;            // pieces its units make
  std::vector<uint64_t> joins;  // the join MCU of each piece behind the first
};

class TRebuilder {
 public:
  TRebuilder(TRebuildSource& source, const TClusterGrid& grid, const TOwnedRanges& owned,
             uint64_t start, const TRebuildLimits& limits, std::span<const uint64_t> farHeads)
      : source_(source),
        grid_(grid),
        owned_(owned),
        start_(start),
        limits_(limits),
        farHeads_(farHeads) {}

  TRebuildResult Run() {
    if (!grid_.OnGrid(start_))
      return Stop(TRebuildOutcome::NotRebuildable, "it does not start on a cluster");
    // The source's window holds the picture's first bytes as long as the rebuild runs.
    const std::span<const uint8_t> head = source_.Bytes(start_, limits_.maxPictureSize);
    chain_ = CheckSegmentChain(head);
    if (chain_.status == TChainStatus::Truncated)
      return Stop(TRebuildOutcome::NotRebuildable, "its header does not lie in one piece");
    if (chain_.status == TChainStatus::Malformed)
      return Stop(TRebuildOutcome::NotRebuildable, "its header is damaged: " + chain_.problem);

    // libjpeg over the bytes that follow the start, as far as they may be its own.
    // libjpeg judges the bytes as they lie; the screen only helps to place a break.
    units_ = {TStreamUnit{start_, grid_.ClusterStart(start_) + grid_.clusterSize - start_}};
    extend_ = true;
    screen_ = false;
    std::vector<std::span<const uint8_t>> spans;
    for (size_t i = 0;; ++i) {
      const std::span<const uint8_t> unit = Feed(i);
      if (unit.empty()) break;
      spans.push_back(unit);
      result_.decodedBytes += unit.size();
    }
    const TProbeResult probe = ProbeJpeg(spans);
    screen_ = true;
    result_.decodedBytes = 0;  // only what libjpeg read counts
    for (size_t i = 0; i < probe.unitsRead && i < spans.size(); ++i)
      result_.decodedBytes += spans[i].size();
    if (probe.Valid()) {
      result_.outcome = TRebuildOutcome::Whole;
      result_.pieces = {TByteRange{start_, probe.stop.streamOffset}};
      return result_;
    }
    if (!probe.frame.headerRead)
      return Stop(TRebuildOutcome::NotRebuildable,
                  "libjpeg cannot read its header: " + probe.message);
    setup_ = MakeScanSetup(head.first(chain_.imageDataOffset), chain_);
    if (!setup_.supported) return Stop(TRebuildOutcome::NotRebuildable, setup_.why);
    if (setup_.SmallestDataSize() > limits_.maxPictureSize)
      return Stop(TRebuildOutcome::NotRebuildable,
                  "its frame header claims more blocks than a picture of the largest size holds");
    meter_.emplace(setup_.mcusPerRow, setup_.components[0].h,
                   static_cast<int>(setup_.components.size()) - 1);

    walker_ = std::make_unique<TScanWalker>(setup_, [this](size_t i) { return Feed(i); });
    walker_->OnBoundary([this](size_t unit, const TWalkState& state) {
      recorded_.push_back(TBoundary{unit, state});
    });
    // The walk goes over screened clusters: the screen places the break.
    units_.resize(1);
    const uint64_t dataAt = start_ + chain_.imageDataOffset;
    size_t dataUnit = 0;
    while (units_[dataUnit].offset + units_[dataUnit].length <= dataAt) {
      if (Feed(dataUnit + 1).empty())
        return GiveUp("its header runs into bytes that are not its own");
      ++dataUnit;
    }
    recorded_.clear();
    walker_->Start(dataUnit, static_cast<size_t>(dataAt - units_[dataUnit].offset));
    const TWalkStatus status = Walk(~uint64_t{0});
    if (status == TWalkStatus::Finished)
      return Stop(TRebuildOutcome::GivenUp,
                  "libjpeg finds fault where the image data look whole: " + probe.message);

    TLevel level = TakeLevel(dataUnit + 1, 0, 1, {});
    level.badUnit = std::min(level.badUnit, probe.stop.unit);
    seamGeometry_ = SeamGeometry();
    Search(level);
    for (const TBoundary* boundary : Breaks(level))
      if (boundary->unit < level.units.size())
        result_.clustersAtBreaks.push_back(level.units[boundary->unit].offset);
    const TJoinDecision decision = DecideJoinWithSize(passed_, budgetSpent_ || searchCut_, limits_.recordedSize,
                                                        ClusterSize());
    if (decision.verdict != TJoinVerdict::Taken) {
      result_.noneFitted = decision.verdict == TJoinVerdict::NoneFits && !budgetSpent_ && !searchCut_;
      return Stop(TRebuildOutcome::GivenUp, decision.reason);
    }
    if (SceneShotAgain(decision.chosen))
      return Stop(TRebuildOutcome::GivenUp,
                  "ambiguous: one continuation fits, but image data of the same scene lie near "
                  "(shots of a burst): the one that fits may be another shot's");
    result_.outcome = TRebuildOutcome::Rebuilt;
    result_.pieces = passed_[decision.chosen].pieces;
    return result_;
  }

 private:
  TRebuildResult GiveUp(const std::string& reason) {
    return Stop(TRebuildOutcome::GivenUp,
                budgetSpent_ ? "the search limit of decoded bytes was reached" : reason);
  }

  TRebuildResult Stop(TRebuildOutcome outcome, std::string reason) {
    result_.limitReached = budgetSpent_ || searchCut_;
    result_.outcome = outcome;
    result_.reason = std::move(reason);
    result_.pieces.clear();
    return result_;
  }

  // Whether a stretch of image data outside the chosen pieces shows the scene
  // of the picture they make (see scene_likeness.h): shots of one burst lie
  // here, and the continuation that fits may be another shot's. A copy of
  // the picture's own bytes (the same file saved twice, or left over from
  // before the card was formatted again) is no other shot.
  bool SceneShotAgain(size_t chosen) const {
    const std::vector<TByteRange>& pieces = passed_[chosen].pieces;
    const std::vector<TMcuBrightness>& picture = passedPictures_[chosen];
    const TLikenessLayout layout{setup_.components[0].h,
                                 setup_.components.size() >= 3 ? 2 : 0};
    std::vector<uint8_t> bytes;
    for (const TByteRange& p : pieces) {
      const std::span<const uint8_t> piece = source_.Bytes(p.offset, p.length);
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    auto own = [&](uint64_t cluster) {
      return std::any_of(pieces.begin(), pieces.end(), [&](const TByteRange& p) {
        return cluster >= p.offset && cluster < p.offset + p.length;
      });
    };
    auto copy = [&](uint64_t cluster) {
      return IsCopy(source_.Bytes(cluster, ClusterSize()), bytes);
    };
    const TSceneLikeness likeness(picture, layout);
    auto alike = [&](std::span<const TMcuBrightness> stretch) {
      return likeness.Best(stretch).ratio <= kSameScene;
    };
    std::set<uint64_t> walked;
    for (const TSceneStretch& stretch : stretches_) {
      walked.insert(stretch.cluster);
      if (!own(stretch.cluster) && alike(stretch.mcus) && !copy(stretch.cluster)) return true;
    }
    // Behind a restart marker every stretch decodes on its own, in step or not.
    if (setup_.restartInterval == 0) return false;
    for (const uint64_t cluster : imageClusters_)
      if (!walked.count(cluster) && !own(cluster) &&
          alike(DecodeAlone(source_.Bytes(cluster, ClusterSize()))) && !copy(cluster))
        return true;
    return false;
  }

  // Whether `cluster` begins with bytes that `picture` holds: a copy of it.
  static bool IsCopy(std::span<const uint8_t> cluster, std::span<const uint8_t> picture) {
    constexpr size_t kCompared = 64;
    if (cluster.size() < kCompared) return false;
    const auto first = cluster.begin(), last = cluster.begin() + kCompared;
    return std::search(picture.begin(), picture.end(),
                       std::boyer_moore_horspool_searcher(first, last)) != picture.end();
  }

  // The picture at 1/8 scale that `bytes` give from their first restart
  // marker on, up to kStretchMcus MCUs.
  std::vector<TMcuBrightness> DecodeAlone(std::span<const uint8_t> bytes) const {
    size_t at = 0;
    while (at + 1 < bytes.size() && !(bytes[at] == 0xFF && (bytes[at + 1] & 0xF8) == 0xD0)) ++at;
    if (at + 2 >= bytes.size()) return {};
    TScanWalker walker(setup_, [bytes](size_t i) { return i == 0 ? bytes : std::span<const uint8_t>(); });
    walker.StartBehindRestart(0, at + 2, bytes[at + 1] & 7);
    walker.Run(kStretchMcus);
    std::vector<TMcuBrightness>& mcus = walker.Brightness();
    mcus.resize(std::min<size_t>(mcus.size(), walker.State().mcu));
    return std::move(mcus);
  }

  // Walks on, counting the bytes decoded against the limit.
  TWalkStatus Walk(uint64_t mcuLimit) {
    walkFrom_ = walker_->State().stream;
    walking_ = true;
    const TWalkStatus status = walker_->Run(mcuLimit);
    walking_ = false;
    result_.decodedBytes += walker_->State().stream - walkFrom_;
    return status;
  }

  // Bytes decoded so far, the walk under way included.
  uint64_t Decoded() const {
    return result_.decodedBytes + (walking_ ? walker_->State().stream - walkFrom_ : 0);
  }

  uint32_t ClusterSize() const { return grid_.clusterSize; }
  uint32_t McusPerRow() const { return setup_.mcusPerRow; }

  TScreenVerdict Screen(uint64_t cluster, std::span<const uint8_t> bytes) {
    const auto known = screened_.find(cluster);
    if (known != screened_.end()) return known->second;
    return screened_[cluster] = ScreenCluster(bytes);
  }

  // Unit i of the stream being walked: those listed, then the clusters that
  // follow the last one as long as they may be the picture's.
  std::span<const uint8_t> Feed(size_t i) {
    if (Decoded() > limits_.decodedBytes) {
      budgetSpent_ = true;
      return {};
    }
    if (i >= units_.size()) {
      if (!extend_ || i != units_.size() || units_.empty()) return {};
      uint64_t stream = 0;
      for (const TStreamUnit& u : units_) stream += u.length;
      const TStreamUnit& last = units_.back();
      const uint64_t next = last.offset + last.length;
      if (stream + ClusterSize() > limits_.maxPictureSize + ClusterSize() || !grid_.OnGrid(next) ||
          next >= source_.VolumeEnd() || owned_.Overlaps(next, ClusterSize()))
        return {};
      // An end marker split by the cluster boundary: the cluster holding its
      // D9 is screened as if the FF stood in it.
      const std::span<const uint8_t> before = source_.Bytes(last.offset + last.length - 1, 1);
      const bool ffBefore = !before.empty() && before[0] == 0xFF;
      const std::span<const uint8_t> bytes = source_.Bytes(next, ClusterSize());
      if (bytes.empty()) return {};
      const bool splitEnd = ffBefore && bytes[0] == 0xD9;
      // Header bytes are no image data: only what follows them is screened.
      const uint64_t dataAt = start_ + chain_.imageDataOffset;
      const std::span<const uint8_t> data =
          next >= dataAt ? bytes : bytes.subspan(std::min<uint64_t>(bytes.size(), dataAt - next));
      if (screen_ && !splitEnd && !data.empty() && Screen(next, data) != TScreenVerdict::Passes)
        return {};
      units_.push_back(TStreamUnit{next, bytes.size()});
    }
    const TStreamUnit& unit = units_[i];
    return source_.Bytes(unit.offset, unit.length);
  }

  // The level the walker's last run leaves: its units and boundaries, the
  // brightness (the parent's below `fromMcu`), and where it broke.
  TLevel TakeLevel(size_t firstBreakable, uint64_t fromMcu, size_t pieces,
                   std::vector<uint64_t> joins,
                   const std::vector<TMcuBrightness>* parent = nullptr) {
    TLevel level;
    const TWalkState& state = walker_->State();
    level.units.assign(units_.begin(), units_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                            units_.size(), state.unit + 1)));
    level.boundaries = recorded_;
    level.brightness = parent ? *parent : walker_->Brightness();
    if (parent && level.brightness.size() < state.mcu) level.brightness.resize(state.mcu);
    if (parent)
      std::copy(walker_->Brightness().begin() + static_cast<std::ptrdiff_t>(fromMcu),
                walker_->Brightness().begin() + static_cast<std::ptrdiff_t>(state.mcu),
                level.brightness.begin() + static_cast<std::ptrdiff_t>(fromMcu));
    level.firstBreakable = firstBreakable;
    level.badUnit = state.unit;
    level.stopMcu = state.mcu;
    level.pieces = pieces;
    level.joins = std::move(joins);
    return level;
  }

  // What the seams just above MCU m and in the picture before it look like.
  TSeamStats Reference(const std::vector<TMcuBrightness>& b, uint64_t m) const {
    const uint64_t row = McusPerRow();
    const TSeamStats typical = meter_->Typical(b, 0, m);
    const TSeamStats local = m >= 2 * row ? meter_->Measure(b, m - row, m) : TSeamStats{};
    return TSeamStats{std::max(typical.step, local.step), std::max(typical.shift, local.shift)};
  }

  // How much the row of seams behind MCU m stands out (1: not at all).
  double JoinScore(const TLevel& level, uint64_t m) const {
    if (m < 2 * McusPerRow() || m >= level.stopMcu) return 0;
    const TSeamStats seen =
        meter_->Measure(level.brightness, m, std::min(level.stopMcu, m + McusPerRow()));
    const TSeamStats reference = Reference(level.brightness, m);
    return std::max(seen.step / (reference.step + 1), seen.shift / (reference.shift + 1));
  }

  // Break candidates of a level: the boundaries below which the picture stands
  // out most (the walk went on through foreign image data there), then the
  // last units before the bad one (what the screen and the walk stopped at).
  // `latestFrom`, when given, gets the index of the first of the latter.
  std::vector<const TBoundary*> Breaks(const TLevel& level, size_t* latestFrom = nullptr) const {
    std::vector<const TBoundary*> latest;
    std::vector<std::pair<double, const TBoundary*>> scored;
    for (auto it = level.boundaries.rbegin(); it != level.boundaries.rend(); ++it) {
      if (it->unit > level.badUnit || it->unit < level.firstBreakable) continue;
      if (latest.size() < kLatestBreaks)
        latest.push_back(&*it);
      else if (const double score = JoinScore(level, it->mcuStart.mcu); score >= kStandOut)
        scored.emplace_back(score, &*it);
    }
    std::sort(scored.begin(), scored.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const TBoundary*> breaks;
    for (const auto& [score, boundary] : scored)
      if (breaks.size() + latest.size() < limits_.breakCandidates) breaks.push_back(boundary);
    if (latestFrom) *latestFrom = breaks.size();
    for (const TBoundary* boundary : latest)
      if (breaks.size() < limits_.breakCandidates) breaks.push_back(boundary);
    return breaks;
  }

  // The pieces the stream in units_ makes up to the walker's end marker.
  std::vector<TByteRange> Pieces() const {
    const TWalkState& end = walker_->State();
    return StreamPieces(units_, end.unit, end.offset);
  }

  // The decoded picture's layout, for the seam measure.
  TSeamGeometry SeamGeometry() const {
    TSeamGeometry g;
    g.width = chain_.frame.width;
    g.height = chain_.frame.height;
    const size_t n = setup_.components.size();
    g.components = n == 3 ? 3 : 1;
    int hMax = 1, vMax = 1;
    for (const TScanComponent& c : setup_.components) {
      hMax = std::max(hMax, c.h);
      vMax = std::max(vMax, c.v);
    }
    g.mcuWidth = 8u * static_cast<unsigned>(hMax);
    g.mcuHeight = 8u * static_cast<unsigned>(vMax);
    for (size_t c = 0; c < g.components && c < n; ++c) {
      g.stepX[c] = static_cast<unsigned>(hMax / setup_.components[c].h);
      g.stepY[c] = static_cast<unsigned>(vMax / setup_.components[c].v);
    }
    return g;
  }

  // libjpeg decodes the pieces, fed cluster by cluster, to their last byte,
  // and the seam at each join is measured on the rows around it. False when
  // libjpeg does not find them whole.
  bool Measure(const std::vector<TByteRange>& pieces, const std::vector<uint64_t>& joins,
               TJoinCandidate& candidate) {
    // The pieces are copied: far ones need not stay in the source's keeping.
    std::vector<std::vector<uint8_t>> copies;
    std::vector<std::span<const uint8_t>> spans;
    uint64_t total = 0;
    for (const TByteRange& piece : pieces) {
      const std::span<const uint8_t> bytes = source_.Bytes(piece.offset, piece.length);
      copies.emplace_back(bytes.begin(), bytes.end());
      for (std::span<const uint8_t> unit :
           SplitIntoUnits(copies.back(), piece.offset, grid_.origin, ClusterSize()))
        spans.push_back(unit);
      total += piece.length;
    }
    candidate.pieces = pieces;
    // Pictures of 2 or 4 components (CMYK) have no seam measure: never taken.
    candidate.measurable = setup_.components.size() == 1 || setup_.components.size() == 3;
    candidate.score = 0;
    for (const uint64_t join : joins) {
      result_.decodedBytes += total;
      const auto [first, end] = SeamRows(seamGeometry_, join);
      std::vector<uint8_t> rows;
      TProbeOptions options;
      options.fullScale = true;
      options.firstRow = first;
      options.endRow = end;
      options.onRow = [&rows](unsigned, std::span<const uint8_t> row) {
        rows.insert(rows.end(), row.begin(), row.end());
        return true;
      };
      const TProbeResult probe = ProbeJpeg(spans, options);
      if (!probe.Valid() || probe.stop.streamOffset != total) return false;
      if (!candidate.measurable) continue;
      const TJoinSeam seam = MeasureJoinSeam(seamGeometry_, rows, join);
      candidate.measurable = candidate.measurable && seam.measurable;
      candidate.score = std::max(candidate.score, seam.score);
    }
    return true;
  }

  // What one break of a level gives every continuation tried at it.
  struct TBreakPoint {
    const TLevel& level;
    const TBoundary& boundary;
    uint64_t prefixEnd = 0;       // the end of the level's units before the break
    bool measurable = false;      // rows of the picture's own lie above the join
    TSeamStats reference, typical;  // its seams at and before the join
  };

  // Tries every continuation of one break of a level within the limits: the
  // clusters right behind the break, then the heads of runs of image data
  // anywhere on the volume, nearest first. Those that decode to the end and
  // pass the pre-screen go to passed_ with their seam scores; continuations
  // that fit for a while and then break again go to `partials`.
  void TryBreak(const TLevel& level, const TBoundary& boundary, std::vector<TLevel>& partials,
                bool anywhere) {
    const size_t b = boundary.unit;
    const TWalkState& state = boundary.mcuStart;
    TBreakPoint at{level, boundary, level.units[b - 1].offset + level.units[b - 1].length,
                   state.mcu >= 2 * McusPerRow(), Reference(level.brightness, state.mcu),
                   meter_->Typical(level.brightness, 0, state.mcu)};
    const uint64_t prefixEnd = at.prefixEnd;
    // The clusters right behind the break (the one at it was the stream's own).
    uint64_t nearEnd = prefixEnd;
    size_t screened = 0;
    for (uint64_t next = prefixEnd + ClusterSize();; next += ClusterSize()) {
      if (next - prefixEnd > limits_.searchDistance || next >= grid_.end ||
          next >= source_.VolumeEnd())
        break;
      if (!owned_.Overlaps(next, ClusterSize())) {
        if (screened++ >= limits_.screenedClusters) break;
        TryContinuation(at, next, partials, true);
        if (budgetSpent_) return;
      }
      nearEnd = next;
    }
    // Anywhere else, before or after the break.
    if (!anywhere) return;
    auto up = std::lower_bound(farHeads_.begin(), farHeads_.end(), prefixEnd);
    auto down = up;
    size_t tried = 0;
    while (up != farHeads_.end() || down != farHeads_.begin()) {
      const bool takeUp = down == farHeads_.begin() ||
                          (up != farHeads_.end() && *up - prefixEnd <= prefixEnd - *(down - 1));
      const uint64_t next = takeUp ? *up++ : *--down;
      if ((next >= prefixEnd && next <= nearEnd) || !grid_.OnGrid(next) ||
          owned_.Overlaps(next, ClusterSize()) || InUnits(level, b, next))
        continue;
      if (tried++ >= limits_.farCandidates) {
        searchCut_ = true;
        return;
      }
      TryContinuation(at, next, partials, false);
      if (budgetSpent_) return;
    }
  }

  // Whether `offset` lies in one of the first `count` units of a level.
  static bool InUnits(const TLevel& level, size_t count, uint64_t offset) {
    for (size_t i = 0; i < count && i < level.units.size(); ++i)
      if (offset >= level.units[i].offset && offset < level.units[i].offset + level.units[i].length)
        return true;
    return false;
  }

  // Tries the continuation that begins with cluster `next` at a break; a
  // head from the cluster map was judged as image data already.
  void TryContinuation(const TBreakPoint& at, uint64_t next, std::vector<TLevel>& partials,
                       bool screen) {
    const TLevel& level = at.level;
    const uint64_t row = McusPerRow();
    const size_t b = at.boundary.unit;
    const TWalkState& state = at.boundary.mcuStart;
    const bool measurable = at.measurable;
    const TSeamStats& reference = at.reference;
    const TSeamStats& typical = at.typical;
    ++result_.clustersScreened;
    const std::span<const uint8_t> first =
        source_.Bytes(next, screen ? ClusterSize() : std::min(ClusterSize(), kGlanceBytes));
    if (first.empty() || (screen && Screen(next, first) != TScreenVerdict::Passes)) return;
    // With restart markers, the first one in the cluster must be the next
    // the stream expects, or the one after it (the state at the break is that
    // of the MCU under way, whose marker may lie before the break): told by
    // the bytes alone.
    if (setup_.restartInterval != 0) {
      for (size_t i = 0; i + 1 < first.size(); ++i)
        if (first[i] == 0xFF && (first[i + 1] & 0xF8) == 0xD0) {
          const int number = first[i + 1] & 7;
          if (number != state.nextRestart && number != ((state.nextRestart + 1) & 7)) return;
          break;
        }
    }
    if (screen) imageClusters_.insert(next);
    if (budgetSpent_) return;
    ++result_.continuationsTried;

    // The row of MCUs behind the join must fit the rows before it; a glance
    // at its first MCUs comes first.
    const uint64_t check = std::min(setup_.McuCount(), state.mcu + row);
    const uint64_t glance = std::min(check, state.mcu + kGlanceMcus);
    auto startAt = [&](uint64_t length) {
      units_.assign(level.units.begin(), level.units.begin() + static_cast<std::ptrdiff_t>(b));
      units_.push_back(TStreamUnit{next, length});
      walker_->Restore(state);
      if (walker_->Brightness().size() < state.mcu) walker_->Brightness().resize(state.mcu);
      const uint64_t above = state.mcu >= row ? state.mcu - row : 0;
      std::copy(level.brightness.begin() + static_cast<std::ptrdiff_t>(above),
                level.brightness.begin() + static_cast<std::ptrdiff_t>(state.mcu),
                walker_->Brightness().begin() + static_cast<std::ptrdiff_t>(above));
      recorded_.clear();
    };
    startAt(first.size());
    extend_ = first.size() == ClusterSize();
    TWalkStatus status = Walk(glance);
    if (status == TWalkStatus::OutOfData && !extend_) {
      // The glance needs more than the first bytes: the whole cluster.
      const std::span<const uint8_t> whole = source_.Bytes(next, ClusterSize());
      startAt(whole.size());
      extend_ = true;
      status = Walk(glance);
    }
    if (status == TWalkStatus::Broken || status == TWalkStatus::OutOfData) return;
    if (measurable && walker_->State().mcu == state.mcu + kGlanceMcus) {
      const TSeamStats seen = meter_->Measure(walker_->Brightness(), state.mcu, glance);
      if (seen.step > kGlanceFactor * reference.step + kGlanceStepMargin &&
          seen.shift > kGlanceFactor * reference.shift + kGlanceShiftMargin)
        return;
    }
    if (!extend_) {
      // Past the glance: the rest is read with the whole cluster.
      const std::span<const uint8_t> whole = source_.Bytes(next, ClusterSize());
      if (!screen && Screen(next, whole) != TScreenVerdict::Passes) return;
      imageClusters_.insert(next);
      startAt(whole.size());
      extend_ = true;
      status = Walk(glance);
      if (status == TWalkStatus::Broken || status == TWalkStatus::OutOfData) return;
    }
    status = Walk(check);
    const TSeamStats seen =
        meter_->Measure(walker_->Brightness(), state.mcu, walker_->State().mcu);
    if (status == TWalkStatus::Broken || status == TWalkStatus::OutOfData) return;
    if (stretches_.size() < kStretchesKept) {
      const uint64_t from = std::min(state.mcu + kStretchSkipped, walker_->State().mcu);
      const uint64_t to = std::min(from + kStretchMcus, walker_->State().mcu);
      stretches_.push_back(TSceneStretch{
          next, std::vector<TMcuBrightness>(
                    walker_->Brightness().begin() + static_cast<std::ptrdiff_t>(from),
                    walker_->Brightness().begin() + static_cast<std::ptrdiff_t>(to))});
    }
    // Joins behind a middle piece stand on more guesses: they must fit closer.
    const double factor = level.pieces == 1 ? kJoinFactor : kMiddleJoinFactor;
    if (measurable && (seen.step > factor * reference.step + kJoinStepMargin ||
                       seen.shift > factor * reference.shift + kJoinShiftMargin))
      return;
    if (!measurable) {
      // A join in the first two rows has no rows of the picture's own above
      // it to compare with: the rows of the continuation behind it stand in.
      status = Walk(std::min(setup_.McuCount(), check + 2 * row));
      if (status == TWalkStatus::Broken || status == TWalkStatus::OutOfData) return;
      if (walker_->State().mcu >= check + row) {
        const TSeamStats own = meter_->Typical(walker_->Brightness(), check, walker_->State().mcu);
        if (seen.step > kJoinFactor * own.step + kJoinStepMargin ||
            seen.shift > kJoinFactor * own.shift + kJoinShiftMargin)
          return;
      }
    }
    status = Walk(~uint64_t{0});
    if (status == TWalkStatus::Finished) {
      // The rows behind the join look like the rows before it.
      if (measurable && meter_->Typical(walker_->Brightness(), check, walker_->State().mcu).step >
                            kRowFactor * typical.step + kRowMargin)
        return;
      const std::vector<TByteRange> pieces = Pieces();
      const bool known = std::any_of(passed_.begin(), passed_.end(),
                                     [&](const TJoinCandidate& c) { return c.pieces == pieces; });
      if (pieces.size() > limits_.maxPieces || known) return;
      std::vector<uint64_t> joins = level.joins;
      joins.push_back(state.mcu);
      TJoinCandidate candidate;
      if (Measure(pieces, joins, candidate)) {
        passed_.push_back(std::move(candidate));
        std::vector<TMcuBrightness> picture(
            level.brightness.begin(),
            level.brightness.begin() +
                static_cast<std::ptrdiff_t>(std::min<uint64_t>(state.mcu, level.brightness.size())));
        picture.insert(picture.end(),
                       walker_->Brightness().begin() + static_cast<std::ptrdiff_t>(state.mcu),
                       walker_->Brightness().begin() +
                           static_cast<std::ptrdiff_t>(walker_->State().mcu));
        passedPictures_.push_back(std::move(picture));
      }
      return;
    }
    // Good for a while, then broken again: perhaps a middle piece, when its
    // join fits closely. Kept in the order found: nearest first.
    if (level.pieces + 2 <= limits_.maxPieces && walker_->State().mcu > check &&
        partials.size() < kPartialsFollowed && measurable &&
        seen.step <= kMiddleJoinFactor * reference.step + kJoinStepMargin &&
        seen.shift <= kMiddleJoinFactor * reference.shift + kJoinShiftMargin)
    {
      std::vector<uint64_t> joins = level.joins;
      joins.push_back(state.mcu);
      partials.push_back(
          TakeLevel(b + 1, check, level.pieces + 1, std::move(joins), &level.brightness));
    }
  }

  // Screens the continuations of every break of a level; the partial ones
  // (a piece more) are followed only when no continuation of fewer pieces fits.
  void Search(const TLevel& level) {
    std::vector<TLevel> partials;
    size_t latestFrom = 0;
    const std::vector<const TBoundary*> breaks = Breaks(level, &latestFrom);
    for (size_t i = 0; i < breaks.size(); ++i) {
      ++result_.breaksTried;
      // Anywhere on the volume only from the break that stands out most and
      // from the latest: trying every break there costs several times as
      // much and finds no more.
      TryBreak(level, *breaks[i], partials, i == 0 || i == latestFrom);
      if (budgetSpent_) return;
    }
    if (AnyFits()) return;
    for (const TLevel& partial : partials) {
      Search(partial);
      if (budgetSpent_) return;
    }
  }

  bool AnyFits() const {
    return std::any_of(passed_.begin(), passed_.end(), [this](const TJoinCandidate& c) {
      uint64_t length = 0;
      for (const TByteRange& p : c.pieces) length += p.length;
      return c.measurable && c.score <= kFitsScore &&
             MayBeTheFile(length, limits_.recordedSize, ClusterSize());
    });
  }

  TRebuildSource& source_;
  const TClusterGrid& grid_;
  const TOwnedRanges& owned_;
  const uint64_t start_;
  const TRebuildLimits& limits_;
  const std::span<const uint64_t> farHeads_;
  TRebuildResult result_;
  TSegmentChain chain_;
  TScanSetup setup_;
  std::vector<TStreamUnit> units_;
  bool extend_ = false;
  bool screen_ = true;
  bool budgetSpent_ = false;
  bool searchCut_ = false;
  bool walking_ = false;
  uint64_t walkFrom_ = 0;  // the walker's stream count where the walk under way began  // a limit on candidates left some untried
  std::unique_ptr<TScanWalker> walker_;
  std::optional<TSeamMeter> meter_;
  std::vector<TBoundary> recorded_;
  std::unordered_map<uint64_t, TScreenVerdict> screened_;
  TSeamGeometry seamGeometry_;
  std::vector<TJoinCandidate> passed_;  // continuations that decoded to the end
  std::vector<std::vector<TMcuBrightness>> passedPictures_;  // the picture each makes at 1/8 scale
  std::vector<TSceneStretch> stretches_;
  std::set<uint64_t> imageClusters_;  // screened behind a break, and passed
};

}  // namespace

const char* RebuildOutcomeName(TRebuildOutcome outcome) {
  switch (outcome) {
    case TRebuildOutcome::Whole:
      return "whole";
    case TRebuildOutcome::Rebuilt:
      return "rebuilt";
    case TRebuildOutcome::GivenUp:
      return "given up";
    case TRebuildOutcome::NotRebuildable:
      return "not rebuildable";
  }
  return "?";
}

TRebuildResult RebuildPicture(TRebuildSource& source, const TClusterGrid& grid,
                              const TOwnedRanges& owned, uint64_t start,
                              const TRebuildLimits& limits, std::span<const uint64_t> farHeads) {
  TRebuildResult result = TRebuilder(source, grid, owned, start, limits, farHeads).Run();
  // Progressive pictures have a search of their own.
  if (result.outcome == TRebuildOutcome::NotRebuildable &&
      CheckSegmentChain(source.Bytes(start, limits.maxPictureSize)).frame.Progressive())
    return RebuildProgressive(source, grid, owned, start, limits, farHeads);
  return result;
}

TRebuildResult RebuildPicture(const TVolumeView& view, const TClusterGrid& grid,
                              const TOwnedRanges& owned, uint64_t start,
                              const TRebuildLimits& limits, std::span<const uint64_t> farHeads) {
  TRebuildSource source(view);
  return RebuildPicture(source, grid, owned, start, limits, farHeads);
}

}  // namespace bw
