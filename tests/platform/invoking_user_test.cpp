// The user a root run works for, and programs started for that user.
#include "platform/invoking_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_shell.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

// Account lookup that knows only uids 1000 and 1001, both with gid 100 and home "/home/u<uid>".
// Every other uid, 0 and 4242 included, has no account.
std::optional<TInvokingUser> FakeAccounts(uid_t uid) {
  if (uid != 1000 && uid != 1001) return std::nullopt;
  return TInvokingUser{{uid, 100}, "user" + std::to_string(uid), "/home/u" + std::to_string(uid)};
}

TEST(InvokingUser, OnlyARootRunNamesTheUserWhoStartedIt) {
  struct TCase {
    const char* what;
    uid_t effectiveUid;
    const char* sudoUid;
    const char* pkexecUid;
    // nullopt means no user may be found for this case.
    std::optional<uid_t> user;
  } cases[] = {
      {"sudo", 0, "1000", nullptr, 1000},
      {"pkexec", 0, nullptr, "1001", 1001},
      // pkexec never passes SUDO_UID on; sudo -E keeps an older PKEXEC_UID.
      {"sudo wins over pkexec", 0, "1000", "1001", 1000},
      {"a plain run as root", 0, nullptr, nullptr, std::nullopt},
      {"not root", 1000, "1000", nullptr, std::nullopt},
      {"root for root", 0, "0", nullptr, std::nullopt},
      {"no such account", 0, "4242", nullptr, std::nullopt},
      {"not a number", 0, "1000x", nullptr, std::nullopt},
      {"a sign", 0, "+1000", nullptr, std::nullopt},
      {"empty", 0, "", "1001", 1001},
      {"too large", 0, "99999999999999999999", nullptr, std::nullopt},
      {"the id of no user", 0, "4294967295", nullptr, std::nullopt},
  };
  // The sudo and pkexec values are passed as strings, with nullptr meaning unset. An empty sudo
  // value acts as unset, so the pkexec value is used. Malformed, signed, overflowing and all-ones
  // values, and the values 0 and 4242, give no user.
  for (const TCase& c : cases) {
    const std::optional<TInvokingUser> user =
        InvokingUserFrom(c.effectiveUid, c.sudoUid, c.pkexecUid, FakeAccounts);
    // ASSERT ends the test at the first case whose presence differs, so the dereferences below
    // only run when both sides hold a value.
    ASSERT_EQ(user.has_value(), c.user.has_value()) << c.what;
    if (user) {
      EXPECT_EQ(user->owner.uid, *c.user) << c.what;
      EXPECT_EQ(user->owner.gid, 100u) << c.what;
      EXPECT_EQ(user->home, "/home/u" + std::to_string(*c.user)) << c.what;
    }
  }
}

TEST(InvokingUser, ProgramsForTheUserGetItsHomeNameAndSessionWhereMissing) {
  const TInvokingUser user{{1000, 1000}, "anna", "/home/anna"};
  const std::vector<std::string> fromSudo = {"PATH=/usr/bin:/bin", "HOME=/root", "USER=root",
                                             "DISPLAY=:0", "LANG=de_DE.UTF-8"};
  // HOME and USER are replaced where they stand and the other entries keep their order. LOGNAME is
  // then appended, and with a runtime folder so are XDG_RUNTIME_DIR and a bus address under it:
  // "/run/user/1000" gives "unix:path=/run/user/1000/bus".
  EXPECT_EQ(UserEnvironment(fromSudo, user, "/run/user/1000"),
            (std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/home/anna", "USER=anna",
                                      "DISPLAY=:0", "LANG=de_DE.UTF-8", "LOGNAME=anna",
                                      "XDG_RUNTIME_DIR=/run/user/1000",
                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}));
  // A session that came along is kept; without a runtime folder none is made up.
  const std::vector<std::string> kept = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus",
                                         "XDG_RUNTIME_DIR=/run/user/1000"};
  // HOME and USER are absent here, so they are appended after the kept entries.
  EXPECT_EQ(UserEnvironment(kept, user, "/run/user/1000"),
            (std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus",
                                      "XDG_RUNTIME_DIR=/run/user/1000", "HOME=/home/anna",
                                      "USER=anna", "LOGNAME=anna"}));
  // An empty runtime folder adds no session variables.
  EXPECT_EQ(UserEnvironment({}, user, ""),
            (std::vector<std::string>{"HOME=/home/anna", "USER=anna", "LOGNAME=anna"}));
}

TEST(InvokingUser, AProgramStartedForTheUserRunsWithTheUsersIdsOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a program as another user needs root";
  // Uses the real account with id 65534 and skips where there is none.
  const std::optional<TInvokingUser> nobody = LookUpUser(65534);
  if (!nobody) GTEST_SKIP() << "no account with id 65534 here";
  test::TTempFolder dir;
  // Mode 0777 lets the child, running under the other account, create the report file here.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string report = dir / "report";
  // The report path arrives as $1, with "sh" filling $0. The script writes the uid, the gid, the
  // group list and HOME, one per line.
  const pid_t pid = SpawnAsUser(
      {"sh", "-c", "{ id -u; id -g; id -G; printf '%s\\n' \"$HOME\"; } > \"$1\"", "sh", report},
      UserEnvironment({"PATH=/usr/bin:/bin", "HOME=/root"}, *nobody, ""), *nobody);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(report);
  std::string uid, gid, groups, home;
  std::getline(in, uid);
  std::getline(in, gid);
  std::getline(in, groups);
  std::getline(in, home);
  EXPECT_EQ(uid, std::to_string(nobody->owner.uid));
  EXPECT_EQ(gid, std::to_string(nobody->owner.gid));
  // Group 0 must not appear after a space, and the next check rules it out at the start of the
  // list.
  EXPECT_EQ(groups.find(" 0"), std::string::npos) << groups;  // root's group is gone
  EXPECT_NE(groups.rfind("0 ", 0), 0u) << groups;
  EXPECT_EQ(home, nobody->home);
  struct stat info {};
  // The report is owned by the user, which shows the child created it under that uid.
  ASSERT_EQ(::stat(report.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody->owner.uid);

  // A program that cannot be found gives -1 instead of a pid.
  EXPECT_EQ(SpawnAsUser({"no-such-program-here"}, {"PATH=/usr/bin:/bin"}, *nobody), -1);
}

}  // namespace
}  // namespace bw
