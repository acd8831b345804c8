// The update check from start to end against a real HTTP server on loopback:
// what the window is shown, and what is left in the program's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/closed_port.h"
#include "support/read_only_folder.h"
#include "update/bar_position.h"
#include "update/script_start.h"
#include "update/http_download.h"
#include "update_rig.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

struct TEndState {
  std::string label;    // the status line
  std::string barText;  // the status bar
  int position = 0;     // the progress bar
  TNames files;         // left in the program's folder
  bool handedOver = false;
};

// The signed manifest stays beside the new copies until the script has ended.
const TEndState kHandedOver{"Restarting",
                            "Update completed",
                            0,
                            {"prog", "prog.up", "update.applied", "update.ini",
                             "update.ini.minisig", "updater.sh"},
                            true};
const TEndState kNoConnection{"No internet connection!", "No internet connection!", 0, {"prog"}};
const TEndState kFailed{"Update failed", "Update failed", 0, {"prog"}};
const TEndState kCleared{"", "", 0, {"prog"}};
// The files in place are the version's: nothing is fetched or restarted.
const TEndState kUpToDate{"", "", 0, {"prog", "update.applied"}};

struct TCase {
  const char* name;
  std::function<void(TUpdateRig&)> setUp;
  TEndState end;
};

// Serves a newer version whose one file, the program, arrives as `content`
// with the signature that `sign` makes of it.
std::function<void(TUpdateRig&)> SignedWith(
    std::function<std::string(TUpdateRig&, const std::string& content)> sign) {
  return [sign](TUpdateRig& rig) {
    const std::string content = "the new program";
    rig.ServeVersion("2.0.0.0");
    rig.ServeManifest({{"prog", 1, content}});
    rig.server.Serve("files/prog", content);
    rig.server.Serve("files/prog.minisig", sign(rig, content));
  };
}

// Serves a newer version whose manifest lists these files, each served signed.
std::function<void(TUpdateRig&)> Listing(std::vector<TListed> files) {
  return [files](TUpdateRig& rig) { Publish(rig.server, rig.key, "2.0.0.0", files); };
}

