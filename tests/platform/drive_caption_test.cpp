#include <gtest/gtest.h>

#include <string>

#include "platform/drive_table.h"

namespace bw {
namespace {

struct TCaptionCase {
  const char* displayName;
  const char* caption;
};

TEST(DriveCaption, MovesTheLetterToTheFront) {
  const TCaptionCase cases[] = {
      {"Local Disk (C:)", "[C:] Local Disk "},
      {"Backup (\\\\server) (Z:)", "[Z:] Backup (\\\\server) "},
      {"SanDisk Ultra · sdb1 · 31.9 GB vfat (D:)", "[D:] SanDisk Ultra · sdb1 · 31.9 GB vfat "},
      {"(E:)", "[E:] "},
      // No ":)" (letters hidden): unchanged.
      {"Local Disk", "Local Disk"},
      {"Disk (C)", "Disk (C)"},
      {"", ""},
      // The first ":)" decides, even inside a label: the caption then does
      // not start with the drive letter.
      {"My :) card (E:)", "[ :] M"},
      {"Smile:) (F:)", "[e:] Smi"},
      // Too close to the start: the piece begins at the first character.
      {":)", "[)] "},
      {"X:) (G:)", "[:)] "},
      // Positions count characters, not bytes.
      {"Ä:)", "[:)] "},
      {"Fotos Ü (ÿ:)", "[ÿ:] Fotos Ü "},
  };
  for (const TCaptionCase& c : cases) EXPECT_EQ(DriveCaption(c.displayName), c.caption) << c.displayName;
}

TEST(DriveCaption, ReadsAtMost260Characters) {
  // The letter lies beyond the 260 characters the name is read with.
  const std::string longName = std::string(257, 'a') + " (D:)";
  EXPECT_EQ(DriveCaption(longName), std::string(257, 'a') + " (D");
  const std::string fits = std::string(255, 'a') + " (D:)";
  EXPECT_EQ(DriveCaption(fits), "[D:] " + std::string(255, 'a') + " ");
  // 258 two-byte characters: the cut counts characters.
  std::string wide;
  for (int i = 0; i < 258; ++i) wide += "é";
  EXPECT_EQ(DriveCaption(wide + " (D:)"), wide + " (");
}

}  // namespace
}  // namespace bw
