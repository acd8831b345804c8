// brindlewick-cli as a user runs it, on the sample card that bw-gen makes:
// every picture of the card's manifest must come back byte for byte. As root
// with loop devices, the same card is also attached read-only and scanned as
// a real block device through its drive letter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/drive_table.h"
#include "testgen/fragmented_card.h"
#include "testgen/manifest.h"
#include "testgen/piece_manifest.h"
#include "testgen/reach_card.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"
#include "testgen/temp_folder.h"

extern char** environ;

namespace bw {
namespace {

namespace fs = std::filesystem;
using testgen::TManifestEntry;

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a program with its arguments (no shell) and collects its output. With
// closedPipe, its standard output and error go into a pipe that nobody reads
// (as in "... 2>&1 | head -3" once head has ended).
TRun RunProgram(const std::vector<std::string>& args, const fs::path& scratch,
                bool closedPipe = false) {
  const fs::path outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  if (closedPipe && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
    ::close(pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  TRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[1] >= 0) {
    ::close(pipeEnds[1]);
    return run;
  }
  run.out = ReadText(outFile);
  run.err = ReadText(errFile);
  return run;
}

// Read in one call: the cards are tens of megabytes, and these tests also run
// unoptimised under the sanitizers, where a byte-wise read takes seconds.
std::vector<uint8_t> ReadBytes(const fs::path& path, uint64_t offset = 0,
                               uint64_t length = UINT64_MAX) {
  std::ifstream in(path, std::ios::binary);
  if (length == UINT64_MAX) {
    std::error_code unknown;
    const uint64_t size = fs::file_size(path, unknown);
    length = unknown || size < offset ? 0 : size - offset;
  }
  std::vector<uint8_t> bytes(length);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  return bytes;
}

size_t CountFiles(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

class CliEndToEnd : public ::testing::Test {
 protected:
  // CTest runs every test in a process of its own: the card is made once
  // per build tree and shared. It is made in a folder of its own that is
  // renamed into place whole, so a racing process sees all of it or none.
  static void SetUpTestSuite() {
    const fs::path shared = fs::path(BW_BUILD_DIR) / "cli-sample-card";
    root_ = fs::temp_directory_path() / ("bw-cli-e2e-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    if (!fs::exists(shared / "card.manifest")) {
      const fs::path fresh = shared.string() + "." + std::to_string(::getpid());
      fs::create_directories(fresh);
      const TRun gen = RunProgram({BW_GEN_PATH, "card", (fresh / "card.img").string(), "--manifest",
                                   (fresh / "card.manifest").string()},
                                  root_);
      ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
      std::error_code raced;  // another process was first: use its card
      fs::rename(fresh, shared, raced);
      fs::remove_all(fresh, raced);
    }
    card_ = shared / "card.img";
    manifest_ = testgen::ReadManifest((shared / "card.manifest").string());
    std::sort(manifest_.begin(), manifest_.end(),
              [](const TManifestEntry& a, const TManifestEntry& b) { return a.offset < b.offset; });
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    ASSERT_FALSE(manifest_.empty());
    out_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(out_);
  }

  TRun Recover(const std::string& source, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {BW_CLI_PATH, "recover", source, out_.string()};
    args.insert(args.end(), options.begin(), options.end());
    return RunProgram(args, root_);
  }

  // The n-th picture saved (1-based) holds exactly the manifest entry's bytes.
  void ExpectPicture(const fs::path& file, const TManifestEntry& entry) {
    ASSERT_TRUE(fs::exists(file)) << file << " for " << entry.name;
    EXPECT_TRUE(ReadBytes(file) == ReadBytes(card_, entry.offset, entry.length))
        << file << " != " << entry.name;
  }

  void ExpectEveryPicture() {
    EXPECT_EQ(CountFiles(out_), manifest_.size());
    for (size_t i = 0; i < manifest_.size(); ++i)
      ExpectPicture(out_ / (std::to_string(i + 1) + ".jpg"), manifest_[i]);
  }

  static fs::path root_;
  static fs::path card_;
  static std::vector<TManifestEntry> manifest_;
  fs::path out_;
};

fs::path CliEndToEnd::root_;
fs::path CliEndToEnd::card_;
std::vector<TManifestEntry> CliEndToEnd::manifest_;

TEST_F(CliEndToEnd, RecoversEveryPictureOfTheSampleCardByteForByte) {
  const TRun run = Recover(card_.string());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ExpectEveryPicture();
  EXPECT_NE(run.out.find("pictures saved:         " + std::to_string(manifest_.size()) + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("bytes read:             67108864 of 67108864"), std::string::npos)
      << run.out;
  // stderr is no terminal here: one plain line per block (two 50 MiB blocks).
  EXPECT_NE(run.err.find("78 % read (52428800 of 67108864 bytes)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("100 % read (67108864 of 67108864 bytes)"), std::string::npos) << run.err;

  // Into the same folder again: nothing is overwritten, the new files get "(2)".
  const TRun again = Recover(card_.string());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(CountFiles(out_), 2 * manifest_.size());
  ExpectPicture(out_ / "1 (2).jpg", manifest_[0]);
}

TEST_F(CliEndToEnd, OutputIntoAClosedPipeDoesNotStopTheScan) {
  const TRun run = RunProgram({BW_CLI_PATH, "recover", card_.string(), out_.string()}, root_, true);
  EXPECT_EQ(run.status, 0);
  ExpectEveryPicture();
}

TEST_F(CliEndToEnd, CameraPicturesFiledByMonth) {
  const TRun run = Recover(card_.string(), {"--only", "camera", "--sort", "month"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  size_t kept = 0;
  for (const TManifestEntry& entry : manifest_) {
    if (entry.maker.empty()) continue;
    ++kept;
    // "2019:05:17 14:03:22" -> "2019-05"
    const std::string folder = entry.date.size() >= 7
                                   ? entry.date.substr(0, 4) + "-" + entry.date.substr(5, 2)
                                   : "Unknown Date";
    ExpectPicture(out_ / folder / (std::to_string(kept) + ".jpg"), entry);
  }
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, manifest_.size()) << "the card should also hold pictures without a camera maker";
  EXPECT_EQ(CountFiles(out_), kept);
  EXPECT_NE(
      run.out.find("left out by the filter: " + std::to_string(manifest_.size() - kept) + "\n"),
      std::string::npos)
      << run.out;
}

TEST_F(CliEndToEnd, RefusalsExitWithTwo) {
  const TRun folder = Recover(root_.string());
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
  EXPECT_EQ(Recover(card_.string(), {"--sort", "weekly"}).status, 2);
  EXPECT_EQ(Recover(card_.string(), {"--only", "phone"}).status, 2);
  EXPECT_FALSE(fs::exists(out_));
}

// Attaches an image read-only as a loop device; detaches it again.
class TLoopDevice {
 public:
  TLoopDevice(const fs::path& image, const fs::path& scratch) : scratch_(scratch) {
    const TRun run =
        RunProgram({"/usr/sbin/losetup", "-r", "-f", "--show", image.string()}, scratch);
    if (run.status == 0)
      device_ = run.out.substr(0, run.out.find('\n'));
    else
      error_ = run.err;
  }
  ~TLoopDevice() {
    if (!device_.empty()) RunProgram({"/usr/sbin/losetup", "-d", device_}, scratch_);
  }
  const std::string& Device() const { return device_; }
  const std::string& Error() const { return error_; }

 private:
  fs::path scratch_;
  std::string device_;
  std::string error_;
};

TEST_F(CliEndToEnd, LoopDeviceScannedThroughItsDriveLetter) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach a loop device";
  if (!fs::exists("/usr/sbin/losetup")) GTEST_SKIP() << "losetup is not installed";
  TLoopDevice loop(card_, root_);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be attached: " << loop.Error();

  const std::vector<TDrive> drives = DiscoverDrives();
  const TDrive* drive = FindDriveByDevice(drives, loop.Device());
  ASSERT_NE(drive, nullptr) << loop.Device() << " is not in the drive table";
  const TRun list = RunProgram({BW_CLI_PATH, "drives"}, root_);
  EXPECT_NE(list.out.find(loop.Device()), std::string::npos) << list.out;

  const TRun run = Recover(std::string(1, drive->letter) + ":");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ExpectEveryPicture();
}

// A fresh ext2 image attached read-write and mounted; undone whatever the
// test's outcome.
class TMountedImage {
 public:
  TMountedImage(const fs::path& folder, const std::string& options) : folder_(folder) {
    fs::create_directories(folder / "mnt");
    image_ = folder / "fs.img";
    std::ofstream(image_).close();
    fs::resize_file(image_, 8 << 20);
    if (RunProgram({"/usr/sbin/mkfs.ext2", "-q", "-F", image_.string()}, folder).status != 0)
      return;
    const TRun attach = RunProgram({"/usr/sbin/losetup", "-f", "--show", image_.string()}, folder);
    if (attach.status != 0) return;
    device_ = attach.out.substr(0, attach.out.find('\n'));
    if (RunProgram({"/usr/bin/mount", "-o", options, device_, (folder / "mnt").string()}, folder)
            .status == 0)
      mountPoint_ = folder / "mnt";
  }
  ~TMountedImage() {
    if (!mountPoint_.empty()) RunProgram({"/usr/bin/umount", mountPoint_.string()}, folder_);
    if (!device_.empty()) RunProgram({"/usr/sbin/losetup", "-d", device_}, folder_);
  }
  TMountedImage(const TMountedImage&) = delete;
  TMountedImage& operator=(const TMountedImage&) = delete;
  const fs::path& Image() const { return image_; }
  const fs::path& MountPoint() const { return mountPoint_; }

 private:
  fs::path folder_, image_, mountPoint_;
  std::string device_;
};

TEST_F(CliEndToEnd, ImageMountedThroughALoopDeviceIsItsDrive) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach and mount an image";
  TMountedImage mounted(root_ / "rw", "rw");
  if (mounted.MountPoint().empty()) GTEST_SKIP() << "this machine can't mount an ext2 image";

  // Writing into the mount would write into the scanned image.
  const fs::path inside = mounted.MountPoint() / "recovered";
  const TRun refused =
      RunProgram({BW_CLI_PATH, "recover", mounted.Image().string(), inside.string()}, root_);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("Please select a folder on a different drive!"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(inside));

  // Elsewhere the scan runs, with the warning that the image may change.
  const TRun warned = Recover(mounted.Image().string());
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.err.find("is mounted read-write"), std::string::npos) << warned.err;
}

TEST_F(CliEndToEnd, ReadOnlyOutputFolderIsRefusedWithItsCause) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach and mount an image";
  TMountedImage mounted(root_ / "ro", "ro");
  if (mounted.MountPoint().empty()) GTEST_SKIP() << "this machine can't mount an ext2 image";
  const fs::path output = mounted.MountPoint() / "new/folder";
  const TRun run = RunProgram({BW_CLI_PATH, "recover", card_.string(), output.string()}, root_);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
}

// The deep scan on small FAT32 cards with 4 KiB clusters on which half the
// pictures lie in pieces, with pictures that begin with other segments, a
// thumbnail and a preview, and a video clip (one of them behind a partition
// table and quick-formatted again with 32 KiB clusters): the standard files
// stay exactly as without --deep, every two-piece picture whose header lies
// in its first piece comes back byte for byte, and nothing the deep scan adds
// is wrong.
class CliDeepScan : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliDeepScan, RebuildsPiecesAndLeavesTheStandardFilesAsTheyAre) {
  if (!testgen::HaveProgram("mkfs.fat")) GTEST_SKIP() << "needs dosfstools";
  const fs::path root = fs::temp_directory_path() / ("bw-cli-deep-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  struct TRemove {
    fs::path path;
    ~TRemove() { fs::remove_all(path); }
  } remove{root};
  const fs::path card = root / "card.img", manifestPath = root / "card.manifest";
  std::vector<std::string> args = {BW_GEN_PATH, "fragmented-card", card.string(), "--manifest",
                                   manifestPath.string()};
  for (const char* option : {"--size", "32M", "--fs", "fat32", "--cluster", "4K", "--fragmented",
                             "50", "--min-mp", "0.2", "--max-mp", "1", "--extras"})
    args.push_back(option);
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const TRun gen = RunProgram(args, root);
  ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
  const std::vector<testgen::TPieceManifestEntry> manifest =
      testgen::ReadPieceManifest(manifestPath.string());
  const std::vector<uint8_t> cardBytes = ReadBytes(card);

  const TRun plain = RunProgram({BW_CLI_PATH, "recover", card.string(), (root / "plain").string(),
                                 "--report", (root / "plain.tsv").string()},
                                root);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const TRun deep = RunProgram({BW_CLI_PATH, "recover", card.string(), (root / "deep").string(),
                                "--deep", "--report", (root / "deep.tsv").string()},
                               root);
  ASSERT_EQ(deep.status, 0) << deep.err;
  EXPECT_NE(deep.out.find("pictures rebuilt:"), std::string::npos) << deep.out;

  // The standard files, by number and byte for byte, and their report lines.
  const size_t standard = CountFiles(root / "plain");
  ASSERT_GT(standard, 0u);
  for (size_t n = 1; n <= standard; ++n) {
    const std::string name = std::to_string(n) + ".jpg";
    EXPECT_TRUE(ReadBytes(root / "plain" / name) == ReadBytes(root / "deep" / name)) << name;
  }
  std::vector<std::vector<std::string>> rows;
  size_t givenUpLines = 0;
  {
    std::ifstream in(root / "deep.tsv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line,
              "path\tfound\tpieces\tstatus\tstart\toriginal path\tentry created\tentry "
              "modified\tname and size\tcontiguous");
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      size_t at = 0;
      for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        fields.push_back(line.substr(at, tab - at));
      fields.push_back(line.substr(at));
      ASSERT_EQ(fields.size(), 10u) << line;
      // A picture given up has a line of its own, without a file.
      if (fields[0].empty()) {
        EXPECT_EQ(fields[3].rfind("given up: ", 0), 0u) << line;
        ++givenUpLines;
        continue;
      }
      rows.push_back(fields);
    }
  }
  ASSERT_EQ(rows.size(), CountFiles(root / "deep"));
  // Every picture given up has a line: its own, or its standard file's,
  // marked damaged with the reason it was given up.
  size_t damaged = 0;
  for (const auto& row : rows) {
    if (row[3].rfind("damaged", 0) != 0) continue;
    EXPECT_EQ(row[3].rfind("damaged; given up: ", 0), 0u) << row[3];
    EXPECT_GT(row[3].size(), std::string("damaged; given up: ").size()) << row[3];
    ++damaged;
  }
  const size_t givenUpCount = std::stoul(deep.out.substr(deep.out.find("pictures given up:") + 18));
  EXPECT_EQ(givenUpLines + damaged, givenUpCount) << deep.out;

  std::map<std::string, std::string> foundBySha;  // sha256 -> how
  std::set<std::string> manifestShas;
  for (const auto& e : manifest) manifestShas.insert(e.sha256);
  for (const auto& row : rows) {
    const std::vector<uint8_t> bytes = ReadBytes(root / "deep" / row[0]);
    const std::string sha = testgen::Sha256Hex(bytes.data(), bytes.size());
    foundBySha[sha] = row[1];
    // The pieces the report names hold the file's bytes.
    std::vector<uint8_t> joined;
    for (const testgen::TPiece& p : testgen::ParsePieces(row[2]))
      joined.insert(joined.end(), cardBytes.begin() + static_cast<std::ptrdiff_t>(p.offset),
                    cardBytes.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
    EXPECT_TRUE(joined == bytes) << row[0];
    if (row[1] != "standard" || std::stoul(row[0]) > standard) {
      EXPECT_TRUE(manifestShas.count(sha)) << "a wrong picture: " << row[0] << " " << row[1];
    }
  }
  size_t rebuilt = 0;
  for (const auto& e : manifest) {
    SCOPED_TRACE(e.name + " (" + e.note + ")");
    const auto found = foundBySha.find(e.sha256);
    if (e.expect == "saved" || e.expect == "wide") {
      EXPECT_NE(found, foundBySha.end());
    } else if (e.expect == "film") {
      EXPECT_EQ(found, foundBySha.end());
    } else if (e.expect == "rebuilt") {
      const std::vector<uint8_t> first(
          cardBytes.begin() + static_cast<std::ptrdiff_t>(e.pieces[0].offset),
          cardBytes.begin() + static_cast<std::ptrdiff_t>(e.pieces[0].offset + e.pieces[0].length));
      // A header that does not lie in the first piece is not searched for.
      bool headerInFirstPiece = false;
      try {
        headerInFirstPiece = testgen::ImageDataStart(first) < first.size();
      } catch (const std::invalid_argument&) {
      }
      if (headerInFirstPiece) {
        ASSERT_NE(found, foundBySha.end());
        EXPECT_EQ(found->second, "rebuilt");
        ++rebuilt;
      }
    }
  }
  EXPECT_GT(rebuilt, 0u);
}

// Pictures in pieces placed anywhere, progressive ones among them: a standard
// file that runs from a first piece into other bytes up to some end marker
// is never left `ok` (a progressive one decodes without a warning when its
// end marker comes early: its missing scans tell it), every file the report
// calls `ok` is one of the card's pictures, and pictures whose rest lies far
// behind the break, below it, or in three and four pieces come back, and
// progressive ones too.
TEST(CliDeepScanReach, NoFileCalledOkHoldsOtherBytes) {
  if (!testgen::HaveProgram("mkfs.fat")) GTEST_SKIP() << "needs dosfstools";
  const testgen::TTempFolder scratch;
  const fs::path root = scratch.Path();
  const fs::path card = root / "card.img", manifestPath = root / "card.manifest";
  const TRun gen = RunProgram({BW_GEN_PATH, "reach-card", card.string(), "--manifest", manifestPath.string(),
                               "--size", "32M", "--pictures", "40", "--fragmented", "60", "--min-mp", "0.2",
                               "--max-mp", "0.6", "--seed", "5"},
                              root);
  ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
  std::set<std::string> shas, progressiveInPieces;
  for (const testgen::TPieceManifestEntry& e : testgen::ReadPieceManifest(manifestPath.string())) {
    shas.insert(e.sha256);
    if (e.pieces.size() > 1 && testgen::ReachKindOf(e.note).starts_with("progressive"))
      progressiveInPieces.insert(e.sha256);
  }
  ASSERT_FALSE(progressiveInPieces.empty());
  const TRun deep = RunProgram({BW_CLI_PATH, "recover", card.string(), (root / "deep").string(), "--deep",
                                "--report", (root / "deep.tsv").string()},
                               root);
  ASSERT_EQ(deep.status, 0) << deep.err;
  std::ifstream in(root / "deep.tsv");
  std::string line;
  std::getline(in, line);
  size_t progressiveBack = 0;
  std::set<std::string> okShas;
  while (std::getline(in, line)) {
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1), tab3 = line.find('\t', tab2 + 1);
    const std::string path = line.substr(0, tab1);
    const std::string status = line.substr(tab3 + 1, line.find('\t', tab3 + 1) - tab3 - 1);
    if (path.empty()) continue;
    const std::vector<uint8_t> bytes = ReadBytes(root / "deep" / path);
    const std::string sha = testgen::Sha256Hex(bytes.data(), bytes.size());
    progressiveBack += progressiveInPieces.count(sha);
    if (status != "ok") continue;
    EXPECT_TRUE(shas.count(sha)) << "called ok: " << line;
    okShas.insert(sha);
  }
  EXPECT_GT(progressiveBack, 0u);
  std::map<std::string, size_t> rebuilt;  // by kind
  for (const testgen::TPieceManifestEntry& e : testgen::ReadPieceManifest(manifestPath.string()))
    if (e.pieces.size() > 1 && okShas.count(e.sha256)) ++rebuilt[testgen::ReachKindOf(e.note)];
  for (const char* kind : {"two-near", "two-far", "below", "three", "four"})
    EXPECT_GT(rebuilt[kind], 0u) << kind;
}

INSTANTIATE_TEST_SUITE_P(Cards, CliDeepScan,
                         ::testing::Values(std::vector<std::string>{"--seed", "7"},
                                           std::vector<std::string>{"--seed", "3", "--partition",
                                                                    "mbr", "--reformat", "32K"}));

}  // namespace
}  // namespace bw