const TCase kCases[] = {
    // The version.
    {"SameVersion", [](TUpdateRig& rig) { rig.ServeVersion("1.9.1.0"); }, kCleared},
    // A line end after the version is not part of what the manifest names.
    {"VersionWithALineEnd",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram("1.9.1.0");
       rig.ServeVersion("1.9.1.0\n");
     },
     kHandedOver},
    {"LowerVersion", [](TUpdateRig& rig) { rig.ServeNewProgram("1.0.0.0"); }, kHandedOver},
    {"VersionInOtherLetterCase",
     [](TUpdateRig& rig) {
       rig.localVersion = "1.9.1.0-rc";
       rig.ServeNewProgram("1.9.1.0-RC");
     },
     kHandedOver},
    {"VersionBehindARedirect",
     [](TUpdateRig& rig) {
       rig.server.Serve("moved/version.txt", "1.9.1.0");
       rig.server.Redirect("brindlewick_1/version.txt", rig.server.Address("moved/version.txt"));
     },
     kCleared},
    {"NoServer",
     [](TUpdateRig& rig) {
       static TClosedPort closed;
       rig.settings.base = closed.Base();
     },
     kNoConnection},
    // An error page with a length is taken as the file: the manifest is the
    // server's 404 page too, and so is its signature, which does not hold.
    {"NotFoundPagesWithALength", [](TUpdateRig&) {}, kFailed},
    {"VersionChunkedWithoutALength",
     [](TUpdateRig& rig) { rig.ServeVersion("2.0.0.0", "chunked"); }, kNoConnection},
    {"VersionWithoutALengthUntilTheConnectionCloses",
     [](TUpdateRig& rig) { rig.ServeVersion("2.0.0.0", "nolength"); }, kNoConnection},
    {"EmptyVersion", [](TUpdateRig& rig) { rig.ServeVersion(""); }, kNoConnection},
    {"VersionShortOfItsLength", [](TUpdateRig& rig) { rig.ServeVersion("2.0.0.0", "short"); },
     kFailed},
    {"VersionLongerThanAVersionMayBe",
     [](TUpdateRig& rig) { rig.ServeVersion(std::string(1025, '9')); }, kFailed},
    // An update that would never end: the server names another version, but
    // its files are the ones in place.
    {"TheInstalledFilesUnderAHigherVersion",
     [](TUpdateRig& rig) {
       Publish(rig.server, rig.key, "9.9.9.9", {{"prog", 1, "the program as it runs"}});
     },
     kUpToDate},
    {"TheInstalledFilesUnderTheVersionWithALineEnd",
     [](TUpdateRig& rig) {
       Publish(rig.server, rig.key, "1.9.1.0", {{"prog", 1, "the program as it runs"}});
       rig.ServeVersion("1.9.1.0\n");
     },
     kUpToDate},
    {"TheManifestHandedOverLastTime",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       const std::string manifest =
           ReadBytesOf(rig.server.Root() + "/brindlewick_1/update.ini");
       WriteFile(rig.app / "update.applied", HashHex(manifest, EHashKind::Blake2b512) + "\n");
     },
     kUpToDate},
    {"AnotherManifestThanLastTime",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       WriteFile(rig.app / "update.applied", HashHex("older", EHashKind::Blake2b512) + "\n");
     },
     kHandedOver},
    // The manifest.
    {"ManifestWithoutALength",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.ServeManifestText("[main]\r\nfiles=1\r\n", "chunked");
     },
     {"No internet connection!", "No internet connection!", 0, {"prog", "version.txt"}}},
    {"ManifestWithoutFiles",
     [](TUpdateRig& rig) {
       rig.ServeVersion("2.0.0.0");
       rig.ServeManifestText("[main]\r\nname=nothing\r\n");
     },
     kCleared},
    {"ManifestWithZeroFiles",
     [](TUpdateRig& rig) {
       rig.ServeVersion("2.0.0.0");
       rig.ServeManifestText("[main]\r\nfiles=0\r\n");
     },
     kCleared},
    {"ManifestCountingMoreFilesThanItLists",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       std::string text = ManifestText(rig.server, "2.0.0.0", {{"prog", 1, "the new program"}});
       text.replace(text.find("files=1"), 7, "files=2");
       rig.ServeManifestText(text);
     },
     kFailed},
    {"ManifestInUtf16WithByteOrderMark",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       const std::string text =
           ManifestText(rig.server, "2.0.0.0", {{"prog", 1, "the new program"}});
       std::string utf16 = "\xFF\xFE";
       for (const char c : text) utf16 += std::string{c, '\0'};
       rig.ServeManifestText(utf16);
     },
     kHandedOver},
    // The listed files.
    {"ListedFileShortOfItsLength",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.server.Serve("files/prog", "the new program", "short");
     },
     kFailed},
    {"ListedFileWithoutALength",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.server.Serve("files/prog", "the new program", "chunked");
     },
     kFailed},
    {"ListedFileMissing",
     [](TUpdateRig& rig) {
       rig.ServeVersion("2.0.0.0");
       rig.ServeManifest({{"prog", 1, "the new program"}});
     },
     kFailed},
    {"ListedFileNamesAFolder",
     [](TUpdateRig& rig) {
       std::filesystem::create_directory(rig.app / "data");
       Listing({{"data", 0}})(rig);
     },
     {"Update failed", "Update failed", 0, {"data", "prog"}}},
    // Signatures.
    {"SignatureOfOtherBytes",
     SignedWith([](TUpdateRig& rig, const std::string&) { return rig.key.SignAs("other", "prog"); }),
     kFailed},
    {"SignatureByAnotherKey", SignedWith([](TUpdateRig&, const std::string& content) {
       return TSigningKey().SignAs(content, "prog");
     }),
     kFailed},
    {"SignatureInTheLegacyForm", SignedWith([](TUpdateRig& rig, const std::string& content) {
       return rig.key.Sign(content, true, "timestamp:0\tfile:prog");
     }),
     kFailed},
    {"SignatureMissing",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       std::filesystem::remove(rig.server.Root() + "/files/prog.minisig");
     },
     kFailed},
    {"SignatureWithAnEditedTrustedComment",
     SignedWith([](TUpdateRig& rig, const std::string& content) {
       std::string signature = rig.key.Sign(content, false, "file:prog\tversion 2.0.0.0");
       signature.replace(signature.find("2.0.0.0"), 7, "9.9.9.9");
       return signature;
     }),
     kFailed},
    {"SignatureWithoutALength",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.server.Serve("files/prog.minisig", rig.key.SignAs("the new program", "prog"), "chunked");
     },
     kFailed},
    // A signature holds only for the name it was made under.
    {"SignedLibraryServedAsTheProgram",
     SignedWith([](TUpdateRig& rig, const std::string& content) {
       return rig.key.SignAs(content, "libhelper.so.1");
     }),
     kFailed},
    {"SignedUnderANameThatBeginsLikeIt",
     SignedWith([](TUpdateRig& rig, const std::string& content) {
       return rig.key.SignAs(content, "prog-helper");
     }),
     kFailed},
    {"SignedWithoutAFileName", SignedWith([](TUpdateRig& rig, const std::string& content) {
       return rig.key.Sign(content, false, "timestamp:0\thashed");
     }),
     kFailed},
    {"SignedWithTheDefaultTrustedComment",
     SignedWith([](TUpdateRig& rig, const std::string& content) {
       return rig.key.SignAs(content, "prog");
     }),
     kHandedOver},
    // One signed file under many names, one of them a file of the user's.
    {"OneSignedFileUnderManyNames",
     [](TUpdateRig& rig) {
       WriteFile(rig.app / "notes.txt", "the user's notes");
       std::vector<TListed> files;
       for (const char* name : {"prog", "notes.txt", "prog2", "prog3"})
         files.push_back({name, 1, "the new program", rig.FileAddress("prog")});
       Publish(rig.server, rig.key, "2.0.0.0", files);
       rig.ServeFile("prog", "the new program");
     },
     {"Update failed", "Update failed", 0, {"notes.txt", "prog"}}},
    // The manifest is signed too, under its own name.
    {"ManifestWithoutItsSignature",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       std::filesystem::remove(rig.server.Root() + "/brindlewick_1/update.ini.minisig");
     },
     kFailed},
    {"ManifestWithAChangedLine",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       const std::string path = rig.server.Root() + "/brindlewick_1/update.ini";
       std::string text = ReadBytesOf(path);
       text.replace(text.find("run=1"), 5, "run=0");
       WriteFile(path, text);
     },
     kFailed},
    {"ManifestSignedUnderAnotherName",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       const std::string text = ReadBytesOf(rig.server.Root() + "/brindlewick_1/update.ini");
       rig.server.Serve("brindlewick_1/update.ini.minisig", rig.key.SignAs(text, "prog"));
     },
     kFailed},
    {"ManifestForAnotherVersion",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram("1.5.0.0");
       rig.ServeVersion("2.0.0.0");
     },
     kFailed},
    {"ManifestWithoutAVersion",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       std::string text = ReadBytesOf(rig.server.Root() + "/brindlewick_1/update.ini");
       text.replace(text.find("version=2.0.0.0\r\n"), 17, "");
       rig.ServeManifestText(text);
     },
     kFailed},
    // What the manifest promises of a file.
    {"FileLongerThanListed",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.ServeFile("prog", "the new program!");
     },
     kFailed},
    {"FileWithAnotherHashThanListed",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.ServeFile("prog", "the new Program");
     },
     kFailed},
    {"FileListedWithItsSha256",
     Listing({{"prog", 1, "", "", EHashKind::Sha256}}), kHandedOver},
    {"NotEnoughSpaceBesideTheReserve",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.settings.freeSpaceReserve = uint64_t{1} << 62;
     },
     kFailed},

    // Names and addresses in the manifest.
    {"NameWithAFolder", Listing({{"../x", 0}}), kFailed},
    {"NameWithAShellCharacter", Listing({{"a&b", 0}}), kFailed},
    {"NameLikeAnOption", Listing({{"-rf", 0}}), kFailed},
    {"NameListedTwice", Listing({{"prog", 1}, {"PROG", 0}}), kFailed},
    {"NameOfTheScript", Listing({{"updater.sh", 1}}), kFailed},
    {"NameOfTheSettings", Listing({{"settings.ini", 0}}), kFailed},
    {"AddressWithAQuery",
     [](TUpdateRig& rig) {
       Listing({{"prog", 1, "", rig.FileAddress("prog") + "?v=2"}})(rig);
       rig.ServeFile("prog", "the new program");
     },
     kFailed},
    {"AddressWithAFragment",
     [](TUpdateRig& rig) {
       Listing({{"prog", 1, "", rig.FileAddress("prog") + "#new"}})(rig);
       rig.ServeFile("prog", "the new program");
     },
     kFailed},
    {"AddressOfAnotherScheme",
     Listing({{"prog", 1, "", "file:///etc/passwd"}}), kFailed},
    // The hand-over.
    {"ScriptCannotBeStarted",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.scriptFails = true;
     },
     kFailed},
    // Only a check.
    {"CheckOnlyBuildWithANewerVersion",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       rig.settings.selfUpdate = false;
     },
     kCleared},
    {"CheckOnlyBuildWithoutAServer",
     [](TUpdateRig& rig) {
       static TClosedPort closed;
       rig.settings.selfUpdate = false;
       rig.settings.base = closed.Base();
     },
     kNoConnection},
    {"CheckOnlyFolderWritableByTheGroup",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       ::chmod(rig.app.Path().c_str(), 0770);
     },
     kCleared},
    {"CheckOnlyProgramWritableByOthers",
     [](TUpdateRig& rig) {
       rig.ServeNewProgram();
       ::chmod((rig.app / "prog").c_str(), 0757);
     },
     kCleared},
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.name; }

