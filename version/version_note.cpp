// The program's version block, placed in every executable that links this
// library: the section is marked to be kept by --gc-sections, and the library's
// link options name bw_version_note so that the linker takes this object out
// of the archive even when nothing refers to it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "version/version_keys.h"

namespace bw {
namespace {

constexpr std::array<std::string_view, kVersionKeys.size()> kValues = {
    "Brindlewick",                               // CompanyName
    "Recovers lost and deleted JPEG pictures",   // FileDescription
    BRINDLEWICK_FILE_VERSION,                    // FileVersion
    "brindlewick",                               // InternalName
    "Copyright (C) the Brindlewick developers",  // LegalCopyRight
    "",                                          // LegalTradeMarks
    "brindlewick",                               // OriginalFileName
    "Brindlewick",                               // ProductName
    BRINDLEWICK_PRODUCT_VERSION,                 // ProductVersion
    "Gets pictures back from memory cards, USB sticks, partitions and disk images",  // Comments
    "",                                                                              // SpecialBuild
    "",                                                                              // PrivateBuild
};

constexpr size_t DescriptorSize() {
  size_t size = 0;
  for (size_t i = 0; i < kVersionKeys.size(); ++i)
    size += kVersionKeys[i].size() + 1 + kValues[i].size() + 1;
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
  for (size_t i = 0; i < kVersionKeys.size(); ++i) {
    put(kVersionKeys[i]);
    put("=");
    put(kValues[i]);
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

#if defined(__has_attribute) && __has_attribute(retain)
#define BW_RETAIN __attribute__((retain))
#else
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
