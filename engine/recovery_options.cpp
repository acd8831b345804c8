/*
 * Maps the Settings page's controls to scan options: two check boxes give the origin filter, and a
 * sort item index gives the sort mode.
 */
#include "engine/recovery_options.h"

#include <stdexcept>

namespace bw {

TOriginFilter OriginFilterFromChecks(bool camera, bool software) {
  if (camera && software) return TOriginFilter::CameraOrSoftware;
  if (camera) return TOriginFilter::Camera;
  if (software) return TOriginFilter::Software;
  // With neither box checked, every picture is kept.
  return TOriginFilter::All;
}

TSortMode SortModeFromItemIndex(int itemIndex) {
  if (itemIndex < 0 || itemIndex > 3)
    throw std::out_of_range("a sort choice of 0 to 3 was expected, not " + std::to_string(itemIndex));
  return static_cast<TSortMode>(itemIndex);
}

}  // namespace bw
