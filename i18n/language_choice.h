#pragma once
// Which language the window shows: the stored one when it is offered, else
// the system's language when it is offered, else English. The result is also
// what the settings file stores afterwards, so a stored value that is not
// offered is replaced.
#include <string>
#include <string_view>
#include <vector>

namespace bw {

inline constexpr std::string_view kDefaultLanguage = "ENGLISH";

// `stored` is the settings file's value (empty when absent), `offered` the
// picker's identifiers in picker order, `systemLanguageName` the English name
// of the user's language ("German"; empty when unknown). Names compare
// without regard to case; the result is upper case.
std::string ResolveLanguage(std::string_view stored, const std::vector<std::string>& offered,
                            std::string_view systemLanguageName);

// Index of the identifier in `offered`, without regard to case; -1 when absent.
int LanguageIndex(const std::vector<std::string>& offered, std::string_view id);

}  // namespace bw
