// The small rules of the updater: names a manifest may give, addresses it may
// list, its section names, and the bar's rounding.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <vector>
#include <string>

#include "support/temp_folder.h"
#include "testgen/run_program.h"
#include "update/bar_position.h"
#include "update/content_hash.h"
#include "update/printable_text.h"
#include "update/update_error.h"
#include "update/update_manifest.h"
#include "update/update_names.h"

namespace bw {
namespace {

// Checks CheckLocalName one name at a time: up to 200 characters pass and 201 fail. Empty names,
// path separators, shell characters, spaces, quotes and non-ASCII bytes are refused. So are names
// that begin with "-" or ".", and the updater's own file names in any letter case, including names
// ending ".up" or ".minisig". A longer ending such as ".upx" is still taken.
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
      {"update.ini.minisig", false},
      {"Update.Applied", false},
      {"updater.bat", false},
      {"prog.upx", true},
  };
  for (const TName& n : names) {
    // A fresh empty set for each name, so no entry is refused as a repeat of an earlier one in the
    // table.
    std::set<std::string> earlier;
    if (n.accepted)
      EXPECT_NO_THROW(CheckLocalName(n.name, earlier)) << n.name;
    else
      EXPECT_THROW(CheckLocalName(n.name, earlier), EUpdateFailed) << n.name;
  }
}

TEST(UpdateNames, ANameListedTwiceInAnyLetterCase) {
  // Collects every name checked so far; "data" between the two shows that the clash is found
  // against any earlier name, not just the last.
  std::set<std::string> earlier;
  CheckLocalName("Prog", earlier);
  CheckLocalName("data", earlier);
  // "pROG" repeats "Prog" only when letter case is ignored, so the comparison must fold case.
  EXPECT_THROW(CheckLocalName("pROG", earlier), EUpdateFailed);
}

TEST(UpdateNames, Addresses) {
  // Only http and https pass, with the scheme in any letter case and an optional port.
  for (const char* address : {"http://h/f", "https://h:8443/a/b.bin", "HTTPS://h/f"})
    EXPECT_NO_THROW(CheckRemoteAddress(address)) << address;
  // Refused: an empty host, other schemes, a scheme-relative address, a query, a fragment or no
  // scheme at all.
  for (const char* address : {"", "http://", "ftp://h/f", "file:///etc/passwd", "//h/f",
                              "http://h/f?x=1", "http://h/f#top", "h/f"})
    EXPECT_THROW(CheckRemoteAddress(address), EUpdateFailed) << address;
}

TEST(UpdateManifest, SectionNames) {
  // The number is padded to two digits; 100 shows that longer numbers are written in full, not
  // cut.
  EXPECT_EQ(ManifestSection(1), "file01");
  EXPECT_EQ(ManifestSection(99), "file99");
  EXPECT_EQ(ManifestSection(100), "file100");
}

// 128 hex digits decode to 64 bytes of 0xaa, the length of a BLAKE2b-512 hash.
const std::string kHashA(128, 'a');

TEST(UpdateManifest, EntriesAndCounts) {
  // file02 comes first in the text, yet the entries come back ordered by section number. Keys and
  // section names match in any letter case (MAIN, LocalName), and the count "$2" reads as 2.
  const TUpdateManifest manifest = ReadUpdateManifest(
      "[MAIN]\r\nFiles=$2\r\nversion=2.0.0.0\r\n"
      "[file02]\r\nlocalname=b\r\nremotefile=http://h/b\r\nrun=2\r\nsize=7\r\nSHA256=" +
      std::string(64, 'F') +
      "\r\n"
      "[file01]\r\nLocalName=a\r\nremotefile=http://h/a\r\nrun=1\r\nsize=1073741817\r\nblake2b=" +
      kHashA + "\r\n");
  EXPECT_EQ(manifest.files, 2);
  EXPECT_EQ(manifest.version, "2.0.0.0");
  ASSERT_EQ(manifest.entries.size(), 2u);
  EXPECT_EQ(manifest.entries[0].section, "file01");
  EXPECT_EQ(manifest.entries[0].localName, "a");
  EXPECT_TRUE(manifest.entries[0].run);
  EXPECT_EQ(manifest.entries[0].content.size, 1073741817u);  // with b: the whole limit
  EXPECT_EQ(manifest.entries[0].content.hashKind, EHashKind::Blake2b512);
  EXPECT_EQ(manifest.entries[0].content.hash, std::vector<uint8_t>(64, 0xaa));
  EXPECT_EQ(manifest.entries[1].remoteFile, "http://h/b");
  EXPECT_FALSE(manifest.entries[1].run);  // only 1 means run
  EXPECT_EQ(manifest.entries[1].content.hashKind, EHashKind::Sha256);
  EXPECT_EQ(manifest.entries[1].content.hash, std::vector<uint8_t>(32, 0xff));
  // A count that is not a number reads as 0 rather than throwing.
  EXPECT_EQ(ReadUpdateManifest("[main]\nfiles=x\n").files, 0);
  // A negative count is kept as it is, but no entries are read for it.
  EXPECT_EQ(ReadUpdateManifest("[main]\nfiles=-3\n").files, -3);
  EXPECT_TRUE(ReadUpdateManifest("[main]\nfiles=-3\n").entries.empty());
  // More files than an update may bring, whatever follows.
  EXPECT_THROW(ReadUpdateManifest("[main]\nfiles=65\n"), EUpdateFailed);
}

