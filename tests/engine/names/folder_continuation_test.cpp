// Which folder a directory cluster without "." and ".." continues: only the
// one folder the evidence singles out, never a guess between two.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/names/folder_continuation.h"

namespace bw {
namespace {

// Builds an entry whose name, start cluster and flags vary by case; the size is fixed at 5000 so
// it never decides a case.
TDirEntry NamedEntry(std::string name, uint32_t start, uint8_t flags = 0) {
  TDirEntry e;
  e.name = std::move(name);
  e.startCluster = start;
  e.flags = flags;
  e.size = 5000;
  return e;
}

// The cases put the allowed step at 64: from IMG_4726, number 4790 (gap 64) continues and 4791
// (gap 65) does not. The first entry's start cluster must not lie before the last entry's (890 <
// 900 fails).
TEST(FolderContinuation, EntriesContinueOnlyWithTheSameStemAndAHigherNumber) {
  struct TCase {
    const char* why;
    TDirEntry last, first;
    bool continues;
  };
  // With a lost first letter, only the rest of the name is compared: "?MG_4727" matches IMG_4726,
  // while "?SC_4727" fails on the rest. Directory entries never continue, even with rising
  // numbers.
  const std::vector<TCase> cases = {
      {"the next picture", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4727.JPG", 910), true},
      {"a gap within the step", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4790.JPG", 910), true},
      {"a gap beyond it", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4791.JPG", 910), false},
      {"the same number", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4726.JPG", 910), false},
      {"a lower number", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4725.JPG", 910), false},
      {"a digit more", NamedEntry("IMG_999.JPG", 900), NamedEntry("IMG_1000.JPG", 910), true},
      {"another stem", NamedEntry("IMG_4726.JPG", 900), NamedEntry("DSC_4727.JPG", 910), false},
      {"another extension", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4727.CR2", 910), false},
      {"a start cluster before", NamedEntry("IMG_4726.JPG", 900), NamedEntry("IMG_4727.JPG", 890), false},
      {"no number", NamedEntry("HOLIDAY.JPG", 900), NamedEntry("HOLIDAY.JPG", 910), false},
      {"a long name", NamedEntry("Holiday at the lake 14.jpg", 900, kEntryLongName),
       NamedEntry("Holiday at the lake 15.jpg", 910, kEntryLongName), true},
      {"a lost first letter", NamedEntry("IMG_4726.JPG", 900),
       NamedEntry("?MG_4727.JPG", 910, kEntryDeleted | kEntryFirstLost), true},
      {"both lost", NamedEntry("?MG_4726.JPG", 900, kEntryDeleted | kEntryFirstLost),
       NamedEntry("?MG_4727.JPG", 910, kEntryDeleted | kEntryFirstLost), true},
      {"lost, the rest differs", NamedEntry("IMG_4726.JPG", 900),
       NamedEntry("?SC_4727.JPG", 910, kEntryDeleted | kEntryFirstLost), false},
      {"a folder last", NamedEntry("100CANON", 900, kEntryDirectory), NamedEntry("101CANON", 910, kEntryDirectory),
       false},
  };
  // The reason text is streamed so a failing case names itself.
  for (const TCase& c : cases) EXPECT_EQ(EntryContinues(c.last, c.first), c.continues) << c.why;
}

// A folder is taken only if its tail is full to its end, no table ends it, its last cluster lies
// before the headless cluster at 990, and its last entry is continued by the cluster's first.
TEST(FolderContinuation, OneFolderFitsOrNoneIsTaken) {
  const TDirEntry canonLast = NamedEntry("IMG_4726.JPG", 900);
  const TDirEntry nikonLast = NamedEntry("DSC_0126.JPG", 950);
  const TDirEntry otherCanonLast = NamedEntry("IMG_4725.JPG", 880);
  const TDirEntry next = NamedEntry("IMG_4727.JPG", 1000);
  const TFolderTail canon{4, 5, true, false, &canonLast};
  const TFolderTail nikon{6, 7, true, false, &nikonLast};
  TFolderTail notFull = canon;
  notFull.fullToItsEnd = false;
  TFolderTail ended = canon;
  ended.tableEndsIt = true;
  TFolderTail afterIt = canon;
  afterIt.lastCluster = 995;
  TFolderTail noEntry = canon;
  // Without a last entry there is nothing to compare the cluster's first entry with.
  noEntry.lastEntry = nullptr;
  // A second folder of the same camera whose last entry the cluster also continues.
  const TFolderTail twin{8, 9, true, false, &otherCanonLast};
  struct TCase {
    const char* why;
    std::vector<TFolderTail> tails;
    std::optional<uint32_t> folder;
  };
  // The expected value 4 is the first field of canon's tail.
  const std::vector<TCase> cases = {
      {"one folder fits", {canon, nikon}, 4},
      {"its last cluster ends early", {notFull, nikon}, std::nullopt},
      {"the table ends it", {ended, nikon}, std::nullopt},
      {"its last cluster lies after", {afterIt, nikon}, std::nullopt},
      {"its last cluster holds no entry", {noEntry}, std::nullopt},
      {"two folders could claim it", {canon, twin, nikon}, std::nullopt},
      {"no folder fits", {nikon}, std::nullopt},
      {"no folders", {}, std::nullopt},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FolderContinuedBy(c.tails, THeadlessCluster{990, &next}), c.folder) << c.why;
  // A headless cluster without a first entry continues no folder, even when one tail would
  // otherwise fit.
  EXPECT_EQ(FolderContinuedBy(std::vector<TFolderTail>{canon}, THeadlessCluster{990, nullptr}), std::nullopt);
}

}  // namespace
}  // namespace bw
