// The storage step on its own: which carves become files, under which names
// and in which folders, and what a failed write leaves behind.
#include "engine/picture_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file_size_limit.h"
#include "job_fakes.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a `size`-byte picture filled with `tag` whose first two bytes are overwritten with a
// fixed marker, so from byte 2 on each picture is told apart by its tag; the classifier lambdas
// below read it at Memory()[2]. `size` must be at least 2.
TMemoryStream Picture(uint8_t tag, size_t size = 100) {
  std::vector<uint8_t> bytes(size, tag);
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  return TMemoryStream(bytes);
}

// Lists every entry under `folder`, both folders and files, as sorted relative paths so
// expectations don't depend on directory order; a dated picture shows as both "2019-05" and
// "2019-05/1.jpg".
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The counter is shared by reference and the storage raises it once per file written. Trace: a
// becomes 1.jpg, incomplete b and the empty stream are skipped, and c becomes 2.jpg, so skipped
// carves leave no gap in the numbering.
TEST(PictureStorage, NumbersOnlySavedPicturesWithoutGaps) {
  TTempFolder out;
  std::atomic<int32_t> count{0};
  TPictureStorage storage(out.Folder(), TOriginFilter::All, TSortMode::None, count);
  TMemoryStream a = Picture(1), b = Picture(2), c = Picture(3), empty;
  storage.StorePicture(a, true);
  storage.StorePicture(b, false);  // incomplete: no file, no number
  storage.StorePicture(empty, true);
  storage.StorePicture(c, true);
  EXPECT_EQ(count.load(), 2);
  EXPECT_EQ(Listing(out.Path()), (std::vector<std::string>{"1.jpg", "2.jpg"}));
  EXPECT_EQ(ReadFile(out.Path() / "1.jpg"), a.Bytes());
  EXPECT_EQ(ReadFile(out.Path() / "2.jpg"), c.Bytes());
}

// Both 1.jpg and 1 (2).jpg are taken, so the first picture goes to 1 (3).jpg. The dangling link at
// 2.jpg counts as taken even though its target doesn't exist, so the second picture goes to 2
// (2).jpg.
TEST(PictureStorage, TakenNameGetsTheNextFreeSuffixAndIsNeverOverwritten) {
  TTempFolder out;
  std::ofstream(out.Path() / "1.jpg") << "earlier scan";
  std::ofstream(out.Path() / "1 (2).jpg") << "earlier scan";
  fs::create_symlink("/nonexistent-target", out.Path() / "2.jpg");  // never followed
  std::atomic<int32_t> count{0};
  TPictureStorage storage(out.Folder(), TOriginFilter::All, TSortMode::None, count);
  TMemoryStream a = Picture(1), b = Picture(2);
  storage.StorePicture(a, true);
  storage.StorePicture(b, true);
  EXPECT_EQ(count.load(), 2);
  // The earlier file keeps its own twelve bytes, unchanged.
  EXPECT_EQ(ReadFile(out.Path() / "1.jpg"),
            std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 's', 'c', 'a', 'n'}));
  EXPECT_EQ(ReadFile(out.Path() / "1 (3).jpg"), a.Bytes());
  EXPECT_TRUE(fs::is_symlink(out.Path() / "2.jpg"));
  EXPECT_EQ(ReadFile(out.Path() / "2 (2).jpg"), b.Bytes());
  // Writing through the link would have created its target, so its absence shows the link was left
  // alone.
  EXPECT_FALSE(fs::exists("/nonexistent-target"));
}

TEST(PictureStorage, FailedWriteRemovesThePartialFileAndCountsNothing) {
  TTempFolder out;
  std::atomic<int32_t> count{0};
  TPictureStorage storage(out.Folder(), TOriginFilter::All, TSortMode::None, count);
  // The 1000-byte picture fits under the limit set below and the 50000-byte one does not.
  TMemoryStream small = Picture(1, 1000), large = Picture(2, 50000);
  storage.StorePicture(small, true);
  {
    // While this limit is in scope, the large picture can't be written whole: the storage throws
    // EOutputFailed carrying EFBIG and the path it was writing.
    TFileSizeLimit limit(20000);
    try {
      storage.StorePicture(large, true);
      FAIL() << "the write should have failed";
    } catch (const EOutputFailed& e) {
      EXPECT_EQ(e.Error(), EFBIG);
      // The reported path is the name the picture was given, the next number after 1.jpg.
      EXPECT_EQ(e.Path(), out.Folder() + "2.jpg");
    }
  }
  // The partial 2.jpg has been removed and the counter was not raised for it.
  EXPECT_EQ(count.load(), 1);
  EXPECT_EQ(Listing(out.Path()), std::vector<std::string>{"1.jpg"});
  // The next picture takes the number the failed one would have had.
  storage.StorePicture(small, true);
  EXPECT_EQ(Listing(out.Path()), (std::vector<std::string>{"1.jpg", "2.jpg"}));
}

