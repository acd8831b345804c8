#pragma once
// Where the update server lies: UpdateBase in section [update] of
// settings.ini, read only, never written; without it the compiled default.
// A missing final "/" is added.
#include <string>

namespace bw {

class TMemIniFile;

inline constexpr char kDefaultUpdateBase[] = "https://updates.brindlewick.example/";
inline constexpr char kUpdateFolder[] = "brindlewick_1/";

std::string UpdateBaseFromSettings(const TMemIniFile& settings);

}  // namespace bw
