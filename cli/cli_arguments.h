#pragma once
// How the command line's words become the job's inputs.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/recovery_options.h"

namespace bw {

// SOURCE is a drive letter when it is one letter, with or without a colon
// ("D", "d:"); anything else is a path ("./D" is a file named D).
struct TSourceArgument {
  bool isDriveLetter = false;
  char letter = 0;  // upper case
  std::string path;
};
TSourceArgument ClassifySource(const std::string& source);

// --only camera | software | camera,software (either order). nullopt for
// anything else.
std::optional<TOriginFilter> ParseOriginFilter(const std::string& text);

// --sort none | day | month | year. nullopt otherwise.
std::optional<TSortMode> ParseSortMode(const std::string& text);

// --names number | original: whether the pictures keep their original names
// where they can be found. nullopt for anything else.
std::optional<bool> ParseOriginalNames(const std::string& text);

}  // namespace bw