// The output folder is joined to file names by plain concatenation, so it ends in "/"; the missing
// a and b are made on the first write.
TEST(PictureStorage, MissingOutputFolderIsCreatedWithItsParents) {
  TTempFolder out;
  std::atomic<int32_t> count{0};
  TPictureStorage storage(out.Folder() + "a/b/", TOriginFilter::All, TSortMode::None, count);
  TMemoryStream a = Picture(1);
  storage.StorePicture(a, true);
  EXPECT_TRUE(fs::exists(out.Path() / "a/b/1.jpg"));
}

// Each case either creates the whole folder chain or throws EOutputFailed with the errno and the
// requested folder without its trailing "/". For "file/sub/deeper/" that is the full path, not the
// "file" component that blocks it.
TEST(ForceDirectories, ReportsWhyAFolderCannotBeMade) {
  TTempFolder out;
  std::ofstream(out.Path() / "file") << "x";
  fs::create_directories(out.Path() / "locked");
  // The owner may list and enter the folder but not write to it, so making "sub" inside it is
  // refused to anyone but root.
  fs::permissions(out.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct TCase {
    std::string folder;
    int error;  // 0: created
    std::string failingPath;
  } const cases[] = {
      {"a/b/c/", 0, ""},
      {"a/b/c", 0, ""},
      {"file/", ENOTDIR, "file"},
      {"file/sub/deeper/", ENOTDIR, "file/sub/deeper"},
      // Root may write anywhere: the refusal only exists for other users.
      {"locked/sub/", ::geteuid() == 0 ? 0 : EACCES, "locked/sub"},
  };
  for (const TCase& c : cases) {
    // Names the failing case in the test output, since every case runs through the same
    // expectations.
    SCOPED_TRACE(c.folder);
    try {
      ForceDirectories(out.Folder() + c.folder);
      EXPECT_EQ(c.error, 0);
      EXPECT_TRUE(fs::is_directory(out.Folder() + c.folder));
    } catch (const EOutputFailed& e) {
      EXPECT_EQ(e.Error(), c.error) << e.what();
      EXPECT_EQ(e.Path(), out.Folder() + c.failingPath);
      // The message is the errno text, then ": ", then the path, e.g. "Not a directory:
      // <folder>file".
      EXPECT_EQ(std::string(e.what()), std::strerror(c.error) + (": " + e.Path()));
    }
  }
  // Gives the owner full rights again on the folder that was made read-only above.
  fs::permissions(out.Path() / "locked", fs::perms::owner_all);
}

// A regular file takes the name of the date folder the classifier picks for every picture, so each
// store throws ENOTDIR. The second attempt fails the same way, and nothing is counted.
TEST(PictureStorage, DateFolderThatCannotBeCreatedFailsWithItsCause) {
  TTempFolder out;
  std::ofstream(out.Path() / "2019-05") << "a file where the folder should go";
  std::atomic<int32_t> count{0};
  TPictureStorage storage(out.Folder(), TOriginFilter::All, TSortMode::Month, count,
                          [](TMemoryStream&) {
                            // Only the date folder is set; the other fields keep their defaults.
                            TPictureClassification verdict;
                            verdict.dateFolder = "2019-05/";
                            return verdict;
                          });
  TMemoryStream a = Picture(1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      storage.StorePicture(a, true);
      FAIL() << "the date folder can't exist";
    } catch (const EOutputFailed& e) {
      EXPECT_EQ(e.Error(), ENOTDIR);
    }
  }
  EXPECT_EQ(count.load(), 0);
}

// Publish records a path, Withdraw clears it, and RemoveNow deletes whatever path is recorded at
// that moment.
TEST(PictureStorage, OnlyTheFileBeingWrittenIsPublishedForASignalHandler) {
  TTempFolder out;
  std::ofstream(out.Path() / "1.jpg") << "the user's own file";
  TFileInProgress inProgress;
  // Nothing published: removing now touches nothing.
  inProgress.RemoveNow();
  EXPECT_TRUE(fs::exists(out.Path() / "1.jpg"));

  // A complete file is withdrawn before the write returns.
  TMemoryStream a = Picture(1);
  // The user's 1.jpg takes the base name "1", so the write picks the next free suffix and returns
  // the full path it wrote.
  EXPECT_EQ(WriteNewPictureFile(out.Folder(), "1", a.Memory(), a.ByteCount(), &inProgress),
            out.Folder() + "1 (2).jpg");
  // Publish followed by Withdraw leaves nothing recorded, so RemoveNow keeps the finished file.
  TFileInProgress afterwards;
  afterwards.Publish(out.Folder() + "1 (2).jpg");
  afterwards.Withdraw();
  afterwards.RemoveNow();
  EXPECT_TRUE(fs::exists(out.Path() / "1 (2).jpg"));

  // A file that is published when the handler runs is removed.
  TFileInProgress writing;
  // This path is still published when RemoveNow runs, so exactly this file is deleted and the
  // user's 1.jpg next to it stays.
  writing.Publish(out.Folder() + "1 (2).jpg");
  writing.RemoveNow();
  EXPECT_FALSE(fs::exists(out.Path() / "1 (2).jpg"));
  EXPECT_TRUE(fs::exists(out.Path() / "1.jpg"));
}

