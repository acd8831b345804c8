#pragma once
// What a run shows in the window, and what the user has chosen for it. The
// run controller reaches the window through this and nothing else; the
// window implements it. Texts arrive in English and the panel translates
// them at the moment it shows them.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/recovery_options.h"

namespace bw {

struct TDrive;

// The drive item chosen in the drive list: the letter and device kept with
// the item, not read back from its caption.
struct TDriveChoice {
  char letter = 0;
  std::string devicePath;
  QString caption;
};

// What the window's controls say for the next run, read at each start.
struct TRunChoices {
  std::optional<TDriveChoice> drive;  // none: the drive list is empty
  bool camera = false;                // chkCam
  bool software = false;              // chkApp
  std::optional<TSortMode> sortMode;  // grpSort; none: no item selected
  bool shutdown = false;              // chkShutdown
};

// The start button starts a run, or cancels the one that runs.
enum class TStartButtonRole { Start, Cancel };

class IRunPanel {
 public:
  virtual ~IRunPanel() = default;

  // The button's caption for its role, in the current language, and
  // whether it can be pressed.
  virtual void ShowStartButton(TStartButtonRole role, bool enabled) = 0;
  // The pictures restored so far.
  virtual void ShowRestoredCount(int32_t count) = 0;
  // The remaining time as given (its figures are not translated); none:
  // "Estimating...".
  virtual void ShowTimeRemaining(const std::optional<std::string>& text) = 0;
  // The status line (between two spaces) and the status bar.
  virtual void ShowRecoveryStatus(const std::string& englishText) = 0;
  // The status bar only.
  virtual void ShowStatus(const std::string& englishText) = 0;
  virtual void ShowProgressBar(int position) = 0;
  // The result lines under the drive list, hidden until the first run.
  virtual void ShowResultLines() = 0;
  // The drives a run can be started on, one item each, the first selected;
  // the keyboard focus goes to the list.
  virtual void ShowDrives(const std::vector<TDrive>& drives) = 0;

  virtual TRunChoices ReadChoices() = 0;
  // A run starts without a sort item selected: the sort choice selects
  // `mode` and stores it, as a click does.
  virtual void SelectSortMode(TSortMode mode) = 0;
};

}  // namespace bw
