// The command line run in-process with fakes in place of the drive table,
// the volumes and the power switch: exit statuses, refusals before reading,
// what is printed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/cli_main.h"
#include "cli/interrupt.h"
#include "engine/block_reader.h"
#include "support/fake_desktop.h"
#include "support/fake_jpeg.h"
#include "support/fake_opener.h"
#include "support/fake_system_queries.h"
#include "testgen/wide_start_pictures.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as bytes; a file that can't be opened yields an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CliRun : public ::testing::Test {
 protected:
  CliRun() {
    // The folder name joins the test's name and the process id, so tests and concurrent runs never
    // share files; remove_all first clears what an earlier aborted run left behind.
    root_ =
        fs::temp_directory_path() /
        ("bw-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    image_ = (root_ / "card.img").string();
    // Two pictures in a volume of 1 MiB.
    opener_.bytes.assign(1 << 20, 0);
    test::TFakeJpegRecipe recipe;
    // The pictures start at 4096 and 300000, both inside the 1 MiB; the seed is raised after each
    // so the two pictures differ.
    for (size_t at : {4096u, 300000u}) {
      const auto picture = test::FakeJpeg(recipe);
      std::memcpy(opener_.bytes.data() + at, picture.data(), picture.size());
      ++recipe.seed;
    }
    std::ofstream(image_) << "an image file; the fake opener supplies its bytes";
    // The lambda reads drives_ at call time, so a test may change drives_[0] after construction
    // and the next run sees it.
    env_.discoverDrives = [this] { return drives_; };
    env_.system = &system_;
    // The default sync only records the event; the shutdown test swaps in a hook that also checks
    // what was printed before it.
    env_.syncAll = [this] { events_.push_back("sync"); };
    TDrive drive;
    drive.letter = 'E';
    drive.devicePath = image_;  // a drive table pointing a letter at an image
    // The caption is printed as it stands by the drives command, followed by the device path.
    drive.caption = "[E:] Kestrel card \xC2\xB7 loop0 \xC2\xB7 0.1 GB vfat ";
    drives_.push_back(drive);
  }
  ~CliRun() override { fs::remove_all(root_); }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "brindlewick-cli");
    out_.str("");
    err_.str("");
    return RunCli(args, env_);
  }
  // The output folder is only ever created by the runs, so tests can check it stays absent after a
  // refusal.
  std::string Output() const { return root_.string() + "/out"; }

  fs::path root_;
  std::string image_;
  std::ostringstream out_, err_;
  test::TFakeOpener opener_;
  test::TRecordingPower power_;
  // env_ takes references to the streams, opener and power switch declared above it, so they are
  // built before it.
  TCliEnvironment env_{out_, err_, false, {}, opener_, power_};
  std::vector<TDrive> drives_;
  test::TFakeSystemQueries system_;
  std::vector<std::string> events_;
};