// A root run for a user hands what it creates to that user: the output
// folder with its missing parents, the date folders and the pictures, but no
// folder that was there before.
TEST(PictureStorage, CreatedFoldersAndFilesGoToTheOwner) {
  // Handing files to another user needs root, so other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  // The uid and gid that created entries are handed to; both differ from root's 0.
  const TFileOwner owner{65534, 65534};
  TTempFolder out;
  const fs::path root = out.Path() / "for user";
  const std::string folder = (root / "scan").string() + "/";
  std::atomic<int32_t> count{0};
  TPictureStorage storage(
      folder, TOriginFilter::All, TSortMode::Month, count,
      [](TMemoryStream& picture) {
        TPictureClassification verdict;
        // Tag 1 gets a date folder. Tag 2 gets none and lands under "Unknown Date", which the
        // checks below expect.
        verdict.dateFolder = picture.Memory()[2] == 1 ? "2019-05/" : "";
        return verdict;
      },
      nullptr, owner);
  TMemoryStream dated = Picture(1), undated = Picture(2);
  storage.StorePicture(dated, true);
  storage.StorePicture(undated, true);
  // Both "for user" and "scan" were missing before the run and must be handed over too. lstat is
  // used so that links are not followed.
  for (const fs::path& created :
       {root, root / "scan", root / "scan" / "2019-05", root / "scan" / "2019-05" / "1.jpg",
        root / "scan" / "Unknown Date", root / "scan" / "Unknown Date" / "2.jpg"}) {
    struct stat info {};
    ASSERT_EQ(::lstat(created.c_str(), &info), 0) << created;
    EXPECT_EQ(info.st_uid, owner.uid) << created;
    EXPECT_EQ(info.st_gid, owner.gid) << created;
  }
  // The temporary folder existed before the storage ran, so it stays with root.
  struct stat before {};
  ASSERT_EQ(::lstat(out.Path().c_str(), &before), 0);
  EXPECT_EQ(before.st_uid, 0u);
}

TEST(PictureStorage, ClassifierDecidesKeepAndDateFolder) {
  TTempFolder out;
  std::atomic<int32_t> count{0};
  // The picture's first data byte says what the classifier answers.
  int calls = 0;
  // Verdict fields in order: keep, date folder, metadata unreadable. Trace for tags 1, 2, 3, 4, 1:
  // tag 1 becomes 2019-05/1.jpg; tag 2 is left out and takes no number; tag 3 becomes Unknown
  // Date/2.jpg; tag 4 becomes 2020-01/3.jpg; the second tag 1 becomes 2019-05/4.jpg. Numbers run
  // across folders.
  auto classify = [&](TMemoryStream& picture) {
    ++calls;
    // The test seeks each picture to 50 before storing it, yet the classifier must see it rewound
    // to the start.
    EXPECT_EQ(picture.Position(), 0);
    switch (picture.Memory()[2]) {
      case 1:
        return TPictureClassification{true, "2019-05/", false};
      case 2:
        return TPictureClassification{false, "", false};
      case 3:
        return TPictureClassification{true, "", true};  // metadata unreadable
      default:
        return TPictureClassification{true, "2020-01/", false};
    }
  };
  TPictureStorage storage(out.Folder(), TOriginFilter::Camera, TSortMode::Month, count, classify);
  for (uint8_t tag : {1, 2, 3, 4, 1}) {
    TMemoryStream p = Picture(tag);
    p.Seek(50);
    storage.StorePicture(p, true);
  }
  // The classifier runs for every complete picture, including the one the filter leaves out.
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(count.load(), 4);
  EXPECT_EQ(storage.LeftOutByFilter(), 1u);
  EXPECT_EQ(storage.MetadataUnreadable(), 1u);
  EXPECT_EQ(Listing(out.Path()),
            (std::vector<std::string>{"2019-05", "2019-05/1.jpg", "2019-05/4.jpg", "2020-01",
                                      "2020-01/3.jpg", "Unknown Date", "Unknown Date/2.jpg"}));
}

// Filtering by origin or sorting into folders needs a classifier, and the constructor throws
// invalid_argument without one. A sort mode value the constructor doesn't accept is rejected even
// when a classifier is given.
TEST(PictureStorage, EveryPictureWithoutFilterOrSortNeedsNoClassifier) {
  TTempFolder out;
  std::atomic<int32_t> count{0};
  EXPECT_NO_THROW(TPictureStorage(out.Folder(), TOriginFilter::All, TSortMode::None, count));
  EXPECT_THROW(TPictureStorage(out.Folder(), TOriginFilter::Camera, TSortMode::None, count),
               std::invalid_argument);
  EXPECT_THROW(TPictureStorage(out.Folder(), TOriginFilter::All, TSortMode::Day, count),
               std::invalid_argument);
  EXPECT_THROW(TPictureStorage(out.Folder(), TOriginFilter::All, static_cast<TSortMode>(4), count,
                               [](TMemoryStream&) { return TPictureClassification{}; }),
               std::invalid_argument);
}

}  // namespace
}  // namespace bw::test
