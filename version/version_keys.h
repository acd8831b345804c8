#pragma once
// The program's version block is an ELF note: owner "Brindlewick", type 1, and
// a descriptor of "key=value" texts, each ending with a zero byte, the twelve
// keys below first and in this order.
#include <array>
#include <cstdint>
#include <string_view>

namespace bw {

inline constexpr std::string_view kVersionNoteSection = ".note.brindlewick";
inline constexpr std::string_view kVersionNoteOwner = "Brindlewick";
inline constexpr uint32_t kVersionNoteType = 1;

inline constexpr std::array<std::string_view, 12> kVersionKeys = {
    "CompanyName",    "FileDescription", "FileVersion",      "InternalName",
    "LegalCopyRight", "LegalTradeMarks", "OriginalFileName", "ProductName",
    "ProductVersion", "Comments",        "SpecialBuild",     "PrivateBuild",
};

// Optional integer keys with the fixed flags of the block: a flag is set when
// both have its bit.
inline constexpr std::string_view kFileFlagsMaskKey = "FileFlagsMask";
inline constexpr std::string_view kFileFlagsKey = "FileFlags";
enum TVersionFileFlag : uint32_t {
  kFlagDebug = 0x01,
  kFlagPreRelease = 0x02,
  kFlagPatched = 0x04,
  kFlagPrivateBuild = 0x08,
  kFlagInfoInferred = 0x10,
  kFlagSpecialBuild = 0x20,
};

}  // namespace bw
