// The desktop entry's comments in the shipped languages, and the file the
// build wrote.
#include "i18n/desktop_entry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_language_resources.h"

namespace bw {
namespace {

// Each Comment is the [captions] Label13 value of a listed language that the program offers.
// ENGLISH gives the plain Comment, and GERMAN and PORTUGUESE_BRAZILIAN give [de] and [pt_BR].
// ARABIC has a table but is not offered, so it gets no line. A backslash in a value is doubled and
// #13# becomes a space.
TEST(DesktopEntry, CommentsInTheOfferedShippedLanguages) {
  test::TFakeLanguageResources resources;
  // DUTCH is listed but has no table here, and it yields no Comment line.
  resources.files["LANGUAGES"] = "ARABIC\r\nDUTCH\r\nENGLISH\r\nGERMAN\r\nPORTUGUESE_BRAZILIAN\r\n";
  resources.files["ARABIC"] = test::FakeTable("Arabic", "", "Label13=not offered\r\n");
  resources.files["ENGLISH"] =
      test::FakeTable("English", "", "Label13=Get lost pictures back.\r\n");
  resources.files["GERMAN"] = test::FakeTable("Deutsch", "",
                                              "Label13=Bilder \\ zur\xC3\xBC"
                                              "ck\r\n");
  resources.files["PORTUGUESE_BRAZILIAN"] =
      test::FakeTable("Brasil", "", "Label13=Fotos#13#de volta\r\n");
  EXPECT_EQ(DesktopEntryText(resources),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Brindlewick\n"
            "Comment=Get lost pictures back.\n"
            "Comment[de]=Bilder \\\\ zur\xC3\xBC"
            "ck\n"
            "Comment[pt_BR]=Fotos de volta\n"
            "Exec=brindlewick\n"
            "Icon=brindlewick\n"
            "Terminal=false\n"
            "Categories=Graphics;Photography;\n"
            "Keywords=recover;undelete;photo;picture;memory card;JPEG;\n");
}

// The desktop file written by the build must equal, byte for byte, what DesktopEntryText makes
// from the embedded tables, so an edited table without a rebuild fails here.
TEST(DesktopEntry, BuildWroteItFromTheShippedTables) {
  // Opened in binary mode so the line endings are compared exactly as written.
  std::ifstream in(BW_DESKTOP_ENTRY_PATH, std::ios::binary);
  ASSERT_TRUE(in) << "the build writes brindlewick.desktop";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            DesktopEntryText(EmbeddedLanguageResources()));
}

}  // namespace
}  // namespace bw
