// Damaged and hostile ELF headers: the reader neither faults nor reads outside
// the file; the note is found only where intact headers lead to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "version/byte_source.h"
#include "version/elf_builder.h"
#include "version/elf_note_reader.h"

namespace bw {
namespace {

using test::BuildElf;
using test::TBuiltElf;
using test::TElfRecipe;

// Offsets and sizes near this value wrap around when they are added together.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
const std::string kDescriptor = test::Descriptor({{"FileVersion", "1.9.1.0"}});

// The default recipe, with an interpreter, both header tables and one matching note.
TElfRecipe NoteRecipe(bool is64) {
  TElfRecipe recipe;
  recipe.is64 = is64;
  recipe.notes = {{"Brindlewick", 1, kDescriptor}};
  return recipe;
}

// Every proper prefix of the file is tried, from empty up to one byte short. A prefix counts as
// ELF once the whole file header fits. Because the section headers come after the notes, a note
// can only be found in a prefix through the program headers.
TEST(HostileElf, EveryTruncationIsSafeAndFindsTheNoteOnlyWhenItIsWhole) {
  for (const bool is64 : {true, false}) {
    const TBuiltElf elf = BuildElf(NoteRecipe(is64));
    for (size_t length = 0; length < elf.bytes.size(); ++length) {
      const TElfNoteSearch search =
          FindElfNote(TMemoryByteSource(elf.bytes.substr(0, length)), "Brindlewick", 1);
      EXPECT_EQ(search.isElf, length >= (is64 ? 64u : 52u)) << length;
      // The program headers lie before the notes, the section headers after them.
      const bool noteWhole = length >= elf.noteOffset + elf.noteSize;
      EXPECT_EQ(search.descriptor.has_value(), noteWhole) << length;
      if (search.descriptor) {
        EXPECT_EQ(*search.descriptor, kDescriptor) << length;
      }
    }
  }
}

// The damage is written into a 64-bit little-endian file at that layout's offsets. e_phoff is at
// 32, e_shoff at 40, e_phentsize at 54, e_phnum at 56, e_shentsize at 58 and e_shnum at 60. found
// tells whether the table left undamaged should still lead to the note.
TEST(HostileElf, BadNumbersInTheHeadersAreCaught) {
  using TPut = std::function<void(uint64_t field, size_t width, uint64_t value)>;
  struct Case {
    const char* what;
    std::function<void(const TBuiltElf&, const TPut&)> damage;
    bool found;  // through the headers left intact
  } cases[] = {
      {"section table beyond every size", [](auto&, auto& put) { put(40, 8, kMax - 10); }, true},
      {"too many sections", [](auto&, auto& put) { put(60, 2, 0xFFFF); }, true},
      {"section entries too small", [](auto&, auto& put) { put(58, 2, 1); }, true},
      {"section entries huge", [](auto&, auto& put) { put(58, 2, 0xFFFF); }, true},
      {"section count in entry 0, huge",
       [](auto& e, auto& put) {
         // An e_shnum of 0 sends the reader to sh_size of section entry 0 for the count, and that
         // field is then set to 2^40.
         put(60, 2, 0);
         put(e.sectionHeaders + 32, 8, uint64_t{1} << 40);
       },
       true},
      {"note section offset wraps around",
       [](auto& e, auto& put) { put(e.sectionHeaders + 64 + 24, 8, kMax - 4); }, true},
      {"note section size wraps around",
       [](auto& e, auto& put) { put(e.sectionHeaders + 64 + 32, 8, kMax); }, true},
      {"note section larger than the file",
       [](auto& e, auto& put) { put(e.sectionHeaders + 64 + 32, 8, e.bytes.size()); }, true},
      {"program table beyond every size", [](auto&, auto& put) { put(32, 8, kMax - 3); }, true},
      {"program entries too small", [](auto&, auto& put) { put(54, 2, 8); }, true},
      {"program count from entry 0, huge",
       [](auto& e, auto& put) {
         // PN_XNUM moves the program header count into sh_info of section entry 0, 44 bytes into
         // that entry.
         put(56, 2, PN_XNUM);
         put(e.sectionHeaders + 44, 4, 0xFFFFFFFF);
       },
       true},
      {"both tables gone",
       [](auto&, auto& put) {
         put(40, 8, kMax);
         put(32, 8, kMax);
       },
       false},
      {"note segment size wraps around, no sections",
       [](auto& e, auto& put) {
         // Clearing e_shoff leaves only the program headers. The second program entry is the note
         // segment, and its p_filesz sits 32 bytes in.
         put(40, 8, 0);
         put(e.programHeaders + 56 + 32, 8, kMax - 2);
       },
       false},
      {"note segment over a megabyte, no sections",
       [](auto& e, auto& put) {
         // A note segment of 2 MiB reaches far past the end of this small file.
         put(40, 8, 0);
         put(e.programHeaders + 56 + 32, 8, 2u << 20);
       },
       false},
      {"owner size wraps the note", [](auto& e, auto& put) { put(e.noteOffset, 4, 0xFFFFFFFF); },
       false},
      {"descriptor size past the notes",
       [](auto& e, auto& put) { put(e.noteOffset + 4, 4, e.noteSize); }, false},
      {"descriptor size wraps the note",
       [](auto& e, auto& put) { put(e.noteOffset + 4, 4, 0xFFFFFFFD); }, false},
      {"unknown word size", [](auto&, auto& put) { put(4, 1, 3); }, false},
      {"unknown byte order", [](auto&, auto& put) { put(5, 1, 0); }, false},
  };
  for (const Case& c : cases) {
    // A fresh file for each case keeps damage from one case from leaking into the next. put writes
    // least significant byte first, matching the default byte order.
    TBuiltElf elf = BuildElf(NoteRecipe(true));
    const TPut put = [&elf](uint64_t field, size_t width, uint64_t value) {
      for (size_t i = 0; i < width; ++i) elf.bytes[field + i] = static_cast<char>(value >> (8 * i));
    };
    c.damage(elf, put);
    const TElfNoteSearch search = FindElfNote(TMemoryByteSource(elf.bytes), "Brindlewick", 1);
    EXPECT_EQ(search.descriptor.has_value(), c.found) << c.what;
    if (search.descriptor) {
      EXPECT_EQ(*search.descriptor, kDescriptor) << c.what;
    }
  }
}

}  // namespace
}  // namespace bw
