// The plan before a scan as both front ends make it: the order of its steps,
// what each refusal stops, and what the job is handed.
#include "engine/run_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/run_checks.h"
#include "support/fake_opener.h"
#include "support/fake_system_queries.h"
#include "support/temp_folder.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

// Sets up a five-byte image on disk for the source checks and a fake opener that serves 4096 zero
// bytes. It also sets up two step callbacks that append "open" or "folder" to said_, so each test
// can see which steps ran and in what order.
class RunPlanSteps : public ::testing::Test {
 public:
  RunPlanSteps() {
    std::ofstream(image_) << "bytes";
    // The opened volume's size comes from these bytes and not from the image file, which is why
    // the first test expects Size() to be 4096.
    opener_.bytes.assign(4096, 0);
    request_.source = image_;
    steps_.open = [this](const std::string& source) {
      said_.push_back("open");
      return opener_.Open(source);
    };
    // The folder step returns folder_ as it stands at call time, so resetting folder_ acts like a
    // picker that was given up.
    steps_.outputFolder = [this]() -> std::optional<std::string> {
      said_.push_back("folder");
      return folder_;
    };
  }

  TTempFolder root_;
  std::string image_ = root_ / "card.img";
  // This folder is not created here; PlanRun makes it, so whether it exists shows how far a plan
  // got.
  std::optional<std::string> folder_ = root_ / "out";
  TFakeOpener opener_;
  TFakeSystemQueries system_;
  TRunRequest request_;
  TPlanSteps steps_;
  std::vector<std::string> said_;
};

// With an open step, the plan carries the opened volume and an empty SourcePath, and the drive
// letter 'E' becomes the one-character string "E".
TEST_F(RunPlanSteps, TheSourceOpensBeforeTheFolderIsAskedForAndIsHandedOver) {
  request_.driveLetter = 'E';
  request_.originFilter = TOriginFilter::Camera;
  request_.sortMode = TSortMode::Day;
  request_.blockSize = 4096;
  // A fake that reports the source as mounted read-write makes the plan carry a warning, and that
  // warning's text is MountedReadWriteWarning of the source path.
  system_.mountedReadWrite = true;
  std::optional<TRunPlan> plan = PlanRun(request_, system_, steps_);
  ASSERT_TRUE(plan);
  EXPECT_EQ(said_, (std::vector<std::string>{"open", "folder"}));
  EXPECT_EQ(opener_.openedPaths, std::vector<std::string>{image_});
  ASSERT_TRUE(plan->volume);
  EXPECT_EQ(plan->volume->Size(), 4096u);
  EXPECT_EQ(plan->options.OutputFolder, *folder_ + "/");
  EXPECT_TRUE(fs::is_directory(*folder_));
  EXPECT_EQ(plan->options.DriveLetter, "E");
  EXPECT_TRUE(plan->options.SourcePath.empty());
  EXPECT_EQ(plan->options.OriginFilter, TOriginFilter::Camera);
  EXPECT_EQ(plan->options.SortMode, TSortMode::Day);
  EXPECT_EQ(plan->options.BlockSize, 4096u);
  ASSERT_TRUE(plan->mountedWarning);
  EXPECT_EQ(*plan->mountedWarning, MountedReadWriteWarning(image_));
}

// Each case starts from a fresh setup, changes one thing, and records which step callbacks ran. No
// case may yield a plan or leave the output folder behind.
TEST_F(RunPlanSteps, EachStopLeavesTheLaterStepsUndone) {
  struct TCase {
    const char* what;
    std::function<void(RunPlanSteps&)> arrange;
    std::vector<std::string> said;
    bool unreadable;  // else a refusal, or no plan
    std::optional<TRunRefusal> refusal;
  };
  // A NoMedium result from the opener surfaces as ESourceUnreadable with the insert-a-disk message
  // rather than as an ERunRefused. A given-up picker ends with no plan and no exception at all.
  const TCase cases[] = {
      {"a source that is missing is neither opened nor followed by the picker",
       [](RunPlanSteps& t) { t.request_.source = t.root_ / "missing.img"; },
       {},
       false,
       TRunRefusal::SourceMissing},
      {"a source that cannot be opened is said before any folder is asked for",
       [](RunPlanSteps& t) { t.opener_.result = TOpenResult::NoMedium; },
       {"open"},
       true,
       std::nullopt},
      {"the picker given up: no plan",
       [](RunPlanSteps& t) { t.folder_.reset(); },
       {"open", "folder"},
       false,
       std::nullopt},
      {"a folder on the scanned drive",
       [](RunPlanSteps& t) { t.system_.sameVolume = true; },
       {"open", "folder"},
       false,
       TRunRefusal::OutputOnScannedDrive},
      {"a report that exists already is refused before the folder is made",
       [](RunPlanSteps& t) {
         // The report file is made to exist beforehand. The plan then refuses with ReportTaken
         // after both steps have run but before the output folder is created.
         std::ofstream(t.root_ / "taken.tsv") << "x";
         t.request_.report = t.root_ / "taken.tsv";
       },
       {"open", "folder"},
       false,
       TRunRefusal::ReportTaken},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // t is the fixture itself, handed to each arrange lambda so it can reach the members.
    RunPlanSteps& t = *this;
    // Everything an earlier case could have changed is put back, so the result does not depend on
    // the order of the cases.
    said_.clear();
    opener_ = TFakeOpener();
    opener_.bytes.assign(4096, 0);
    system_ = TFakeSystemQueries();
    request_.source = image_;
    request_.report.clear();
    folder_ = root_ / "out";
    // The folder is removed so that the exists check at the end sees only what this case did.
    fs::remove_all(*folder_);
    c.arrange(t);

    bool unreadable = false;
    std::optional<TRunRefusal> refusal;
    std::optional<TRunPlan> plan;
    try {
      plan = PlanRun(request_, system_, steps_);
    } catch (const ESourceUnreadable& e) {
      unreadable = true;
      // Only the presence of the phrase in the message is checked, not its full text.
      EXPECT_NE(std::string(e.what()).find("Please insert a disk"), std::string::npos) << e.what();
    } catch (const ERunRefused& e) {
      refusal = e.Refusal();
    }
    // There must be no plan in every case, including the picker case, which throws nothing.
    EXPECT_FALSE(plan);
    EXPECT_EQ(said_, c.said);
    EXPECT_EQ(unreadable, c.unreadable);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
}

// Without an open step (the command line's) the job opens the source: the
// plan names it by its path.
TEST_F(RunPlanSteps, WithoutAnOpenStepNothingIsOpened) {
  // With a null open step, PlanRun leaves plan->volume empty and passes the source path on in
  // options instead.
  steps_.open = nullptr;
  request_.deep = true;
  request_.report = root_ / "found.tsv";
  std::optional<TRunPlan> plan = PlanRun(request_, system_, steps_);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->volume);
  EXPECT_TRUE(opener_.openedPaths.empty());
  EXPECT_EQ(plan->options.SourcePath, image_);
  EXPECT_TRUE(plan->options.DriveLetter.empty());
  EXPECT_TRUE(plan->options.Deep);
  EXPECT_TRUE(plan->options.Report);
  EXPECT_EQ(plan->reportPath, root_ / "found.tsv");
  // Planning takes the report path and sets Report, but it does not create the file.
  EXPECT_FALSE(fs::exists(root_ / "found.tsv"));
}

}  // namespace
}  // namespace bw::test
