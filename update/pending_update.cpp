/*
 * Decides, at start, what to do with an update that an earlier run left in the folder.
 * SettlePendingUpdate scans the folder's names once, removing leftover ".update-" downloads and
 * noting whether any updater file remains. Only then does it read and verify the kept manifest
 * through KeptManifest and check each listed file by content. It then either renames the waiting
 * copies and clears the updater's files, or clears everything. RemoveUpdaterFiles works from the
 * name list taken at the start, so a file that appears later is not removed.
 */
#include "update/pending_update.h"

#include <optional>
#include <vector>

#include "update/app_folder.h"
#include "update/content_hash.h"
#include "update/update_error.h"
#include "update/update_manifest.h"
#include "update/update_names.h"

namespace bw {
namespace {

// The name must be strictly longer than the suffix, so a name made only of the suffix does not
// count as a copy.
bool EndsWith(const std::string& name, std::string_view suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(),
                                                     suffix) == 0;
}

// A name shorter than the prefix compares unequal, so it never matches.
bool StartsWith(const std::string& name, std::string_view prefix) {
  return name.compare(0, prefix.size(), prefix) == 0;
}

// The kept manifest, when it is there and its signature holds.
std::optional<TUpdateManifest> KeptManifest(const TAppFolder& folder, const TMinisignKey& key) {
  const std::optional<std::string> bytes = folder.ReadSmall(kManifestFileName, kMaxManifestBytes);
  const std::optional<std::string> signature =
      folder.ReadSmall(kManifestSignatureFileName, kMaxSignatureFileBytes);
  // When either read gives nothing, there is no manifest, and the update is later treated as one
  // that cannot be finished.
  if (!bytes || !signature) return std::nullopt;
  try {
    TFileHasher hasher;
    // The signature is checked over the hash of the exact bytes read, before they are parsed, so
    // bytes whose signature fails are never interpreted.
    hasher.Update(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    VerifySignatureOfNamedFile(key, *signature, hasher.Final(), kManifestFileName,
                               kManifestFileName);
    TUpdateManifest manifest = ReadUpdateManifest(*bytes);
    // A manifest that lists no files leaves nothing to finish, so it counts like a missing one.
    if (manifest.entries.empty()) return std::nullopt;
    return manifest;
  } catch (const EUpdateFailed&) {
    return std::nullopt;
  }
}

// Removes each new copy in the given list plus the updater's own files, the version file among
// them, although that file alone does not make an update pending.
void RemoveUpdaterFiles(TAppFolder& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (EndsWith(name, kNewCopySuffix)) folder.Remove(name);
  for (const char* own : {kScriptFileName, kManifestFileName, kManifestSignatureFileName,
                          kVersionFileName})
    folder.Remove(own);
}

}  // namespace

TPendingOutcome SettlePendingUpdate(TAppFolder& folder, const TMinisignKey& key) {
  // Names are taken once; the loop below and both RemoveUpdaterFiles calls use this snapshot.
  const std::vector<std::string> names = folder.Names();
  bool pending = false;
  for (const std::string& name : names) {
    // A download the program did not live to finish.
    if (StartsWith(name, ".update-")) folder.Remove(name);
    if (EndsWith(name, kNewCopySuffix) || name == kScriptFileName || name == kManifestFileName ||
        name == kManifestSignatureFileName)
      pending = true;
  }
  if (!pending) return {};

  const std::optional<TUpdateManifest> manifest = KeptManifest(folder, key);
  std::vector<const TUpdateEntry*> waiting;
  // Without a verified manifest whole starts false, which sends that case to removal.
  bool whole = manifest.has_value();
  if (manifest) {
    for (const TUpdateEntry& entry : manifest->entries) {
      // A file that already holds the new content needs nothing: it was renamed before the stop,
      // or it was already current.
      if (FileHasContent(folder, entry.localName, entry.content)) continue;
      if (FileHasContent(folder, entry.localName + kNewCopySuffix, entry.content))
        waiting.push_back(&entry);
      else
        whole = false;
    }
  }
  if (!whole) {
    // The renames begin only once every copy is there and checked, and a
    // renamed copy is a file in place: short of a file changed by someone
    // else, nothing was renamed yet, and removing the copies leaves the old
    // version whole.
    RemoveUpdaterFiles(folder, names);
    // The applied-manifest file is removed only on this path.
    folder.Remove(kAppliedManifestFileName);
    return {EPendingUpdate::kRemoved, {}};
  }
  // Renames follow manifest order and come before RemoveUpdaterFiles, so a failed rename leaves
  // the manifest and the remaining copies for the next start.
  for (const TUpdateEntry* entry : waiting)
    folder.Rename(entry->localName + kNewCopySuffix, entry->localName);
  RemoveUpdaterFiles(folder, names);
  // Every file already in place means the renames had all been done: kNone, with nothing to
  // restart.
  if (waiting.empty()) return {};
  TPendingOutcome outcome{EPendingUpdate::kFinished, {}};
  for (const TUpdateEntry& entry : manifest->entries)
    if (entry.run) outcome.restart.start.push_back(entry.localName);
  return outcome;
}

}  // namespace bw
