#pragma once
// What a manifest promises about a listed file: its size and its hash, either
// BLAKE2b-512 (what `b2sum` prints) or SHA-256 (what `sha256sum` prints). A
// download or a file in place is the promised one only when both match.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class TAppFolder;

enum class EHashKind { Blake2b512, Sha256 };

struct TFileContent {
  uint64_t size = 0;
  EHashKind hashKind = EHashKind::Blake2b512;
  std::vector<uint8_t> hash;
};

// The hash of the kind given, fed piece by piece.
class TContentHasher {
 public:
  explicit TContentHasher(EHashKind kind);
  void Update(const uint8_t* data, size_t size);
  std::vector<uint8_t> Final();

 private:
  EHashKind kind_;
  crypto_generichash_state blake_;
  crypto_hash_sha256_state sha_;
};

// The bytes of a hash written in hexadecimal (either letter case) of the
// length the kind has; none when it is not one.
std::optional<std::vector<uint8_t>> ParseHexHash(std::string_view text, EHashKind kind);
std::string HexText(const std::vector<uint8_t>& bytes);

// Whether the plain file `name` in the folder has this content; a missing
// file, a link or anything but a plain file has not.
bool FileHasContent(const TAppFolder& folder, const std::string& name, const TFileContent& content);

}  // namespace bw
