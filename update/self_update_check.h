#pragma once
// Whether this program may replace its own files. Only when the build allows
// it, a key is there to check downloads with, the program does not lie in an
// installation folder (a copy under /usr belongs to the package manager, even
// when root runs it), and the program's folder and file belong to the
// effective user and cannot be written by the group or others (so that nobody
// else can swap a file in between the download and the replacement).
// Otherwise the update check only looks at the version. The facts are
// gathered by ProbeSelfUpdate; the decision is a pure function of them.
#include <string>
#include <vector>

namespace bw {

struct TSelfUpdateFacts {
  bool buildAllows = false;  // BRINDLEWICK_SELF_UPDATE
  bool hasKey = false;       // a public key to check what arrives
  std::string programFolder;
  std::string programFile;
  std::vector<std::string> installationFolders;  // InstallationFolders() outside tests
  bool folderGuarded = false;  // owned by the effective user, not writable by group or others
  bool programGuarded = false;
};

bool MayReplaceItself(const TSelfUpdateFacts& facts);

// `given` with the two paths resolved (symbolic links, "..") and their
// ownership looked up; the installation folders are resolved as well, so that
// a link to or from one cannot hide an installed copy.
TSelfUpdateFacts ProbeSelfUpdate(TSelfUpdateFacts given);

}  // namespace bw
