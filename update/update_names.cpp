/*
 * Checks the names and addresses a manifest lists. CheckLocalName keeps a local name plain, clear
 * of the updater's own files and unique without regard to case. CheckRemoteAddress allows only
 * http or https addresses without a query or a fragment.
 */
#include "update/update_names.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/same_text.h"
#include "update/update_error.h"

namespace bw {
namespace {

constexpr size_t kMaxNameLength = 200;

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool EndsWithText(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         SameText(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

}  // namespace

void CheckLocalName(const std::string& name, std::set<std::string>& earlier) {
  const auto refuse = [&name](const std::string& why) {
    throw EUpdateFailed("the update names a file \"" + name + "\", which " + why);
  };
  if (name.empty() || name.size() > kMaxNameLength ||
      !std::all_of(name.begin(), name.end(), NameCharacter))
    refuse("is not a plain file name");
  // A leading '.' rules out ".", ".." and hidden names; a leading '-' is refused as well.
  if (name.front() == '.' || name.front() == '-') refuse("begins with '.' or '-'");
  for (const char* own : {kVersionFileName, kManifestFileName, kScriptFileName,
                          kWindowsScriptFileName, kSettingsFileName, kAppliedManifestFileName})
    if (SameText(name, own)) refuse("the updater keeps for itself");
  // The comparison ignores case, so a suffix in capitals is refused as well.
  if (EndsWithText(name, kNewCopySuffix) || EndsWithText(name, kSignatureSuffix))
    refuse("ends like a file the updater makes");
  // Duplicates compare lower-cased, so App and app count as one name; the set keeps names across
  // calls.
  if (!earlier.insert(LowerCaseAscii(name)).second) refuse("is listed twice");
}

void CheckRemoteAddress(const std::string& address) {
  const auto startsWith = [&address](std::string_view scheme) {
    return address.size() > scheme.size() &&
           SameText(std::string_view(address).substr(0, scheme.size()), scheme);
  };
  if (!startsWith("http://") && !startsWith("https://"))
    throw EUpdateFailed("the update lists an address that is not http:// or https://: \"" +
                        address + "\"");
  if (address.find_first_of("?#") != std::string::npos)
    throw EUpdateFailed("the update lists an address with a query or a fragment: \"" + address +
                        "\"");
}

}  // namespace bw
