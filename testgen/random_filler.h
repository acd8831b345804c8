#pragma once
// Random bytes that hold no picture start, for the gaps between generated
// pictures: a stray start in the filler would make a carver return a picture
// that the manifest does not list, or swallow a listed one.

#include <cstddef>
#include <cstdint>

#include "testgen/seeded_random.h"

namespace bw::testgen {

// Breaks every FF D8 FF E0 / FF D8 FF E1 lying wholly inside the range (the
// D8 becomes D7). A carver needs that prefix before any identifier, so
// nothing in the range can begin a picture afterwards.
void RemovePictureStarts(uint8_t* data, size_t size);

// Random bytes, then RemovePictureStarts.
void FillRandomWithoutPictureStarts(TSeededRandom& random, uint8_t* data, size_t size);

}  // namespace bw::testgen
