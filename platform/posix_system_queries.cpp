/*
 * Puts the free same-volume and device functions behind the ISystemQueries interface, passing each
 * one the stored system paths.
 */
#include "platform/posix_system_queries.h"

#include "platform/same_volume.h"

namespace bw {

bool TPosixSystemQueries::FolderIsOnVolume(const std::string& folder, const std::string& source) {
  return bw::FolderIsOnVolume(folder, source, paths_);
}

bool TPosixSystemQueries::IsMountedReadWrite(const std::string& source) {
  return bw::IsMountedReadWrite(source, paths_);
}

std::string TPosixSystemQueries::DeviceHoldingPath(const std::string& path) {
  return DeviceNameHoldingPath(path, paths_);
}

}  // namespace bw
