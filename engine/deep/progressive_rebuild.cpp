#include "engine/deep/progressive_rebuild.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "engine/deep/cluster_map.h"
#include "engine/deep/join_rule.h"
#include "engine/deep/join_seam.h"
#include "engine/deep/jpeg_probe.h"
#include "engine/deep/progressive_walker.h"
#include "engine/deep/recorded_size.h"
#include "engine/deep/scene_likeness.h"
#include "engine/deep/stream_pieces.h"

namespace bw {

namespace {

// Continuations that walk in step for a while and then stop (a middle piece,
// perhaps) followed further, per level: those that crossed the most scan
// boundaries, then walked the most bytes.
constexpr size_t kProgressivePartials = 4;
// Heads of runs elsewhere on the volume screened per break, nearest first:
// the count that bounds the search on a volume full of orphan image data.
constexpr size_t kFarHeadsPerBreak = 4096;
// The latest breaks of a level whose continuations are looked for among the
// run heads too (the clusters right behind every break are looked at): the
// walk mostly stops in the first cluster that is not the picture's, and
// each sweep over the heads costs as much as the rest of the search.
constexpr size_t kFarSweptBreaks = 2;
// Clusters read from outside the window kept at once.
constexpr size_t kKeptFarBytes = size_t{64} << 20;
// Stretches of the brightness's DC scan decoded behind a break kept to look
// for the scene shot again, and the MCUs of each (after the few a decoder
// needs to fall in step behind a join).
constexpr size_t kProgressiveStretchesKept = 1024;
constexpr uint64_t kProgressiveStretchSkipped = 4, kProgressiveStretchMcus = 64;
// How much of the picture is read to find its header first.
constexpr uint64_t kHeaderReach = uint64_t{1} << 20;

struct TProgressiveBoundary {
  size_t unit = 0;
  TProgressiveState state;
};

// Where a join lies in the picture; none for a join between two scans.
struct TProgressiveJoin {
  bool inBlock = false;
  TProgressiveWalker::TJoinCell cell;
};

// One stream walked as far as it goes: where its break may lie.
struct TProgressiveLevel {
  std::vector<TStreamUnit> units;
  std::vector<TProgressiveBoundary> boundaries;  // of units the walk entered, in order
  TProgressiveWalker::TTrail trail;
  size_t firstBreakable = 1;  // a break lies at or behind this unit
  size_t badUnit = 0;         // the walk stopped in this unit
  size_t pieces = 1;
  std::vector<TProgressiveJoin> joins;  // of each piece behind the first
  std::vector<TMcuBrightness> brightness;  // valid below the walk's dcMcus
  // How far a partial continuation went in step: scans begun, bytes walked.
  int scansCrossed = 0;
  uint64_t walked = 0;
};

// A cluster behind a break in the DC scan that decoded a stretch of the
// picture at 1/8 scale.
struct TProgressiveStretch {
  uint64_t cluster = 0;
  std::vector<TMcuBrightness> mcus;
};

bool PartialAhead(const TProgressiveLevel& a, const TProgressiveLevel& b) {
  return a.scansCrossed != b.scansCrossed ? a.scansCrossed > b.scansCrossed : a.walked > b.walked;
}

class TProgressiveRebuilder {
 public:
  TProgressiveRebuilder(TRebuildSource& source, const TClusterGrid& grid, const TOwnedRanges& owned,
                        uint64_t start, const TRebuildLimits& limits,
                        std::span<const uint64_t> farHeads)
      : source_(source), grid_(grid), owned_(owned), start_(start), limits_(limits),
        farHeads_(farHeads.begin(), farHeads.end()) {}

