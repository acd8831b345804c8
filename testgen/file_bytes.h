#pragma once
// Whole-file reads and writes and a byte search, for generators and tests
// that check where pictures lie in an image.

#include <cstdint>
#include <string>
#include <vector>

namespace bw::testgen {

// Throws std::runtime_error "cannot <what> <path>: <errno's text>".
[[noreturn]] void FailOnFile(const std::string& what, const std::string& path);

// Throw std::runtime_error naming the file and the system's cause.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Every offset where `needle` occurs whole in `haystack`.
std::vector<uint64_t> FindAll(const std::vector<uint8_t>& haystack,
                              const std::vector<uint8_t>& needle);

}  // namespace bw::testgen
