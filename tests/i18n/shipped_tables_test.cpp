// The tables the program ships, held against the stored form: the list,
// every table's bytes and keys, its [main] values, where line breaks may
// stand, and the start phrase.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/ascii_case.h"
#include "common/same_text.h"
#include "common/utf8.h"
#include "i18n/embedded_tables.h"
#include "i18n/language_list.h"
#include "i18n/language_resources.h"
#include "i18n/language_table.h"
#include "i18n/translate.h"

namespace bw {
namespace {

// One row per shipped language, giving its identifier, its [main] Name, whether Orientation is
// RTL, and whether Scale is doScale. The row order must also be the order of LANGUAGES.
struct TExpectedMain {
  const char* id;
  const char* name;
  bool rightToLeft;
  bool scaled;
};

// The [main] values of every table. Three names mend broken stored text:
// URDU's split word, the "-" before TAMIL's and the "।" after BANGLA's.
const TExpectedMain kExpectedMain[] = {
    {"AFRICAN", "Afrikaans", false, false},
    {"ALBANIAN", "Shqip", false, false},
    {"ARABIC", "العربية", true, true},
    {"BANGLA", "বাংলা", false, true},
    {"BELARUSIAN", "Беларуская", false, false},
    {"BULGARIAN", "Български", false, false},
    {"CATALAN", "Català", false, false},
    {"CHINESE_SIMPLIFIED", "简体中国", false, false},
    {"CHINESE_TRADITIONAL", "中國傳統", false, true},
    {"CROATIAN", "hrvatski", false, false},
    {"CZECH", "Čeština", false, false},
    {"DANISH", "Dansk", false, false},
    {"DUTCH", "Nederlands", false, false},
    {"ENGLISH", "English", false, false},
    {"ESTONIAN", "Eesti", false, false},
    {"FINNISH", "Suomi", false, false},
    {"FRENCH", "Français", false, false},
    {"GERMAN", "Deutsch", false, false},
    {"GREEK", "Ελληνικά", false, true},
    {"GUJARATI", "ગુજરાતી", false, true},
    {"HEBREW", "עברית", true, true},
    {"HINDI", "हिन्दी", false, true},
    {"HUNGARIAN", "Magyar", false, false},
    {"ICELAND", "Iceland", false, false},
    {"INDONESIAN", "Indonesia", false, false},
    {"ITALIAN", "Italiano", false, false},
    {"JAPANESE", "日本語", false, false},
    {"KOREAN", "한국어", false, true},
    {"LATVIAN", "Latviešu", false, false},
    {"LITHUANIAN", "Lietuviškai", false, false},
    {"MALAY", "Malay", false, false},
    {"MALAYALAM", "മലയാളം", false, true},
    {"NORWAY_BOKMAL", "Norge Bokmål", false, false},
    {"NORWAY_NYNORSK", "Norge Nynorsk", false, false},
    {"PERSIAN", "فارسی", true, true},
    {"POLISH", "Polski", false, false},
    {"PORTUGUESE_BRAZILIAN", "Português do Brasil", false, false},
    {"PORTUGUESE_PORTUGAL", "Português", false, false},
    {"PUNJABI", "ਪੰਜਾਬੀ", false, true},
    {"ROMANIAN", "Romana", false, false},
    {"RUSSIAN", "Русский", false, false},
    {"SERBIAN", "Srpski", false, false},
    {"SLOVAK", "Slovenčina", false, false},
    {"SLOVENIAN", "Slovenščina", false, false},
    {"SPANISH", "Español", false, false},
    {"SWEDISH", "Svenska", false, false},
    {"TAGALOG", "Tagalog", false, false},
    {"TAMIL", "தமிழ்", false, true},
    {"THAI", "ภาษาไทย", false, true},
    {"TURKISH", "Türkçe", false, false},
    {"UKRAINIAN", "Українська", false, false},
    {"URDU", "اردو", true, true},
    {"UZBEK", "Ўзбек тили", false, false},
    {"VIETNAMESE", "Tiếng Việt", false, false},
};

// The four sections in the order each shipped table stores them, which is also the order used when
// keys are compared with ENGLISH.
const char* const kSectionOrder[] = {"main", "captions", "hints", "strings"};

// A shipped file's identifier with its raw, still undecoded bytes.
struct TShipped {
  std::string id;
  std::string_view bytes;
};

// Every embedded file except the LANGUAGES list itself; these are the tables the tests below walk
// through.
std::vector<TShipped> ShippedTables() {
  std::vector<TShipped> tables;
  for (const TEmbeddedTable& table : EmbeddedTables())
    if (table.name != kLanguageListName) tables.push_back({std::string(table.name), table.bytes});
  return tables;
}

// Reads one shipped table by identifier through the same resource lookup the loader uses. It
// throws when no such table exists, so a missing ENGLISH fails loudly instead of being compared as
// empty.
TLanguageTable Shipped(std::string_view id) {
  const auto bytes = EmbeddedLanguageResources().Find(id);
  if (!bytes) throw std::runtime_error("no table " + std::string(id));
  return ReadLanguageTable(*bytes);
}

// The text before the first '='. A line without '=' gives the whole line, since find returns npos
// and substr then takes everything.
std::string Key(const std::string& line) { return line.substr(0, line.find('=')); }

// Keys in line order, so comparing two such lists checks both which keys there are and their
// order.
std::vector<std::string> Keys(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  for (const std::string& line : lines) keys.push_back(Key(line));
  return keys;
}

// Writing systems by block, as far as the tables need them. Marks that
// belong to no script (spaces, punctuation outside ASCII, U+200F) are kCommon;
// combining accents take the script of their letter.
enum class TScript {
  // ScriptName indexes kNames by the integer value of this enum, so both lists must keep the same
  // order.
  kCommon,
  // Code points that fall in no row of kScriptBlocks; no language expects this script, so such a
  // character always fails the script test.
  kUnknown,
  kLatin,
  kGreek,
  kCyrillic,
  kHebrew,
  kArabic,
  kDevanagari,
  kBengali,
  kGurmukhi,
  kGujarati,
  kTamil,
  kMalayalam,
  kThai,
  kHangul,
  kHiragana,
  kKatakana,
  kHan,
};

// An inclusive range of code points, first through last, given one script.
struct TScriptBlock {
  char32_t first;
  char32_t last;
  TScript script;
};

// Rows overlap and the first row that matches wins, so each narrow row stands before the wider row
// it sits in. Examples are digits before the whole ASCII row, U+00D7 before the Latin row from
// U+00C0, and U+0964 to U+0965 before the Devanagari block. A danda in a Bengali text therefore
// counts as Common.
const TScriptBlock kScriptBlocks[] = {
    {U'0', U'9', TScript::kCommon},
    {U'A', U'Z', TScript::kLatin},
    {U'a', U'z', TScript::kLatin},
    {0x0000, 0x007F, TScript::kCommon},  // ASCII blanks and punctuation
    {0x00A0, 0x00BF, TScript::kCommon},  // no-break space, guillemets, ...
    {0x00D7, 0x00D7, TScript::kCommon},
    {0x00F7, 0x00F7, TScript::kCommon},
    {0x00C0, 0x024F, TScript::kLatin},
    {0x0300, 0x036F, TScript::kCommon},  // combining accents
    {0x0370, 0x03FF, TScript::kGreek},
    {0x1F00, 0x1FFF, TScript::kGreek},
    {0x0400, 0x052F, TScript::kCyrillic},
    {0x0590, 0x05FF, TScript::kHebrew},
    {0x0600, 0x06FF, TScript::kArabic},
    {0x0750, 0x077F, TScript::kArabic},
    {0xFB50, 0xFDFF, TScript::kArabic},
    {0xFE70, 0xFEFF, TScript::kArabic},
    {0x0964, 0x0965, TScript::kCommon},  // danda and double danda serve every Indic script
    {0x0900, 0x097F, TScript::kDevanagari},
    {0x0980, 0x09FF, TScript::kBengali},
    {0x0A00, 0x0A7F, TScript::kGurmukhi},
    {0x0A80, 0x0AFF, TScript::kGujarati},
    {0x0B80, 0x0BFF, TScript::kTamil},
    {0x0D00, 0x0D7F, TScript::kMalayalam},
    {0x0E00, 0x0E7F, TScript::kThai},
    {0x1E00, 0x1EFF, TScript::kLatin},
    {0x2000, 0x206F, TScript::kCommon},  // general punctuation, U+200F among it
    {0x1100, 0x11FF, TScript::kHangul},
    {0x3130, 0x318F, TScript::kHangul},
    {0xAC00, 0xD7AF, TScript::kHangul},
    {0x3000, 0x303F, TScript::kCommon},  // ideographic punctuation
    {0x3040, 0x309F, TScript::kHiragana},
    {0x30FB, 0x30FC, TScript::kCommon},  // middle dot, prolonged sound mark
    {0x30A0, 0x30FF, TScript::kKatakana},
    {0x3400, 0x4DBF, TScript::kHan},
    {0x4E00, 0x9FFF, TScript::kHan},
    {0xFF01, 0xFF0F, TScript::kCommon},  // full-width punctuation
    {0xFF1A, 0xFF20, TScript::kCommon},
};

// A linear scan in table order, so the order of kScriptBlocks decides overlapping code points.
TScript ScriptOf(char32_t c) {
  for (const TScriptBlock& block : kScriptBlocks)
    if (c >= block.first && c <= block.last) return block.script;
  return TScript::kUnknown;
}

const char* ScriptName(TScript script) {
  constexpr const char* kNames[] = {"Common",   "Unknown",  "Latin",      "Greek",   "Cyrillic",
                                    "Hebrew",   "Arabic",   "Devanagari", "Bengali", "Gurmukhi",
                                    "Gujarati", "Tamil",    "Malayalam",  "Thai",    "Hangul",
                                    "Hiragana", "Katakana", "Han"};
  return kNames[static_cast<int>(script)];
}

// The scripts a table's texts are written in. Serbian is written in Latin
// letters, Uzbek in Cyrillic; Japanese mixes kana and kanji.
std::set<TScript> ExpectedScripts(std::string_view id) {
  using enum TScript;
  // Languages missing from this map are expected in Latin letters alone, through the fallback
  // below.
  static const std::map<std::string_view, std::set<TScript>> kOther = {
      {"ARABIC", {kArabic}},
      {"BANGLA", {kBengali}},
      {"BELARUSIAN", {kCyrillic}},
      {"BULGARIAN", {kCyrillic}},
      {"CHINESE_SIMPLIFIED", {kHan}},
      {"CHINESE_TRADITIONAL", {kHan}},
      {"GREEK", {kGreek}},
      {"GUJARATI", {kGujarati}},
      {"HEBREW", {kHebrew}},
      {"HINDI", {kDevanagari}},
      {"JAPANESE", {kHiragana, kKatakana, kHan}},
      {"KOREAN", {kHangul}},
      {"MALAYALAM", {kMalayalam}},
      {"PERSIAN", {kArabic}},
      {"PUNJABI", {kGurmukhi}},
      {"RUSSIAN", {kCyrillic}},
      {"TAMIL", {kTamil}},
      {"THAI", {kThai}},
      {"UKRAINIAN", {kCyrillic}},
      {"URDU", {kArabic}},
      {"UZBEK", {kCyrillic}},
  };
  const auto other = kOther.find(id);
  return other == kOther.end() ? std::set<TScript>{kLatin} : other->second;
}

// Texts that may stand in a table exactly as in English: the program's name
// everywhere, and words the language writes as English does.
const std::set<std::string> kSameAsEnglishEverywhere = {"Brindlewick"};
// Per-language values that may equal the English value for the same key; only the
// untranslated-text test consults this.
const std::map<std::string, std::set<std::string>> kSameAsEnglish = {
    {"AFRICAN", {"Status:"}},
    {"DANISH", {"Status:"}},
    {"DUTCH", {"Status:"}},
    {"GERMAN", {"Status:"}},
    {"INDONESIAN", {"Status:"}},
    {"MALAY", {"Status:"}},
    {"NORWAY_BOKMAL", {"Status:"}},
    {"NORWAY_NYNORSK", {"Status:"}},
    {"PORTUGUESE_BRAZILIAN", {"Status:"}},
    {"SWEDISH", {"Status:"}},
};

// The sections of translated text; [main] is left out because it holds names and settings.
const char* const kTranslatedSections[] = {"captions", "hints", "strings"};

// The stored form, written again from what the reader found: a table is in
// that form exactly when its bytes equal this.
std::string StoredForm(const TLanguageTable& table) {
  // Rebuilt as the mark, then each header, each line and one empty line, all ending in CR LF. If
  // the reader trimmed blanks, dropped comments or a stray line, or met other line ends, the
  // rebuilt bytes differ from the shipped ones.
  std::string text = "\xEF\xBB\xBF";
  for (const TTableSection& section : table.sections) {
    text += "[" + section.name + "]\r\n";
    for (const std::string& line : section.lines) text += line + "\r\n";
    text += "\r\n";
  }
  return text;
}

TEST(LanguageList, HoldsTheFiftyFourIdentifiersSortedInAsciiWithCrLf) {
  const std::string_view list = *EmbeddedLanguageResources().Find(kLanguageListName);
  std::string expected;
  for (const TExpectedMain& row : kExpectedMain) expected += std::string(row.id) + "\r\n";
  EXPECT_EQ(list, expected);  // the order is that of kExpectedMain, which is sorted:
  // string_view compares plain bytes, so this is ASCII order, where a prefix sorts first: MALAY
  // comes before MALAYALAM.
  for (size_t i = 1; i < std::size(kExpectedMain); ++i)
    EXPECT_LT(std::string_view(kExpectedMain[i - 1].id), kExpectedMain[i].id);
}

// Each identifier read from the list must find a table through the same Find the loader uses.
TEST(LanguageList, EveryIdentifierHasItsTable) {
  const ILanguageResources& resources = EmbeddedLanguageResources();
  for (const std::string& id : ReadLanguageIds(resources))
    EXPECT_TRUE(resources.Find(id).has_value()) << id << " is listed in LANGUAGES without a table";
}

// This is the converse check: each table's name must be one of the listed identifiers. The assert
// keeps the test from passing with no tables at all.
TEST(ShippedTables, EveryFileIsATableOfLanguages) {
  const std::vector<std::string> ids = ReadLanguageIds(EmbeddedLanguageResources());
  for (const TShipped& table : ShippedTables())
    EXPECT_NE(std::find(ids.begin(), ids.end(), table.id), ids.end())
        << table.id << " is no identifier of LANGUAGES";
  ASSERT_FALSE(ShippedTables().empty());
}

TEST(ShippedTables, AreInTheStoredForm) {
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    ASSERT_TRUE(shipped.bytes.starts_with("\xEF\xBB\xBF"));
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    // Exactly four sections, named in the order of kSectionOrder.
    ASSERT_EQ(table.sections.size(), std::size(kSectionOrder));
    for (size_t i = 0; i < table.sections.size(); ++i)
      EXPECT_EQ(table.sections[i].name, kSectionOrder[i]);
    // CR LF only, one empty line after each section, no blanks around keys
    // and values, no comments, no line without '=':
    EXPECT_EQ(shipped.bytes, StoredForm(table));
    // StoredForm writes a bare key back unchanged, so the byte check cannot catch a line without
    // '='; this loop does.
    for (const TTableSection& section : table.sections)
      for (const std::string& line : section.lines)
        EXPECT_NE(line.find('='), std::string::npos) << line;
  }
}

// Each table holds the same keys as ENGLISH in the same order in every section, [main] included;
// only the values differ.
TEST(ShippedTables, HoldTheEnglishKeysInTheirOrder) {
  const TLanguageTable english = Shipped("ENGLISH");
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    for (const char* section : kSectionOrder)
      EXPECT_EQ(Keys(table.Lines(section)), Keys(english.Lines(section))) << section;
  }
}

