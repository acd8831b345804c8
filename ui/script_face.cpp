/*
 * Picks a font family that can draw every letter outside ASCII in a language's texts.
 * LettersBeyondAscii gathers the distinct letters, digits and combining marks from UTF-8 texts.
 * FaceForLetters drops the letters drawn alone and tests the window's face first, then the
 * installed families in order of preference. Each face is tested as a raw font built without font
 * merging, so only that family's own glyphs count.
 */
#include "ui/script_face.h"

#include <QFont>
#include <QRawFont>
#include <algorithm>
#include <iterator>
#include <set>

#include "common/utf8.h"

namespace bw {

namespace {

QRawFont RawFace(const QString& family) {
  QFont font(family);
  // NoFontMerging stops Qt from borrowing glyphs from other fonts, so supportsCharacter answers
  // for this family alone.
  font.setPixelSize(16);
  font.setStyleStrategy(QFont::NoFontMerging);
  return QRawFont::fromFont(font);
}

size_t LettersIn(const QRawFont& face, const std::vector<char32_t>& letters) {
  // A family that yields no valid raw font counts as having no letters; an empty list still
  // matches, since 0 equals its size.
  if (!face.isValid()) return 0;
  return static_cast<size_t>(std::count_if(letters.begin(), letters.end(), [&face](char32_t c) {
    return face.supportsCharacter(static_cast<uint>(c));
  }));
}

// Han, kana and Hangul syllables are drawn one by one: a fallback font for
// some of them does no harm.
bool DrawnAlone(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// Lower ranks sort first, and stable_sort keeps the installed order within a rank: ["Arial", "Noto
// Serif", "Noto Sans Urdu"] becomes ["Noto Sans Urdu", "Noto Serif", "Arial"].
int Preference(const QString& family) {
  if (family.startsWith(QLatin1String("Noto Sans"))) return 0;
  if (family.startsWith(QLatin1String("Noto"))) return 1;
  return 2;
}

}  // namespace

std::vector<char32_t> LettersBeyondAscii(const std::vector<std::string>& texts) {
  // The set drops repeated letters and returns them in code point order.
  std::set<char32_t> letters;
  for (const std::string& text : texts)
    for (size_t pos = 0; pos < text.size();) {
      const char32_t c = NextCodePoint(text, pos);
      // ASCII is taken to be in every face.
      if (c < 0x80) continue;
      const QChar::Category category = QChar::category(c);
      // Combining marks are kept because they must come from the same face as the letters they
      // join.
      if (QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing ||
          category == QChar::Mark_SpacingCombining)
        letters.insert(c);
    }
  return {letters.begin(), letters.end()};
}

QString FaceForLetters(const QString& windowFace, const std::vector<char32_t>& allLetters,
                       const QStringList& installed) {
  std::vector<char32_t> letters;
  std::copy_if(allLetters.begin(), allLetters.end(), std::back_inserter(letters),
               [](char32_t c) { return !DrawnAlone(c); });
  // Empty means the window's face stays; this always happens when every letter is drawn alone.
  if (LettersIn(RawFace(windowFace), letters) == letters.size()) return {};
  QStringList candidates = installed;
  std::stable_sort(candidates.begin(), candidates.end(), [](const QString& a, const QString& b) {
    return Preference(a) < Preference(b);
  });
  // The first candidate with all the letters wins.
  for (const QString& family : candidates)
    if (LettersIn(RawFace(family), letters) == letters.size()) return family;
  return {};
}

}  // namespace bw
