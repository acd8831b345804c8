/*
 * Turns the recover subcommand's text arguments into typed values: SOURCE becomes a drive letter
 * or a path, and the words of --only, --sort and --names become enum or bool values. Any word a
 * parser does not list gives nullopt, which the command line's validators report as an error.
 */
#include "cli/cli_arguments.h"

#include <cctype>

namespace bw {

TSourceArgument ClassifySource(const std::string& source) {
  TSourceArgument result;
  // The < 0x80 check keeps a locale's isalpha from accepting a non-ASCII byte. "DD" and "D:x" stay
  // paths, as does any longer or empty text.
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

std::optional<TOriginFilter> ParseOriginFilter(const std::string& text) {
  if (text == "camera") return TOriginFilter::Camera;
  if (text == "software") return TOriginFilter::Software;
  if (text == "camera,software" || text == "software,camera") return TOriginFilter::CameraOrSoftware;
  return std::nullopt;
}

std::optional<TSortMode> ParseSortMode(const std::string& text) {
  if (text == "none") return TSortMode::None;
  if (text == "day") return TSortMode::Day;
  if (text == "month") return TSortMode::Month;
  if (text == "year") return TSortMode::Year;
  return std::nullopt;
}

std::optional<bool> ParseOriginalNames(const std::string& text) {
  if (text == "number") return false;
  if (text == "original") return true;
  return std::nullopt;
}

}  // namespace bw
