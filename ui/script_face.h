#pragma once
// A face for a language whose letters the window's face lacks. A word is
// drawn joined only when one font has all of its letters: were some letters
// taken from a fallback font, a script that joins its letters (Urdu in a face
// that has the Arabic letters but not the heh goal and yeh barree) would fall
// apart.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace bw {

// The letters and digits outside ASCII in the texts (UTF-8).
std::vector<char32_t> LettersBeyondAscii(const std::vector<std::string>& texts);

// Empty when the face `windowFace` resolves to has all of the letters, not
// counting Han, kana and Hangul syllables (drawn one by one, the toolkit may
// take them from any font). Otherwise the first of `installed` that has all
// of them, faces named "Noto Sans" first, then the other "Noto" faces, then
// the rest; empty when none has.
QString FaceForLetters(const QString& windowFace, const std::vector<char32_t>& letters,
                       const QStringList& installed);

}  // namespace bw
