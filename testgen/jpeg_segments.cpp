/*
 * Builds JPEG header segments. MakeSegment frames any payload with a marker and a length, and the
 * Make...Payload functions produce the APP0 JFIF, APP1 XMP and APP2 ICC payloads that callers pass
 * to it. Every multi-byte number here is big-endian. The payloads carry no marker or length of
 * their own.
 */
#include "testgen/jpeg_segments.h"

#include <stdexcept>
#include <string>

namespace bw::testgen {

// Spelled out so that sizeof gives 29 and MakeXmpPayload copies the NUL as well.
const char kXmpIdentifier[29] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.',
                                 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/',
                                 'x', 'a', 'p', '/', '1', '.', '0', '/', '\0'};

namespace {

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> MakeSegment(uint8_t marker, const std::vector<uint8_t>& payload) {
  // The 16-bit length counts itself, so 65,533 payload bytes give 65,535, its largest value.
  if (payload.size() > 65533)
    throw std::length_error("a JPEG segment holds at most 65,533 payload bytes, this one has " +
                            std::to_string(payload.size()));
  // For example, the 14-byte JFIF payload gives length 16, written 00 10.
  const size_t length = payload.size() + 2;
  std::vector<uint8_t> segment;
  segment.reserve(length + 2);
  segment.push_back(0xFF);
  segment.push_back(marker);
  segment.push_back(static_cast<uint8_t>(length >> 8));
  segment.push_back(static_cast<uint8_t>(length));
  segment.insert(segment.end(), payload.begin(), payload.end());
  return segment;
}

std::vector<uint8_t> MakeJfifPayload() {
  // "JFIF\0", version 1.01, density in dots per inch, 72 × 72, no thumbnail.
  return {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0};
}

std::vector<uint8_t> MakeXmpPayload(const std::string& creatorTool, const std::string& createDate) {
  std::vector<uint8_t> payload(kXmpIdentifier, kXmpIdentifier + sizeof kXmpIdentifier);
  std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
  // An empty value leaves the attribute out altogether.
  if (!creatorTool.empty()) packet += "\n   xmp:CreatorTool=\"" + creatorTool + "\"";
  if (!createDate.empty()) packet += "\n   xmp:CreateDate=\"" + createDate + "\"";
  packet +=
      "/>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n";
  packet += std::string(200, ' ');  // padding for in-place edits, as writers leave it
  packet += "\n<?xpacket end=\"w\"?>";
  // No NUL follows the packet; the segment length marks its end.
  AppendText(payload, packet);
  return payload;
}

std::vector<uint8_t> MakeIccPayload() {
  std::vector<uint8_t> profile;
  const std::string description = "Brindlewick test RGB";
  // 'desc' tag data: type, reserved, ASCII count, text, then the empty
  // Unicode and ScriptCode parts.
  std::vector<uint8_t> desc;
  AppendText(desc, "desc");
  AppendBigEndian32(desc, 0);
  AppendBigEndian32(desc, static_cast<uint32_t>(description.size() + 1));
  AppendText(desc, description);
  desc.push_back(0);
  // After the ASCII part come the Unicode language code and count (4+4), the ScriptCode code and
  // count (2+1) and its 67-byte field, all zero, then padding to a multiple of 4.
  desc.resize(desc.size() + 4 + 4 + 2 + 1 + 67, 0);
  while (desc.size() % 4) desc.push_back(0);

  // The tag table is a 4-byte count plus one 12-byte entry, so the desc data begins at 144.
  const uint32_t tagTableOffset = 128;
  const uint32_t descOffset = tagTableOffset + 4 + 12;
  // With the 20-character description, desc is 33 + 78 = 111 bytes, padded to 112, so total is
  // 256.
  const uint32_t total = descOffset + static_cast<uint32_t>(desc.size());
  AppendBigEndian32(profile, total);       // profile size
  AppendText(profile, "none");             // preferred CMM
  AppendBigEndian32(profile, 0x02100000);  // version 2.1
  AppendText(profile, "mntr");
  AppendText(profile, "RGB ");
  AppendText(profile, "XYZ ");
  const uint8_t created[12] = {0x07, 0xE3, 0, 5, 0, 17, 0, 14, 0, 3, 0, 22};  // 2019-05-17 14:03:22
  profile.insert(profile.end(), created, created + 12);
  AppendText(profile, "acsp");
  profile.resize(tagTableOffset, 0);  // the rest of the header stays zero
  AppendBigEndian32(profile, 1);      // one tag
  AppendText(profile, "desc");
  AppendBigEndian32(profile, descOffset);
  AppendBigEndian32(profile, static_cast<uint32_t>(desc.size()));
  profile.insert(profile.end(), desc.begin(), desc.end());

  std::vector<uint8_t> payload;
  // The explicit count keeps the NUL; constructing from the literal alone would stop at it.
  AppendText(payload, std::string("ICC_PROFILE", 12));  // with its NUL
  payload.push_back(1);                                 // chunk number
  payload.push_back(1);                                 // chunk count
  payload.insert(payload.end(), profile.begin(), profile.end());
  return payload;
}

}  // namespace bw::testgen
