#pragma once
// Small ELF files made byte by byte for the version reader's tests: a file
// header, program headers (an interpreter and the notes), the notes, and
// section headers (an empty one and the notes), in either word size and byte
// order.
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bw::test {

struct TNoteRecipe {
  std::string owner;  // written with its terminating zero
  uint32_t type = 1;
  std::string descriptor;
};

struct TElfRecipe {
  bool is64 = true;
  bool bigEndian = false;
  uint16_t type = ET_DYN;
  bool interpreter = true;
  bool sectionHeaders = true;
  bool programHeaders = true;
  uint64_t noteAlign = 4;
  std::vector<TNoteRecipe> notes;
};

struct TBuiltElf {
  std::string bytes;
  size_t noteOffset = 0;  // where the notes begin
  size_t noteSize = 0;
  size_t programHeaders = 0;  // offset of the table; the note segment is its last entry
  size_t sectionHeaders = 0;  // offset of the table; the note section is entry 1
};

class TElfWriter {
 public:
  explicit TElfWriter(const TElfRecipe& recipe) : recipe_(recipe) {}

  void Put(std::string& bytes, size_t at, size_t width, uint64_t value) const {
    if (bytes.size() < at + width) bytes.resize(at + width);
    for (size_t i = 0; i < width; ++i) {
      const size_t place = recipe_.bigEndian ? width - 1 - i : i;
      bytes[at + place] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }
  size_t AddressSize() const { return recipe_.is64 ? 8 : 4; }

 private:
  const TElfRecipe& recipe_;
};

inline size_t Padded(size_t size, size_t align) { return (size + align - 1) / align * align; }

inline TBuiltElf BuildElf(const TElfRecipe& recipe) {
  const TElfWriter w(recipe);
  const bool is64 = recipe.is64;
  const size_t headerSize = is64 ? 64 : 52;
  const size_t phentsize = is64 ? 56 : 32;
  const size_t shentsize = is64 ? 64 : 40;
  const size_t a = w.AddressSize();
  const std::string interpreter = "/lib/ld-linux.so.2";

  TBuiltElf elf;
  std::string& b = elf.bytes;
  b.assign(headerSize, '\0');
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
  b[EI_CLASS] = is64 ? ELFCLASS64 : ELFCLASS32;
  b[EI_DATA] = recipe.bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
  b[EI_VERSION] = EV_CURRENT;
  w.Put(b, 16, 2, recipe.type);
  w.Put(b, 18, 2, is64 ? EM_X86_64 : EM_386);
  w.Put(b, 20, 4, EV_CURRENT);
  w.Put(b, is64 ? 52 : 40, 2, headerSize);

  const size_t segmentCount = (recipe.interpreter ? 1 : 0) + 1;
  elf.programHeaders = Padded(b.size(), 8);
  const size_t interpreterAt = elf.programHeaders + segmentCount * phentsize;
  elf.noteOffset = Padded(interpreterAt + interpreter.size() + 1, 8);

  std::string notes;
  for (const TNoteRecipe& note : recipe.notes) {
    const size_t at = notes.size();
    w.Put(notes, at, 4, note.owner.size() + 1);
    w.Put(notes, at + 4, 4, note.descriptor.size());
    w.Put(notes, at + 8, 4, note.type);
    notes += note.owner;
    notes.resize(Padded(at + 12 + note.owner.size() + 1, recipe.noteAlign), '\0');
    notes += note.descriptor;
    notes.resize(Padded(notes.size(), recipe.noteAlign), '\0');
  }
  elf.noteSize = notes.size();
  b.resize(elf.noteOffset, '\0');
  b += notes;
  elf.sectionHeaders = Padded(b.size(), 8);
  b.resize(elf.sectionHeaders + 2 * shentsize, '\0');

  if (recipe.programHeaders) {
    w.Put(b, is64 ? 32 : 28, a, elf.programHeaders);  // e_phoff
    w.Put(b, is64 ? 54 : 42, 2, phentsize);           // e_phentsize
    w.Put(b, is64 ? 56 : 44, 2, segmentCount);        // e_phnum
    size_t entry = elf.programHeaders;
    auto putSegment = [&](uint32_t type, size_t offset, size_t size, size_t align) {
      b.resize(std::max(b.size(), entry + phentsize), '\0');
      w.Put(b, entry, 4, type);
      w.Put(b, entry + (is64 ? 8 : 4), a, offset);   // p_offset
      w.Put(b, entry + (is64 ? 32 : 16), a, size);   // p_filesz
      w.Put(b, entry + (is64 ? 40 : 20), a, size);   // p_memsz
      w.Put(b, entry + (is64 ? 48 : 28), a, align);  // p_align
      entry += phentsize;
    };
    if (recipe.interpreter) putSegment(PT_INTERP, interpreterAt, interpreter.size() + 1, 1);
    putSegment(PT_NOTE, elf.noteOffset, elf.noteSize, recipe.noteAlign);
    b.replace(interpreterAt, interpreter.size(), interpreter);
  }
  if (recipe.sectionHeaders) {
    w.Put(b, is64 ? 40 : 32, a, elf.sectionHeaders);  // e_shoff
    w.Put(b, is64 ? 58 : 46, 2, shentsize);           // e_shentsize
    w.Put(b, is64 ? 60 : 48, 2, 2);                   // e_shnum
    const size_t note = elf.sectionHeaders + shentsize;
    w.Put(b, note + 4, 4, SHT_NOTE);
    w.Put(b, note + 8, a, SHF_ALLOC);
    w.Put(b, note + (is64 ? 24 : 16), a, elf.noteOffset);  // sh_offset
    w.Put(b, note + (is64 ? 32 : 20), a, elf.noteSize);    // sh_size
    w.Put(b, note + (is64 ? 48 : 32), a, recipe.noteAlign);  // sh_addralign
  }
  return elf;
}

// A descriptor of "key=value" texts, each ending with a zero byte.
inline std::string Descriptor(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string descriptor;
  for (const auto& [key, value] : pairs) descriptor += key + "=" + value + '\0';
  return descriptor;
}

}  // namespace bw::test
