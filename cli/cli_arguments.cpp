#include "cli/cli_arguments.h"

#include <cctype>

namespace bw {

TSourceArgument ClassifySource(const std::string& source) {
  TSourceArgument result;
  const bool oneLetter = (source.size() == 1 || (source.size() == 2 && source[1] == ':')) &&
                         std::isalpha(static_cast<unsigned char>(source[0])) &&
                         static_cast<unsigned char>(source[0]) < 0x80;
  if (oneLetter) {
    result.isDriveLetter = true;
    result.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(source[0])));
  } else {
    result.path = source;
  }
  return result;
}

std::optional<uint8_t> ParseOriginFilter(const std::string& text) {
  if (text == "camera") return 2;
  if (text == "software") return 4;
  if (text == "camera,software" || text == "software,camera") return 6;
  return std::nullopt;
}

std::optional<uint8_t> ParseSortMode(const std::string& text) {
  if (text == "none") return 0;
  if (text == "day") return 1;
  if (text == "month") return 2;
  if (text == "year") return 3;
  return std::nullopt;
}

std::string OutputFolderPath(const std::string& folder, const std::string& workingDirectory) {
  std::string path = folder;
  if (path.empty() || path[0] != '/') {
    std::string base = workingDirectory;
    if (base.empty() || base.back() != '/') base += '/';
    path = base + (path == "." ? "" : path);
  }
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace bw
