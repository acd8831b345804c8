// The program's version block, placed in every executable that links this
// library: the section is marked to be kept by --gc-sections, and the library's
// link options name bw_version_note so that the linker takes this object out
// of the archive even when nothing refers to it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "version/version_keys.h"

namespace bw {
namespace {

using TPair = std::pair<std::string_view, std::string_view>;

constexpr std::array<TPair, kVersionKeys.size()> kPairs = {{
    {"CompanyName", "Brindlewick"},
    {"FileDescription", "Recovers lost and deleted JPEG pictures"},
    {"FileVersion", BRINDLEWICK_FILE_VERSION},
    {"InternalName", "brindlewick"},
    {"LegalCopyRight", "Copyright (C) the Brindlewick developers"},
    {"LegalTradeMarks", ""},
    {"OriginalFileName", "brindlewick"},
    {"ProductName", "Brindlewick"},
    {"ProductVersion", BRINDLEWICK_PRODUCT_VERSION},
    {"Comments", "Gets pictures back from memory cards, USB sticks, partitions and disk images"},
    {"SpecialBuild", ""},
    {"PrivateBuild", ""},
}};

constexpr bool KeysInReadingOrder() {
  for (size_t i = 0; i < kPairs.size(); ++i) {
    if (kPairs[i].first != kVersionKeys[i]) return false;
  }
  return true;
}
static_assert(KeysInReadingOrder());

constexpr size_t DescriptorSize() {
  size_t size = 0;
  for (const auto& [key, value] : kPairs) size += key.size() + 1 + value.size() + 1;
  return size;
}

constexpr size_t kDescriptorSize = DescriptorSize();
constexpr size_t PaddedTo4(size_t size) { return (size + 3) / 4 * 4; }

constexpr std::array<char, PaddedTo4(kDescriptorSize)> BuildDescriptor() {
  std::array<char, PaddedTo4(kDescriptorSize)> descriptor{};
  size_t at = 0;
  auto put = [&](std::string_view text) {
    for (const char c : text) descriptor[at++] = c;
  };
  for (const auto& [key, value] : kPairs) {
    put(key);
    put("=");
    put(value);
    descriptor[at++] = '\0';
  }
  return descriptor;
}

constexpr std::array<char, PaddedTo4(kVersionNoteOwner.size() + 1)> BuildOwner() {
  std::array<char, PaddedTo4(kVersionNoteOwner.size() + 1)> owner{};
  for (size_t i = 0; i < kVersionNoteOwner.size(); ++i) owner[i] = kVersionNoteOwner[i];
  return owner;
}

}  // namespace

// The layout of an ELF note in either word size; the fields are in the
// target's own byte order.
struct TVersionNote {
  uint32_t ownerSize;
  uint32_t descriptorSize;
  uint32_t type;
  std::array<char, PaddedTo4(kVersionNoteOwner.size() + 1)> owner;
  std::array<char, PaddedTo4(kDescriptorSize)> descriptor;
};
static_assert(sizeof(TVersionNote) % 4 == 0 && alignof(TVersionNote) == 4);

}  // namespace bw

// SHF_GNU_RETAIN: --gc-sections keeps the section although nothing refers to it.
#if defined(__has_attribute)
#if __has_attribute(retain)
#define BW_RETAIN __attribute__((retain))
#endif
#endif
#ifndef BW_RETAIN
#define BW_RETAIN
#endif

// Declared on its own so that the constant gets external linkage.
extern "C" const bw::TVersionNote bw_version_note;

__attribute__((used, section(".note.brindlewick"), aligned(4)))
BW_RETAIN constinit const bw::TVersionNote bw_version_note = {
    static_cast<uint32_t>(bw::kVersionNoteOwner.size() + 1),
    static_cast<uint32_t>(bw::kDescriptorSize),
    bw::kVersionNoteType,
    bw::BuildOwner(),
    bw::BuildDescriptor(),
};
