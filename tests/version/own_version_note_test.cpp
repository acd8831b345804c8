// The version block that the build writes into every executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "version/byte_source.h"
#include "version/elf_note_reader.h"
#include "version/file_version_information.h"
#include "version/version_keys.h"

namespace bw {
namespace {

using test::TTempFolder;

// Reads the whole file as raw bytes.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The values the build writes into its own block, with every flag clear.
void ExpectThisBuildsBlock(const TApFileVersionInformation& info, const std::string& where) {
  EXPECT_EQ(info.FileVersion, "1.9.1.0") << where;
  EXPECT_EQ(info.ProductVersion, "1.9.0.0") << where;
  EXPECT_EQ(info.CompanyName, "Brindlewick") << where;
  EXPECT_EQ(info.ProductName, "Brindlewick") << where;
  EXPECT_EQ(info.SpecialBuild, "") << where;
  EXPECT_EQ(info.PrivateBuild, "") << where;
  EXPECT_EQ(info.FileType, "Application") << where;
  EXPECT_EQ(info.TypeName, "ELF executable") << where;
  EXPECT_FALSE(info.IsDebug || info.IsPreRelease || info.IsSpecialBuild || info.IsPrivateBuild ||
               info.IsPatched || info.IsInfoInferred)
      << where;
}

// An empty path makes the reader open the running program, and its name is reported after
// /proc/self/exe has been resolved.
TEST(OwnVersionNote, TheRunningTestProgramCarriesIt) {
  const TApFileVersionInformation info = ReadFileVersionInformation("");
  EXPECT_EQ(info.FileName, std::filesystem::read_symlink("/proc/self/exe").string());
  ExpectThisBuildsBlock(info, "this test");
}

// The descriptor is walked entry by entry, collecting the text before each '='. Empty entries,
// such as padding zeros, are skipped. Each key is followed by a space.
TEST(OwnVersionNote, HoldsTheTwelveKeysInTheirOrder) {
  const std::string bytes = ReadAll("/proc/self/exe");
  const TElfNoteSearch search =
      FindElfNote(TMemoryByteSource(bytes), kVersionNoteOwner, kVersionNoteType);
  ASSERT_TRUE(search.descriptor);
  std::string keys;
  std::string_view rest = *search.descriptor;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    ASSERT_NE(end, std::string_view::npos) << "every pair ends with a zero byte";
    const std::string_view pair = rest.substr(0, end);
    if (!pair.empty()) keys += std::string(pair.substr(0, pair.find('='))) + " ";
    rest.remove_prefix(end + 1);
  }
  EXPECT_EQ(keys,
            "CompanyName FileDescription FileVersion InternalName LegalCopyRight LegalTradeMarks "
            "OriginalFileName ProductName ProductVersion Comments SpecialBuild PrivateBuild ");
}

// BW_NOTE_PROBE is the path of the probe program, which never calls into the library.
TEST(OwnVersionNote, AProgramThatUsesNothingOfTheLibraryCarriesItThroughSectionGarbageCollection) {
  ExpectThisBuildsBlock(ReadFileVersionInformation(BW_NOTE_PROBE), "probe");
}

// The byte offsets below assume a 64-bit little-endian layout, which is why the class byte (2) and
// data byte (1) are checked first. With the section table cleared, only the PT_NOTE segment can
// lead to the block.
TEST(OwnVersionNote, IsFoundThroughTheNoteSegmentWhenSectionHeadersAreGone) {
  std::string bytes = ReadAll(BW_NOTE_PROBE);
  ASSERT_GT(bytes.size(), 64u);
  ASSERT_EQ(bytes[4], 2) << "the probe is a 64-bit program";
  ASSERT_EQ(bytes[5], 1) << "the probe is little-endian";
  std::fill_n(bytes.begin() + 40, 8, '\0');  // e_shoff
  std::fill_n(bytes.begin() + 60, 4, '\0');  // e_shnum, e_shstrndx
  TTempFolder dir;
  test::WriteFile(dir / "probe-without-sections", bytes);
  ExpectThisBuildsBlock(ReadFileVersionInformation(dir / "probe-without-sections"),
                        "probe without section headers");
}

}  // namespace
}  // namespace bw
