// Reading the version block from ELF files made for the test.
#include "version/file_version_information.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "version/elf_builder.h"

namespace bw {
namespace {

using test::BuildElf;
using test::Descriptor;
using test::TElfRecipe;
using test::TTempFolder;
using test::WriteFile;

// Twelve pairs in the order the build writes its own block, each given a value no other key uses,
// so a value turning up in the wrong field shows which key the reader mixed up.
const std::string kFullDescriptor = Descriptor({
    {"CompanyName", "Maker"},
    {"FileDescription", "Tool"},
    {"FileVersion", "2.3.4.5"},
    {"InternalName", "tool"},
    {"LegalCopyRight", "(C) Maker"},
    {"LegalTradeMarks", "TM"},
    {"OriginalFileName", "tool.bin"},
    {"ProductName", "Product"},
    {"ProductVersion", "2.3.0.0"},
    {"Comments", "none"},
    {"SpecialBuild", "special"},
    {"PrivateBuild", "private"},
});

// The file is built, written and read while the temporary folder still exists, so the folder can
// be removed only after the reader is done with the file.
TApFileVersionInformation ReadBuilt(const TElfRecipe& recipe,
                                    const std::vector<std::string>& extraKeys = {}) {
  TTempFolder dir;
  WriteFile(dir / "program", BuildElf(recipe).bytes);
  return ReadFileVersionInformation(dir / "program", extraKeys);
}

// Each layout is tried with only one of the two header tables as well, so the note must be
// reachable through either. A GNU note comes first and must be skipped. With 4-byte alignment it
// takes 12 + 4 + 20 = 36 bytes; with 8 it is padded to 40. The wanted note then starts 4 bytes
// later, so the reader has to follow the note alignment.
TEST(ReadFileVersionInformation, ReadsEveryTextInEveryWordSizeAndByteOrder) {
  struct Case {
    const char* what;
    bool is64, bigEndian, sectionHeaders, programHeaders;
    uint64_t noteAlign;
  } cases[] = {
      {"64-bit little-endian", true, false, true, true, 4},
      {"32-bit little-endian", false, false, true, true, 4},
      {"64-bit big-endian", true, true, true, true, 4},
      {"32-bit big-endian", false, true, true, true, 4},
      {"section headers only", true, false, true, false, 4},
      {"program headers only", true, false, false, true, 4},
      {"program headers only, 32-bit big-endian", false, true, false, true, 4},
      {"notes aligned to 8", true, false, true, true, 8},
  };
  for (const Case& c : cases) {
    TElfRecipe recipe;
    recipe.is64 = c.is64;
    recipe.bigEndian = c.bigEndian;
    recipe.sectionHeaders = c.sectionHeaders;
    recipe.programHeaders = c.programHeaders;
    recipe.noteAlign = c.noteAlign;
    recipe.notes = {{"GNU", 3, std::string(20, 'x')}, {"Brindlewick", 1, kFullDescriptor}};
    const TApFileVersionInformation info = ReadBuilt(recipe);
    EXPECT_EQ(info.CompanyName, "Maker") << c.what;
    EXPECT_EQ(info.FileDescription, "Tool") << c.what;
    EXPECT_EQ(info.FileVersion, "2.3.4.5") << c.what;
    EXPECT_EQ(info.InternalName, "tool") << c.what;
    EXPECT_EQ(info.LegalCopyRight, "(C) Maker") << c.what;
    EXPECT_EQ(info.LegalTradeMarks, "TM") << c.what;
    EXPECT_EQ(info.OriginalFileName, "tool.bin") << c.what;
    EXPECT_EQ(info.ProductName, "Product") << c.what;
    EXPECT_EQ(info.ProductVersion, "2.3.0.0") << c.what;
    EXPECT_EQ(info.Comments, "none") << c.what;
    EXPECT_EQ(info.SpecialBuild, "special") << c.what;
    EXPECT_EQ(info.PrivateBuild, "private") << c.what;
  }
}

// The type name comes from the ELF header alone, so it is filled in even when no note is present;
// the file type needs the block. An ET_DYN file is called an executable only when it has an
// interpreter segment, and a shared object otherwise.
TEST(ReadFileVersionInformation, NamesTheKindOfFile) {
  struct Case {
    uint16_t type;
    bool interpreter;
    bool note;
    const char* typeName;
    const char* fileType;
  } cases[] = {
      {ET_DYN, true, true, "ELF executable", "Application"},
      {ET_EXEC, false, true, "ELF executable", "Application"},
      {ET_DYN, false, true, "ELF shared object", "Shared Library"},
      {ET_REL, false, true, "ELF relocatable object", "Unknown"},
      {ET_CORE, false, true, "ELF core dump", "Unknown"},
      {ET_DYN, true, false, "ELF executable", ""},  // no block: no file type
  };
  for (const Case& c : cases) {
    TElfRecipe recipe;
    recipe.type = c.type;
    recipe.interpreter = c.interpreter;
    if (c.note) recipe.notes = {{"Brindlewick", 1, kFullDescriptor}};
    const TApFileVersionInformation info = ReadBuilt(recipe);
    EXPECT_EQ(info.TypeName, c.typeName) << c.type << c.interpreter;
    EXPECT_EQ(info.FileType, c.fileType) << c.type << c.interpreter;
  }
}

// The owner must match exactly: a longer name or a different case is rejected, and so is another
// note type. When two notes match, the first one wins. The type name stays "ELF executable"
// throughout, because the default recipe is ET_DYN with an interpreter.
TEST(ReadFileVersionInformation, TakesOnlyTheNoteOfItsOwnerAndType) {
  struct Case {
    const char* what;
    std::vector<test::TNoteRecipe> notes;
    const char* fileVersion;
  } cases[] = {
      {"no notes", {}, ""},
      {"other owner", {{"Brindlewickx", 1, kFullDescriptor}}, ""},
      {"owner in other case", {{"BRINDLEWICK", 1, kFullDescriptor}}, ""},
      {"other type", {{"Brindlewick", 2, kFullDescriptor}}, ""},
      {"the first of two",
       {{"Brindlewick", 1, Descriptor({{"FileVersion", "1"}})},
        {"Brindlewick", 1, Descriptor({{"FileVersion", "2"}})}},
       "1"},
  };
  for (const Case& c : cases) {
    TElfRecipe recipe;
    recipe.notes = c.notes;
    const TApFileVersionInformation info = ReadBuilt(recipe);
    EXPECT_EQ(info.FileVersion, c.fileVersion) << c.what;
    EXPECT_EQ(info.TypeName, "ELF executable") << c.what;
  }
}

// The leading "junk" entry has no '=', and the empty entry after it holds nothing, so both are
// skipped. A value is split only at its first '=', which keeps "=beta". Keys match in any case,
// and a repeated key keeps the first value. An extra key is reported under the caller's spelling,
// and one that is absent gets an empty value. The last pair has no closing zero and is read up to
// the end of the descriptor.
TEST(ReadFileVersionInformation, ReadsKeysInAnyCaseAndSkipsWhatIsNoPair) {
  TElfRecipe recipe;
  recipe.notes = {{"Brindlewick", 1,
                 std::string("junk\0\0", 6) +
                     Descriptor({{"fileversion", "3.0=beta"},
                                 {"FILEVERSION", "later"},
                                 {"Extra", "x"},
                                 {"Comments", ""}}) +
                     "ProductName=unterminated"}};
  const TApFileVersionInformation info = ReadBuilt(recipe, {"extra", "Missing"});
  EXPECT_EQ(info.FileVersion, "3.0=beta");
  EXPECT_EQ(info.ProductName, "unterminated");
  EXPECT_EQ(info.Comments, "");
  EXPECT_EQ(info.CompanyName, "");
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(info.ExtraValues, (TPairs{{"extra", "x"}, {"Missing", ""}}));
}

// Both "0x" and "$" are read as hexadecimal prefixes. The mask 0x3D and the flags 0x3F have 0x3D
// in common, so every flag except the one for bit 0x02 is set.
TEST(ReadFileVersionInformation, SetsAFlagWhenMaskAndFlagsBothHaveItsBit) {
  TElfRecipe recipe;
  recipe.notes = {
      {"Brindlewick", 1,
       Descriptor({{"FileVersion", "1"}, {"FileFlagsMask", "0x3D"}, {"FileFlags", "$3F"}})}};
  const TApFileVersionInformation info = ReadBuilt(recipe);
  EXPECT_TRUE(info.IsDebug);
  EXPECT_FALSE(info.IsPreRelease);  // not in the mask
  EXPECT_TRUE(info.IsPatched);
  EXPECT_TRUE(info.IsPrivateBuild);
  EXPECT_TRUE(info.IsInfoInferred);
  EXPECT_TRUE(info.IsSpecialBuild);

  recipe.notes = {{"Brindlewick", 1, Descriptor({{"FileFlags", "63"}})}};  // no mask: no flags
  EXPECT_FALSE(ReadBuilt(recipe).IsDebug);
}

// None of these holds a readable block. Each gives empty texts, unset flags and no exception, but
// the file name is still reported. A text file that happens to contain "FileVersion=" is not a
// block, and the character device /dev/null reads as an empty file.
TEST(ReadFileVersionInformation, AFileWithoutABlockGivesEmptyTexts) {
  TTempFolder dir;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"text file", "FileVersion=1.9.1.0\n"},
      {"ELF magic only",
       "\x7F"
       "ELF"},
      {"ELF without notes", BuildElf(TElfRecipe{}).bytes},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "file", c.bytes);
    const TApFileVersionInformation info = ReadFileVersionInformation(dir / "file");
    EXPECT_EQ(info.FileName, dir / "file") << c.what;
    EXPECT_EQ(info.FileVersion, "") << c.what;
    EXPECT_EQ(info.CompanyName, "") << c.what;
    EXPECT_EQ(info.FileType, "") << c.what;
    EXPECT_FALSE(info.IsDebug) << c.what;
  }
  EXPECT_EQ(ReadFileVersionInformation("/dev/null").FileVersion, "");
}

// A missing file, a path below a missing folder, and a folder itself all raise the same exception
// with the same fixed message.
TEST(ReadFileVersionInformation, AMissingFileRaisesTheFixedText) {
  TTempFolder dir;
  for (const std::string& path : {dir / "absent", dir / "absent/below", dir.Path().string()}) {
    try {
      ReadFileVersionInformation(path);
      ADD_FAILURE() << path << ": no exception";
    } catch (const EFileDoesNotExist& error) {
      EXPECT_STREQ(error.what(), "File does not exist.") << path;
    }
  }
}

}  // namespace
}  // namespace bw
