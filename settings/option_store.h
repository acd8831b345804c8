#pragma once
// The recovery options of the Settings page in the settings file: section
// "main", one key per control, named after the control. A check box holds a
// boolean, a radio group the index of its selected item (-1: none).
#include <cstdint>
#include <string_view>

#include "settings/settings_file.h"

namespace bw {

inline constexpr std::string_view kOptionSection = "main";

// The index a radio group of `itemCount` items accepts for `index`: below -1
// is -1 (nothing selected), past the last item is the last item.
int32_t ClampItemIndex(int32_t index, int32_t itemCount);

class TOptionStore {
 public:
  explicit TOptionStore(TSettingsFile& settings) : settings_(settings) {}

  // The stored state; false when absent or not an integer.
  bool LoadCheckBox(std::string_view controlName) const;
  // The stored index clamped to the group's items; 0 when absent or not an integer.
  int32_t LoadRadioGroup(std::string_view controlName, int32_t itemCount) const;

  // Store the state and write the file (a failed write is reported by the
  // settings file, and the value stays in memory).
  void SaveCheckBox(std::string_view controlName, bool checked);
  void SaveRadioGroup(std::string_view controlName, int32_t itemIndex);

 private:
  TSettingsFile& settings_;
};

}  // namespace bw
