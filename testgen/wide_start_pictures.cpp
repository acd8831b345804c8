/*
 * Makes JPEG variants by taking a picture from MakePicture apart and putting it back together.
 * HeaderSegments cuts the segments between SOI and the scan into byte runs tagged by marker and
 * keeps everything from the scan onwards. Each variant reorders, drops or prepends runs, and Join
 * writes SOI and the runs back in front of the scan bytes. MakePictureWithPreview instead builds
 * the picture with an APP2 multi-picture index, patches the index's sizes and offset once the size
 * is known, and appends the preview.
 */
#include "testgen/wide_start_pictures.h"

#include <stdexcept>
#include <string>

#include "testgen/jpeg_segments.h"

namespace bw::testgen {

namespace {

struct TSegmentBytes {
  uint8_t marker;
  std::vector<uint8_t> bytes;  // marker and length included
};

// Splits a JPEG file into its header segments (SOI left out) and the rest
// from the start of scan on.
std::vector<TSegmentBytes> HeaderSegments(const std::vector<uint8_t>& jpeg,
                                          std::vector<uint8_t>& fromScan) {
  std::vector<TSegmentBytes> segments;
  // Starts after SOI, at offset 2, and stops at the first SOS (0xDA), at a byte other than 0xFF,
  // or when fewer than four bytes remain. Lengths are big-endian and count their own two bytes but
  // not the marker, hence 2 + length; a DQT of length 67 takes 69 bytes.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    segments.push_back(TSegmentBytes{
        jpeg[at + 1], std::vector<uint8_t>(jpeg.begin() + at, jpeg.begin() + at + 2 + length)});
    at += 2 + length;
  }
  // Everything from SOS onwards goes into fromScan unchanged, so for an input that begins with
  // SOI, Join with the same segments gives back the input.
  fromScan.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return segments;
}

std::vector<uint8_t> Join(const std::vector<TSegmentBytes>& segments,
                          const std::vector<uint8_t>& fromScan) {
  std::vector<uint8_t> out{0xFF, 0xD8};
  for (const TSegmentBytes& s : segments) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  out.insert(out.end(), fromScan.begin(), fromScan.end());
  return out;
}

std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> PhotoshopPayload() {
  // "Photoshop 3.0\0", then one 8BIM resource: IPTC data (0x0404), empty
  // name (padded to even), size, and a small IPTC record "2:120 caption".
  std::vector<uint8_t> p = Text(std::string("Photoshop 3.0", 14));
  const std::vector<uint8_t> iptc = {0x1C, 0x02, 0x78, 0x00, 0x07, 'H',
                                     'a',  'r',  'b',  'o',  'u',  'r'};
  // The last byte is the record's size, taken from iptc so that the two stay in step; this holds
  // as long as the record stays under 256 bytes.
  const std::vector<uint8_t> head = {'8',  'B',  'I',  'M',
                                     0x04, 0x04, 0x00, 0x00,
                                     0x00, 0x00, 0x00, static_cast<uint8_t>(iptc.size())};
  p.insert(p.end(), head.begin(), head.end());
  p.insert(p.end(), iptc.begin(), iptc.end());
  return p;
}