class TUpdateCase : public testing::TestWithParam<TCase> {};

TEST_P(TUpdateCase, EndsAsExpected) {
  const TCase& c = GetParam();
  TUpdateRig rig;
  c.setUp(rig);
  rig.Run();
  ASSERT_FALSE(rig.error) << "an error escaped the worker";
  EXPECT_EQ(rig.view.label, c.end.label);
  EXPECT_EQ(rig.view.barText, c.end.barText);
  EXPECT_EQ(rig.view.position, c.end.position);
  EXPECT_EQ(rig.FilesLeft(), c.end.files);
  EXPECT_EQ(rig.view.closed, c.end.handedOver);
  EXPECT_EQ(rig.scriptStarts, rig.scriptFails || c.end.handedOver ? 1 : 0);
  EXPECT_EQ(rig.failureReason.empty(), c.end.label != "Update failed") << rig.failureReason;
}

INSTANTIATE_TEST_SUITE_P(Updater, TUpdateCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& info) { return info.param.name; });

// A manifest that cannot be taken as a whole is refused before any of its
// files is fetched.
TEST(Updater, ManifestLimitsAreCheckedBeforeAnyListedFileIsFetched) {
  const auto withFiles = [](size_t count) {
    std::vector<TListed> files;
    for (size_t i = 0; i < count; ++i) files.push_back({"f" + std::to_string(i), 0});
    return files;
  };
  const auto text = [](std::string manifest, const std::string& from, const std::string& to) {
    manifest.replace(manifest.find(from), from.size(), to);
    return manifest;
  };
  struct TManifestCase {
    const char* name;
    std::function<std::string(TUpdateRig&)> manifest;
  };
  const TManifestCase cases[] = {
      {"AnUnsafeName",
       [](TUpdateRig& rig) { return ManifestText(rig.server, "2.0.0.0", {{"prog", 1}, {"a b", 0}}); }},
      {"MoreFilesThanAnUpdateMayBring",
       [&](TUpdateRig& rig) { return ManifestText(rig.server, "2.0.0.0", withFiles(65)); }},
      {"LargerTogetherThanAnUpdateMayBe",
       [&](TUpdateRig& rig) {
         const std::string manifest = ManifestText(rig.server, "2.0.0.0", withFiles(2));
         return text(text(manifest, "size=6", "size=600000000"), "size=6", "size=600000000");
       }},
      {"AFileWithoutItsHash",
       [&](TUpdateRig& rig) {
         const std::string manifest = ManifestText(rig.server, "2.0.0.0", withFiles(1));
         return text(manifest, "blake2b=", "b2=");
       }},
      {"AFileWithoutItsSize",
       [&](TUpdateRig& rig) {
         return text(ManifestText(rig.server, "2.0.0.0", withFiles(1)), "size=6", "size=");
       }},
  };
  for (const TManifestCase& c : cases) {
    TUpdateRig rig;
    rig.ServeVersion("2.0.0.0");
    rig.ServeManifestText(c.manifest(rig));
    rig.Run();
    EXPECT_EQ(rig.server.Requests(),
              (TNames{"/brindlewick_1/version.txt", "/brindlewick_1/update.ini",
                      "/brindlewick_1/update.ini.minisig"}))
        << c.name;
    EXPECT_EQ(rig.view.label, "Update failed") << c.name;
    EXPECT_EQ(rig.FilesLeft(), TNames{"prog"}) << c.name;
  }
  // 64 files are taken.
  TUpdateRig rig;
  Publish(rig.server, rig.key, "2.0.0.0", withFiles(64));
  rig.Run();
  EXPECT_TRUE(rig.view.closed) << rig.failureReason;
}

