// The small rules of the updater: names a manifest may give, addresses it may
// list, its section names, and the bar's rounding.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "update/bar_position.h"
#include "update/update_error.h"
#include "update/update_manifest.h"
#include "update/update_names.h"

namespace bw {
namespace {

TEST(UpdateNames, PlainNamesOnly) {
  struct TName {
    std::string name;
    bool accepted;
  };
  const TName names[] = {
      {"brindlewick", true},
      {"libjpeg.so.62", true},
      {"data_1-2.bin", true},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {"", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"a&b", false},
      {"a b", false},
      {"a'b", false},
      {"a$b", false},
      {"caf\xC3\xA9", false},
      {"-rf", false},
      {".hidden", false},
      {".", false},
      {"..", false},
      {"updater.sh", false},
      {"Update.INI", false},
      {"version.txt", false},
      {"settings.ini", false},
      {"prog.up", false},
      {"prog.UP", false},
      {"prog.minisig", false},
      {"prog.upx", true},
  };
  for (const TName& n : names) {
    std::set<std::string> earlier;
    if (n.accepted)
      EXPECT_NO_THROW(CheckLocalName(n.name, earlier)) << n.name;
    else
      EXPECT_THROW(CheckLocalName(n.name, earlier), EUpdateFailed) << n.name;
  }
}

TEST(UpdateNames, ANameListedTwiceInAnyLetterCase) {
  std::set<std::string> earlier;
  CheckLocalName("Prog", earlier);
  CheckLocalName("data", earlier);
  EXPECT_THROW(CheckLocalName("pROG", earlier), EUpdateFailed);
}

TEST(UpdateNames, Addresses) {
  for (const char* address : {"http://h/f", "https://h:8443/a/b.bin", "HTTPS://h/f"})
    EXPECT_NO_THROW(CheckRemoteAddress(address)) << address;
  for (const char* address : {"", "http://", "ftp://h/f", "file:///etc/passwd", "//h/f",
                              "http://h/f?x=1", "http://h/f#top", "h/f"})
    EXPECT_THROW(CheckRemoteAddress(address), EUpdateFailed) << address;
}

TEST(UpdateManifest, SectionNames) {
  EXPECT_EQ(ManifestSection(1), "file01");
  EXPECT_EQ(ManifestSection(99), "file99");
  EXPECT_EQ(ManifestSection(100), "file100");
}

TEST(UpdateManifest, EntriesAndCounts) {
  const TUpdateManifest manifest = ReadUpdateManifest(
      "[MAIN]\r\nFiles=$2\r\n[file02]\r\nlocalname=b\r\nremotefile=http://h/b\r\nrun=2\r\n"
      "[file01]\r\nLocalName=a\r\nremotefile=http://h/a\r\nrun=1\r\n");
  EXPECT_EQ(manifest.files, 2);
  ASSERT_EQ(manifest.entries.size(), 2u);
  EXPECT_EQ(manifest.entries[0].section, "file01");
  EXPECT_EQ(manifest.entries[0].localName, "a");
  EXPECT_TRUE(manifest.entries[0].run);
  EXPECT_EQ(manifest.entries[1].remoteFile, "http://h/b");
  EXPECT_FALSE(manifest.entries[1].run);  // only 1 means run
  EXPECT_EQ(ReadUpdateManifest("[main]\nfiles=x\n").files, 0);
  EXPECT_EQ(ReadUpdateManifest("[main]\nfiles=-3\n").files, -3);
  EXPECT_TRUE(ReadUpdateManifest("[main]\nfiles=-3\n").entries.empty());
  // Far more files than sections: the first missing one fails.
  EXPECT_THROW(ReadUpdateManifest("[main]\nfiles=2147483647\n"), EUpdateFailed);
}

TEST(DownloadBar, ShareReceivedRoundedHalfToEven) {
  struct TPoint {
    uint64_t received, length;
    int bar;
  };
  const TPoint points[] = {
      {0, 200, 0},      // 0.5 -> 0
      {2, 200, 2},      // 1.5 -> 2
      {4, 200, 2},      // 2.5 -> 2
      {0, 1, 100},      // one byte is the whole file
      {1, 1, 100},      // 200 is kept at 100
      {199, 200, 100},  // exactly 100
      {200, 200, 100},  // 100.5 -> kept at 100
      {0, 1000, 0},     // 0.1
      {4, 1000, 0},     // 0.5 -> 0
      {14, 1000, 2},    // 1.5 -> 2
      {536870911, 536870912, 100},
      {0, 0, 0},  // no download
  };
  for (const TPoint& p : points)
    EXPECT_EQ(DownloadBarPosition(p.received, p.length), p.bar) << p.received << "/" << p.length;
}

}  // namespace
}  // namespace bw