// Name, orientation and scale come from the table's row in kExpectedMain, and the two font values
// are the same in every table.
TEST(ShippedTables, MainValues) {
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    const auto row = std::find_if(std::begin(kExpectedMain), std::end(kExpectedMain),
                                  [&](const TExpectedMain& r) { return shipped.id == r.id; });
    // A table without a row stops here, before row, which would then be end(), is read.
    ASSERT_NE(row, std::end(kExpectedMain));
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    EXPECT_EQ(table.Value("main", "Name"), row->name);
    EXPECT_EQ(table.Value("main", "Orientation"), row->rightToLeft ? "RTL" : "LTR");
    EXPECT_EQ(table.Value("main", "Font"), "Arial Unicode MS");
    EXPECT_EQ(table.Value("main", "Backup"), "Arial");
    EXPECT_EQ(table.Value("main", "Scale"), row->scaled ? "doScale" : "doNotScale");
  }
}

// The marker #13# may stand in any hint, and among captions only in Label9 and chkShutdown.
// Anywhere else, in [main] and [strings] as well, it is a failure.
TEST(ShippedTables, LineBreaksOnlyInHintsAndTheTwoWrappedCaptions) {
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    for (const TTableSection& section : table.sections) {
      if (section.name == "hints") continue;
      for (const std::string& line : section.lines) {
        const std::string key = Key(line);
        // Keys are compared exactly as written, since the stored-form test has fixed their
        // spelling.
        if (section.name == "captions" && (key == "Label9" || key == "chkShutdown")) continue;
        EXPECT_EQ(line.find("#13#"), std::string::npos) << section.name << ": " << line;
      }
    }
  }
}

