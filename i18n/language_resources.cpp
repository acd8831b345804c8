/*
 * Serves lookups from the compiled-in tables through one function-local static, which is built on
 * first use.
 */
#include "i18n/language_resources.h"

#include <vector>

#include "i18n/embedded_tables.h"

namespace bw {
namespace {

class TEmbeddedResources final : public ILanguageResources {
 public:
  std::optional<std::string_view> Find(std::string_view name) const override {
    // A linear scan by exact name, so an identifier in other letter case is not found.
    for (const TEmbeddedTable& table : tables_)
      if (table.name == name) return table.bytes;
    return std::nullopt;
  }

 private:
  std::vector<TEmbeddedTable> tables_ = EmbeddedTables();
};

}  // namespace

const ILanguageResources& EmbeddedLanguageResources() {
  static const TEmbeddedResources resources;
  return resources;
}

}  // namespace bw
