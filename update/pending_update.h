#pragma once
// An update left part-way in the program's folder: the program or the script
// was ended between two renames, or a rename failed. The signed manifest and
// its signature stay in the folder until the script has ended, so that the
// next start can judge what is there. Called while the folder's lock is held,
// which the script holds while it runs, so nothing else changes the folder.
#include <string>

#include "update/minisign.h"
#include "update/replacement_script.h"

namespace bw {

class TAppFolder;

enum class EPendingUpdate {
  kNone,      // nothing of an update was left (stale temporary files are removed)
  kFinished,  // every new copy was put in place: the new version should be started
  kRemoved,   // it could not be finished and was removed whole
};

struct TPendingOutcome {
  EPendingUpdate what = EPendingUpdate::kNone;
  TScriptPlan restart;  // kFinished: the files to start, in manifest order
};

// When the kept manifest's signature holds and every listed file is either in
// place with the manifest's content or waits as a ".up" copy with it, puts the
// copies in place in manifest order and removes the updater's files
// (kFinished); a script ended after its renames leaves nothing to rename
// (kNone). Otherwise removes the ".up" copies, the script and the manifest
// (kRemoved). Throws EUpdateFailed when a copy cannot be renamed: what is
// left stays, to be finished at a later start.
TPendingOutcome SettlePendingUpdate(TAppFolder& folder, const TMinisignKey& key);

}  // namespace bw
