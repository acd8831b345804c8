/*
 * Turns a partial TStream::Read into EReadError, so callers such as the JPEG walker never work on
 * short data; ReadByte is a one-byte ReadBuffer.
 */
#include "metadata/stream_read.h"

#include "metadata/metadata_errors.h"

namespace bw {

void ReadBuffer(TStream& stream, void* buffer, size_t count) {
  if (stream.Read(buffer, count) != count) {
    throw EReadError("The picture data ends unexpectedly (a segment is cut short)");
  }
}

uint8_t ReadByte(TStream& stream) {
  uint8_t byte = 0;
  ReadBuffer(stream, &byte, 1);
  return byte;
}

}  // namespace bw
