// How INI lines are read into sections and entries and written back.
#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
namespace {

using namespace std::string_literals;

// Written text always uses CRLF and ends each section with an empty line. Lines before the first
// header and ';' comment lines are dropped. Bytes at or below the space are trimmed from both
// ends. A repeated section name, in any letter case, is merged into the first section with that
// name, while repeated keys are all kept.
TEST(IniText, ReadsLinesByTheFileRulesAndWritesThemBack) {
  struct Case {
    const char* what;
    std::string text;
    std::string written;
  } cases[] = {
      {"nothing", "", ""},
      {"lines before the first header", "a=1\r\n; note\r\n[main]\r\nb=2\r\n",
       "[main]\r\nb=2\r\n\r\n"},
      {"blanks around lines, empty lines, comments", "  [main]  \r\n\r\n\t;x=1\r\n  c=3 \r\n",
       "[main]\r\nc=3\r\n\r\n"},
      {"a comment needs ';' first", "[main]\r\nc=3;4\r\n", "[main]\r\nc=3;4\r\n\r\n"},
      {"key trimmed right, value left, split at the first '='", "[main]\r\n k \t=  v = w\r\n",
       "[main]\r\nk=v = w\r\n\r\n"},
      {"a line without '=' is a key alone", "[main]\r\n flag \r\n", "[main]\r\nflag\r\n\r\n"},
      {"empty key and empty value", "[main]\r\n=v\r\nk=\r\n", "[main]\r\n=v\r\nk=\r\n\r\n"},
      {"section name trimmed", "[ main ]\r\n", "[main]\r\n\r\n"},
      {"empty section name", "[]\r\nk=1\r\n", "[]\r\nk=1\r\n\r\n"},
      {"a lone bracket is an entry", "[main]\r\n[\r\n]\r\n[x\r\n",
       "[main]\r\n[\r\n]\r\n[x\r\n\r\n"},
      {"a repeated section joins the first, in any case",
       "[main]\r\na=1\r\n[other]\r\nb=2\r\n[MAIN]\r\nc=3\r\n",
       "[main]\r\na=1\r\nc=3\r\n\r\n[other]\r\nb=2\r\n\r\n"},
      {"repeated keys are all kept", "[main]\r\na=1\r\nA=2\r\n", "[main]\r\na=1\r\nA=2\r\n\r\n"},
      {"LF, CR and mixed line ends", "[a]\nx=1\ry=2\r\n\n[b]",
       "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\n\r\n"},
      {"no line end at the end", "[main]\r\nk=v", "[main]\r\nk=v\r\n\r\n"},
      {"bytes below the space are trimmed", "\x01[main]\0\r\nk=v\x1F\r\n"s,
       "[main]\r\nk=v\r\n\r\n"},
  };
  // Each case goes through parse and then format, so it checks the two together; a failure is
  // labelled with the case's "what".
  for (const Case& c : cases) EXPECT_EQ(FormatIniText(ParseIniText(c.text)), c.written) << c.what;
}

// Shows that nothing is sorted: section "b" stays ahead of "a", and "z" stays ahead of "a" within
// its section.
TEST(IniText, KeepsSectionsAndEntriesInTheirOrder) {
  const TIniSections sections = ParseIniText("[b]\r\nz=1\r\na=2\r\n[a]\r\nm\r\n");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "b");
  ASSERT_EQ(sections[0].entries.size(), 2u);
  EXPECT_EQ(sections[0].entries[0].key, "z");
  EXPECT_EQ(sections[0].entries[1].value, "2");
  ASSERT_EQ(sections[1].entries.size(), 1u);
  // A line without '=' is kept with hasSeparator false, which is how formatting knows to write
  // back "m" rather than "m=".
  EXPECT_FALSE(sections[1].entries[0].hasSeparator);
}

}  // namespace
}  // namespace bw
