#include "engine/jpeg_carver.h"

#include <cstring>

#include "engine/deep/wide_start.h"
#include "engine/jpeg_start.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bw {
namespace {

// Bytes searched between two looks at the abort flag.
constexpr size_t kSearchSlice = 4 * 1024 * 1024;

bool IsStandaloneMarker(uint8_t code) {
  return code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9);
}

// The start test at the reader's position, with only the bytes that exist.
bool StartHere(TBlockReader& reader) {
  if (const uint8_t* p = reader.PeekBytes(kStartTestSpan)) return IsPictureStart(p, kStartTestSpan);
  if (const uint8_t* p = reader.PeekBytes(12)) return IsPictureStart(p, 12);
  if (const uint8_t* p = reader.PeekBytes(11)) return IsPictureStart(p, 11);
  return false;
}

// Positions from `from` to `limit` tested one by one: candidates are found
// with memchr, as on machines without vector compares.
size_t FindStartPlain(const uint8_t* data, size_t from, size_t limit) {
  size_t i = from;
  while (i < limit) {
    const void* ff = std::memchr(data + i, 0xFF, limit - i);
    if (ff == nullptr) return limit;
    i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data);
    if (IsPictureStart(data + i, kStartTestSpan)) return i;
    ++i;
  }
  return limit;
}

#if defined(__x86_64__)
// Candidates are the positions holding FF D8; the full test runs only on
// them. `data + limit + 1` must still be readable.
__attribute__((target("avx2"))) size_t FindStartAvx2(const uint8_t* data, size_t limit) {
  const __m256i ff = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i d8 = _mm256_set1_epi8(static_cast<char>(0xD8));
  size_t i = 0;
  for (; i + 64 <= limit; i += 64) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 33));
    const __m256i hit0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, ff), _mm256_cmpeq_epi8(b0, d8));
    const __m256i hit1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, ff), _mm256_cmpeq_epi8(b1, d8));
    if (_mm256_testz_si256(_mm256_or_si256(hit0, hit1), _mm256_or_si256(hit0, hit1))) continue;
    uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit0)) |
                    (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hit1))} << 32);
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(mask));
      if (IsPictureStart(data + at, kStartTestSpan)) return at;
      mask &= mask - 1;
    }
  }
  return FindStartPlain(data, i, limit);
}

size_t FindStartSse2(const uint8_t* data, size_t limit) {
  const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i d8 = _mm_set1_epi8(static_cast<char>(0xD8));
  size_t i = 0;
  for (; i + 16 <= limit; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, ff), _mm_cmpeq_epi8(b, d8))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (IsPictureStart(data + at, kStartTestSpan)) return at;
      mask &= mask - 1;
    }
  }
  return FindStartPlain(data, i, limit);
}
#endif

// First i < limit at which a picture starts; every such i has at least
// kStartTestSpan bytes behind it in `data`. Returns limit when there is none.
size_t FindStart(const uint8_t* data, size_t limit) {
#if defined(__x86_64__)
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  return hasAvx2 ? FindStartAvx2(data, limit) : FindStartSse2(data, limit);
#else
  return FindStartPlain(data, 0, limit);
#endif
}

// Tells `wide` of every wide start at positions [0, count) of `span`, which
// holds three bytes more.
void RecordWideStarts(std::span<const uint8_t> span, size_t count, uint64_t base,
                      ICarveRecorder& wide) {
  ForEachWideStart(span.first(std::min(span.size(), count + kWideStartSpan - 1)), base,
                   [&wide](uint64_t offset) { wide.WideStart(offset); });
}

// The wide start test at the reader's position.
void RecordWideStartHere(TBlockReader& reader, ICarveRecorder& wide) {
  const uint8_t* p = reader.PeekBytes(kWideStartSpan);
  if (p != nullptr && IsWideStart(p, kWideStartSpan)) wide.WideStart(reader.Position());
}

// Moves the reader to the next picture start; false when the volume ended or
// an abort was asked for first. `wide`, when set, hears of the wide starts
// passed on the way.
bool SearchStart(TBlockReader& reader, const std::atomic<bool>& abortRequested,
                 ICarveRecorder* wide) {
  for (;;) {
    if (abortRequested.load(std::memory_order_relaxed)) return false;
    const std::span<const uint8_t> span = reader.Span();
    if (span.empty()) return false;
    if (span.size() >= kStartTestSpan) {
      const size_t limit = std::min(span.size() - kStartTestSpan + 1, kSearchSlice);
      const size_t at = FindStart(span.data(), limit);
      if (wide != nullptr) RecordWideStarts(span, at, reader.Position(), *wide);
      reader.Advance(at);
      if (at < limit) return true;
      if (limit == kSearchSlice) continue;
    }
    // The last bytes of a buffer: the test needs bytes of the next block (or
    // of none, at the end of the volume).
    const size_t tail = std::min(span.size(), kStartTestSpan - 1);
    for (size_t k = 0; k < tail; ++k) {
      if (StartHere(reader)) return true;
      if (wide != nullptr) RecordWideStartHere(reader, *wide);
      reader.Advance(1);
    }
  }
}