// A build that may not update itself, one without a key to check updates
// with, a folder its user cannot write, and an installed copy: the version is looked at, no file
// is written, and nothing says the update failed.
TEST(Updater, CheckOnlyFetchesTheVersionAndWritesNothing) {
  struct TCheckOnly {
    const char* name;
    std::function<void(TUpdateRig&)> setUp;
  };
  const TCheckOnly cases[] = {
      {"PackagedBuild", [](TUpdateRig& rig) { rig.settings.selfUpdate = false; }},
      {"BuildWithoutAKey", [](TUpdateRig& rig) { rig.settings.publicKey.clear(); }},
      {"ReadOnlyFolder", [](TUpdateRig&) {}},
      // Installed copies belong to the package manager, also when their
      // user owns them (root running the copy under /usr).
      {"InstalledCopy",
       [](TUpdateRig& rig) {
         rig.settings.installationFolders = {"/usr", rig.app.Folder()};
       }},
      {"InstalledBelowAPrefix",
       [](TUpdateRig& rig) {
         rig.settings.installationFolders = {
             std::filesystem::path(rig.app.Folder()).parent_path().parent_path().string()};
       }},
  };
  for (const TCheckOnly& c : cases) {
    TUpdateRig rig;
    rig.ServeNewProgram();
    c.setUp(rig);
    std::optional<TReadOnlyFolder> readOnly;
    if (std::string(c.name) == "ReadOnlyFolder") readOnly.emplace(rig.app.Folder());
    if (readOnly && !readOnly->Made()) continue;
    rig.Run();
    EXPECT_EQ(rig.server.Requests(), TNames{"/brindlewick_1/version.txt"}) << c.name;
    EXPECT_EQ(rig.view.log, (TNames{"bar: Update completed", "status: "})) << c.name;
    EXPECT_EQ(rig.FilesLeft(), TNames{"prog"}) << c.name;
  }
}

