// Whole scans of FAT32 cards made with mkfs.fat and mtools: pictures deleted,
// a folder deleted whole, a quick format, the root folder and tables zeroed,
// and a reformat with another cluster size; on a card of 512-byte clusters
// and on cards of 4 KiB and 32 KiB clusters laid out as a camera does. Each
// picture must come back under its original name, folder and time, or keep
// its number.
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
#include "engine/job_fakes.h"
#include "engine/recovery_thread.h"
#include "platform/posix_volume.h"
#include "support/fake_jpeg.h"
#include "support/temp_folder.h"
#include "testgen/cluster_card.h"
#include "testgen/dir_entry_writer.h"
#include "testgen/run_program.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TJobRig;
using test::TTempFolder;

// A card's size, cluster size and how many pictures it holds in DCIM/100CANON
// (8.3 names) and in an album of long names.
struct TCardShape {
  const char* label;
  int sectorsPerCluster;
  uint64_t size;
  int canonPictures, albumPictures;
  const char* albumName;  // printf form of the album's names
};

// Just enough clusters for FAT32: 100CANON spans two clusters.
constexpr TCardShape kTinyClusters{"512-byte clusters", 1, 40ull << 20, 24, 4, "Holiday at the lake %02d.jpg"};
// A camera's layout on clusters of a common size: 100CANON spans three
// clusters, and names of four entries each make the album's long names cross
// from one cluster into the next. (The images are sparse: only the pictures
// and the file system's structures take room.)
constexpr TCardShape k4KiBClusters{"4 KiB clusters", 8, 260ull << 20, 300, 40,
                                   "Summer holiday at the lake, day %02d.jpg"};
constexpr TCardShape k32KiBClusters{"32 KiB clusters", 64, 2112ull << 20, 2100, 300,
                                    "Summer holiday at the lake, day %03d.jpg"};

struct TCardPicture {
  std::string folder, name;  // as copied
  std::vector<uint8_t> bytes;
  int64_t modified = 0;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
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

