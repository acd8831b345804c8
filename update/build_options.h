#pragma once
// What the build decided about updates (CMake options).
#include <string>

namespace bw {

// BRINDLEWICK_SELF_UPDATE: the program may replace its own files (off for
// packaged builds, whose files the package manager owns).
bool SelfUpdateBuild();

// BRINDLEWICK_UPDATE_PUBLIC_KEY: the base64 line of the minisign public key
// that every downloaded file must be signed with; empty when the build has
// none, and then no download is ever used.
std::string CompiledUpdateKey();

}  // namespace bw
