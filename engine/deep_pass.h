#pragma once
// The second pass of a deep scan, after a completed standard scan: from what
// the first pass recorded it reads back only the stretches it needs, checks
// the pictures whose first segment the standard scan does not take and the
// standard carves that look broken, rebuilds pictures stored in pieces on
// volumes with clusters, and saves what it finds behind the standard scan's
// pictures, in the order of their first bytes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/carve_log.h"
#include "engine/deep/film_frames.h"
#include "engine/deep/fragment_rebuild.h"
#include "engine/deep/rebuild_source.h"
#include "engine/deep/volume_cluster_maps.h"
#include "engine/names/recorded_sizes.h"
#include "engine/job_pool.h"
#include "engine/picture_storage.h"
#include "engine/scan_report.h"
#include "engine/volume_read.h"
#include "engine/volume_window.h"
#include "platform/volume.h"

namespace bw {

struct TDeepCounts {
  uint64_t wideStart = 0;      // pictures saved that start with another first segment
  uint64_t rebuilt = 0;        // pictures saved from two or more pieces
  uint64_t givenUp = 0;        // broken pictures that could not be rebuilt
  uint64_t givenUpAtLimit = 0;  // of those, where a limit of the search ended it
  uint64_t filmSkipped = 0;    // video frames left out
  std::string rebuildSkipped;  // why no picture could be rebuilt, when so
};

class TDeepPass {
 public:
  // `storage` goes on numbering behind the standard scan's files. The
  // pictures are checked on `workers` threads (0: one per processor online);
  // what the pass finds does not depend on how many.
  TDeepPass(IVolume& volume, const TCarveLog& log, TPictureStorage& storage,
            const std::atomic<bool>& abortRequested, TRebuildLimits limits = {},
            size_t workers = 0);

  // Reads as the first pass does: damaged stretches are retried and read as
  // zeros (see Unreadable()). Throws EVolumeFailed when the volume can no
  // longer be read and EOutputFailed when a picture cannot be saved; returns
  // early on an abort.
  void Run();
  // Called after each candidate the pass has checked, with the count done
  // and the count of all; a rebuild can take seconds, so front ends show it.
  void OnChecked(std::function<void(size_t checked, size_t total)> checked) {
    onChecked_ = std::move(checked);
  }

  // The cluster maps the first pass made as it read the volume (without
  // them, a map is made by reading the volume once more when a picture
  // needs one). They must outlive Run().
  void UseClusterMaps(TVolumeClusterMaps* maps) { maps_ = maps; }

  // The file sizes the directory residue records by file start, taken
  // where they lie on this pass's cluster grid of their cluster size: a
  // picture rebuilt there must have that size (see recorded_size.h), and a
  // standard carve longer than it is checked again.
  void UseRecordedSizes(TRecordedSizes sizes) { recordedSizes_ = std::move(sizes); }

  const TDeepCounts& Counts() const { return counts_; }
  // What became of standard files, by number: "damaged" (a rebuild the
  // filter left out), "damaged; given up: <reason>" or "superseded by N".
  const std::map<int32_t, std::string>& StandardStatus() const { return standardStatus_; }
  // The files this pass saved, in order.
  const std::vector<TReportEntry>& Saved() const { return saved_; }
  // The pictures this pass gave up that have no standard file (those that
  // have one are marked damaged there, with the reason), in the order of
  // their first bytes.
  const std::vector<TReportEntry>& GivenUp() const { return givenUp_; }
  // What this pass could not read, in order; a standard file is never judged
  // damaged from bytes that read as zeros here.
  const std::vector<TUnreadableRange>& Unreadable() const { return unreadable_; }

 private:
  struct TCandidate {
    uint64_t start = 0;
    uint64_t end = 0;            // of the standard carve, else start
    int32_t standardNumber = 0;  // the standard file it was saved as, else 0
    bool wide = false;           // found only by the wide start test
  };
  struct TFound {
    TCandidate candidate;
    std::vector<TByteRange> pieces;
    uint64_t recordedSize = 0;  // what the rebuild was bound to
    TFrameCandidate frame;
    bool film = false;
  };

