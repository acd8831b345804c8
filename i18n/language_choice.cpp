/*
 * Picks the window's language by falling back from the stored identifier to the system language
 * name to ENGLISH, taking each one only if the offered list contains it.
 */
#include "i18n/language_choice.h"

#include "common/same_text.h"

namespace bw {
namespace {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

int LanguageIndex(const std::vector<std::string>& offered, std::string_view id) {
  for (size_t i = 0; i < offered.size(); ++i)
    if (SameText(offered[i], id)) return static_cast<int>(i);
  return -1;
}

std::string ResolveLanguage(std::string_view stored, const std::vector<std::string>& offered,
                            std::string_view systemLanguageName) {
  std::string candidate = UpperCase(stored);
  // Example: stored "xx" is not offered, so the system name "German" becomes "GERMAN" and is used
  // if offered.
  if (LanguageIndex(offered, candidate) < 0) candidate = UpperCase(systemLanguageName);
  if (LanguageIndex(offered, candidate) < 0) candidate = kDefaultLanguage;
  return candidate;
}

}  // namespace bw
