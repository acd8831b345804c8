// The INI object: value forms, letter case, order, encodings, the file itself.
#include "settings/mem_ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"
#include "settings/file_bytes.h"
#include "settings/settings_file_error.h"

namespace bw {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteFile;

// Writes the bytes and then opens a new object on them, so each call reads a fresh file; repeated
// calls in one folder overwrite the same settings.ini.
TMemIniFile IniWithText(const TTempFolder& dir, const std::string& bytes) {
  WriteFile(dir / "settings.ini", bytes);
  return TMemIniFile(dir / "settings.ini");
}

// Reads 0x, 0X and $ as hexadecimal prefixes, and takes hexadecimal as a 32-bit pattern, so
// $FFFFFFFF reads as -1. An empty value, trailing letters, a bare prefix, a fraction or a number
// beyond int32 all give the default, 77.
TEST(MemIniFile, ReadsIntegersInDecimalAndHexadecimal) {
  struct Case {
    std::string value;
    int32_t read;
  } cases[] = {
      {"2", 2}, {"-5", -5},  {"0x2", 2}, {"0X1f", 31}, {"$2", 2},   {"$FFFFFFFF", -1},
      {"", 77}, {"two", 77}, {"2a", 77}, {"0x", 77},   {"1.5", 77}, {"99999999999", 77},
  };
  TTempFolder dir;
  for (const Case& c : cases) {
    TMemIniFile ini = IniWithText(dir, "[main]\r\nk=" + c.value + "\r\n");
    EXPECT_EQ(ini.ReadInteger("main", "k", 77), c.read) << c.value;
  }
  TMemIniFile ini = IniWithText(dir, "[main]\r\nflag\r\n");
  EXPECT_EQ(ini.ReadInteger("main", "flag", 77), 77);  // a key without value
  EXPECT_EQ(ini.ReadInteger("main", "absent", 77), 77);
  // A missing key and a missing section both give the default.
  EXPECT_EQ(ini.ReadInteger("other", "k", 77), 77);
}

// A bool is an integer other than zero. A value that is not an integer, such as "true" or "",
// returns the caller's default, so each case reads with both defaults to tell a failed parse from
// a parsed 0.
TEST(MemIniFile, ReadsBooleansAsIntegersOtherThanZero) {
  struct Case {
    std::string value;
    bool readWithFalseDefault;
    bool readWithTrueDefault;
  } cases[] = {
      {"1", true, true},   {"2", true, true},     {"-1", true, true},    {"$10", true, true},
      {"0", false, false}, {"0x0", false, false}, {"true", false, true}, {"", false, true},
  };
  TTempFolder dir;
  for (const Case& c : cases) {
    TMemIniFile ini = IniWithText(dir, "[main]\r\nk=" + c.value + "\r\n");
    EXPECT_EQ(ini.ReadBool("main", "k", false), c.readWithFalseDefault) << c.value;
    EXPECT_EQ(ini.ReadBool("main", "k", true), c.readWithTrueDefault) << c.value;
  }
}

// Lookups ignore letter case. Writing an existing key keeps its stored spelling (CHKCAM), while a
// new key goes to the end of the matching section with the caller's spelling; grpSort lands in
// [MAIN] although it was written to "Main". A new section is appended at the end of the file.
TEST(MemIniFile, FindsSectionsAndKeysInAnyCaseAndKeepsTheirSpelling) {
  TTempFolder dir;
  TMemIniFile ini = IniWithText(dir, "[MAIN]\r\nCHKCAM=1\r\n");
  EXPECT_TRUE(ini.ReadBool("main", "chkCam", false));
  EXPECT_TRUE(ini.SectionExists("Main"));
  EXPECT_TRUE(ini.ValueExists("main", "chkcam"));
  EXPECT_FALSE(ini.ValueExists("main", "chkApp"));

  ini.WriteBool("main", "chkCam", false);
  ini.WriteInteger("Main", "grpSort", 3);
  ini.WriteString("update", "UpdateBase", "https://example.org/");
  ini.WriteBool("main", "chkApp", true);
  // Bools are written as 1 and 0.
  EXPECT_EQ(ini.Text(),
            "[MAIN]\r\nCHKCAM=0\r\ngrpSort=3\r\nchkApp=1\r\n\r\n"
            "[update]\r\nUpdateBase=https://example.org/\r\n\r\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"MAIN", "update"}));
  // ReadSections and ReadSection return names in file order, with their stored spelling.
  EXPECT_EQ(ini.ReadSection("main"), (std::vector<std::string>{"CHKCAM", "grpSort", "chkApp"}));
}

TEST(MemIniFile, WritingAKeyWithoutValueGivesItOne) {
  TTempFolder dir;
  TMemIniFile ini = IniWithText(dir, "[main]\r\nchkCam\r\nx=1\r\n");
  EXPECT_TRUE(ini.ValueExists("main", "chkCam"));
  // A key without '=' counts as present and reads as an empty string, not as the default.
  EXPECT_EQ(ini.ReadString("main", "chkCam", "default"), "");
  ini.WriteBool("main", "chkCam", true);
  // Writing the key adds the '=' and keeps the entry in its place, ahead of x.
  EXPECT_EQ(ini.Text(), "[main]\r\nchkCam=1\r\nx=1\r\n\r\n");
}

// A line break in a value or a section name, or an '=' in a key, would change the file's structure
// when read back, so each throws invalid_argument and nothing is stored; Text stays empty.
TEST(MemIniFile, RefusesTextThatWouldReadBackDifferently) {
  TTempFolder dir;
  TMemIniFile ini(dir / "settings.ini");
  EXPECT_THROW(ini.WriteString("main", "Language", "ENGLISH\r\n[x]"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("main", "a=b", "1"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("ma\nin", "a", "1"), std::invalid_argument);
  EXPECT_EQ(ini.Text(), "");
}

// Without a byte-order mark the file is kept as Windows-1252; a UTF-8 or UTF-16 mark is kept, and
// the new line is encoded the same way, including byte order. "M" matches "[m]", so the key joins
// that section.
TEST(MemIniFile, KeepsTheEncodingTheFileWasReadIn) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // once Language=ENGLISH is written
  } cases[] = {
      {"Windows-1252 without a mark", "[m]\r\nName=Caf\xE9\r\n",
       "[m]\r\nName=Caf\xE9\r\nLanguage=ENGLISH\r\n\r\n"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[m]\r\nName=Caf\xC3\xA9\r\n",
       "\xEF\xBB\xBF[m]\r\nName=Caf\xC3\xA9\r\nLanguage=ENGLISH\r\n\r\n"},
      {"UTF-16 little-endian", "\xFF\xFE[\0m\0]\0\r\0\n\0x\0=\0\xE9\0"s,
       "\xFF\xFE[\0m\0]\0\r\0\n\0x\0=\0\xE9\0\r\0\n\0"
       "L\0a\0n\0g\0u\0a\0g\0e\0=\0E\0N\0G\0L\0I\0S\0H\0\r\0\n\0\r\0\n\0"s},
      {"UTF-16 big-endian", "\xFE\xFF\0[\0m\0]\0\r\0\n\0x\0=\0\xE9"s,
       "\xFE\xFF\0[\0m\0]\0\r\0\n\0x\0=\0\xE9\0\r\0\n"
       "\0L\0a\0n\0g\0u\0a\0g\0e\0=\0E\0N\0G\0L\0I\0S\0H\0\r\0\n\0\r\0\n"s},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so one case's file cannot affect the next.
    TTempFolder dir;
    TMemIniFile ini = IniWithText(dir, c.before);
    ini.WriteString("M", "Language", "ENGLISH");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(dir / "settings.ini"), c.after) << c.what;
  }
}

TEST(MemIniFile, ReadsWindows1252AsText) {
  TTempFolder dir;
  TMemIniFile ini = IniWithText(dir, "[main]\r\nName=\x80 Caf\xE9\r\n");
  // Windows-1252 bytes are returned as UTF-8 text, and Encoding reports Ansi.
  EXPECT_EQ(ini.ReadString("main", "Name", ""), "\xE2\x82\xAC Caf\xC3\xA9");
  EXPECT_EQ(ini.Encoding(), TTextEncoding::Ansi);
}

// A missing file reads as empty and is not created by reading. UpdateFile creates the missing
// folders and the file, and a new file gets no byte-order mark.
TEST(MemIniFile, AMissingFileIsEmptyAndTheFirstWriteCreatesItAndItsFolders) {
  TTempFolder dir;
  const std::string path = dir / "config/brindlewick/settings.ini";
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadString("main", "Language", "none"), "none");
  EXPECT_FALSE(std::filesystem::exists(path));
  ini.WriteString("main", "Language", "GERMAN");
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), "[main]\r\nLanguage=GERMAN\r\n\r\n");  // no byte-order mark
}

// A folder at the file's path makes the read fail. The constructor throws ESettingsFileError with
// the Read action and the path, and the message names the path.
TEST(MemIniFile, AFileThatCannotBeReadRaisesWithItsPath) {
  TTempFolder dir;
  std::filesystem::create_directory(dir / "settings.ini");
  try {
    TMemIniFile ini(dir / "settings.ini");
    // Reached only if the constructor returned instead of throwing.
    FAIL() << "no exception";
  } catch (const ESettingsFileError& error) {
    EXPECT_EQ(error.Action(), ESettingsFileError::TAction::Read);
    EXPECT_EQ(error.Path(), dir / "settings.ini");
    EXPECT_NE(std::string(error.what()).find(dir / "settings.ini"), std::string::npos);
  }
}

}  // namespace
}  // namespace bw
