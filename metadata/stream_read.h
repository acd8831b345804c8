#pragma once
// Reads that must be complete: a short read raises EReadError.
#include <cstddef>
#include <cstdint>

#include "common/stream.h"

namespace bw {

void ReadBuffer(TStream& stream, void* buffer, size_t count);
uint8_t ReadByte(TStream& stream);

}  // namespace bw