TEST(Updater, EveryRequestCarriesTheUserAgentAndNoAcceptEncoding) {
  TUpdateRig rig;
  rig.ServeNewProgram();
  rig.Run();
  ASSERT_EQ(rig.server.Requests().size(), 5u);
  for (const std::string& agent : rig.server.UserAgents()) EXPECT_EQ(agent, kUpdateUserAgent);
  for (const std::string& encoding : rig.server.AcceptEncodings()) EXPECT_EQ(encoding, "-");
}

TEST(Updater, NoConnectionSaysSoAfterUpdateCompleted) {
  TUpdateRig rig;
  TClosedPort closed;
  rig.settings.base = closed.Base();
  rig.Run();
  EXPECT_EQ(rig.view.log, (TNames{"bar: Update completed", "status: No internet connection!"}));
  ASSERT_EQ(rig.view.progress.size(), 1u);
  EXPECT_EQ(rig.view.progress[0].barPosition, 0);
}

TEST(Updater, HandOverInItsOrder) {
  TUpdateRig rig;
  rig.ServeNewProgram();
  rig.Run();
  // version.txt goes only after the script has started.
  EXPECT_EQ(rig.filesAtScriptStart,
            (TNames{"prog", "prog.up", "update.applied", "update.ini", "update.ini.minisig",
                    "updater.sh", "version.txt"}));
  EXPECT_EQ(rig.view.log, (TNames{"status: Updating", "bar: Updating", "status: Restarting",
                                  "bar: Update completed", "close"}));
  EXPECT_EQ(rig.view.progress.back().barPosition, 0);
  EXPECT_EQ(test::ReadBytesOf(rig.app / "prog.up"), "the new program");
}

