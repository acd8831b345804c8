/*
 * Maps the controls of the Settings page to keys in the shared settings file; each save writes the
 * whole file at once.
 */
#include "settings/option_store.h"

#include <algorithm>

namespace bw {

int32_t ClampItemIndex(int32_t index, int32_t itemCount) {
  // With itemCount 3: 5 gives 2, -4 gives -1 and 1 stays 1. With itemCount 0, every index gives
  // -1.
  return std::max(-1, std::min(index, itemCount - 1));
}

bool TOptionStore::LoadCheckBox(std::string_view controlName) const {
  return settings_.Ini().ReadBool(kOptionSection, controlName, false);
}

int32_t TOptionStore::LoadRadioGroup(std::string_view controlName, int32_t itemCount) const {
  return ClampItemIndex(settings_.Ini().ReadInteger(kOptionSection, controlName, 0), itemCount);
}

void TOptionStore::SaveCheckBox(std::string_view controlName, bool checked) {
  settings_.Ini().WriteBool(kOptionSection, controlName, checked);
  settings_.Save();
}

void TOptionStore::SaveRadioGroup(std::string_view controlName, int32_t itemIndex) {
  settings_.Ini().WriteInteger(kOptionSection, controlName, itemIndex);
  settings_.Save();
}

}  // namespace bw
