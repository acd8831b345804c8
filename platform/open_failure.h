#pragma once
// Why a volume could not be opened, in words a user can act on.
#include <string>

namespace bw {

// The system's reason for an open failure; for a missing permission it says
// how to get it, or, for root, that the refusal comes from the system itself.
std::string OpenFailureCause(int error, bool isRoot);

}  // namespace bw