// Three files arrive as three ".up" copies, in manifest order, each followed
// by its signature; the bar shows each file's share as it arrives.
TEST(Updater, ThreeFilesInOrderWithTheBarOfEach) {
  TUpdateRig rig;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"prog", std::string(10000, 'p')},
      {"data.bin", std::string(3 * kDownloadPiece + 1, 'd')},
      {"helper", "h"}};
  Publish(rig.server, rig.key, "2.0.0.0",
          {{"prog", 1, files[0].second}, {"data.bin", 0, files[1].second},
           {"helper", 1, files[2].second}});
  WriteFile(rig.app / "data.bin", "old data");
  ::chmod((rig.app / "data.bin").c_str(), 0640);
  rig.Run();

  EXPECT_EQ(rig.server.Requests(),
            (TNames{"/brindlewick_1/version.txt", "/brindlewick_1/update.ini",
                    "/brindlewick_1/update.ini.minisig", "/files/prog",
                    "/files/prog.minisig", "/files/data.bin", "/files/data.bin.minisig",
                    "/files/helper", "/files/helper.minisig"}));
  EXPECT_EQ(rig.FilesLeft(),
            (TNames{"data.bin", "data.bin.up", "helper.up", "prog", "prog.up", "update.applied",
                    "update.ini", "update.ini.minisig", "updater.sh"}));
  for (const auto& [name, content] : files)
    EXPECT_EQ(test::ReadBytesOf(rig.app / (name + ".up")), content) << name;

  // Modes: that of the file replaced, else 0755 for a file that is started.
  const auto mode = [&rig](const std::string& name) {
    struct stat facts {};
    ::stat((rig.app / name).c_str(), &facts);
    return facts.st_mode & 07777;
  };
  EXPECT_EQ(mode("prog.up"), 0755u);
  EXPECT_EQ(mode("data.bin.up"), 0640u);
  EXPECT_EQ(mode("helper.up"), 0755u);

  // One run of reports per file, from none of its bytes to all of them, rising
  // by at most one piece; the bar is the share received, counted from one
  // byte. Then the bar goes back to 0.
  std::vector<std::vector<TProgressReport>> runs;
  for (const TProgressReport& report : rig.view.progress) {
    if (report.bytesRead == 0) runs.emplace_back();
    ASSERT_FALSE(runs.empty()) << "a download began with bytes already received";
    runs.back().push_back(report);
  }
  ASSERT_EQ(runs.size(), files.size() + 1);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& content = files[i].second;
    uint64_t before = 0;
    for (const TProgressReport& report : runs[i]) {
      EXPECT_EQ(report.totalSize, content.size());
      EXPECT_LE(report.bytesRead - before, kDownloadPiece);
      EXPECT_EQ(report.barPosition, DownloadBarPosition(report.bytesRead, report.totalSize));
      before = report.bytesRead;
    }
    EXPECT_EQ(before, content.size()) << files[i].first;
    EXPECT_EQ(runs[i].back().barPosition, 100);
  }
  ASSERT_EQ(runs.back().size(), 1u);
  EXPECT_EQ(runs.back()[0].barPosition, 0);
}

// Only the files that differ from those in place are fetched and replaced;
// the program is started again all the same.
TEST(Updater, OnlyChangedFilesAreFetched) {
  TUpdateRig rig;
  WriteFile(rig.app / "data.bin", "old data");
  Publish(rig.server, rig.key, "2.0.0.0",
          {{"prog", 1, "the program as it runs"}, {"data.bin", 0, "new data"}});
  rig.Run();
  EXPECT_EQ(rig.server.Requests(),
            (TNames{"/brindlewick_1/version.txt", "/brindlewick_1/update.ini",
                    "/brindlewick_1/update.ini.minisig", "/files/data.bin",
                    "/files/data.bin.minisig"}));
  EXPECT_TRUE(rig.view.closed);
  const std::string script = ReadBytesOf(rig.app / "updater.sh");
  EXPECT_NE(script.find("'data.bin.up' 'data.bin'"), std::string::npos) << script;
  EXPECT_EQ(script.find("'prog.up'"), std::string::npos) << script;
  EXPECT_NE(script.find("'./prog'"), std::string::npos) << script;
}

TEST(Updater, AnotherCopyHoldingTheFolderSkipsTheUpdate) {
  TUpdateRig rig;
  rig.ServeNewProgram();
  TAppFolder other(rig.app.Folder());
  ASSERT_TRUE(other.TryLock());
  rig.Run();
  EXPECT_TRUE(rig.view.log.empty());
  EXPECT_TRUE(rig.server.Requests().empty());
  EXPECT_EQ(rig.FilesLeft(), TNames{"prog"});
}

// The window closes while a listed file trickles in: the transfer ends at
// once and nothing of the update stays behind.
TEST(Updater, StopEndsTheTransferAndRemovesWhatArrived) {
  TUpdateRig rig;
  Publish(rig.server, rig.key, "2.0.0.0", {{"prog", 1, std::string(2000, 'p')}});
  rig.ServeFile("prog", std::string(2000, 'p'), "slow");
  TUpdaterThread updater(rig.synchronizer, rig.view, rig.settings, [](const TAppFolder&) {});
  updater.LocalVersion = rig.localVersion;
  updater.Start();
  const auto received = [&] {
    std::lock_guard lock(rig.synchronizer.Lock());
    return !rig.view.progress.empty() && rig.view.progress.back().bytesRead > 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!received() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(received());
  const auto stopAt = std::chrono::steady_clock::now();
  updater.RequestStop();
  updater.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(5));
  EXPECT_FALSE(updater.Error());
  EXPECT_EQ(rig.FilesLeft(), TNames{"prog"});
  EXPECT_FALSE(rig.view.closed);
}

