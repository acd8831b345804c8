#pragma once
// Whole-file reads for the settings tests.
#include <fstream>
#include <iterator>
#include <string>

namespace bw::test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace bw::test
