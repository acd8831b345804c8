#pragma once
// Which language the window shows, and its table read into the lists that
// the window applies. The window itself stores the choice in its settings
// file and puts captions and hints on its controls.
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_list.h"
#include "i18n/language_resources.h"
#include "i18n/system_language.h"

namespace bw {

inline constexpr std::string_view kDefaultLanguage = "ENGLISH";

// The current language: the stored identifier (any letter case) when it is
// among the choices, else the system's language when it is, else ENGLISH.
// Returned in capitals; the caller stores it back, so a stored value that is
// not offered is replaced.
std::string ResolveLanguage(std::string_view storedLanguage,
                            const std::vector<TLanguageChoice>& choices,
                            std::string_view systemLanguageId);

// Why a language was chosen.
enum class TLanguageReason { Requested, Stored, System, Default };

struct TLoadedLanguage {
  std::string id;
  TLanguageReason reason = TLanguageReason::Default;
  int choiceIndex = -1;  // its index among the choices, -1 when not among them
  std::string name;      // [main] Name
  std::string scale;     // [main] Scale, "doNotScale" when absent
  // The sections as lines "key=value" in stored order; a section the table
  // lacks gives an empty list.
  std::vector<std::string> strings;
  std::vector<std::string> captions;
  std::vector<std::string> hints;
};

// The table of `id` read into its lists (choiceIndex left at -1). Throws
// std::runtime_error when the program holds no table of that name.
TLoadedLanguage LoadLanguageTable(const ILanguageResources& resources, std::string_view id);

// What a front end knows when it picks its language.
struct TLanguageRequest {
  std::string requested;  // asked for this time (the command line's --language); empty: none
  std::string stored;     // the settings file's choice; empty: none
  TLocaleEnvironment locale;
};

// The one language rule of both front ends: the requested language when it
// is among the choices, else ResolveLanguage of the stored one and the
// locale's; its table read, with choiceIndex and the reason set. Throws
// std::runtime_error when the program holds no table of that name.
TLoadedLanguage ChooseLanguage(const TLanguageRequest& request,
                               const std::vector<TLanguageChoice>& choices,
                               const ILanguageResources& resources);

}  // namespace bw