  TRebuildResult Run() {
    if (!grid_.OnGrid(start_))
      return Stop(TRebuildOutcome::NotRebuildable, "it does not start on a cluster");
    if (!ReadHeader()) return result_;
    walker_ = std::make_unique<TProgressiveWalker>(
        std::span<const uint8_t>(header_).first(chain_.imageDataOffset), chain_,
        [this](size_t i) { return Feed(i); });
    if (!walker_->Supported()) return Stop(TRebuildOutcome::NotRebuildable, walker_->Why());
    walker_->OnBoundary([this](size_t unit, const TProgressiveState& state) {
      recorded_.push_back(TProgressiveBoundary{unit, state});
    });

    // The clusters that follow the start, as long as they may be its own.
    const uint64_t dataAt = start_ + chain_.imageDataOffset;
    units_ = {TStreamUnit{start_, ClusterBytes(start_).size()}};
    extend_ = true;
    size_t dataUnit = 0;
    while (units_[dataUnit].offset + units_[dataUnit].length <= dataAt) {
      if (Feed(dataUnit + 1).empty())
        return Stop(TRebuildOutcome::GivenUp, "its header runs into bytes that are not its own");
      ++dataUnit;
    }
    recorded_.clear();
    walker_->Start(dataUnit, static_cast<size_t>(dataAt - units_[dataUnit].offset));
    const TWalkStatus status = walker_->Run();
    if (status == TWalkStatus::Finished) {
      const std::vector<TByteRange> pieces = Pieces();
      uint64_t total = 0;
      const std::vector<std::span<const uint8_t>> spans = Spans(total);
      result_.decodedBytes += total;
      const TProbeResult probe = ProbeJpeg(spans);
      if (!probe.Whole() || probe.stop.streamOffset != total)
        return Stop(TRebuildOutcome::GivenUp,
                    "libjpeg finds fault where the image data look whole: " +
                        (probe.message.empty() ? std::string("coefficients left without their last bits")
                                               : probe.message));
      result_.outcome = TRebuildOutcome::Whole;
      result_.pieces = pieces;
      return result_;
    }
    TProgressiveLevel level;
    level.units = units_;
    level.boundaries = std::move(recorded_);
    level.trail = walker_->Trail();
    level.brightness = walker_->Brightness();
    level.firstBreakable = dataUnit + 1;
    level.badUnit = walker_->State().unit;
    Search(level);

    const TJoinDecision decision = DecideJoinWithSize(passed_, budgetSpent_ || headsCut_,
                                                      limits_.recordedSize, grid_.clusterSize);
    if (decision.verdict != TJoinVerdict::Taken) {
      result_.noneFitted =
          decision.verdict == TJoinVerdict::NoneFits && !budgetSpent_ && !headsCut_;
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
  TRebuildResult Stop(TRebuildOutcome outcome, std::string reason) {
    result_.limitReached = budgetSpent_ || headsCut_;
    result_.outcome = outcome;
    result_.reason = std::move(reason);
    result_.pieces.clear();
    return result_;
  }

  uint32_t ClusterSize() const { return grid_.clusterSize; }

  bool ReadHeader() {
    uint64_t reach = std::min<uint64_t>(kHeaderReach, limits_.maxPictureSize);
    for (;;) {
      const std::span<const uint8_t> head = source_.Bytes(start_, reach);
      header_.assign(head.begin(), head.end());
      chain_ = CheckSegmentChain(header_);
      if (chain_.status != TChainStatus::Truncated || reach >= limits_.maxPictureSize ||
          head.size() < reach)
        break;
      reach = limits_.maxPictureSize;
    }
    if (chain_.status == TChainStatus::Truncated) {
      Stop(TRebuildOutcome::NotRebuildable, "its header does not lie in one piece");
      return false;
    }
    if (chain_.status == TChainStatus::Malformed) {
      Stop(TRebuildOutcome::NotRebuildable, "its header is damaged: " + chain_.problem);
      return false;
    }
    if (!chain_.frame.Progressive()) {
      Stop(TRebuildOutcome::NotRebuildable, "it is not a progressive picture");
      return false;
    }
    if (!chain_.frame.HuffmanCoded()) {
      Stop(TRebuildOutcome::NotRebuildable, "only Huffman-coded pictures are rebuilt");
      return false;
    }
    header_.resize(chain_.imageDataOffset);
    return true;
  }

  // The cluster at `offset` (fewer bytes at the volume's end). Inside the
  // window it is read in place; outside it is kept here, so that the walker
  // and libjpeg can hold it while a candidate is looked at.
  std::span<const uint8_t> ClusterBytes(uint64_t offset) {
    const uint64_t end = source_.VolumeEnd();
    if (offset >= end) return {};
    const uint64_t length = std::min<uint64_t>(ClusterSize(), end - offset);
    const TVolumeView& window = source_.Window();
    if (offset >= window.base && offset + length <= window.End())
      return window.Slice(offset, length);
    const auto known = kept_.find(offset);
    if (known != kept_.end()) return known->second;
    const std::span<const uint8_t> bytes = source_.Bytes(offset, length);
    keptBytes_ += bytes.size();
    return kept_.emplace(offset, std::vector<uint8_t>(bytes.begin(), bytes.end())).first->second;
  }

  // Between candidates: nothing holds a kept cluster then.
  void TrimKept() {
    if (keptBytes_ <= kKeptFarBytes) return;
    kept_.clear();
    keptBytes_ = 0;
  }

  // Whether a cluster can hold a progressive picture's image data: no marker
  // that image data and the segments between scans never hold, neither one
  // byte value throughout nor text. Its entropy says nothing: the refining
  // scans of a smooth picture carry far fewer than 8 bits a byte.
  bool Passes(uint64_t cluster) {
    // Header bytes are no image data: only what follows them is screened.
    const uint64_t dataAt = start_ + chain_.imageDataOffset;
    if (cluster < dataAt) {
      const std::span<const uint8_t> bytes = ClusterBytes(cluster);
      const uint64_t skip = dataAt - cluster;
      return skip >= bytes.size() || Classified(bytes.subspan(static_cast<size_t>(skip)));
    }
    const auto known = screened_.find(cluster);
    if (known != screened_.end()) return known->second;
    return screened_[cluster] = Classified(ClusterBytes(cluster));
  }

  static bool Classified(std::span<const uint8_t> bytes) {
    const TClassSet classes = ClassifyClusterBytes(bytes);
    const TClassSet refused = ClassBit(TClusterClass::Marker) | ClassBit(TClusterClass::Constant) |
                              ClassBit(TClusterClass::Text);
    return !(classes & refused);
  }

  // Unit i of the stream being walked: those listed, then the clusters that
  // follow the last one as long as they may be the picture's.
  std::span<const uint8_t> Feed(size_t i) {
    if (i < units_.size()) return ClusterBytes(units_[i].offset).first(units_[i].length);
    if (!extend_ || i != units_.size() || units_.empty()) return {};
    uint64_t stream = 0;
    for (const TStreamUnit& u : units_) stream += u.length;
    const TStreamUnit& last = units_.back();
    const uint64_t next = last.offset + last.length;
    if (stream >= limits_.maxPictureSize || !grid_.OnGrid(next) || next >= source_.VolumeEnd() ||
        owned_.Overlaps(next, ClusterSize()))
      return {};
    if (!Passes(next)) return {};
    const std::span<const uint8_t> bytes = ClusterBytes(next);
    if (bytes.empty()) return {};
    units_.push_back(TStreamUnit{next, bytes.size()});
    return bytes;
  }

  // The stream in units_ up to the walker's position, as spans.
  std::vector<std::span<const uint8_t>> Spans(uint64_t& total) {
    const TProgressiveState& end = walker_->State();
    std::vector<std::span<const uint8_t>> spans;
    total = 0;
    for (size_t i = 0; i <= end.unit && i < units_.size(); ++i) {
      const uint64_t length = i == end.unit ? end.offset : units_[i].length;
      if (length == 0) continue;
      spans.push_back(ClusterBytes(units_[i].offset).first(static_cast<size_t>(length)));
      total += length;
    }
    return spans;
  }

  std::vector<TByteRange> Pieces() const {
    const TProgressiveState& end = walker_->State();
    return StreamPieces(units_, end.unit, end.offset);
  }

  // A join in a first DC scan that does not hold the brightness has no
  // scene measure to guard it (see SceneShotAgain): it counts as one between
  // scans.
  TProgressiveJoin JoinOf(const TProgressiveState& state) const {
    TProgressiveJoin join;
    const bool unguarded = state.inScan && state.scan.ss == 0 && state.scan.ah == 0 &&
                           !walker_->InBrightnessScan(state);
    join.inBlock = !unguarded && walker_->JoinCell(state, join.cell);
    return join;
  }

  // The picture at 1/8 scale that the level's stream up to `boundary` and
  // the walk from there make, as far as the walk decoded the DC scan.
  std::vector<TMcuBrightness> Picture(const TProgressiveLevel& level,
                                      const TProgressiveBoundary& boundary) const {
    const uint64_t join = walker_->InBrightnessScan(boundary.state) ? boundary.state.mcu
                                                                     : boundary.state.dcMcus;
    const uint64_t own = std::min<uint64_t>(join, level.brightness.size());
    std::vector<TMcuBrightness> picture(level.brightness.begin(),
                                        level.brightness.begin() + static_cast<std::ptrdiff_t>(own));
    const std::vector<TMcuBrightness>& walked = walker_->Brightness();
    const uint64_t end = std::min<uint64_t>(walker_->State().dcMcus, walked.size());
    if (own == join && end > join)
      picture.insert(picture.end(), walked.begin() + static_cast<std::ptrdiff_t>(join),
                     walked.begin() + static_cast<std::ptrdiff_t>(end));
    return picture;
  }

  // Whether a stretch of image data outside the chosen pieces, decoded from
  // a break in the DC scan, shows the scene of the picture they make (see
  // scene_likeness.h): shots of one burst lie here, and the continuation
  // that fits may be another shot's. Behind a break in the DC scan a
  // sibling's tail decodes in step through every later scan (no later scan
  // depends on the DC scan's bits), so its presence is all that tells. A
  // copy of the picture's own bytes is no other shot.
  bool SceneShotAgain(size_t chosen) {
    const std::vector<TByteRange>& pieces = passed_[chosen].pieces;
    const std::vector<TMcuBrightness>& picture = passedPictures_[chosen];
    if (picture.size() < kLeastLikenessMcus || stretches_.empty()) return false;
    const TSceneLikeness likeness(picture, TLikenessLayout{walker_->BlocksAcross(), walker_->Colours()});
    std::vector<uint8_t> bytes;
    for (const TByteRange& p : pieces) {
      for (uint64_t at = p.offset; at < p.offset + p.length; at += ClusterSize()) {
        const std::span<const uint8_t> cluster = ClusterBytes(at).first(
            static_cast<size_t>(std::min<uint64_t>(ClusterSize(), p.offset + p.length - at)));
        bytes.insert(bytes.end(), cluster.begin(), cluster.end());
      }
    }
    for (const TProgressiveStretch& stretch : stretches_) {
      const bool own = std::any_of(pieces.begin(), pieces.end(), [&](const TByteRange& p) {
        return stretch.cluster >= p.offset && stretch.cluster < p.offset + p.length;
      });
      if (own || likeness.Best(stretch.mcus).ratio > kSameScene) continue;
      if (!IsCopy(ClusterBytes(stretch.cluster), bytes)) return true;
    }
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

  // The decoded picture's layout with the join's cells as its MCUs.
  TSeamGeometry SeamGeometry(const TProgressiveWalker::TJoinCell& cell) const {
    TSeamGeometry g;
    g.width = chain_.frame.width;
    g.height = chain_.frame.height;
    const std::vector<TFrameComponent>& components = chain_.frame.components;
    g.components = components.size() == 3 ? 3 : 1;
    g.mcuWidth = cell.cellWidth;
    g.mcuHeight = cell.cellHeight;
    if (g.components == 3) {
      int hMax = 1, vMax = 1;
      for (const TFrameComponent& c : components) {
        hMax = std::max<int>(hMax, c.h);
        vMax = std::max<int>(vMax, c.v);
      }
      for (size_t c = 0; c < 3; ++c) {
        g.stepX[c] = static_cast<unsigned>(hMax / std::max<int>(1, components[c].h));
        g.stepY[c] = static_cast<unsigned>(vMax / std::max<int>(1, components[c].v));
      }
    }
    return g;
  }

  // libjpeg decodes the stream in units_, fed cluster by cluster, whole to
  // its last byte, and the seam at each join inside a scan is measured on
  // full-resolution rows around it. A join between two scans leaves no seam
  // in the pixels, and behind the first scans a sibling shot's later scans
  // would decode in step: such a candidate is not measurable, never taken
  // (it still counts against any other). False when libjpeg does not find
  // the picture whole, or the decoding budget is spent.
  bool Measure(const std::vector<TByteRange>& pieces, const std::vector<TProgressiveJoin>& joins,
               TJoinCandidate& candidate) {
    uint64_t total = 0;
    const std::vector<std::span<const uint8_t>> spans = Spans(total);
    candidate.pieces = pieces;
    const size_t components = chain_.frame.components.size();
    candidate.measurable = components == 1 || components == 3;
    candidate.score = 0;
    auto spend = [&]() {
      if (result_.decodedBytes + total > limits_.decodedBytes) {
        budgetSpent_ = true;
        return false;
      }
      result_.decodedBytes += total;
      return true;
    };
    bool decoded = false;
    for (const TProgressiveJoin& join : joins) {
      if (!join.inBlock) {
        candidate.measurable = false;
        continue;
      }
      const TSeamGeometry geometry = SeamGeometry(join.cell);
      const auto [first, end] = SeamRows(geometry, join.cell.index);
      std::vector<uint8_t> rows;
      TProbeOptions options;
      options.fullScale = true;
      options.firstRow = first;
      options.endRow = end;
      options.onRow = [&rows](unsigned, std::span<const uint8_t> row) {
        rows.insert(rows.end(), row.begin(), row.end());
        return true;
      };
      if (!spend()) return false;
      const TProbeResult probe = ProbeJpeg(spans, options);
      if (!probe.Whole() || probe.stop.streamOffset != total) return false;
      decoded = true;
      if (!candidate.measurable) continue;
      const TJoinSeam seam = MeasureJoinSeam(geometry, rows, join.cell.index);
      candidate.measurable = candidate.measurable && seam.measurable;
      candidate.score = std::max(candidate.score, seam.score);
    }
    if (!decoded) {
      if (!spend()) return false;
      const TProbeResult probe = ProbeJpeg(spans);
      if (!probe.Whole() || probe.stop.streamOffset != total) return false;
    }
    return true;
  }

  // The breaks of a level to try, latest first: the walk stops at or behind
  // its break.
  std::vector<const TProgressiveBoundary*> Breaks(const TProgressiveLevel& level) const {
    std::vector<const TProgressiveBoundary*> breaks;
    for (auto it = level.boundaries.rbegin(); it != level.boundaries.rend(); ++it) {
      if (breaks.size() >= limits_.breakCandidates) break;
      if (it->unit > level.badUnit || it->unit < level.firstBreakable) continue;
      if (it->unit > level.units.size()) continue;
      breaks.push_back(&*it);
    }
    return breaks;
  }

  // Walks the level's stream on from `boundary` over the clusters from
  // `cluster` on. Continuations that reach the end marker and that libjpeg
  // finds whole go to passed_; those that walk in step for a while and then
  // stop may be a middle piece and go to `partials`.
  void TryContinuation(const TProgressiveLevel& level, const TProgressiveBoundary& boundary,
                       uint64_t cluster, std::vector<TProgressiveLevel>& partials) {
    ++result_.continuationsTried;
    TrimKept();
    const size_t b = boundary.unit;
    units_.assign(level.units.begin(), level.units.begin() + static_cast<std::ptrdiff_t>(b));
    units_.push_back(TStreamUnit{cluster, ClusterBytes(cluster).size()});
    extend_ = true;
    walker_->Restore(boundary.state, level.trail);
    recorded_.clear();
    const TWalkStatus status = walker_->Run();
    std::vector<TProgressiveJoin> joins = level.joins;
    joins.push_back(JoinOf(boundary.state));
    if (walker_->InBrightnessScan(boundary.state) && stretches_.size() < kProgressiveStretchesKept) {
      const std::vector<TMcuBrightness>& walked = walker_->Brightness();
      const uint64_t end = std::min<uint64_t>(walker_->State().dcMcus, walked.size());
      const uint64_t from = std::min(boundary.state.mcu + kProgressiveStretchSkipped, end);
      const uint64_t to = std::min(from + kProgressiveStretchMcus, end);
      if (to - from >= kLeastLikenessMcus)
        stretches_.push_back(TProgressiveStretch{
            cluster, std::vector<TMcuBrightness>(walked.begin() + static_cast<std::ptrdiff_t>(from),
                                                 walked.begin() + static_cast<std::ptrdiff_t>(to))});
    }
    if (status == TWalkStatus::Finished) {
      const std::vector<TByteRange> pieces = Pieces();
      const bool known = std::any_of(passed_.begin(), passed_.end(),
                                     [&](const TJoinCandidate& c) { return c.pieces == pieces; });
      if (pieces.size() > limits_.maxPieces || known) return;
      TJoinCandidate candidate;
      if (Measure(pieces, joins, candidate)) {
        passed_.push_back(std::move(candidate));
        passedPictures_.push_back(Picture(level, boundary));
      }
      return;
    }
    // In step over the whole first cluster at least: perhaps a middle piece.
    const TProgressiveState& end = walker_->State();
    if (level.pieces + 2 > limits_.maxPieces || end.unit <= b) return;
    TProgressiveLevel partial;
    partial.scansCrossed = end.scans - boundary.state.scans;
    partial.walked = end.stream - boundary.state.stream;
    if (partials.size() >= kProgressivePartials && !PartialAhead(partial, partials.back())) return;
    partial.units = units_;
    partial.boundaries = std::move(recorded_);
    partial.trail = walker_->Trail();
    partial.brightness = Picture(level, boundary);
    partial.firstBreakable = b + 1;
    partial.badUnit = end.unit;
    partial.pieces = level.pieces + 1;
    partial.joins = std::move(joins);
    partials.push_back(std::move(partial));
    std::stable_sort(partials.begin(), partials.end(), PartialAhead);
    if (partials.size() > kProgressivePartials) partials.pop_back();
  }

  bool InLevel(const TProgressiveLevel& level, size_t b, uint64_t cluster) const {
    for (size_t i = 0; i < b && i < level.units.size(); ++i)
      if (cluster >= level.units[i].offset && cluster < level.units[i].offset + level.units[i].length)
        return true;
    return false;
  }

  // Every continuation of one break within the limits: the clusters right
  // behind it first, then (`sweepFar`) the heads of runs anywhere on the
  // volume, nearest first.
  void TryBreak(const TProgressiveLevel& level, const TProgressiveBoundary& boundary,
                std::vector<TProgressiveLevel>& partials, bool sweepFar) {
    const size_t b = boundary.unit;
    const uint64_t prefixEnd = level.units[b - 1].offset + level.units[b - 1].length;
    std::set<uint64_t> tried;
    size_t screened = 0;
    for (uint64_t next = prefixEnd + ClusterSize();; next += ClusterSize()) {
      if (budgetSpent_) return;
      if (next - prefixEnd > limits_.searchDistance || next >= grid_.end ||
          next >= source_.VolumeEnd())
        break;
      if (owned_.Overlaps(next, ClusterSize()) || InLevel(level, b, next)) continue;
      if (screened++ >= limits_.screenedClusters) break;
      ++result_.clustersScreened;
      tried.insert(next);
      if (!Passes(next)) continue;
      TryContinuation(level, boundary, next, partials);
    }
    if (!sweepFar) return;
    std::vector<uint64_t> heads = farHeads_;
    auto distance = [prefixEnd](uint64_t h) { return h > prefixEnd ? h - prefixEnd : prefixEnd - h; };
    std::stable_sort(heads.begin(), heads.end(),
                     [&](uint64_t a, uint64_t c) { return distance(a) < distance(c); });
    size_t far = 0;
    for (const uint64_t head : heads) {
      if (budgetSpent_) return;
      if (tried.count(head) || head == prefixEnd || !grid_.OnGrid(head) ||
          head >= source_.VolumeEnd() || owned_.Overlaps(head, ClusterSize()) ||
          InLevel(level, b, head))
        continue;
      if (far++ >= kFarHeadsPerBreak) {
        headsCut_ = true;
        return;
      }
      ++result_.clustersScreened;
      tried.insert(head);
      if (!Passes(head)) continue;
      TryContinuation(level, boundary, head, partials);
    }
  }

  // The breaks of a level; its partial continuations (a piece more) are
  // followed only when no continuation of fewer pieces fits.
  void Search(const TProgressiveLevel& level) {
    std::vector<TProgressiveLevel> partials;
    size_t tried = 0;
    for (const TProgressiveBoundary* boundary : Breaks(level)) {
      ++result_.breaksTried;
      TryBreak(level, *boundary, partials, tried++ < kFarSweptBreaks);
      if (budgetSpent_) return;
    }
    if (AnyFits()) return;
    for (const TProgressiveLevel& partial : partials) {
      Search(partial);
      if (budgetSpent_) return;
    }
  }

  bool AnyFits() const {
    return std::any_of(passed_.begin(), passed_.end(), [](const TJoinCandidate& c) {
      return c.measurable && c.score <= kFitsScore;
    });
  }

  TRebuildSource& source_;
  const TClusterGrid& grid_;
  const TOwnedRanges& owned_;
  const uint64_t start_;
  const TRebuildLimits& limits_;
  const std::vector<uint64_t> farHeads_;
  TRebuildResult result_;
  std::vector<uint8_t> header_;
  TSegmentChain chain_;
  std::unique_ptr<TProgressiveWalker> walker_;
  std::vector<TStreamUnit> units_;
  bool extend_ = false;
  std::vector<TProgressiveBoundary> recorded_;
  std::map<uint64_t, std::vector<uint8_t>> kept_;
  size_t keptBytes_ = 0;
  std::map<uint64_t, bool> screened_;
  std::vector<TJoinCandidate> passed_;
  std::vector<std::vector<TMcuBrightness>> passedPictures_;  // the picture each makes at 1/8 scale
  std::vector<TProgressiveStretch> stretches_;
  bool budgetSpent_ = false;
  bool headsCut_ = false;
};

}  // namespace

TRebuildResult RebuildProgressive(TRebuildSource& source, const TClusterGrid& grid,
                                  const TOwnedRanges& owned, uint64_t start,
                                  const TRebuildLimits& limits,
                                  std::span<const uint64_t> farHeads) {
  return TProgressiveRebuilder(source, grid, owned, start, limits, farHeads).Run();
}

}  // namespace bw