// In each table the btnRecover caption and the [strings] entry keyed "Doro za Davuredu" must hold
// the same non-empty text. In ENGLISH that text is the key itself.
TEST(ShippedTables, StartPhraseIsOneTextOnTheButtonAndInTheMessages) {
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    const std::string phrase = table.Value("captions", "btnRecover");
    EXPECT_FALSE(phrase.empty());
    EXPECT_EQ(table.Value("strings", "Doro za Davuredu"), phrase);
  }
  EXPECT_EQ(Shipped("ENGLISH").Value("captions", "btnRecover"), "Doro za Davuredu");
}

// In ENGLISH each [strings] line maps its key to itself, so translating an English message gives
// the same message back.
TEST(ShippedTables, EnglishMessagesTranslateToThemselves) {
  for (const std::string& line : Shipped("ENGLISH").Lines("strings"))
    EXPECT_EQ(line, Key(line) + "=" + Key(line));
}

// The lookup folds only A to Z. That is the whole rule as long as every key
// is ASCII and no two keys of a section differ in case alone.
TEST(ShippedTables, LookupFindsEveryKeyInAnyLetterCase) {
  // In each section the keys must be ASCII and must stay distinct once lowered. FindTableValue
  // must find the line's value under the key as written, upper-cased and lower-cased.
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    for (const TTableSection& section : table.sections) {
      std::set<std::string> folded;
      for (const std::string& line : section.lines) {
        const std::string key = Key(line);
        // key.size() + 1 steps over the '=', which the stored-form test requires on every line.
        const std::string value = line.substr(key.size() + 1);
        for (const char c : key) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << key;
        // A false second means an earlier key of this section differs from this one only in letter
        // case.
        EXPECT_TRUE(folded.insert(LowerCaseAscii(key)).second) << "two keys " << key;
        for (const std::string& spelling : {key, UpperCaseAscii(key), LowerCaseAscii(key)})
          EXPECT_EQ(FindTableValue(section.lines, spelling), value) << spelling;
      }
    }
    // SetStringsTable installs the lines that Translate reads from. It is cleared again below so
    // that the next table, and later tests, start without it.
    SetStringsTable(table.Lines("strings"));
    for (const std::string& line : table.Lines("strings")) {
      const std::string key = Key(line);
      EXPECT_EQ(Translate(UpperCaseAscii(key)), line.substr(key.size() + 1)) << key;
      EXPECT_EQ(Translate(LowerCaseAscii(key)), line.substr(key.size() + 1)) << key;
    }
    SetStringsTable({});
  }
}

