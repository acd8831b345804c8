/*
 * Turns two compile-time definitions into values: the self-update switch and the key line.
 */
#include "update/build_options.h"

namespace bw {

bool SelfUpdateBuild() { return BRINDLEWICK_SELF_UPDATE != 0; }

std::string CompiledUpdateKey() { return BRINDLEWICK_UPDATE_PUBLIC_KEY; }

}  // namespace bw
