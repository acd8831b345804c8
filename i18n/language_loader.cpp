/*
 * Decides which language to load and turns its table into the lists the window uses.
 * ChooseLanguage tries the requested id, then hands the stored id and the locale's system id to
 * ResolveLanguage, and records which rule won. The table is then read through LoadLanguageTable,
 * which throws when the resources hold no table of that name.
 */
#include "i18n/language_loader.h"

#include <stdexcept>

#include "common/ascii_case.h"
#include "i18n/language_table.h"
#include "i18n/translate.h"

namespace bw {

std::string ResolveLanguage(std::string_view storedLanguage,
                            const std::vector<TLanguageChoice>& choices,
                            std::string_view systemLanguageId) {
  std::string candidate = UpperCaseAscii(storedLanguage);
  if (FindLanguageIndex(choices, candidate) < 0) candidate = UpperCaseAscii(systemLanguageId);
  if (FindLanguageIndex(choices, candidate) < 0) candidate = kDefaultLanguage;
  return candidate;
}

TLoadedLanguage LoadLanguageTable(const ILanguageResources& resources, std::string_view id) {
  const auto bytes = resources.Find(id);
  if (!bytes)
    throw std::runtime_error("The program holds no language table " + std::string(id) +
                             ". Please install the program again.");
  const TLanguageTable table = ReadLanguageTable(*bytes);
  TLoadedLanguage loaded;
  loaded.id = std::string(id);
  const std::vector<std::string> main = table.Lines("main");
  loaded.name = std::string(FindTableValue(main, "Name").value_or(""));
  loaded.scale = std::string(FindTableValue(main, "Scale").value_or("doNotScale"));
  loaded.strings = table.Lines("strings");
  loaded.captions = table.Lines("captions");
  loaded.hints = table.Lines("hints");
  return loaded;
}

TLoadedLanguage ChooseLanguage(const TLanguageRequest& request,
                               const std::vector<TLanguageChoice>& choices,
                               const ILanguageResources& resources) {
  const auto offered = [&choices](std::string_view id) {
    return FindLanguageIndex(choices, UpperCaseAscii(id)) >= 0;
  };
  std::string id;
  TLanguageReason reason = TLanguageReason::Default;
  if (offered(request.requested)) {
    // Matching ignores letter case, but the id is put in capitals because the resources look names
    // up exactly and the caller stores this value.
    id = UpperCaseAscii(request.requested);
    reason = TLanguageReason::Requested;
  } else {
    const std::string system = SystemLanguageId(request.locale);
    id = ResolveLanguage(request.stored, choices, system);
    // The reason repeats the tests ResolveLanguage applies, so it names the rule that produced
    // `id`; when neither is offered it stays Default.
    if (offered(request.stored))
      reason = TLanguageReason::Stored;
    else if (offered(system))
      reason = TLanguageReason::System;
  }
  TLoadedLanguage loaded = LoadLanguageTable(resources, id);
  loaded.reason = reason;
  // ENGLISH chosen as the fallback while absent from the choices leaves this at -1.
  loaded.choiceIndex = FindLanguageIndex(choices, id);
  return loaded;
}

}  // namespace bw
