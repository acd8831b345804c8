/*
 * Implements the hash helpers with libsodium. TContentHasher holds a state for each kind but uses
 * only the one its kind selects, so Final must come once, after all Update calls. FileHasContent
 * ties them to the folder: it opens the name through the folder's descriptor, checks the type and
 * size first, and hashes only when those agree.
 */
#include "update/content_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "update/app_folder.h"
#include "update/sodium_ready.h"

namespace bw {
namespace {

constexpr size_t kBlake2b512Bytes = 64;

size_t HashBytes(EHashKind kind) {
  // 64 bytes for BLAKE2b-512 and 32 for SHA-256, so ParseHexHash wants 128 or 64 digits.
  return kind == EHashKind::Blake2b512 ? kBlake2b512Bytes : crypto_hash_sha256_BYTES;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TContentHasher::TContentHasher(EHashKind kind) : kind_(kind) {
  SodiumReady();
  if (kind_ == EHashKind::Blake2b512)
    crypto_generichash_init(&blake_, nullptr, 0, kBlake2b512Bytes);
  else
    crypto_hash_sha256_init(&sha_);
}

void TContentHasher::Update(const uint8_t* data, size_t size) {
  if (kind_ == EHashKind::Blake2b512)
    crypto_generichash_update(&blake_, data, size);
  else
    crypto_hash_sha256_update(&sha_, data, size);
}

std::vector<uint8_t> TContentHasher::Final() {
  std::vector<uint8_t> hash(HashBytes(kind_));
  if (kind_ == EHashKind::Blake2b512)
    crypto_generichash_final(&blake_, hash.data(), hash.size());
  else
    crypto_hash_sha256_final(&sha_, hash.data());
  return hash;
}

std::optional<std::vector<uint8_t>> ParseHexHash(std::string_view text, EHashKind kind) {
  if (text.size() != 2 * HashBytes(kind)) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte: "a5" gives 10 × 16 + 5 = 165.
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::string HexText(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) {
    // The high nibble comes first, then the low one: 0xAB gives "ab" and 0x05 gives "05".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

bool FileHasContent(const TAppFolder& folder, const std::string& name,
                    const TFileContent& content) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO from blocking it.
  const int fd = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat facts {};
  // The size is compared before any reading, so a file of another length is refused without being
  // hashed.
  bool same = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) &&
              static_cast<uint64_t>(facts.st_size) == content.size;
  if (same) {
    TContentHasher hasher(content.hashKind);
    uint8_t buffer[65536];
    uint64_t total = 0;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        same = false;
        break;
      }
      if (got == 0) break;
      hasher.Update(buffer, static_cast<size_t>(got));
      total += static_cast<uint64_t>(got);
    }
    // The count is checked too, since the file may change length between fstat and the end of
    // reading.
    same = same && total == content.size && hasher.Final() == content.hash;
  }
  ::close(fd);
  return same;
}

}  // namespace bw
