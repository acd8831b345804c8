#pragma once
// libsodium set up before its first use.
#include <sodium.h>

#include "update/update_error.h"

namespace bw {

inline void SodiumReady() {
  // Idempotent and safe from several threads; fails only without a random source.
  if (sodium_init() < 0) throw EUpdateFailed("the signature library could not be set up");
}

}  // namespace bw