std::vector<uint8_t> AdobePayload() {
  // "Adobe", version 100, flags 0 and 0, colour transform 1 (YCbCr).
  return {'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x01};
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// APP2 "MPF\0" + little-endian TIFF header + MP index directory (version,
// number of images, MP entries) + two 16-byte MP entries. The entries' sizes
// and offsets are patched in later: entry k's size at kMpEntries + 16k + 4,
// its offset at + 8, counted from the TIFF header.
constexpr size_t kMpDirectory = 8;
// The directory at offset 8 holds a 2-byte count, three 12-byte entries and a 4-byte
// next-directory offset. The MP entries therefore start at 8 + 2 + 36 + 4 = 50, and the TIFF block
// is 50 + 32 = 82 bytes long.
constexpr size_t kMpEntries = kMpDirectory + 2 + 3 * 12 + 4;
std::vector<uint8_t> MultiPicturePayload() {
  std::vector<uint8_t> tiff(kMpEntries + 32, 0);
  tiff[0] = 'I';
  tiff[1] = 'I';
  tiff[2] = 0x2A;
  // The first directory's offset, counted from the TIFF header like the other offsets in this
  // block.
  Put32(tiff, 4, kMpDirectory);
  tiff[kMpDirectory] = 3;
  // Entries are little-endian like the header: tag and type take two bytes each, count and value
  // four each.
  auto entry = [&](size_t k, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    const size_t at = kMpDirectory + 2 + 12 * k;
    tiff[at] = static_cast<uint8_t>(tag);
    tiff[at + 1] = static_cast<uint8_t>(tag >> 8);
    tiff[at + 2] = static_cast<uint8_t>(type);
    Put32(tiff, at + 4, count);
    Put32(tiff, at + 8, value);
  };
  entry(0, 0xB000, 7, 4, 0x30303130);  // "0100"
  entry(1, 0xB001, 4, 1, 2);
  // The third entry points at the MP entry list: 32 bytes for two 16-byte entries.
  entry(2, 0xB002, 7, 32, kMpEntries);
  Put32(tiff, kMpEntries, 0x20030000);       // baseline primary picture
  Put32(tiff, kMpEntries + 16, 0x00010001);  // large preview
  std::vector<uint8_t> payload = Text(std::string("MPF", 4));
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return payload;
}

}  // namespace

const char* FirstSegmentName(TFirstSegment first) {
  switch (first) {
    case TFirstSegment::Dqt:
      return "DQT";
    case TFirstSegment::Dht:
      return "DHT";
    case TFirstSegment::Com:
      return "COM";
    case TFirstSegment::App2Icc:
      return "APP2";
    case TFirstSegment::App13:
      return "APP13";
    case TFirstSegment::App14:
      return "APP14";
  }
  return "?";
}

std::vector<uint8_t> MakeWideStartPicture(TFirstSegment first, const TPictureRecipe& recipe) {
  TPictureRecipe bare = recipe;
  bare.segments.clear();
  bare.rawSegments.clear();
  // All requested segments are stripped so that each variant starts from the plain header
  // MakePicture writes. The App2Icc case asks only for the ICC segment and keeps MakePicture's
  // order, as does the Dqt case.
  if (first == TFirstSegment::App2Icc) bare.segments = {TSegmentKind::Icc};
  std::vector<uint8_t> fromScan;
  std::vector<TSegmentBytes> segments = HeaderSegments(MakePicture(bare), fromScan);
  switch (first) {
    case TFirstSegment::Dqt:
    case TFirstSegment::App2Icc:
      break;
    case TFirstSegment::Dht: {
      // Moves every DHT segment (0xC4) to the front, keeping the order within both groups.
      std::vector<TSegmentBytes> reordered;
      for (const TSegmentBytes& s : segments)
        if (s.marker == 0xC4) reordered.push_back(s);
      for (const TSegmentBytes& s : segments)
        if (s.marker != 0xC4) reordered.push_back(s);
      segments = std::move(reordered);
      break;
    }
    case TFirstSegment::Com:
      // The COM, APP13 and APP14 cases each prepend one new segment, stored with its marker so
      // that later filtering by marker sees it.
      segments.insert(segments.begin(), {0xFE, MakeSegment(0xFE, Text("Scanned with PageMill 4"))});
      break;
    case TFirstSegment::App13:
      segments.insert(segments.begin(), {0xED, MakeSegment(0xED, PhotoshopPayload())});
      break;
    case TFirstSegment::App14:
      segments.insert(segments.begin(), {0xEE, MakeSegment(0xEE, AdobePayload())});
      break;
  }
  return Join(segments, fromScan);
}

// Uses the same plain header, puts an APP0 segment carrying the AVI1 tag first, and drops every
// DHT segment.
std::vector<uint8_t> MakeFilmFrame(int width, int height, int quality, uint64_t seed) {
  TPictureRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = quality;
  recipe.seed = seed;
  recipe.segments.clear();
  std::vector<uint8_t> fromScan;
  std::vector<TSegmentBytes> segments = HeaderSegments(MakePicture(recipe), fromScan);
  std::vector<TSegmentBytes> kept{
      {0xE0, MakeSegment(0xE0, {'A', 'V', 'I', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}};
  // libjpeg used the standard tables, which a video decoder assumes.
  for (const TSegmentBytes& s : segments)
    if (s.marker != 0xC4) kept.push_back(s);
  return Join(kept, fromScan);
}

TPictureWithPreview MakePictureWithPreview(const TPictureRecipe& main, TPictureRecipe preview) {
  TPictureRecipe withIndex = main;
  const std::vector<uint8_t> app2 = MakeSegment(0xE2, MultiPicturePayload());
  // The APP2 index goes in front of any raw segments the caller already asked for.
  withIndex.rawSegments.insert(withIndex.rawSegments.begin(), app2);
  std::vector<uint8_t> bytes = MakePicture(withIndex);
  // The preview is made with no extra segments; its bytes are appended to the main picture
  // unchanged.
  preview.segments.clear();
  const std::vector<uint8_t> previewBytes = MakePicture(preview);

  // The TIFF header inside the APP2 segment: MP offsets count from it.
  const std::vector<uint8_t> mark = Text(std::string("MPF", 4));
  size_t tiff = 0;
  // Takes the first "MPF\0" in the file; the TIFF header starts right after those four bytes. tiff
  // stays 0 only when nothing matches, since any match gives at least 4.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::equal(mark.begin(), mark.end(), bytes.begin() + i)) {
      tiff = i + 4;
      break;
    }
  if (tiff == 0) throw std::logic_error("the MPF segment went missing");
  // Entry 0's size is the main picture, meaning the whole file up to where the preview is
  // appended. Its offset field stays 0 from the payload.
  Put32(bytes, tiff + kMpEntries + 4, static_cast<uint32_t>(bytes.size()));
  Put32(bytes, tiff + kMpEntries + 16 + 4, static_cast<uint32_t>(previewBytes.size()));
  // Entry 1's offset counts from the TIFF header. The preview starts at bytes.size(), so a
  // 100,000-byte picture with its TIFF header at 30 gives 99,970. Patching in place leaves every
  // size unchanged, because the fields were already four bytes wide.
  Put32(bytes, tiff + kMpEntries + 16 + 8, static_cast<uint32_t>(bytes.size() - tiff));
  // The second and third fields get the main picture's and the preview's sizes, both taken before
  // the preview is appended.
  TPictureWithPreview result{bytes, bytes.size(), previewBytes.size()};
  result.bytes.insert(result.bytes.end(), previewBytes.begin(), previewBytes.end());
  return result;
}

}  // namespace bw::testgen