// A server that sends a byte every half second: each kind of file ends
// within its own deadline (shortened here from half a minute), long before
// the file would have arrived, and the update is given up.
TEST(Updater, ATricklingServerEndsWithinTheDeadlineOfEachKindOfFile) {
  struct TTrickle {
    const char* name;
    std::function<void(TUpdateRig&)> setUp;
  };
  const std::string slowProgram(40, 'p');  // 20 seconds at the server's pace
  const TTrickle cases[] = {
      {"Version",
       [](TUpdateRig& rig) { rig.ServeVersion("2.0.0.0-" + std::string(33, 'x'), "trickle"); }},
      {"Manifest",
       [](TUpdateRig& rig) {
         rig.ServeNewProgram();
         rig.ServeManifestText(ReadBytesOf(rig.server.Root() + "/brindlewick_1/update.ini"),
                               "trickle");
       }},
      {"ListedFile",
       [&](TUpdateRig& rig) {
         Publish(rig.server, rig.key, "2.0.0.0", {{"prog", 1, slowProgram}});
         rig.ServeFile("prog", slowProgram, "trickle");
       }},
  };
  for (const TTrickle& c : cases) {
    TUpdateRig rig;
    c.setUp(rig);
    rig.settings.deadlines.smallFile = std::chrono::milliseconds(1500);
    rig.settings.deadlines.listedFileFloor = std::chrono::milliseconds(1000);
    rig.settings.deadlines.floorBytesPerSecond = 80;  // half a second more for 40 bytes
    const auto start = std::chrono::steady_clock::now();
    rig.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    EXPECT_EQ(rig.view.label, "Update failed") << c.name;
    EXPECT_NE(rig.failureReason.find("broke off"), std::string::npos) << rig.failureReason;
    EXPECT_EQ(rig.FilesLeft(), TNames{"prog"}) << c.name;
  }
}

