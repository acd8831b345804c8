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

TEST(DisplayName, DeviceTextCannotMoveOrHideTheDriveLetter) {
  const std::string longName = std::string(300, 'n') + ".img";
  struct TCase {
    const char* name;
    TDisplayFields fields;
    std::string caption;
  } const cases[] = {
      {"plain", {"SanDisk Ultra", "sdb1", 31'900'000'000, "vfat", "Photos"},
       "[D:] SanDisk Ultra · sdb1 · 31.9 GB vfat \"Photos\" "},
      {"label that looks like a letter", {"", "sdb1", 0, "vfat", "pics (E:)"},
       "[D:] sdb1 · vfat \"pics (E: )\" "},
      {"smiley in the label", {"", "sdb1", 0, "", "Smile:)"}, "[D:] sdb1 · \"Smile: )\" "},
      {"smileys in vendor and model", {"Acme:) Card:):)", "sdc", 0, "", ""},
       "[D:] Acme: ) Card: ): ) · sdc "},
      {"image name", {"card (Z:).img", "loop0", 0, "", ""}, "[D:] card (Z: ).img · loop0 "},
      {"control characters", {"A\tB", "sdd", 0, "", "x\ny"}, "[D:] A B · sdd · \"x y\" "},
      {"type field", {"", "sde", 0, ":)", ""}, "[D:] sde · : ) "},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DriveCaption(DisplayName(c.fields, 'D')), c.caption) << c.name;

  // Long names are shortened so that the letter stays within the 260
  // characters the caption rule reads.
  const TDisplayFields longest{longName, std::string(32, 'k'), UINT64_MAX, std::string(40, 't'),
                               std::string(200, 'l')};
  const std::string caption = DriveCaption(DisplayName(longest, 'F'));
  EXPECT_EQ(caption.rfind("[F:] " + std::string(79, 'n') + "\u2026 · ", 0), 0u) << caption;
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\u00e9";  // two bytes each: the cut counts characters
  EXPECT_EQ(DriveCaption(DisplayName({wide, "loop7", 0, "", wide}, 'G')).rfind("[G:] ", 0), 0u);
}

}  // namespace
}  // namespace bw
