/*
 * Checks minisign signatures with libsodium. ParseMinisignKey decodes the compiled key,
 * TFileHasher makes the BLAKE2b-512 hash that the caller feeds with the file, and
 * VerifyMinisignSignature checks the signature file against both. Its checks run in order: layout,
 * key id, file signature, then the signature over the trusted comment. The first that fails throws
 * with its own message. VerifySignatureOfNamedFile then requires the verified trusted comment to
 * carry the expected file name.
 */
#include "update/minisign.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "update/sodium_ready.h"
#include "update/update_error.h"

namespace bw {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kSignatureBytes = crypto_sign_BYTES;  // 64

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Exactly `size` bytes from a whole line of standard base64, or nothing.
bool DecodeBase64(std::string_view text, size_t size, uint8_t* out) {
  // Three spare bytes beyond `size`. Text that decodes to any other length is refused, either by
  // the decoder or by the length check below.
  std::vector<uint8_t> bytes(size + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // The whole line must be consumed: 42 bytes take 56 base64 characters, and any trailing
  // characters fail.
  if (end != text.data() + text.size() || length != size) return false;
  std::copy_n(bytes.begin(), size, out);
  return true;
}

// The file's lines without their LF or CR LF ends; the last may lack one.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR before the LF is dropped. A final newline adds no empty line, so "x", newline, "y",
    // newline gives two lines, while a blank line in between is kept.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

TMinisignKey ParseMinisignKey(std::string_view base64Line) {
  SodiumReady();
  // Two algorithm bytes, the 8-byte key id, then the 32-byte Ed25519 key. The first two bytes must
  // be 'E' and 'd'.
  uint8_t bytes[2 + 8 + 32];
  if (!DecodeBase64(TrimBlanks(base64Line), sizeof bytes, bytes) || bytes[0] != 'E' ||
      bytes[1] != 'd')
    throw EUpdateFailed("the program holds no valid key to check updates with");
  TMinisignKey key;
  std::copy_n(bytes + 2, 8, key.keyId.begin());
  std::copy_n(bytes + 10, 32, key.publicKey.begin());
  return key;
}

TFileHasher::TFileHasher() {
  SodiumReady();
  crypto_generichash_init(&state_, nullptr, 0, kFileHashBytes);
}

void TFileHasher::Update(const uint8_t* data, size_t size) {
  crypto_generichash_update(&state_, data, size);
}

std::array<uint8_t, kFileHashBytes> TFileHasher::Final() {
  std::array<uint8_t, kFileHashBytes> hash{};
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

std::string VerifyMinisignSignature(const TMinisignKey& key, std::string_view signatureFile,
                                    const std::array<uint8_t, kFileHashBytes>& fileHash,
                                    const std::string& what) {
  SodiumReady();
  const auto fail = [&what](const std::string& why) {
    throw EUpdateFailed("the signature of " + what + " " + why);
  };
  const std::vector<std::string_view> lines = Lines(signatureFile);
  // Exactly four lines are allowed: a blank line after the last one makes five and fails.
  if (lines.size() != 4 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix)
    fail("is not a signature file");

  // Two algorithm bytes, the 8-byte key id and the 64-byte signature make 74 bytes, which take 100
  // base64 characters.
  uint8_t signature[2 + 8 + kSignatureBytes];
  if (!DecodeBase64(lines[1], sizeof signature, signature)) fail("is damaged");
  if (signature[0] != 'E' || signature[1] != 'D')
    fail("is not of the form this program accepts (a hash of the file, signed)");
  // The key id is compared before any signature check, so a file signed with another key gets its
  // own message.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), signature + 2))
    fail("was made with another key");
  const uint8_t* fileSignature = signature + 10;
  // The signature covers the 64-byte hash, not the file, which is why the caller passes the result
  // of TFileHasher.
  if (crypto_sign_verify_detached(fileSignature, fileHash.data(), fileHash.size(),
                                  key.publicKey.data()) != 0)
    fail("does not match the file");

  uint8_t globalSignature[kSignatureBytes];
  if (!DecodeBase64(lines[3], sizeof globalSignature, globalSignature)) fail("is damaged");
  const std::string_view trustedComment = lines[2].substr(kTrustedPrefix.size());
  // The second signature covers the first signature followed by the comment text without its
  // prefix, so changing either one breaks it.
  std::vector<uint8_t> signedPart(fileSignature, fileSignature + kSignatureBytes);
  signedPart.insert(signedPart.end(), trustedComment.begin(), trustedComment.end());
  if (crypto_sign_verify_detached(globalSignature, signedPart.data(), signedPart.size(),
                                  key.publicKey.data()) != 0)
    fail("has a trusted comment that was changed after signing");
  return std::string(trustedComment);
}

bool TrustedCommentNamesFile(std::string_view trustedComment, std::string_view name) {
  const std::string wanted = "file:" + std::string(name);
  for (;;) {
    const size_t tab = trustedComment.find('\t');
    // Fields are compared whole. With the name "app", the comment "timestamp:1", tab, "file:app",
    // tab, "hashed" matches on its second field, while a field file:app.sig would not.
    if (trustedComment.substr(0, tab) == wanted) return true;
    if (tab == std::string_view::npos) return false;
    trustedComment.remove_prefix(tab + 1);
  }
}

void VerifySignatureOfNamedFile(const TMinisignKey& key, std::string_view signatureFile,
                                const std::array<uint8_t, kFileHashBytes>& fileHash,
                                const std::string& name, const std::string& what) {
  const std::string comment = VerifyMinisignSignature(key, signatureFile, fileHash, what);
  if (!TrustedCommentNamesFile(comment, name))
    throw EUpdateFailed("the signature of " + what + " was made for another file than " + name +
                        " (its trusted comment has no field file:" + name + ")");
}

}  // namespace bw
