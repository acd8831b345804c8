// Reading a language table: the line rules, the two encodings, and the
// line-break marker of captions and hints.
#include "i18n/language_table.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Each case parses its text and compares what is kept under [captions]: trimmed "key=value" lines,
// or a bare key.
TEST(LanguageTable, LineRules) {
  struct TCase {
    const char* what;
    std::string text;
    std::vector<std::string> captions;  // the [captions] lines that come out
  };
  // For example, "   chkCam   =   a Cam / Phone  \t" loses the blanks and the tab around key and
  // value. Only the first '=' splits a line, so "a=b = c" stays whole. Section headers match in
  // any case and with blanks inside the brackets.
  const TCase cases[] = {
      {"blanks around the key, the '=' and the value go",
       "[captions]\r\n   chkCam   =   a Cam / Phone  \t\r\n",
       {"chkCam=a Cam / Phone"}},
      {"a value keeps its own '='", "[captions]\r\nLabel5=a=b = c\r\n", {"Label5=a=b = c"}},
      {"a line without '=' is a key alone", "[captions]\r\nLabel6\r\n", {"Label6"}},
      {"an empty value is an entry", "[captions]\r\nlblStatus=\r\n", {"lblStatus="}},
      {"empty lines, blank lines and comments are skipped",
       "[captions]\r\n\r\n   \r\n; Label5=comment\r\n  ;x=y\r\nLabel5=Status:\r\n",
       {"Label5=Status:"}},
      {"lines before the first header are dropped",
       "Label5=early\r\n[captions]\r\nLabel3=T\r\n",
       {"Label3=T"}},
      {"a header in other letter case opens the same section",
       "[CAPTIONS]\r\nLabel5=S\r\n",
       {"Label5=S"}},
      {"a second header continues its section",
       "[captions]\r\nLabel5=S\r\n[strings]\r\nA=B\r\n[ Captions ]\r\nLabel3=T\r\n",
       {"Label5=S", "Label3=T"}},
      {"LF and lone CR end lines too", "[captions]\nLabel5=S\rLabel3=T", {"Label5=S", "Label3=T"}},
      {"a '[' line without ']' is an entry", "[captions]\r\n[Label5=S\r\n", {"[Label5=S"}},
      {"a line '=' alone gives an empty key", "[captions]\r\n = x\r\n", {"=x"}},
  };
  // ParseLanguageTable takes text that is already decoded; the byte-level reading is
  // ReadLanguageTable's task.
  for (const TCase& c : cases)
    EXPECT_EQ(ParseLanguageTable(c.text).Lines("captions"), c.captions) << c.what;
}

// Value matches both section and key in any letter case, passes over a bare key without '=', and
// gives "" when nothing matches. Section gives null for an absent section.
TEST(LanguageTable, LookupsIgnoreCaseAndSkipKeysWithoutValue) {
  const TLanguageTable table = ParseLanguageTable(
      "[Main]\r\nName=Deutsch\r\n[captions]\r\nLabel6\r\nlabel6=second\r\nLABEL5=Status:\r\n");
  EXPECT_EQ(table.Value("MAIN", "name"), "Deutsch");
  EXPECT_EQ(table.Value("captions", "Label6"), "second");  // the key alone is no entry
  EXPECT_EQ(table.Value("captions", "label5"), "Status:");
  EXPECT_EQ(table.Value("hints", "Label5"), "");
  EXPECT_EQ(table.Section("hints"), nullptr);
  EXPECT_TRUE(table.Lines("hints").empty());
}

// ReadLanguageTable decodes the bytes first. After a leading UTF-8 mark the bytes are taken as
// they are; without the mark, each byte is converted from Windows-1252 into UTF-8.
TEST(LanguageTable, ByteOrderMarkChoosesUtf8ElseWindows1252) {
  // "Français" once with the mark in UTF-8, once without it in Windows-1252.
  EXPECT_EQ(ReadLanguageTable("\xEF\xBB\xBF[main]\r\nName=Fran\xC3\xA7"
                              "ais\r\n")
                .Value("main", "Name"),
            "Fran\xC3\xA7"
            "ais");
  // Each single high byte in this input turns into a multi-byte UTF-8 sequence in the value.
  EXPECT_EQ(ReadLanguageTable("[main]\r\nName=Fran\xE7"
                              "ais \x80\r\n")
                .Value("main", "Name"),
            "Fran\xC3\xA7"
            "ais \xE2\x82\xAC");
  // UTF-8 without the mark is read as Windows-1252 and comes out wrong.
  EXPECT_EQ(ReadLanguageTable("[main]\r\nName=\xC3\xA7\r\n").Value("main", "Name"),
            "\xC3\x83\xC2\xA7");
}

// Only the exact "#13#" is replaced, by CR LF unless another break is given, and adjacent markers
// each expand. Near misses such as "#13 " and "#14#" are left as they are.
TEST(LanguageTable, LineBreakMarkers) {
  EXPECT_EQ(ExpandLineBreaks("one#13#two#13#three"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(ExpandLineBreaks("#13##13#", "\n"), "\n\n");
  EXPECT_EQ(ExpandLineBreaks("#13 #14# #13"), "#13 #14# #13");
  EXPECT_EQ(ExpandLineBreaks(""), "");
}

}  // namespace
}  // namespace bw
