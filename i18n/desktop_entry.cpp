/*
 * Assembles a desktop entry as fixed keys, then an English Comment, then one Comment[key] per
 * other offered language in list order, then more fixed keys. Each comment is the table's Label13
 * with its markers turned into spaces and then escaped, so that no value can split an entry line.
 */
#include "i18n/desktop_entry.h"

#include "i18n/language_info.h"
#include "i18n/language_list.h"
#include "i18n/language_loader.h"
#include "i18n/language_table.h"

namespace bw {
namespace {

// A desktop entry value holds no line break; backslash starts an escape.
std::string Escaped(std::string_view value) {
  std::string text;
  for (const char c : value) {
    switch (c) {
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        text += c;
    }
  }
  return text;
}

std::string Label13(const ILanguageResources& resources, std::string_view id) {
  const auto bytes = resources.Find(id);
  if (!bytes) return {};
  // A missing table gives an empty string; each "#13#" becomes a space, so a label shown on
  // several lines fits on one.
  return ExpandLineBreaks(ReadLanguageTable(*bytes).Value("captions", "Label13"), " ");
}

}  // namespace

std::string DesktopEntryText(const ILanguageResources& resources) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Brindlewick\n"
      "Comment=" +
      Escaped(Label13(resources, kDefaultLanguage)) + "\n";
  for (const TLanguageChoice& choice : LoadLanguageList(resources)) {
    if (choice.id == kDefaultLanguage) continue;
    const TLanguageInfo* info = FindLanguageInfo(choice.id);
    const std::string comment = Label13(resources, choice.id);
    // A language with no row in the info table has no desktop key, and an empty comment adds
    // nothing, so both cases are skipped.
    if (info == nullptr || comment.empty()) continue;
    text += "Comment[" + std::string(info->desktopKey) + "]=" + Escaped(comment) + "\n";
  }
  text +=
      "Exec=brindlewick\n"
      "Icon=brindlewick\n"
      "Terminal=false\n"
      "Categories=Graphics;Photography;\n"
      "Keywords=recover;undelete;photo;picture;memory card;JPEG;\n";
  return text;
}

}  // namespace bw
