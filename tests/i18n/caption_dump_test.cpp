// dump.ini's stored form, and reading it back as a language table.
#include "i18n/caption_dump.h"

#include <gtest/gtest.h>

#include "i18n/language_table.h"

namespace bw {
namespace {

// Sections and keys keep the order of their first write. A later write of the same section and
// key, matched in any letter case, replaces the value in place and keeps the first spelling. CR LF
// and a lone CR each become one #13#, and every section ends with an empty line.
TEST(CaptionDump, WritesSectionsAndKeysInFirstOrderWithMarkedLineBreaks) {
  const std::string bytes = CaptionDumpBytes({
      {"hint", "chkShutdown", "Turns off\nthe PC"},
      {"Caption", "chkShutdown", "Turn off\r\ncomputer\rwhen finished"},
      {"hint", "btnRecover", "Start recovery"},
      {"Caption", "Label5", "Status: a=b"},
      // A second write of a key, in other letters, replaces its value in place.
      {"HINT", "CHKSHUTDOWN", "Turns off the PC"},
  });
  // The bytes start with the UTF-8 byte order mark and use CR LF throughout, and a value keeps its
  // own '='.
  EXPECT_EQ(bytes,
            "\xEF\xBB\xBF[hint]\r\nchkShutdown=Turns off the PC\r\nbtnRecover=Start recovery\r\n"
            "\r\n[Caption]\r\nchkShutdown=Turn off#13#computer#13#when finished\r\n"
            "Label5=Status: a=b\r\n\r\n");
}

// With no entries there is no section and no empty line, only the mark.
TEST(CaptionDump, NothingToWriteGivesTheMarkAlone) {
  EXPECT_EQ(CaptionDumpBytes({}), "\xEF\xBB\xBF");
}

TEST(CaptionDump, ReadsBackAsATableWithTheSameTexts) {
  const std::vector<TDumpEntry> entries = {
      {"Caption", "Label9", "W\xC3\xA4hlen Sie das Laufwerk,\nauf dem die Bilder verloren gingen:"},
      {"Caption", "Label13", "\xE3\x81\x8A\xE3\x81\x8B"},
      {"hint", "cbbRecoverDrive", "\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88\xE2\x80\x8F"},
  };
  // This is a round trip: ReadLanguageTable takes the leading mark as UTF-8, and expanding #13# to
  // "\n" gives back each stored value, multi-byte text included.
  const TLanguageTable table = ReadLanguageTable(CaptionDumpBytes(entries));
  for (const TDumpEntry& entry : entries)
    EXPECT_EQ(ExpandLineBreaks(table.Value(entry.section, entry.key), "\n"), entry.value)
        << entry.key;
}

}  // namespace
}  // namespace bw
