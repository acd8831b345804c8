/*
 * Decides which user a root run acts for. InvokingUserFrom checks the effective id, parses
 * SUDO_UID and then PKEXEC_UID as plain decimal ids, and hands the first valid non-root id to a
 * lookup function. LookUpUser is that function over the account database, and InvokingUser joins
 * both for this process.
 */
#include "platform/invoking_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace bw {
namespace {

std::optional<uid_t> PlainUserId(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  unsigned long long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(*c - '0');
    // Stops as soon as the value reaches uid_t's largest value, so an overlong run of digits gives
    // nothing instead of wrapping around.
    if (value >= static_cast<uid_t>(-1)) return std::nullopt;  // also (uid_t)-1, "no user"
  }
  return static_cast<uid_t>(value);
}

}  // namespace

std::optional<TInvokingUser> InvokingUserFrom(uid_t effectiveUid, const char* sudoUid,
                                              const char* pkexecUid, const TUserLookup& lookUp) {
  if (effectiveUid != 0) return std::nullopt;
  std::optional<uid_t> uid = PlainUserId(sudoUid);
  if (!uid) uid = PlainUserId(pkexecUid);
  // A SUDO_UID of "0" parses, so it does not fall back to PKEXEC_UID; it yields nothing.
  if (!uid || *uid == 0 || !lookUp) return std::nullopt;
  return lookUp(*uid);
}

std::optional<TInvokingUser> LookUpUser(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r answers ERANGE when the buffer is too small; the buffer doubles until the entry
  // fits.
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found == nullptr) return std::nullopt;
  TInvokingUser user;
  user.owner = {found->pw_uid, found->pw_gid};
  user.name = found->pw_name ? found->pw_name : "";
  user.home = found->pw_dir ? found->pw_dir : "";
  return user;
}

std::optional<TInvokingUser> InvokingUser() {
  return InvokingUserFrom(::geteuid(), std::getenv("SUDO_UID"), std::getenv("PKEXEC_UID"),
                          LookUpUser);
}

}  // namespace bw