// Each translated value, once the program's name and the line-break markers are removed, may use
// only Common characters and the scripts ExpectedScripts gives. Only the first offending character
// of a line is reported.
TEST(ShippedTables, AreWrittenInTheirLanguagesScripts) {
  for (const TShipped& shipped : ShippedTables()) {
    SCOPED_TRACE(shipped.id);
    const std::set<TScript> expected = ExpectedScripts(shipped.id);
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    for (const char* section : kTranslatedSections)
      for (const std::string& line : table.Lines(section)) {
        std::string value = line.substr(line.find('=') + 1);
        // The program's name is written in Latin letters in every table, so it is cut out before a
        // non-Latin table is checked.
        for (size_t at; (at = value.find("Brindlewick")) != std::string::npos;)
          value.erase(at, std::string_view("Brindlewick").size());
        value = ExpandLineBreaks(value, " ");
        for (size_t pos = 0; pos < value.size();) {
          const size_t start = pos;
          // NextCodePoint decodes the UTF-8 character at pos and moves pos past it, so
          // value.substr(start, pos - start) is that character's bytes.
          const TScript script = ScriptOf(NextCodePoint(value, pos));
          if (script != TScript::kCommon && !expected.count(script)) {
            ADD_FAILURE() << section << ": " << line << ": \"" << value.substr(start, pos - start)
                          << "\" is " << ScriptName(script);
            // One failure per line is enough to point at it; the rest of the line is not checked.
            break;
          }
        }
      }
  }
}

