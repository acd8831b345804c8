#pragma once
// The system queries answered from sysfs, the mount table and stat().
#include "platform/system_paths.h"
#include "platform/system_queries.h"

namespace bw {

class TPosixSystemQueries final : public ISystemQueries {
 public:
  explicit TPosixSystemQueries(TSystemPaths paths = {}) : paths_(std::move(paths)) {}
  bool FolderIsOnVolume(const std::string& folder, const std::string& source) override;
  bool IsMountedReadWrite(const std::string& source) override;
  std::string DeviceHoldingPath(const std::string& path) override;

 private:
  TSystemPaths paths_;
};

}  // namespace bw
