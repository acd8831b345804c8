/*
 * Builds a TRunPlan in a fixed order: the source is checked and optionally opened, the output
 * folder is asked for, the report path is checked, and the output folder is created. The request's
 * fields are then copied into the options. Every failure throws; only a user giving up the folder
 * returns nullopt, with nothing created.
 */
#include "engine/run_plan.h"

#include "engine/open_failure_text.h"
#include "engine/run_checks.h"

namespace bw {

std::optional<TRunPlan> PlanRun(const TRunRequest& request, ISystemQueries& system,
                                const TPlanSteps& steps) {
  CheckSource(request.source, system);
  TRunPlan plan;
  if (steps.open) {
    TOpenOutcome outcome = steps.open(request.source);
    // A result other than Ok, or Ok without a volume, both count as unreadable.
    if (outcome.result != TOpenResult::Ok || !outcome.volume)
      throw ESourceUnreadable(VolumeOpenFailureText(outcome, steps.isRoot));
    plan.volume = std::move(outcome.volume);
  }

  const std::optional<std::string> output = steps.outputFolder();
  if (!output) return std::nullopt;
  // The report is checked before the output folder is created: a refused
  // report leaves nothing behind.
  if (!request.report.empty())
    plan.reportPath = CheckReportPath(request.report, request.source, system);
  plan.options.OutputFolder =
      PrepareOutputFolder(*output, request.source, system, request.outputOwner);
  if (system.IsMountedReadWrite(request.source))
    plan.mountedWarning = MountedReadWriteWarning(request.source);

  // With a letter the options carry only the letter, not the source path.
  if (request.driveLetter != 0)
    plan.options.DriveLetter = std::string(1, request.driveLetter);
  else
    plan.options.SourcePath = request.source;
  plan.options.OriginFilter = request.originFilter;
  plan.options.SortMode = request.sortMode;
  plan.options.Deep = request.deep;
  plan.options.OriginalNames = request.originalNames;
  plan.options.Report = !request.report.empty();
  plan.options.BlockSize = request.blockSize;
  plan.options.OutputOwner = request.outputOwner;
  return plan;
}

}  // namespace bw
