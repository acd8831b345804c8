/*
 * Gathers the facts about where the program lies and decides from them alone whether it may
 * replace itself: ProbeSelfUpdate fills in the facts, and MayReplaceItself only reads them.
 */
#include "update/self_update_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/installation_folders.h"

namespace bw {
namespace {

bool Guarded(const std::string& path) {
  struct stat facts {};
  // A path that cannot be examined counts as not guarded; stat follows links, so the owner and
  // mode of the target are judged.
  if (::stat(path.c_str(), &facts) != 0) return false;
  return facts.st_uid == ::geteuid() && (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Resolved(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  // weakly_canonical also accepts a tail that does not exist; on error the path is kept as given.
  const auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

}  // namespace

bool MayReplaceItself(const TSelfUpdateFacts& facts) {
  if (!facts.buildAllows || !facts.hasKey) return false;
  if (facts.programFolder.empty() || facts.programFile.empty()) return false;
  if (IsInsideAnyFolder(facts.programFolder, facts.installationFolders) ||
      IsInsideAnyFolder(facts.programFile, facts.installationFolders))
    return false;
  return facts.folderGuarded && facts.programGuarded;
}

TSelfUpdateFacts ProbeSelfUpdate(TSelfUpdateFacts given) {
  // Ownership is looked up on the paths as given, before they are replaced by their resolved
  // forms.
  given.folderGuarded = Guarded(given.programFolder);
  given.programGuarded = Guarded(given.programFile);
  given.programFolder = Resolved(given.programFolder);
  given.programFile = Resolved(given.programFile);
  for (std::string& folder : given.installationFolders) folder = Resolved(folder);
  return given;
}

}  // namespace bw
