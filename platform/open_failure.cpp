#include "platform/open_failure.h"

#include <cerrno>
#include <system_error>

namespace bw {

std::string OpenFailureCause(int error, bool isRoot) {
  std::string cause = std::error_code(error, std::generic_category()).message();
  if (error != EACCES && error != EPERM) return cause;
  // Root has every permission the files grant: a refusal comes from
  // elsewhere, and the hint for ordinary users would only mislead.
  if (isRoot)
    return cause +
           " — The system refused access to this device, even to the administrator (a container "
           "or a security policy may forbid it).";
  return cause + " — run as root, or join the disk group";
}


}  // namespace bw
