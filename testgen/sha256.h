#pragma once
// SHA-256 of a byte range, as lower-case hex (the form sha256sum prints), so
// that manifests can be checked with standard tools.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bw::testgen {

std::string Sha256Hex(const uint8_t* data, size_t size);

}  // namespace bw::testgen
