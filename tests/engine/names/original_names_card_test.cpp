// Whole scans of FAT32 cards made with mkfs.fat and mtools: pictures deleted,
// a folder deleted whole, a quick format, the root folder and tables zeroed,
// and a reformat with another cluster size. Each picture must come back
// under its original name, folder and time, or keep its number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <list>
#include <map>
#include <set>

#include "engine/names/dir_residue.h"
#include "engine/recovery_thread.h"
#include "engine/job_fakes.h"
#include "support/fake_jpeg.h"
#include "support/memory_volume.h"
#include "support/temp_folder.h"
#include "testgen/run_program.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TJobRig;
using test::TLentVolume;
using test::TMemoryVolume;
using test::TTempFolder;

constexpr uint64_t kCardSize = 40ull << 20;  // just enough clusters for FAT32 at 512 bytes
constexpr int kCanonPictures = 24;
constexpr int kAlbumPictures = 4;

struct TCardPicture {
  std::string folder, name;  // as copied
  std::vector<uint8_t> bytes;
  int64_t modified = 0;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

enum class TCardEvent { DeleteEveryOther, DeleteAll, QuickFormat, ZeroRootAndTables, ReformatFat16 };

class OriginalNamesCard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testgen::HaveProgram("mkfs.fat") || !testgen::HaveProgram("mcopy"))
      GTEST_SKIP() << "dosfstools and mtools are needed";
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }

  // Copies the pictures onto a fresh card, then lets the event happen.
  std::vector<uint8_t> MakeCard(TCardEvent event) {
    const std::string image = scratch_ / "card.img";
    {
      std::ofstream create(image, std::ios::binary);
    }
    fs::resize_file(image, kCardSize);
    testgen::RunProgram({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", "CARD", image});
    testgen::RunProgram({"mmd", "-i", image, "::/DCIM", "::/DCIM/100CANON", "::/DCIM/Holidays 2023"});
    pictures_.clear();
    std::vector<std::string> canonSources{"mcopy", "-i", image, "-m"};
    std::vector<std::string> albumSources = canonSources;
    for (int i = 0; i < kCanonPictures + kAlbumPictures; ++i) {
      TCardPicture p;
      const bool album = i >= kCanonPictures;
      p.folder = album ? "DCIM/Holidays 2023" : "DCIM/100CANON";
      char name[64];
      std::snprintf(name, sizeof name, album ? "Holiday at the lake %02d.jpg" : "IMG_%04d.JPG",
                    album ? i - kCanonPictures + 1 : 4700 + i);
      p.name = name;
      test::TFakeJpegRecipe recipe;
      recipe.seed = static_cast<uint32_t>(100 + i);
      recipe.dataSize = 3000 + static_cast<size_t>(i) * 517;
      p.bytes = test::FakeJpeg(recipe);
      p.modified = 1688393000 + i * 62;  // even seconds: FAT keeps 2-second steps
      // The scratch files carry the card names: mcopy copies a folder's
      // pictures in one go, in order.
      const std::string source = scratch_ / (std::to_string(album) + "/" + p.name);
      fs::create_directories(fs::path(source).parent_path());
      std::ofstream(source, std::ios::binary)
          .write(reinterpret_cast<const char*>(p.bytes.data()), static_cast<std::streamsize>(p.bytes.size()));
      const struct utimbuf times {static_cast<time_t>(p.modified), static_cast<time_t>(p.modified)};
      ::utime(source.c_str(), &times);
      (album ? albumSources : canonSources).push_back(source);
      pictures_.push_back(std::move(p));
    }
    canonSources.push_back("::/DCIM/100CANON/");
    albumSources.push_back("::/DCIM/Holidays 2023/");
    testgen::RunProgram(canonSources);
    testgen::RunProgram(albumSources);
    switch (event) {
      case TCardEvent::DeleteEveryOther:
        {
          std::vector<std::string> deletion{"mdel", "-i", image};
          for (int i = 0; i < kCanonPictures; i += 2)
            deletion.push_back("::/DCIM/100CANON/" + pictures_[i].name);
          testgen::RunProgram(deletion);
        }
        testgen::RunProgram({"mdeltree", "-i", image, "::/DCIM/Holidays 2023"});
        break;
      case TCardEvent::DeleteAll:
        testgen::RunProgram({"mdeltree", "-i", image, "::/DCIM"});
        break;
      case TCardEvent::QuickFormat:
        testgen::RunProgram({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", "NEW", image});
        break;
      case TCardEvent::ReformatFat16:
        testgen::RunProgram({"mkfs.fat", "-F", "16", "-S", "512", "-s", "8", "-n", "NEW", image});
        break;
      case TCardEvent::ZeroRootAndTables:
        break;
    }
    std::vector<uint8_t> bytes = ReadAll(image);
    if (event == TCardEvent::ZeroRootAndTables) {
      // Everything from the reserved sectors to the end of the root cluster.
      const uint64_t reserved = bytes[14] | bytes[15] << 8;
      const uint64_t fatSectors = bytes[36] | bytes[37] << 8 | bytes[38] << 16;
      const uint64_t end = (reserved + 2 * fatSectors + 1) * 512;
      std::fill(bytes.begin() + static_cast<ptrdiff_t>(reserved * 512),
                bytes.begin() + static_cast<ptrdiff_t>(end), 0);
    }
    return bytes;
  }

  // Scans the card into a new folder; returns relative path -> bytes.
  std::map<std::string, std::vector<uint8_t>> Scan(std::vector<uint8_t> card, bool originalNames) {
    TTempFolder& out = outputs_.emplace_back();
    auto volume = std::make_shared<TMemoryVolume>(std::move(card));
    rig_.opener.volume = std::make_unique<TLentVolume>(volume);
    auto job = rig_.MakeJob(out.Folder(), [&](TRecoveryOptions& o) {
      o.BlockSize = 1 << 20;
      o.OriginalNames = originalNames;
      o.Report = true;
    });
    job->Execute();
    EXPECT_EQ(job->Summary().ending, TScanEnding::Completed);
    report_ = job->Report();
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(out.Folder()))
      if (entry.is_regular_file()) {
        const std::string relative = fs::relative(entry.path(), out.Folder()).string();
        files[relative] = ReadAll(entry.path().string());
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        mtimes_[relative] = info.st_mtime;
      }
    return files;
  }

  // How many pictures came back under exactly `expected(picture)`, with the
  // entry's time; every file with a name must hold that name's picture.
  // `foundFolders` counts those that came back with their name and time under
  // "Found folders/<cluster>/" instead: a folder's later cluster whose chain
  // went with the allocation table.
  size_t CountExact(const std::map<std::string, std::vector<uint8_t>>& files,
                    const std::function<std::string(const TCardPicture&)>& expected,
                    size_t* foundFolders = nullptr) {
    size_t exact = 0;
    for (const TCardPicture& p : pictures_) {
      const std::string want = expected(p);
      const auto it = files.find(want);
      if (it != files.end() && it->second == p.bytes && mtimes_[want] == p.modified) {
        ++exact;
        continue;
      }
      if (foundFolders == nullptr) continue;
      for (const auto& [path, bytes] : files)
        if (bytes == p.bytes && path.rfind("Found folders/", 0) == 0 &&
            path.find('/', 14) == path.size() - p.name.size() - 1 &&
            path.substr(path.size() - p.name.size()) == p.name && mtimes_[path] == p.modified)
          ++*foundFolders;
    }
    // A name is wrong unless it is the picture's own (its lost first letter
    // may be '_').
    for (const auto& [path, bytes] : files) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) continue;  // kept its number
      const std::string base = path.substr(slash + 1);
      bool right = false;
      for (const TCardPicture& p : pictures_)
        right = right || (bytes == p.bytes && (base == p.name || base == "_" + p.name.substr(1)));
      EXPECT_TRUE(right) << "a wrong name: " << path;
    }
    return exact;
  }

  TTempFolder scratch_;
  std::list<TTempFolder> outputs_;
  TJobRig rig_;
  std::vector<TCardPicture> pictures_;
  std::vector<TReportEntry> report_;
  std::map<std::string, int64_t> mtimes_;
};