TEST_F(CliRun, CompletedScanPrintsProgressLinesAndTheSummary) {
  EXPECT_EQ(Run({"recover", image_, Output()}), 0) << err_.str();
  EXPECT_TRUE(fs::exists(Output() + "/1.jpg"));
  EXPECT_TRUE(fs::exists(Output() + "/2.jpg"));
  EXPECT_NE(out_.str().find("Recovery completed\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("pictures saved:         2\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("MB/s"), std::string::npos);
  EXPECT_NE(err_.str().find("Recovering...\n"), std::string::npos) << err_.str();
  // 1048576 is the 1 << 20 bytes of the fake volume: the last progress line reports all of it
  // read.
  EXPECT_NE(err_.str().find("100 % read (1048576 of 1048576 bytes), "), std::string::npos)
      << err_.str();
  // An image file is checked too: it may back a mounted loop device.
  EXPECT_EQ(system_.sameVolumeChecks, std::vector<std::string>{Output() + "/ on " + image_});
  // Without --shutdown the power switch is never used.
  EXPECT_EQ(power_.powerOffs, 0);
}

TEST_F(CliRun, RefusalsBeforeReadingExitWithTwoAndReadNothing) {
  fs::create_directories(root_ / "folder");
  std::ofstream(root_ / "plain-file") << "x";
  struct TCase {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case must exit with 2 and print its message somewhere in stderr or stdout; "./E" is a
  // path, not the drive letter E, and an empty output is refused rather than taken as the current
  // folder.
  const std::vector<TCase> cases = {
      {{}, "subcommand is required"},
      {{"recover", image_}, "OUTPUT_FOLDER"},
      {{"recover", image_, Output(), "--only", "phone"}, "camera"},
      {{"recover", image_, Output(), "--sort", "week"}, "none, day, month or year"},
      {{"recover", image_, Output(), "--names", "Original"}, "number or original"},
      {{"recover", image_, Output(), "--names"}, "--names"},
      {{"recover", image_, Output(), "--bogus"}, "--bogus"},
      {{"recover", "Q:", Output()}, "no drive Q:"},
      {{"recover", "./E", Output()}, "./E: No such file or directory"},
      {{"recover", (root_ / "folder").string(), Output()},
       "is a folder, not a drive or an image. It lies on /dev/sda2"},
      {{"recover", "/dev/null", Output()}, "neither a block device nor an image file"},
      {{"recover", image_, (root_ / "plain-file").string()}, "is not a folder"},
      {{"recover", image_, (root_ / "plain-file" / "sub").string()},
       "the output folder can't be created: Not a directory: " + (root_ / "plain-file").string()},
      {{"recover", image_, ""}, "the output folder is empty"},
  };
  for (const TCase& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE((err_.str() + out_.str()).find(c.message), std::string::npos)
        << err_.str() << out_.str();
  }
  // Checked once after all cases, so any single case that opened the volume fails the test.
  EXPECT_TRUE(opener_.openedPaths.empty());
}

TEST_F(CliRun, DriveLetterIsResolvedThroughTheDriveTable) {
  // The letter is matched with or without a colon and in either case; both open the drive table's
  // device path.
  for (const std::string letter : {"E", "e:"}) {
    opener_.openedPaths.clear();
    EXPECT_EQ(Run({"recover", letter, Output()}), 0) << err_.str();
    EXPECT_EQ(opener_.openedPaths, std::vector<std::string>{image_});
  }
}

// Any block device node of the machine; only stat() looks at it, the fake
// opener supplies the bytes.
std::string SomeBlockDevice() {
  // The error_code keeps a missing /sys/class/block from throwing: the loop then ends at once and
  // the empty string is returned, which the caller skips.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/block", ec)) {
    const std::string node = "/dev/" + entry.path().filename().string();
    struct stat info {};
    // Only a node that stat() reports as a block device is returned; entries without a node under
    // /dev are passed over.
    if (::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return node;
  }
  return {};
}

TEST_F(CliRun, OutputOnTheScannedDriveIsRefusedAndAReadWriteMountWarned) {
  // An image file that backs a mounted loop device is its drive.
  const std::string device = SomeBlockDevice();
  for (const std::string& source : {image_, device}) {
    if (source.empty()) continue;  // no block device node on this machine
    SCOPED_TRACE(source);
    drives_[0].devicePath = source;
    // First half: the fake reports the output on the scanned volume, so the run must be refused
    // before the opener is used or the output created.
    system_.sameVolume = true;
    system_.mountedReadWrite = false;
    system_.sameVolumeChecks.clear();
    opener_.openedPaths.clear();
    fs::remove_all(Output());
    EXPECT_EQ(Run({"recover", "E", Output()}), 2);
    EXPECT_NE(err_.str().find("Please select a folder on a different drive!"), std::string::npos)
        << err_.str();
    EXPECT_EQ(system_.sameVolumeChecks, std::vector<std::string>{Output() + "/ on " + source});
    EXPECT_FALSE(fs::exists(Output())) << "refused before anything is created";

    // Second half: another volume, but the source is mounted read-write; that earns a warning on
    // stderr, and the run still reads and ends with 0.
    system_.sameVolume = false;
    system_.mountedReadWrite = true;
    // The source is passed as a path this time, so the check also covers sources that don't come
    // through the drive table.
    EXPECT_EQ(Run({"recover", source, Output()}), 0) << err_.str();
    EXPECT_NE(err_.str().find("is mounted read-write"), std::string::npos) << err_.str();
    EXPECT_EQ(opener_.openedPaths, std::vector<std::string>{source});
  }
}

TEST_F(CliRun, EmptyImageFileIsRefusedBeforeAnythingIsCreated) {
  const std::string empty = (root_ / "empty.img").string();
  // Creates the file with no bytes at all.
  std::ofstream{empty};
  // Exit status 1 here rather than the 2 of the argument refusals, yet still before the opener is
  // called or the output folder is created.
  EXPECT_EQ(Run({"recover", empty, Output()}), 1);
  EXPECT_EQ(err_.str(), "brindlewick-cli: " + empty + ": the image file is empty\n");
  EXPECT_FALSE(fs::exists(Output()));
  EXPECT_TRUE(opener_.openedPaths.empty());
}

TEST_F(CliRun, RelativeOutputWithoutACurrentFolderIsRefused) {
  const fs::path gone = root_ / "gone";
  fs::create_directories(gone);
  const fs::path before = fs::current_path();
  // Entering a folder and then removing it leaves the process without a valid current folder, so a
  // relative output path can't be resolved.
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  fs::remove(gone);
  const int status = Run({"recover", image_, "pictures"});
  // The old folder is restored before any check, so a failing expectation can't leave later tests
  // running in a removed folder.
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(status, 2);
  EXPECT_NE(err_.str().find("the current folder no longer exists"), std::string::npos)
      << err_.str();
  // The relative output must not be resolved against the root folder as a fallback.
  EXPECT_FALSE(fs::exists("/pictures"));
  EXPECT_TRUE(opener_.openedPaths.empty());
}

TEST_F(CliRun, SignalDuringTheScanEndsItAsCancelledWithTheSignalsStatus) {
  // The signal arrives while the reader asks for block 3 of 8; the pictures
  // saved before it are complete, and the summary is printed.
  struct TCase {
    int signal;
    int status;
  } const cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  InstallInterruptHandler();
  // With 128 KiB blocks the 1 MiB volume has 8 blocks; the signal is raised at offset 3 * 131072 =
  // 393216, after block 0, which holds the first picture at 4096, has been read.
  constexpr uint32_t kBlock = 128 * 1024;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.signal);
    fs::remove_all(Output());
    // Raising the signal inside the read callback makes it arrive in the middle of the scan, as a
    // user's Ctrl-C would.
    opener_.onRead = [&c](uint64_t offset) {
      if (offset == 3 * kBlock) ::raise(c.signal);
    };
    env_.adjustOptions = [](TRecoveryOptions& options) { options.BlockSize = kBlock; };
    EXPECT_EQ(Run({"recover", image_, Output()}), c.status);
    EXPECT_NE(out_.str().find("Operation aborted.\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("pictures saved:"), std::string::npos) << out_.str();
    EXPECT_TRUE(fs::exists(Output() + "/1.jpg"));
    for (const auto& entry : fs::directory_iterator(Output())) {
      const auto bytes = ReadBytes(entry.path());
      ASSERT_GE(bytes.size(), 4u);
      // Every file left must end with the JPEG end-of-image marker FF D9, so no picture was cut
      // short by the stop.
      EXPECT_TRUE(bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9)
          << entry.path() << " is cut";
    }
  }
  // The handler installed above stays in place across tests; restoring the defaults keeps later
  // tests from inheriting it.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
}

TEST_F(CliRun, OpenFailureExitsWithOneAndExplains) {
  opener_.result = TOpenResult::OpenFailed;
  opener_.error = EACCES;
  // --shutdown is passed to show that a failed run does not power off.
  EXPECT_EQ(Run({"recover", image_, Output(), "--shutdown"}), 1);
  EXPECT_NE(err_.str().find("Important notice.\nPlease check the disk. The drive can't be read!\n"),
            std::string::npos)
      << err_.str();
  // The hint differs with the effective user: root is told that even the administrator can't read
  // the drive, others are pointed to the disk group.
  EXPECT_NE(err_.str().find(::geteuid() == 0 ? "even to the administrator" : "disk group"),
            std::string::npos);
  EXPECT_NE(out_.str().find("Recovery failed\n"), std::string::npos) << out_.str();
  EXPECT_EQ(power_.powerOffs, 0);
}

TEST_F(CliRun, CancelledScanExitsWith130) {
  // Setting the abort flag before the job starts makes the run end as cancelled, with status 130
  // and no power-off despite --shutdown.
  env_.beforeStart = [](TRecoveryThread& job) { job.AbortRequested = true; };
  EXPECT_EQ(Run({"recover", image_, Output(), "--shutdown"}), 130);
  EXPECT_NE(out_.str().find("Operation aborted.\n"), std::string::npos) << out_.str();
  EXPECT_EQ(power_.powerOffs, 0);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The report's header line: ten tab-separated columns.
constexpr const char* kRunReportHeader =
    "path\tfound\tpieces\tstatus\tstart\toriginal path\tentry created\tentry modified\tname "
    "and size\tcontiguous\n";

// The report lists the standard files with their ranges; with --deep a
// picture that begins with its quantisation tables comes after them, and the
// summary says what the second pass did.
TEST_F(CliRun, ReportListsTheFilesAndDeepAddsWideStartPictures) {
  const std::string report = (root_ / "found.tsv").string();
  ASSERT_EQ(Run({"recover", image_, Output(), "--report", report}), 0) << err_.str();
  const std::string plain = ReadText(report);
  // A default recipe is the one the first picture was built with, before its seed was raised, so
  // this size matches 1.jpg.
  const size_t first = test::FakeJpeg({}).size();
  EXPECT_EQ(
      plain.substr(0, plain.find('\n', plain.find('\n') + 1) + 1),
      std::string(kRunReportHeader) + "1.jpg\tstandard\t4096:" + std::to_string(first) +
                "\tok\t4096\t\t\t\tno directory structure\t\n");
  // Without --deep the summary has no line about rebuilt pictures.
  EXPECT_EQ(out_.str().find("pictures rebuilt:"), std::string::npos);

  testgen::TPictureRecipe recipe;
  recipe.width = 160;
  recipe.height = 120;
  const std::vector<uint8_t> wide =
      testgen::MakeWideStartPicture(testgen::TFirstSegment::Dqt, recipe);
  // The wide-start picture goes in at 600000, inside the 1 MiB volume, before the deep run.
  std::memcpy(opener_.bytes.data() + 600000, wide.data(), wide.size());
  const std::string deepReport = (root_ / "deep.tsv").string();
  // A separate output folder keeps the first run's pictures for the byte comparison below.
  ASSERT_EQ(Run({"recover", image_, Output() + "-deep", "--deep", "--report", deepReport}), 0)
      << err_.str();
  EXPECT_TRUE(ReadBytes(Output() + "-deep/3.jpg") == wide);
  for (const char* name : {"1.jpg", "2.jpg"})
    EXPECT_TRUE(ReadBytes(Output() + "-deep/" + name) == ReadBytes(Output() + "/" + name)) << name;
  const std::string deep = ReadText(deepReport);
  // The deep report starts with the plain report unchanged and adds exactly one row, for 3.jpg.
  EXPECT_EQ(deep.substr(0, plain.size()), plain);
  EXPECT_EQ(deep.substr(plain.size()),
            "3.jpg\twide start\t600000:" + std::to_string(wide.size()) +
                "\tok\t600000\t\t\t\tno directory structure\t\n");
  for (const char* line :
       {"wide-start pictures:    1\n", "pictures rebuilt:       0\n",
        "given up at a limit:    0\n", "rebuilding skipped:"})
    EXPECT_NE(out_.str().find(line), std::string::npos) << line << "\n" << out_.str();
  // The second pass shows how far it got, on stderr, up to its last candidate.
  EXPECT_NE(err_.str().find("deep scan 0 of 1 checked, 2 pictures\n"), std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("deep scan 1 of 1 checked, 2 pictures\n"), std::string::npos)
      << err_.str();
}

// The report passes the checks of the output folder and is never written over
// anything; a refused report stops the run before the volume is opened.
TEST_F(CliRun, ReportThatExistsOrLiesOnTheScannedDriveIsRefused) {
  const fs::path taken = root_ / "taken.tsv";
  std::ofstream(taken) << "keep me";
  fs::create_symlink(root_ / "elsewhere.tsv", root_ / "link.tsv");
  struct TCase {
    std::string report;
    bool sameVolume;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {taken.string(), false, "exists already"},
      {(root_ / "link.tsv").string(), false, "exists already"},
      {(root_ / "new.tsv").string(), true, "Please select a folder on a different drive!"},
      {(root_ / "dir/").string(), false, "the report needs a file name"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.report);
    system_.sameVolume = c.sameVolume;
    EXPECT_EQ(Run({"recover", image_, Output(), "--report", c.report}), 2);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_TRUE(opener_.openedPaths.empty());
  EXPECT_FALSE(fs::exists(Output()));
  EXPECT_EQ(ReadText(taken), "keep me");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.tsv"));
}

// Ctrl-C while the second pass reads ends the scan as cancelled, with the
// first pass's pictures kept and counted.
TEST_F(CliRun, StopDuringTheDeepPassEndsCancelledWithBothPassesCounts) {
  TRecoveryThread* running = nullptr;
  // The hook keeps a pointer to the running job, so the read callback can set its abort flag
  // later.
  env_.beforeStart = [&running](TRecoveryThread& job) { running = &job; };
  // The first pass reads forward; the second starts again at the boot sector.
  uint64_t highest = 0;
  bool stopped = false;
  // A read below the highest offset seen so far marks the second pass going back to the start; the
  // abort is requested only the first time.
  opener_.onRead = [&](uint64_t offset) {
    if (offset < highest && running && !stopped) {
      running->AbortRequested = true;
      stopped = true;
    }
    highest = std::max(highest, offset);
  };
  const std::string report = (root_ / "stopped.tsv").string();
  EXPECT_EQ(Run({"recover", image_, Output(), "--deep", "--report", report}), 130);
  EXPECT_TRUE(stopped);
  EXPECT_NE(out_.str().find("Operation aborted.\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("pictures saved:         2\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("pictures given up:"), std::string::npos) << out_.str();
  const std::string lines = ReadText(report);
  // Three lines: the header and the two pictures of the first pass.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
}

TEST_F(CliRun, ShutdownComesAfterTheSummaryAndASync) {
  env_.syncAll = [this] {
    // Checking the summary inside the sync hook proves the order: summary, then sync, then
    // power-off.
    EXPECT_NE(out_.str().find("Recovery completed"), std::string::npos) << "summary first";
    events_.push_back("sync");
  };
  EXPECT_EQ(Run({"recover", image_, Output(), "--shutdown"}), 0);
  EXPECT_EQ(events_, std::vector<std::string>{"sync"});
  EXPECT_EQ(power_.powerOffs, 1);
}

TEST_F(CliRun, FilterSortAndNamesReachTheJob) {
  // The starting values differ from the expected ones, so a hook that never ran fails the checks.
  uint8_t filter = 0, sort = 9;
  std::optional<bool> originalNames;
  env_.beforeStart = [&](TRecoveryThread& job) {
    filter = static_cast<uint8_t>(job.Options().OriginFilter);
    sort = static_cast<uint8_t>(job.Options().SortMode);
    originalNames = job.Options().OriginalNames;
  };
  EXPECT_EQ(Run({"recover", image_, Output(), "--only", "software,camera", "--sort", "year",
                 "--names", "original"}),
            0)
      << err_.str();
  EXPECT_EQ(filter, 6);
  EXPECT_EQ(sort, 3);
  EXPECT_EQ(originalNames, true);
  // The fake pictures carry no camera or software name.
  EXPECT_NE(out_.str().find("left out by the filter: 2\n"), std::string::npos) << out_.str();
  // Without --names every picture is numbered.
  EXPECT_EQ(Run({"recover", image_, Output() + "-numbered"}), 0) << err_.str();
  // The second run has no --names, and the hook sees OriginalNames turned off.
  EXPECT_EQ(originalNames, false);
}

TEST_F(CliRun, DrivesListsCaptionsWithDevicePaths) {
  EXPECT_EQ(Run({"drives"}), 0);
  // The caption already ends with a space, so the separating space yields two before the device
  // path.
  EXPECT_EQ(out_.str(), "[E:] Kestrel card \xC2\xB7 loop0 \xC2\xB7 0.1 GB vfat  " + image_ + "\n");
}

TEST_F(CliRun, HelpExplainsTheOptionsAndExitsWithZero) {
  EXPECT_EQ(Run({"recover", "--help"}), 0);
  for (const char* word :
       {"--only", "camera,software", "--sort", "Unknown Date", "--shutdown", "./D", "--names",
        "number|original"})
    EXPECT_NE(out_.str().find(word), std::string::npos) << word;
}

// --version stands alone: no command is needed, nothing is scanned.
TEST_F(CliRun, VersionPrintsTheVersionBlocksFileVersion) {
  env_.version = "1.2.3.4";
  EXPECT_EQ(Run({"--version"}), 0);
  // The version text comes from env_ as it stands, prefixed with the program name.
  EXPECT_EQ(out_.str(), "brindlewick-cli 1.2.3.4\n");
  EXPECT_EQ(err_.str(), "");
}

TEST(Interrupt, FirstSignalSetsTheFlagSecondEndsTheProgram) {
  InstallInterruptHandler();
  std::atomic<bool> abort{false};
  SetInterruptTarget(&abort);
  ::raise(SIGINT);
  EXPECT_TRUE(abort.load());
  EXPECT_EQ(StopSignal(), SIGINT);
  // EXPECT_EXIT runs its statement in a child process, so the second signal ends that child with
  // 143 while the test itself goes on.
  EXPECT_EXIT(::raise(SIGTERM), ::testing::ExitedWithCode(143), "");
  // The target is cleared so no later signal writes to this test's local flag.
  SetInterruptTarget(nullptr);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
}

TEST(Interrupt, OutsideAScanEachSignalEndsTheProgramWithItsStatus) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The handler is installed inside the child, and with no interrupt target set the first signal
    // already ends it with 128 plus the signal number.
    EXPECT_EXIT(
        {
          InstallInterruptHandler();
          ::raise(signal);
        },
        ::testing::ExitedWithCode(128 + signal), "");
  }
}

TEST(Interrupt, EndingAtOnceRemovesOnlyThePublishedFile) {
  const fs::path folder =
      fs::temp_directory_path() / ("bw-interrupt-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string cut = (folder / "7.jpg").string(), kept = (folder / "6.jpg").string();
  std::ofstream(cut) << "half a picture";
  std::ofstream(kept) << "a whole picture";
  // In the child, the first SIGTERM only sets the flag; the second ends the program, which removes
  // the published file and leaves 6.jpg alone.
  EXPECT_EXIT(
      {
        InstallInterruptHandler();
        std::atomic<bool> abort{false};
        SetInterruptTarget(&abort);
        FileInProgress().Publish(cut);
        ::raise(SIGTERM);
        ::raise(SIGTERM);
      },
      ::testing::ExitedWithCode(143), "");
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_TRUE(fs::exists(kept));
  fs::remove_all(folder);
}

TEST(Interrupt, ABrokenPipeDoesNotEndTheProgram) {
  // If SIGPIPE ended the program, the exit status would not be 0; reaching std::exit(0) proves the
  // handler ignores it.
  EXPECT_EXIT(
      {
        InstallInterruptHandler();
        ::raise(SIGPIPE);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bw
