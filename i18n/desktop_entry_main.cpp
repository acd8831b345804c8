// Writes brindlewick.desktop from the language tables compiled into it.
//   bw-desktop-entry OUTPUT_FILE
#include <fstream>
#include <iostream>

#include "i18n/desktop_entry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bw-desktop-entry OUTPUT_FILE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << bw::DesktopEntryText(bw::EmbeddedLanguageResources());
  out.close();
  if (!out) {
    std::cerr << "bw-desktop-entry: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
