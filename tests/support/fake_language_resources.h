#pragma once
// Language resources held in a map, for tests that must not depend on which
// tables the program ships.
#include <map>
#include <string>

#include "i18n/language_resources.h"

namespace bw::test {

class TFakeLanguageResources final : public ILanguageResources {
 public:
  std::optional<std::string_view> Find(std::string_view name) const override {
    const auto found = files.find(std::string(name));
    if (found == files.end()) return std::nullopt;
    return std::string_view(found->second);
  }

  std::map<std::string, std::string> files;
};

// A table in the stored form with the given [main] name and [strings] lines.
inline std::string FakeTable(const std::string& name, const std::string& strings = "",
                             const std::string& captions = "") {
  return "\xEF\xBB\xBF[main]\r\nName=" + name + "\r\n\r\n[captions]\r\n" + captions +
         "\r\n[hints]\r\n\r\n[strings]\r\n" + strings + "\r\n";
}

}  // namespace bw::test
