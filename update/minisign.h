#pragma once
// Detached signatures in minisign's default (prehashed) form, checked against
// one compiled Ed25519 public key:
//   untrusted comment: <ignored>
//   base64("ED" ‖ key id[8] ‖ Ed25519 signature[64] over BLAKE2b-512(file))
//   trusted comment: <text>
//   base64(Ed25519 signature[64] over (signature ‖ text))
// A file of an update is taken only under the name its trusted comment gives.
// Nothing else is accepted: not the legacy form over the file itself, not
// another key id, not a trusted comment changed after signing.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bw {

inline constexpr size_t kFileHashBytes = 64;  // BLAKE2b-512
inline constexpr size_t kMaxSignatureFileBytes = 4096;

struct TMinisignKey {
  std::array<uint8_t, 8> keyId{};
  std::array<uint8_t, 32> publicKey{};
};

// The base64 line of a minisign public key ("RW..."); blanks around it are
// ignored. Throws EUpdateFailed when it is not one.
TMinisignKey ParseMinisignKey(std::string_view base64Line);

// The BLAKE2b-512 hash that the prehashed form signs, fed piece by piece.
class TFileHasher {
 public:
  TFileHasher();
  void Update(const uint8_t* data, size_t size);
  std::array<uint8_t, kFileHashBytes> Final();

 private:
  crypto_generichash_state state_;
};

// Throws EUpdateFailed, saying what does not hold, unless `signatureFile` is a
// valid signature by `key` of the file whose hash is `fileHash`. `what` names
// the file in the message. Returns the trusted comment, which the signature
// covers.
std::string VerifyMinisignSignature(const TMinisignKey& key, std::string_view signatureFile,
                                    const std::array<uint8_t, kFileHashBytes>& fileHash,
                                    const std::string& what);

// Whether one tab-separated field of a trusted comment is exactly
// "file:<name>", as minisign writes it by default for the file it signs:
// "timestamp:<seconds>\tfile:<name>\thashed".
bool TrustedCommentNamesFile(std::string_view trustedComment, std::string_view name);

// VerifyMinisignSignature, and then the trusted comment must name the file
// `name`: a signature holds only for the name it was made under.
void VerifySignatureOfNamedFile(const TMinisignKey& key, std::string_view signatureFile,
                                const std::array<uint8_t, kFileHashBytes>& fileHash,
                                const std::string& name, const std::string& what);

}  // namespace bw