// Copies the header segments by their lengths, up to and with the start of
// scan.
TCarveOutcome WalkHeader(TBlockReader& reader, TMemoryStream& picture,
                     const std::atomic<bool>& abortRequested) {
  for (;;) {
    if (abortRequested.load(std::memory_order_relaxed)) return TCarveOutcome::Ended;
    if (StartHere(reader)) return TCarveOutcome::CutAtNewStart;
    const uint8_t* marker = reader.PeekBytes(4);
    if (marker == nullptr) return TCarveOutcome::Ended;
    const uint8_t code = marker[1];
    if (IsStandaloneMarker(code)) {
      picture.Append(marker, 2);
      reader.Advance(2);
    } else {
      const size_t length = ((size_t{marker[2]} << 8) | marker[3]) + 2;
      const uint8_t* segment = reader.PeekBytes(length);
      if (segment == nullptr) return TCarveOutcome::Ended;
      picture.Append(segment, length);
      reader.Advance(length);
      if (code == 0xDA) return TCarveOutcome::Complete;  // image data follow
    }
    if (picture.ByteCount() > kMaxPictureSize) return TCarveOutcome::Dropped;
  }
}

// Copies the image data up to and with the first FF D9. Runs without FF are
// copied whole; an FF followed by a byte other than D8 or D9 (stuffing,
// restart markers) is taken at once; only the others need the full tests.
TCarveOutcome CopyImageData(TBlockReader& reader, TMemoryStream& picture,
                        const std::atomic<bool>& abortRequested, ICarveRecorder* wide) {
  for (;;) {
    if (abortRequested.load(std::memory_order_relaxed)) return TCarveOutcome::Ended;
    const std::span<const uint8_t> span = reader.Span();
    if (span.empty()) return TCarveOutcome::Ended;
    const uint8_t* const data = span.data();
    const size_t size = span.size();
    size_t i = 0;
    for (;;) {
      const void* ff = std::memchr(data + i, 0xFF, size - i);
      const size_t run =
          ff == nullptr ? size - i : static_cast<size_t>(static_cast<const uint8_t*>(ff) - data) - i;
      // Once the header segments took the picture past the limit there is no
      // room at all: the unsigned difference must not wrap round.
      const size_t count = picture.ByteCount();
      const size_t room = count < kMaxPictureSize ? kMaxPictureSize - count : 0;
      if (run > room) {
        // The byte at `room` takes the picture past the limit: it is dropped
        // and the search goes on two bytes behind that byte, which the walk
        // has looked at with the byte after it.
        reader.Advance(i + room);
        if (reader.PeekBytes(2) == nullptr) return TCarveOutcome::Ended;
        reader.Advance(2);
        return TCarveOutcome::Dropped;
      }
      if (ff == nullptr) {
        // The last byte of the buffer is taken only when a byte follows it.
        picture.Append(data + i, run - 1);
        reader.Advance(i + run - 1);
        const uint8_t* last = reader.PeekBytes(2);
        if (last == nullptr) return TCarveOutcome::Ended;
        picture.AppendByte(last[0]);
        reader.Advance(1);
        break;
      }
      picture.Append(data + i, run);
      i += run;
      if (i + 1 < size && data[i + 1] != 0xD8 && data[i + 1] != 0xD9) {
        picture.AppendByte(0xFF);
        if (picture.ByteCount() > kMaxPictureSize) {
          reader.Advance(i + 2);
          return TCarveOutcome::Dropped;
        }
        ++i;
        continue;
      }
      reader.Advance(i);
      if (StartHere(reader)) return TCarveOutcome::CutAtNewStart;
      const uint8_t* pair = reader.PeekBytes(2);
      if (pair == nullptr) return TCarveOutcome::Ended;
      if (pair[1] == 0xD9) {
        picture.Append(pair, 2);
        reader.Advance(2);
        return TCarveOutcome::Complete;
      }
      // Another picture's first bytes inside this one's image data.
      if (wide != nullptr && pair[1] == 0xD8) RecordWideStartHere(reader, *wide);
      picture.AppendByte(0xFF);
      if (picture.ByteCount() > kMaxPictureSize) {
        reader.Advance(2);
        return TCarveOutcome::Dropped;
      }
      reader.Advance(1);
      break;
    }
  }
}

// One carve from the start at the reader's position.
TCarveOutcome Carve(TBlockReader& reader, TMemoryStream& picture,
                const std::atomic<bool>& abortRequested, ICarveRecorder* wide) {
  picture.Append(reader.PeekBytes(2), 2);
  reader.Advance(2);
  const TCarveOutcome header = WalkHeader(reader, picture, abortRequested);
  if (header != TCarveOutcome::Complete) return header;
  return CopyImageData(reader, picture, abortRequested, wide);
}

}  // namespace

void RunPictureLoop(TBlockReader& reader, TMemoryStream& picture, IPictureSink& sink,
                    const std::atomic<bool>& abortRequested, ICarveRecorder* recorder) {
  picture.Clear();
  picture.Reserve(kMaxPictureSize + kMaxPeek + 2);
  ICarveRecorder* const wide =
      recorder != nullptr && recorder->WantsWideStarts() ? recorder : nullptr;
  bool atStart = false;  // a carve was cut short by a new start at the position
  for (;;) {
    if (!atStart && !SearchStart(reader, abortRequested, wide)) return;
    atStart = false;
    const uint64_t start = reader.Position();
    const TCarveOutcome end = Carve(reader, picture, abortRequested, wide);
    if (recorder != nullptr) recorder->Carved(start, reader.Position(), end);
    switch (end) {
      case TCarveOutcome::Complete:
        sink.StorePicture(picture, true);
        break;
      case TCarveOutcome::Dropped:
        break;
      case TCarveOutcome::CutAtNewStart:
        sink.StorePicture(picture, false);
        atStart = true;
        break;
      case TCarveOutcome::Ended:
        sink.StorePicture(picture, false);
        picture.Clear();
        return;
    }
    picture.Clear();
  }
}

}  // namespace bw
