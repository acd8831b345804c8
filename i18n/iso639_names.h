#pragma once
// English names of languages by their ISO 639 code.
#include <string_view>

namespace bw {

// The English name for a small-letter code ("de" -> "German"); empty for a
// code the table lacks.
std::string_view Iso639EnglishName(std::string_view code);

}  // namespace bw
