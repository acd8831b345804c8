#pragma once
// The largest picture either pass keeps: a carve that grows past it is no
// picture of ours, and a rebuild searches no further than it.
#include <cstddef>

namespace bw {

inline constexpr size_t kMaxPictureSize = 15'728'640;

}  // namespace bw