std::string SamePath(const TCardPicture& p) { return p.folder + "/" + p.name; }

TEST_F(OriginalNamesCard, DeletedPicturesAndAFolderDeletedWholeGetTheirNames) {
  const std::vector<uint8_t> card = MakeCard(TCardEvent::DeleteEveryOther);
  // Off by default: the numbers stay, the report still has the entries.
  for (const auto& [path, bytes] : Scan(card, false)) EXPECT_EQ(path.find('/'), std::string::npos) << path;
  std::set<std::string> originals;
  for (const TReportEntry& e : report_)
    if (e.original) originals.insert(e.original->originalPath);
  for (const TCardPicture& p : pictures_) EXPECT_TRUE(originals.count(SamePath(p))) << p.name;

  const auto files = Scan(card, true);
  ASSERT_EQ(files.size(), pictures_.size());
  // The deleted 8.3 names take their first letter from the pictures still there.
  const size_t exact = CountExact(files, SamePath);
  std::cout << "deleted pictures: " << exact << " of " << pictures_.size()
            << " with exact name, folder and time\n";
  EXPECT_EQ(exact, pictures_.size());
  for (const TReportEntry& e : report_) {
    ASSERT_TRUE(e.original) << e.path;
    EXPECT_EQ(e.original->outcome, TNameOutcome::Named) << e.path;
    EXPECT_EQ(e.original->originalPath, e.path);
  }
}

