#pragma once
// Where the language list and the tables come from: the program's own
// embedded files, or whatever a test puts in their place.
#include <optional>
#include <string_view>

namespace bw {

// The name of the list of language identifiers.
inline constexpr std::string_view kLanguageListName = "LANGUAGES";

class ILanguageResources {
 public:
  virtual ~ILanguageResources() = default;
  // The bytes stored under `name` (an identifier, or LANGUAGES); nullopt when
  // the program holds nothing of that name. The bytes live as long as the object.
  virtual std::optional<std::string_view> Find(std::string_view name) const = 0;
};

// The files compiled into the program.
const ILanguageResources& EmbeddedLanguageResources();

}  // namespace bw
