#pragma once
// How the command line's words become the job's inputs.
#include <cstdint>
#include <optional>
#include <string>

namespace bw {

// SOURCE is a drive letter when it is one letter, with or without a colon
// ("D", "d:"); anything else is a path ("./D" is a file named D).
struct TSourceArgument {
  bool isDriveLetter = false;
  char letter = 0;  // upper case
  std::string path;
};
TSourceArgument ClassifySource(const std::string& source);

// --only camera | software | camera,software (either order): the origin
// filter byte 2, 4 or 6. nullopt for anything else.
std::optional<uint8_t> ParseOriginFilter(const std::string& text);

// --sort none | day | month | year: sort mode 0 to 3. nullopt otherwise.
std::optional<uint8_t> ParseSortMode(const std::string& text);

// The output folder as the job wants it: absolute, ending with '/'.
std::string OutputFolderPath(const std::string& folder, const std::string& workingDirectory);

}  // namespace bw