  // Copies the pictures onto a fresh card, then lets the event happen;
  // returns the image's path.
  std::string MakeCard(TCardEvent event, const TCardShape& shape = kTinyClusters) {
    const std::string image = scratch_ / "card.img";
    fs::remove(image);
    {
      std::ofstream create(image, std::ios::binary);
    }
    fs::resize_file(image, shape.size);
    const std::string clusters = std::to_string(shape.sectorsPerCluster);
    testgen::RunProgram({"mkfs.fat", "-F", "32", "-S", "512", "-s", clusters, "-n", "CARD", image});
    testgen::RunProgram({"mmd", "-i", image, "::/DCIM", "::/DCIM/100CANON", "::/DCIM/Holidays 2023"});
    pictures_.clear();
    std::vector<std::string> canonSources{"mcopy", "-i", image, "-m"};
    std::vector<std::string> albumSources = canonSources;
    fs::remove_all(scratch_ / "0");
    fs::remove_all(scratch_ / "1");
    for (int i = 0; i < shape.canonPictures + shape.albumPictures; ++i) {
      TCardPicture p;
      const bool album = i >= shape.canonPictures;
      p.folder = album ? "DCIM/Holidays 2023" : "DCIM/100CANON";
      char name[64];
      std::snprintf(name, sizeof name, album ? shape.albumName : "IMG_%04d.JPG",
                    album ? i - shape.canonPictures + 1 : 4700 + i);
      p.name = name;
      test::TFakeJpegRecipe recipe;
      recipe.seed = static_cast<uint32_t>(100 + i);
      recipe.dataSize = 3000 + static_cast<size_t>(i % 60) * 517;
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
          for (int i = 0; i < shape.canonPictures; i += 2)
            deletion.push_back("::/DCIM/100CANON/" + pictures_[static_cast<size_t>(i)].name);
          testgen::RunProgram(deletion);
        }
        testgen::RunProgram({"mdeltree", "-i", image, "::/DCIM/Holidays 2023"});
        break;
      case TCardEvent::DeleteAll:
        testgen::RunProgram({"mdeltree", "-i", image, "::/DCIM"});
        break;
      case TCardEvent::QuickFormat:
        testgen::RunProgram({"mkfs.fat", "-F", "32", "-S", "512", "-s", clusters, "-n", "NEW", image});
        break;
      case TCardEvent::ReformatFat16:
        testgen::RunProgram({"mkfs.fat", "-F", "16", "-S", "512", "-s", "8", "-n", "NEW", image});
        break;
      case TCardEvent::ZeroRootAndTables: {
        // Everything from the reserved sectors to the end of the root cluster.
        std::fstream card(image, std::ios::binary | std::ios::in | std::ios::out);
        uint8_t boot[512];
        card.read(reinterpret_cast<char*>(boot), sizeof boot);
        const uint64_t reserved = boot[14] | boot[15] << 8;
        const uint64_t fatSectors = boot[36] | boot[37] << 8 | boot[38] << 16;
        const uint64_t end = (reserved + 2 * fatSectors + static_cast<uint64_t>(shape.sectorsPerCluster)) * 512;
        const std::vector<char> zeros(end - reserved * 512, 0);
        card.seekp(static_cast<std::streamoff>(reserved * 512));
        card.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        break;
      }
    }
    return image;
  }

  // Scans the card into a new folder; returns relative path -> bytes.
  std::map<std::string, std::vector<uint8_t>> Scan(const std::string& image, bool originalNames) {
    TTempFolder& out = outputs_.emplace_back();
    TOpenOutcome opened = TPosixVolumeOpener().Open(image);
    EXPECT_EQ(opened.result, TOpenResult::Ok) << image;
    rig_.opener.volume = std::move(opened.volume);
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
        files[relative] = ReadWholeFile(entry.path().string());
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
      EXPECT_TRUE(right) << "a wrong name: " << path << " (" << bytes.size() << " bytes)";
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
  const std::string card = MakeCard(TCardEvent::DeleteEveryOther);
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

// The pictures deleted, and the card quick-formatted: on clusters of common
// sizes at least 95 % come back with their exact name, folder and time, and
// none under a wrong name (CountExact checks every named file).
class CameraCard : public OriginalNamesCard {
 protected:
  void ExpectNamed(const TCardShape& shape) {
    for (const TCardEvent event : {TCardEvent::DeleteEveryOther, TCardEvent::QuickFormat}) {
      mtimes_.clear();
      const auto files = Scan(MakeCard(event, shape), true);
      ASSERT_EQ(files.size(), pictures_.size()) << shape.label;
      const bool formatted = event == TCardEvent::QuickFormat;
      const size_t exact = CountExact(files, [formatted](const TCardPicture& p) {
        return formatted ? "Found folders/3" + p.folder.substr(4) + "/" + p.name : SamePath(p);
      });
      std::cout << shape.label << (formatted ? ", quick format: " : ", pictures deleted: ") << exact
                << " of " << pictures_.size() << " with exact name, folder and time\n";
      EXPECT_GE(exact * 100, pictures_.size() * 95) << shape.label << " " << formatted;
    }
  }
};

TEST_F(CameraCard, FourKiBClusters) { ExpectNamed(k4KiBClusters); }
// A 2 GiB image (sparse): the smallest FAT32 of 32 KiB clusters. The plain
// build only runs it (its code is the 4 KiB card's, which every build runs).
TEST_F(CameraCard, ThirtyTwoKiBClusters) { ExpectNamed(k32KiBClusters); }

// An exFAT card: mkfs.exfat makes the volume, and the pictures and their
// entries are written at their clusters as a camera writes them (no tool
// puts files on exFAT without mounting it), contiguous; then every other
// picture is deleted as exFAT deletes: the entries' in-use bits cleared.
TEST_F(OriginalNamesCard, DeletedPicturesOnExFatGetTheirNames) {
  if (!testgen::HaveProgram("mkfs.exfat")) GTEST_SKIP() << "exfatprogs is needed";
  const std::string image = scratch_ / "exfat.img";
  constexpr uint32_t kClusterSize = 32 * 1024;
  testgen::TClusterCard card(image, {testgen::TCardFileSystem::ExFat, kClusterSize, 96ull << 20});
  const std::vector<uint8_t> boot = card.ReadAt(0, 512);
  const uint32_t rootCluster = boot[96] | boot[97] << 8 | boot[98] << 16 | uint32_t{boot[99]} << 24;
  const testgen::TClusterGeometry& geometry = card.Geometry();

  // The root folder holds mkfs.exfat's entries: ours go after them.
  const uint64_t rootOffset = geometry.ClusterOffset(rootCluster);
  std::vector<uint8_t> root = card.ReadAt(rootOffset, kClusterSize);
  size_t rootUsed = 0;
  while (rootUsed < root.size() && root[rootUsed] != 0) rootUsed += 32;
  // Past the allocation bitmap, up-case table and root folder.
  const uint32_t dcimCluster = rootCluster + 8, canonCluster = dcimCluster + 1;
  const uint32_t stamp = uint32_t{testgen::FatDate(2023, 7, 3)} << 16;

  std::vector<uint8_t> rootEntries;
  testgen::AppendExFatEntrySet(rootEntries, {u"DCIM", dcimCluster, kClusterSize, true, true, false, stamp, 0x80});
  std::vector<uint8_t> dcim;
  testgen::AppendExFatEntrySet(dcim, {u"100CANON", canonCluster, kClusterSize, true, true, false, stamp, 0x80});
  std::vector<uint8_t> canon;
  uint64_t cluster = canonCluster + 1;
  pictures_.clear();
  for (int i = 0; i < 40; ++i) {
    TCardPicture p;
    p.folder = "DCIM/100CANON";
    const std::string number = std::to_string(i % 4 == 3 ? i : 5000 + i);
    // Long names with a character beyond ASCII beside camera names.
    p.name = i % 4 == 3 ? "Am See " + number + " \u00fc.jpg" : "IMG_" + number + ".JPG";
    test::TFakeJpegRecipe recipe;
    recipe.seed = static_cast<uint32_t>(300 + i);
    recipe.dataSize = 5000 + static_cast<size_t>(i) * 1700;
    p.bytes = test::FakeJpeg(recipe);
    // 10:mm:ss at UTC+2 on 2023-07-03.
    const int minute = i, second = 2 * (i % 30);
    p.modified = 1688342400 + 10 * 3600 + minute * 60 + second - 2 * 3600;
    testgen::TExFatEntryFields fields;
    const std::u16string number16(number.begin(), number.end());
    fields.name = i % 4 == 3 ? u"Am See " + number16 + u" \u00fc.jpg" : u"IMG_" + number16 + u".JPG";
    fields.cluster = static_cast<uint32_t>(cluster);
    fields.size = p.bytes.size();
    fields.contiguous = true;
    fields.deleted = i % 2 == 0;
    fields.modified = uint32_t{testgen::FatDate(2023, 7, 3)} << 16 | testgen::FatTime(10, minute, second);
    fields.utcOffset = 0x80 | 8;
    testgen::AppendExFatEntrySet(canon, fields);
    card.WriteClusters(cluster, p.bytes);
    cluster += (p.bytes.size() + kClusterSize - 1) / kClusterSize;
    pictures_.push_back(std::move(p));
  }
  card.WriteAt(rootOffset + rootUsed, rootEntries);
  card.WriteClusters(dcimCluster, dcim);
  card.WriteClusters(canonCluster, canon);

  const auto files = Scan(image, true);
  ASSERT_EQ(files.size(), pictures_.size());
  const size_t exact = CountExact(files, SamePath);
  std::cout << "exFAT, every other picture deleted: " << exact << " of " << pictures_.size()
            << " with exact name, folder and time\n";
  EXPECT_EQ(exact, pictures_.size());
}

}  // namespace
}  // namespace bw