// What a listed file must say of its content: a size from 1 byte to the
// limit of an update, and exactly one hash of the right length.
TEST(UpdateManifest, SizesAndHashes) {
  struct TFileLines {
    std::string lines;
    bool accepted;
  };
  // Sizes pass from 1 up to 1073741824 (2^30); 0, negatives, "$10", 2^30+1 and a 20-digit value
  // that overflows are refused. A BLAKE2b hash needs exactly 128 hex digits and a SHA-256 hash
  // exactly 64. A non-hex digit, a hash of the wrong length for its kind, or both hashes at once
  // are refused.
  const TFileLines files[] = {
      {"size=1\nblake2b=" + kHashA, true},
      {"size=1\nsha256=" + std::string(64, '0'), true},
      {"size=1\nblake2b=" + std::string(127, 'a'), false},
      {"size=1\nblake2b=" + std::string(127, 'a') + "g", false},
      {"size=1\nsha256=" + kHashA, false},
      {"size=1\nblake2b=" + kHashA + "\nsha256=" + std::string(64, '0'), false},
      {"size=1", false},
      {"blake2b=" + kHashA, false},
      {"size=0\nblake2b=" + kHashA, false},
      {"size=-1\nblake2b=" + kHashA, false},
      {"size=$10\nblake2b=" + kHashA, false},
      {"size=1073741825\nblake2b=" + kHashA, false},
      {"size=99999999999999999999\nblake2b=" + kHashA, false},
  };
  for (const TFileLines& f : files) {
    // Every case sits in the same one-file manifest, so only its own lines differ.
    const std::string text =
        "[main]\nfiles=1\n[file01]\nlocalname=a\nremotefile=http://h/a\n" + f.lines + "\n";
    if (f.accepted)
      EXPECT_NO_THROW(ReadUpdateManifest(text)) << f.lines;
    else
      EXPECT_THROW(ReadUpdateManifest(text), EUpdateFailed) << f.lines;
  }
  // Two files of the largest size are more than one update may bring.
  const std::string two =
      "[main]\nfiles=2\n[file01]\nlocalname=a\nremotefile=http://h/a\nsize=1073741824\nblake2b=" +
      kHashA + "\n[file02]\nlocalname=b\nremotefile=http://h/b\nsize=1\nblake2b=" + kHashA + "\n";
  // 1073741824 + 1 = 1073741825 is one byte over the 2^30 total, though each file alone is within
  // the limit.
  EXPECT_THROW(ReadUpdateManifest(two), EUpdateFailed);
}

TEST(UpdateManifest, VersionWithoutItsLineEnd) {
  EXPECT_EQ(VersionWithoutLineEnd("1.9.1.0"), "1.9.1.0");
  // Exactly one trailing "\n" or "\r\n" is removed; a second newline and trailing spaces stay.
  EXPECT_EQ(VersionWithoutLineEnd("1.9.1.0\n"), "1.9.1.0");
  EXPECT_EQ(VersionWithoutLineEnd("1.9.1.0\r\n"), "1.9.1.0");
  EXPECT_EQ(VersionWithoutLineEnd("1.9.1.0\n\n"), "1.9.1.0\n");
  EXPECT_EQ(VersionWithoutLineEnd("1.9.1.0 "), "1.9.1.0 ");
  EXPECT_EQ(VersionWithoutLineEnd("\n"), "");
}

// The hashes are the ones the publisher's tools print.
TEST(ContentHash, AsB2sumAndSha256sumPrintThem) {
  test::TTempFolder folder;
  const std::string content = "the new program\n" + std::string(70000, 'x');
  test::WriteFile(folder / "prog", content);
  // The tools print the hash, then the path; only the text before the first space is kept.
  const auto firstWord = [](const std::string& output) { return output.substr(0, output.find(' ')); };
  struct TTool {
    const char* program;
    EHashKind kind;
  };
  for (const TTool& tool : {TTool{"b2sum", EHashKind::Blake2b512}, TTool{"sha256sum", EHashKind::Sha256}}) {
    const std::string printed = firstWord(testgen::RunProgram({tool.program, folder / "prog"}));
    TContentHasher hasher(tool.kind);
    hasher.Update(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    const std::vector<uint8_t> hash = hasher.Final();
    // HexText must match the tools' lowercase output exactly.
    EXPECT_EQ(HexText(hash), printed) << tool.program;
    std::string upper = printed;
    // Goes through unsigned char because std::toupper is undefined for negative char values. The
    // uppercase text then checks that ParseHexHash accepts either letter case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseHexHash(upper, tool.kind), hash) << tool.program;
  }
}

// What the server sends reaches a terminal only as plain text.
TEST(PrintableText, ControlsAndBrokenUtf8BecomeEscapes) {
  struct TText {
    std::string text;
    std::string printed;
  };
  const TText texts[] = {
      {"version 2.0.0.0", "version 2.0.0.0"},
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
      {"a\x1B]0;title\x07z", "a\\x1B]0;title\\x07z"},
      {"\x1B[2J\r\n\t", "\\x1B[2J\\x0D\\x0A\\x09"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B" "31m", "csi\\u009B31m"},
      {"raw\x9B" "31m", "raw\\x9B31m"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"a\\x1B", "a\\\\x1B"},
  };
  for (const TText& t : texts) EXPECT_EQ(PrintableText(t.text), t.printed) << t.printed;
}

TEST(DownloadBar, ShareReceivedRoundedHalfToEven) {
  struct TPoint {
    uint64_t received, length;
    int bar;
  };
  // The bar is (received+1)*100/length, rounded half to even and capped at 100. For example, 4 of
  // 200 gives 5*100/200 = 2.5, which becomes 2, and 200 of 200 gives 100.5, which is kept at 100.
  // A length of 0 gives 0.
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
