#pragma once
// Finds one note in an ELF file of either word size and byte order: first in
// the note sections, then in the note segments (for files without section
// headers). Damaged or hostile headers make the note absent, never a fault.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "version/byte_source.h"

namespace bw {

struct TElfNoteSearch {
  bool isElf = false;                     // the identification and the file header were read
  uint16_t fileType = 0;                  // e_type
  bool hasInterpreter = false;            // a program header names a program interpreter
  std::optional<std::string> descriptor;  // of the first note of that owner and type
};

TElfNoteSearch FindElfNote(const IByteSource& file, std::string_view owner, uint32_t type);

}  // namespace bw