TEST_F(OriginalNamesCard, WithEverythingDeletedTheLostFirstLetterBecomesAnUnderscore) {
  const auto files = Scan(MakeCard(TCardEvent::DeleteAll), true);
  ASSERT_EQ(files.size(), pictures_.size());
  // No 8.3 name is left to give the first letters back; long names keep
  // every character. Deleting freed 100CANON's chain: its later cluster
  // joins it because its entries continue the first cluster's.
  size_t foundFolders = 0;
  const size_t exact = CountExact(
      files,
      [](const TCardPicture& p) {
        if (p.folder == "DCIM/100CANON") return "_CIM/_00CANON/_" + p.name.substr(1);
        return "_CIM" + p.folder.substr(4) + "/" + p.name;
      },
      &foundFolders);
  EXPECT_EQ(exact, pictures_.size());
  EXPECT_EQ(foundFolders, 0u);
}

// After a format the root folder is new: DCIM's own cluster (3, the first
// after the root's) keeps its sub-folders, whose parent is gone.
TEST_F(OriginalNamesCard, AfterAFormatFoldersHangUnderFoundFolders) {
  for (const TCardEvent event : {TCardEvent::QuickFormat, TCardEvent::ZeroRootAndTables,
                                 TCardEvent::ReformatFat16}) {
    mtimes_.clear();
    const auto files = Scan(MakeCard(event), true);
    ASSERT_EQ(files.size(), pictures_.size());
    size_t foundFolders = 0;
    const size_t exact = CountExact(
        files, [](const TCardPicture& p) { return "Found folders/3" + p.folder.substr(4) + "/" + p.name; },
        &foundFolders);
    std::cout << "after format event " << static_cast<int>(event) << ": " << exact << " of "
              << pictures_.size() << " with exact name, folder and time, " << foundFolders
              << " more with name and time in a folder of their own\n";
    // 512-byte clusters hold 14 entries besides "." and "..": 100CANON's
    // later ones lie in clusters no table links to its first any more, and
    // join it by their entries.
    EXPECT_EQ(exact, pictures_.size()) << static_cast<int>(event);
    EXPECT_EQ(foundFolders, 0u) << static_cast<int>(event);
  }
}

}  // namespace
}  // namespace bw
