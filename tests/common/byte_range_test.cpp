// The bounds test every parser of outside bytes uses: values that would wrap
// a sum or a product never pass.
#include "common/byte_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace bw {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
constexpr int64_t kMaxSigned = std::numeric_limits<int64_t>::max();

TEST(ByteRange, TablesThatOverflowOrLeaveTheBytesDoNotFit) {
  struct TCase {
    uint64_t offset, count, itemSize, total;
    bool fits;
  };
  for (const TCase& c : {
           TCase{0, 0, 0, 0, true},
           TCase{10, 2, 5, 20, true},
           TCase{10, 2, 6, 21, false},
           TCase{21, 0, 1, 20, false},
           TCase{kMax, 1, 1, kMax, false},
           TCase{1, kMax, kMax, kMax, false},  // the product would wrap
           TCase{kMax - 1, 1, 1, kMax, true},
       }) {
    EXPECT_EQ(RangeFits(c.offset, c.count, c.itemSize, c.total), c.fits)
        << c.offset << " " << c.count << " " << c.itemSize << " " << c.total;
  }
}

TEST(ByteRange, SpansThatWrapOrStartNegativeDoNotFit) {
  struct TCase {
    uint64_t offset, length, total;
    bool fits;
  };
  for (const TCase& c : {
           TCase{0, 0, 0, true},
           TCase{2, 8, 10, true},
           TCase{3, 8, 10, false},
           TCase{10, 0, 10, true},
           TCase{11, 0, 10, false},
           TCase{0xFFFFFFFE, 2, 100, false},  // a 32-bit sum would wrap to 0
           TCase{kMax, 2, 100, false},
           TCase{2, kMax, 100, false},
       }) {
    EXPECT_EQ(SpanFits(c.offset, c.length, c.total), c.fits) << c.offset << " " << c.length;
  }
  EXPECT_TRUE(SignedSpanFits(0, 4, 4));
  EXPECT_FALSE(SignedSpanFits(-1, 2, 4));
  EXPECT_FALSE(SignedSpanFits(1, -1, 4));
  EXPECT_FALSE(SignedSpanFits(kMaxSigned, kMaxSigned, kMaxSigned));
  EXPECT_FALSE(SignedSpanFits(2, 2, -1));
}

}  // namespace
}  // namespace bw