// All translated lines of a table are joined into one key, and an identical join from an earlier
// table fails. [main] is left out, so two tables that differ only in their Name still count as the
// same.
TEST(ShippedTables, NoTwoTablesHoldTheSameTexts) {
  std::map<std::string, std::string> seen;  // texts -> identifier
  for (const TShipped& shipped : ShippedTables()) {
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    std::string texts;
    for (const char* section : kTranslatedSections)
      for (const std::string& line : table.Lines(section)) texts += line + "\n";
    // emplace does not replace an existing entry, so first->second names the table that held these
    // texts first.
    const auto [first, isNew] = seen.emplace(texts, shipped.id);
    EXPECT_TRUE(isNew) << shipped.id << " holds the texts of " << first->second;
  }
}

// A translated value equal to ENGLISH's value for the same section and key fails, unless it is
// empty, is the program's name, or is on that language's own list in kSameAsEnglish.
TEST(ShippedTables, TranslateEveryTextBeyondTheirAllowList) {
  const TLanguageTable english = Shipped("ENGLISH");
  for (const TShipped& shipped : ShippedTables()) {
    if (shipped.id == "ENGLISH") continue;
    SCOPED_TRACE(shipped.id);
    const auto allowed = kSameAsEnglish.find(shipped.id);
    const TLanguageTable table = ReadLanguageTable(shipped.bytes);
    for (const char* section : kTranslatedSections)
      for (const std::string& line : table.Lines(section)) {
        const std::string value = line.substr(line.find('=') + 1);
        // An empty value is never counted as untranslated, even where the English value for that
        // key is empty too.
        if (value.empty() || value != english.Value(section, Key(line))) continue;
        if (kSameAsEnglishEverywhere.count(value)) continue;
        if (allowed != kSameAsEnglish.end() && allowed->second.count(value)) continue;
        ADD_FAILURE() << section << ": " << line << " is still the English text";
      }
  }
}

}  // namespace
}  // namespace bw
