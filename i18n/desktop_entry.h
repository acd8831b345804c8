#pragma once
// The desktop entry of the window, brindlewick.desktop, written by the build:
// its comment in English and in every offered language the program ships.
#include <string>

#include "i18n/language_resources.h"

namespace bw {

// The whole file, lines ending with LF. Comment is the English table's
// Label13; Comment[key] that of each other offered, shipped table, keyed by
// the language's desktop key, in the order of LANGUAGES.
std::string DesktopEntryText(const ILanguageResources& resources);

}  // namespace bw
