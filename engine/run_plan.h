#pragma once
// Everything decided before a scan, in one function for both front ends:
// the source is checked and opened, the output folder is asked for, checked
// against the scanned device and created, the report path is checked, the
// job's options are filled and the warnings gathered. Refusals throw
// ERunRefused with the sentence for the user, so the window and the command
// line refuse the same things with the same words.
//
// The order: source, open, output folder, report, output folder created. The
// window asks for the folder only once the drive has opened, so that a drive
// that cannot be read is said before any folder is chosen.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/file_owner.h"
#include "engine/recovery_options.h"
#include "platform/system_queries.h"
#include "platform/volume.h"

namespace bw {

// The source passed its checks but cannot be opened; what() is the sentence
// for the user with the system's cause (VolumeOpenFailureText).
class ESourceUnreadable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TRunRequest {
  std::string source;  // the device or image to scan
  // The letter of the drive item the source was chosen by; 0: the source is
  // given by its path.
  char driveLetter = 0;
  TOriginFilter originFilter = TOriginFilter::All;
  TSortMode sortMode = TSortMode::None;
  bool deep = false;
  bool originalNames = false;
  std::string report;  // empty: no report
  uint32_t blockSize = 0;
  std::optional<TFileOwner> outputOwner;
};

struct TRunPlan {
  // The source opened read-only, for the job to scan; null when the plan
  // was made without an open step (the job then opens the source).
  std::unique_ptr<IVolume> volume;
  TRecoveryOptions options;
  std::string reportPath;  // checked, not created; empty: no report
  // The source is mounted read-write: the scan may go ahead, but the user
  // should know the risk (MountedReadWriteWarning).
  std::optional<std::string> mountedWarning;
};

// The two steps a front end does its own way.
struct TPlanSteps {
  // Opens the source read-only; the window runs it off its own thread, as it
  // may wait for the user. Empty: the source is not opened here.
  std::function<TOpenOutcome(const std::string& source)> open;
  // The output folder as the user gives it, asked once the source is open;
  // none: the user gave up, and no plan is made.
  std::function<std::optional<std::string>()> outputFolder;
  // Whether the process runs as root, for the hint of a failed open.
  bool isRoot = false;
};

std::optional<TRunPlan> PlanRun(const TRunRequest& request, ISystemQueries& system,
                                const TPlanSteps& steps);

}  // namespace bw
