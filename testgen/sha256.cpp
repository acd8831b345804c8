/*
 * Hashes a byte range with libsodium's SHA-256 and returns the 32-byte digest as 64 hex
 * characters. sodium_init runs on every call; once libsodium is set up it returns 1, which passes
 * the check.
 */
#include "testgen/sha256.h"

#include <sodium.h>

#include <stdexcept>

namespace bw::testgen {

std::string Sha256Hex(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be set up");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, data, size);
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace bw::testgen
