#pragma once
// The user a root run works for. Started with sudo or pkexec, the program
// runs as root on behalf of the user who started it; sudo names that user in
// SUDO_UID, pkexec in PKEXEC_UID. What the program creates goes to that user,
// and what it opens on the desktop opens as that user.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "common/file_owner.h"

namespace bw {

struct TInvokingUser {
  TFileOwner owner;  // the user's id and primary group
  std::string name;
  std::string home;
};

// The account of a user id; nothing when there is none.
using TUserLookup = std::function<std::optional<TInvokingUser>(uid_t uid)>;

// Only when the process runs as root (effective id 0): the user whose id
// SUDO_UID holds, else PKEXEC_UID, when that is a plain decimal id other than
// root's and the account exists. The values are null when unset.
// SUDO_UID goes first because it is always the later of the two when both
// are set: pkexec starts its program with an environment of its own making,
// which never carries SUDO_UID on, while sudo keeps the caller's variables
// when told to (-E), a PKEXEC_UID of an earlier pkexec among them. This is
// the only place that decides; the window and the command line both ask it.
std::optional<TInvokingUser> InvokingUserFrom(uid_t effectiveUid, const char* sudoUid,
                                              const char* pkexecUid, const TUserLookup& lookUp);

// The account database's entry for a user id.
std::optional<TInvokingUser> LookUpUser(uid_t uid);

// InvokingUserFrom over this process.
std::optional<TInvokingUser> InvokingUser();

}  // namespace bw