  size_t ReadInto(uint64_t offset, uint8_t* buffer, size_t length);
  std::vector<uint8_t> Read(uint64_t offset, size_t length);
  // The window of the volume from `offset` on, up to `length` bytes.
  TVolumeView Window(uint64_t offset, uint64_t length);
  void FindGeometry();
  const TClusterGrid* GridFor(uint64_t offset) const;
  // Where the rest of a picture in pieces may begin on `grid`: the heads of
  // runs of image data that no whole picture owns (cluster_map.h), mapped
  // once, when the first picture needs them.
  const std::vector<uint64_t>& ContinuationHeads(const TClusterGrid& grid);
  // A rebuild reads the stretch around `start` at once, any other cluster
  // when it needs it.
  TRebuildResult Rebuild(const TClusterGrid& grid, const TOwnedRanges& owned, uint64_t start,
                         const std::vector<uint64_t>* heads = nullptr,
                         const TRebuildLimits* limits = nullptr);
  // Pictures that no continuation fitted are tried once more with the
  // clusters at the other pictures' breaks.
  void RetryAtOtherBreaks(std::vector<TFound>& found);
  void Keep(const TCandidate& c, const TFrameCandidate& frame, uint64_t recordedSize,
            std::vector<TByteRange> pieces, std::vector<TFound>& found);
  // The recorded size of the file starting at `offset`; 0 when none holds.
  uint64_t RecordedSize(uint64_t offset) const;
  bool EndLooksWrong(TVolumeWindow& window, const TCarveRecord& carve) const;
  bool WalksWhole(TVolumeWindow& window, const TCarveRecord& carve) const;
  // Whether each complete carve listed may hold bytes that are not its
  // picture's: checked on the pool, each carve through a window of its own.
  std::vector<bool> SuspectCarves(const std::vector<size_t>& listed);
  std::vector<TByteRange> IndexedRanges(const TCarveRecord& carve);
  std::vector<TCandidate> Candidates();
  void Examine(const TCandidate& candidate, std::vector<TFound>& found);
  void ResolveConflicts(std::vector<TFound>& found);
  void Save(const TFound& found);
  // Counts a picture given up: marks its standard file damaged, unless this
  // pass read zeros inside it, or gives it a line of its own.
  void GiveUp(const TCandidate& candidate, const std::string& reason);
  // Marks a standard file damaged, with why when there is more to say,
  // unless this pass read zeros inside it.
  void MarkDamaged(const TCandidate& candidate, const std::string& why = {});

  IVolume& volume_;
  std::vector<TUnreadableRange> unreadable_;
  TVolumeClusterMaps* maps_ = nullptr;
  TVolumeWindow main_;  // the reads made on the calling thread
  TJobPool pool_;
  const TCarveLog& log_;
  TPictureStorage& storage_;
  const std::atomic<bool>& abortRequested_;
  TRebuildLimits limits_;
  TRecordedSizes recordedSizes_;
  std::function<void(size_t, size_t)> onChecked_;
  std::vector<TGeometryVerdict> geometry_;
  struct TRetry {
    TCandidate candidate;
    TFrameCandidate frame;
    uint64_t recordedSize = 0;
    std::string reason;
  };
  std::vector<TRetry> retries_;
  std::vector<uint64_t> clustersAtBreaks_;
  TOwnedRanges owned_;
  std::vector<std::pair<uint64_t, uint64_t>> wholeCarves_;  // offset, length
  std::map<std::pair<uint64_t, uint32_t>, std::vector<uint64_t>> heads_;  // by grid origin, size
  TOwnedRanges headers_;  // header segments of the pictures examined
  std::optional<TRebuildSource> rebuildSource_;  // its far clusters serve every rebuild
  TDeepCounts counts_;
  std::map<int32_t, std::string> standardStatus_;
  std::vector<TReportEntry> saved_;
  std::vector<TReportEntry> givenUp_;
};

}  // namespace bw
