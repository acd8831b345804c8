// Every seed and every kept fuzz input that once found a fault goes through
// the same loads and queries as in the fuzz targets, in the ordinary build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/reader_exercise.h"
#include "testgen/file_bytes.h"

namespace bw {
namespace {

std::filesystem::path Fixtures() {
  return std::filesystem::path(BW_SOURCE_DIR) / "tests" / "fixtures" / "metadata";
}

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(Fixtures() / folder)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
      files.push_back(entry.path());
  }
  return files;
}

TEST(FuzzInputs, SeedsAndRegressionsLoadCleanly) {
  const auto pictures = FilesIn("pictures");
  ASSERT_FALSE(pictures.empty()) << "no seed pictures in " << Fixtures();
  for (const auto& path : pictures) {
    SCOPED_TRACE(path.string());
    EXPECT_NO_THROW(fuzz::ExercisePicture(testgen::ReadWholeFile(path.string())));
  }
  for (const auto& path : FilesIn("exif_blocks")) {
    SCOPED_TRACE(path.string());
    EXPECT_NO_THROW(fuzz::ExerciseExifBlock(testgen::ReadWholeFile(path.string())));
  }
  for (const auto& path : FilesIn("regressions")) {
    SCOPED_TRACE(path.string());
    const auto bytes = testgen::ReadWholeFile(path.string());
    EXPECT_NO_THROW(fuzz::ExercisePicture(bytes));
    EXPECT_NO_THROW(fuzz::ExerciseExifBlock(bytes));
  }
}

}  // namespace
}  // namespace bw