TEST(UpdateDeadlines, AListedFileHasTheFloorAndItsSizeAtTheFloorRate) {
  const TUpdateDeadlines deadlines;
  EXPECT_EQ(deadlines.ForListedFile(0), std::chrono::seconds(30));
  EXPECT_EQ(deadlines.ForListedFile(64 * 1024 * 10), std::chrono::seconds(40));
  EXPECT_EQ(deadlines.ForListedFile(32 * 1024), std::chrono::milliseconds(30'500));
  // The largest update does not overflow.
  EXPECT_EQ(deadlines.ForListedFile(uint64_t{1} << 30), std::chrono::seconds(30 + 16384));
}

// An update of the program and a data file was handed over; then a break
// (a kill, a power cut) left the folder as `breakIt` makes it. The next start
// finishes the update or removes it, and never leaves new and old mixed.
class TBreak {
 public:
  TBreak() {
    WriteFile(rig.app / "data.bin", "old data");
    Publish(rig.server, rig.key, "2.0.0.0",
            {{"prog", 1, "the new program"}, {"data.bin", 0, "new data"}});
    rig.Run();
  }
  // The next start, against a server whose version is the program's.
  void Start() {
    rig.ServeVersion(rig.localVersion);
    rig.view = TRecordingView();
    rig.scriptStarts = 0;
    requestsBefore = rig.server.Requests().size();
    rig.Run();
  }
  bool New() const {
    return ReadBytesOf(rig.app / "prog") == "the new program" &&
           ReadBytesOf(rig.app / "data.bin") == "new data";
  }
  bool Old() const {
    return ReadBytesOf(rig.app / "prog") == "the program as it runs" &&
           ReadBytesOf(rig.app / "data.bin") == "old data";
  }
  std::string App(const std::string& name) const { return rig.app / name; }

  TUpdateRig rig;
  size_t requestsBefore = 0;
};

enum class EAfterBreak { kFinishedAndRestarted, kFinished, kRemoved };

struct TBreakCase {
  const char* name;
  std::function<void(TBreak&)> breakIt;
  EAfterBreak after;
};

const TBreakCase kBreaks[] = {
    {"BeforeTheFirstRename", [](TBreak&) {}, EAfterBreak::kFinishedAndRestarted},
    {"BetweenTwoRenames",
     [](TBreak& b) { fs::rename(b.App("prog.up"), b.App("prog")); },
     EAfterBreak::kFinishedAndRestarted},
    {"AfterTheRenames",
     [](TBreak& b) {
       fs::rename(b.App("prog.up"), b.App("prog"));
       fs::rename(b.App("data.bin.up"), b.App("data.bin"));
     },
     EAfterBreak::kFinished},
    {"WhileTheFilesWereDownloaded",
     [](TBreak& b) {
       fs::remove(b.App("data.bin.up"));
       fs::remove(b.App("updater.sh"));
       WriteFile(b.App(".update-0123456789abcdef"), "new da");
     },
     EAfterBreak::kRemoved},
    {"ACopyChangedAfterItsCheck",
     [](TBreak& b) { WriteFile(b.App("data.bin.up"), "new dat!"); },
     EAfterBreak::kRemoved},
    {"TheKeptManifestChanged",
     [](TBreak& b) {
       std::string text = ReadBytesOf(b.App("update.ini"));
       text.replace(text.find("run=1"), 5, "run=0");
       WriteFile(b.App("update.ini"), text);
     },
     EAfterBreak::kRemoved},
    {"TheKeptManifestLost",
     [](TBreak& b) { fs::remove(b.App("update.ini.minisig")); },
     EAfterBreak::kRemoved},
};

void PrintTo(const TBreakCase& c, std::ostream* out) { *out << c.name; }

class TAfterABreak : public testing::TestWithParam<TBreakCase> {};

TEST_P(TAfterABreak, TheNextStartFinishesOrRemovesTheUpdate) {
  TBreak b;
  ASSERT_TRUE(b.rig.view.closed) << b.rig.failureReason;
  GetParam().breakIt(b);
  b.Start();
  ASSERT_FALSE(b.rig.error);
  EXPECT_TRUE(b.rig.failureReason.empty()) << b.rig.failureReason;
  const EAfterBreak after = GetParam().after;
  if (after == EAfterBreak::kRemoved) {
    EXPECT_TRUE(b.Old());
    EXPECT_EQ(b.rig.FilesLeft(), (TNames{"data.bin", "prog"}));
  } else {
    EXPECT_TRUE(b.New());
  }
  if (after == EAfterBreak::kFinishedAndRestarted) {
    // Finished at once, without the server; a script only starts the new version.
    EXPECT_EQ(b.rig.server.Requests().size(), b.requestsBefore);
    EXPECT_EQ(b.rig.FilesLeft(), (TNames{"data.bin", "prog", "update.applied", "updater.sh"}));
    const std::string script = ReadBytesOf(b.App("updater.sh"));
    EXPECT_EQ(script.find("mv "), std::string::npos) << script;
    EXPECT_NE(script.find("setsid -f -- './prog'"), std::string::npos) << script;
    EXPECT_EQ(b.rig.view.log, (TNames{"status: Restarting", "bar: Update completed", "close"}));
  } else {
    EXPECT_FALSE(b.rig.view.closed);
    EXPECT_EQ(b.rig.view.label, "");
  }
  if (after == EAfterBreak::kFinished) {
    EXPECT_EQ(b.rig.FilesLeft(), (TNames{"data.bin", "prog", "update.applied"}));
  }
}

INSTANTIATE_TEST_SUITE_P(UpdaterAfterABreak, TAfterABreak, testing::ValuesIn(kBreaks),
                         [](const testing::TestParamInfo<TBreakCase>& info) {
                           return info.param.name;
                         });

// The folder turned read-only before the script ran: it cannot rename, so it
// starts the old program again, which says the update failed and why, writes
// nothing and fetches nothing. Once the folder can be written again, the next
// start finishes the update.
TEST(UpdaterAfterABreak, AFolderThatTurnedReadOnly) {
  TBreak b;
  const std::string log = b.rig.app.Path().string() + ".restarted";
  // The old program, as the script starts it, records its start.
  WriteFile(b.App("prog"), "#!/bin/sh\necho restarted >> '" + log + "'\n");
  ASSERT_TRUE(b.rig.view.closed) << b.rig.failureReason;
  TStartedScript script;
  {
    TAppFolder folder(b.rig.app.Folder());
    ASSERT_TRUE(folder.TryLock());
    script = StartReplacementScript(folder);
  }
  TReadOnlyFolder readOnly(b.rig.app.Folder());
  if (!readOnly.Made()) GTEST_SKIP() << "this system cannot make a folder read-only";
  const TNames left = b.rig.FilesLeft();
  ::close(script.programEnd);  // the program ends
  int status = 0;
  ::waitpid(script.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadBytesOf(log) != "restarted\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytesOf(log), "restarted\n");
  std::filesystem::remove(log);

  b.Start();
  EXPECT_EQ(b.rig.view.label, "Update failed");
  EXPECT_NE(b.rig.failureReason.find("cannot rename"), std::string::npos) << b.rig.failureReason;
  EXPECT_EQ(b.rig.server.Requests().size(), b.requestsBefore);
  EXPECT_EQ(b.rig.FilesLeft(), left);
  EXPECT_FALSE(b.rig.view.closed);

  readOnly.Undo();
  b.Start();
  EXPECT_TRUE(b.New());
  EXPECT_TRUE(b.rig.view.closed);
}

}  // namespace
}  // namespace bw::test
