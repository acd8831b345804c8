#pragma once
// A disk service that gives the prepared answer; when it grants, it opens the
// path it is asked for (or openInstead) read-only itself, as the real service
// would. Records every path it was asked for.
#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/disk_service.h"

namespace bw::test {

class TFakeDiskService : public IDiskService {
 public:
  TDiskServiceReply OpenReadOnly(const std::string& path) override {
    askedPaths.push_back(path);
    TDiskServiceReply reply;
    reply.answer = answer;
    if (answer == TDiskServiceAnswer::Opened) {
      const std::string& opened = openInstead.empty() ? path : openInstead;
      reply.fd = TUniqueFd(::open(opened.c_str(), O_RDONLY | O_CLOEXEC));
    }
    return reply;
  }

  TDiskServiceAnswer answer = TDiskServiceAnswer::Opened;
  std::string openInstead;
  std::vector<std::string> askedPaths;
};

}  // namespace bw::test
