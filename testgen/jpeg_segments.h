#pragma once
// Header segments of a JPEG file written by our own code: the application
// segments a camera or an editor puts in front of the image data.

#include <cstdint>
#include <string>
#include <vector>

namespace bw::testgen {

// FF marker, 16-bit big-endian length (payload + 2), payload. Throws
// std::length_error when the payload exceeds 65,533 bytes.
std::vector<uint8_t> MakeSegment(uint8_t marker, const std::vector<uint8_t>& payload);

// APP0 payload "JFIF\0", version 1.01, 72 dpi, no thumbnail.
std::vector<uint8_t> MakeJfifPayload();

// The 29-byte identifier of an XMP packet in APP1: the namespace URI and a NUL.
extern const char kXmpIdentifier[29];

// APP1 XMP payload: identifier + "<?xpacket begin=...?>" packet naming the
// creator tool and create date (either may be empty).
std::vector<uint8_t> MakeXmpPayload(const std::string& creatorTool, const std::string& createDate);

// APP2 payload "ICC_PROFILE\0", chunk 1 of 1, and a small made-up profile
// (header, tag table, a 'desc' tag) of about 500 bytes.
std::vector<uint8_t> MakeIccPayload();

}  // namespace bw::testgen
