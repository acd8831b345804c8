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
#include <string>
#include <vector>

#include "engine/carve_log.h"
#include "engine/deep/film_frames.h"
#include "engine/deep/fragment_rebuild.h"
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
    TFrameCandidate frame;
    bool film = false;
  };

  size_t ReadInto(uint64_t offset, uint8_t* buffer, size_t length);
  std::vector<uint8_t> Read(uint64_t offset, size_t length);
  // The window of the volume from `offset` on, up to `length` bytes.
  TVolumeView Window(uint64_t offset, uint64_t length);
  void FindGeometry();
  const TClusterGrid* GridFor(uint64_t offset) const;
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
  TVolumeWindow main_;  // the reads made on the calling thread
  TJobPool pool_;
  const TCarveLog& log_;
  TPictureStorage& storage_;
  const std::atomic<bool>& abortRequested_;
  TRebuildLimits limits_;
  std::function<void(size_t, size_t)> onChecked_;
  std::vector<TGeometryVerdict> geometry_;
  TOwnedRanges owned_;
  TOwnedRanges headers_;  // header segments of the pictures examined
  TDeepCounts counts_;
  std::map<int32_t, std::string> standardStatus_;
  std::vector<TReportEntry> saved_;
  std::vector<TReportEntry> givenUp_;
};

}  // namespace bw
