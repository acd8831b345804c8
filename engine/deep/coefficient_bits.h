#pragma once
// Which bits of each coefficient the scans of a progressive picture have
// brought so far. A scan brings coefficients Ss to Se of its components,
// either their first bits down to bit Al (Ah = 0) or one bit more of
// coefficients that have their bits down to Ah (Al = Ah - 1). A picture is
// whole when every coefficient of every component has its bit 0. Encoders
// bring each bit once and in order; a scan that brings bits twice, skips
// some or brings the AC coefficients of a component before its DC is no
// part of the picture.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace bw {

class TCoefficientBits {
 public:
  explicit TCoefficientBits(int components) : components_(components) {
    for (auto& c : lowest_) c.fill(kNone);
  }

  // Takes a scan of the frame components `scanComponents` (indices); ""
  // when it follows on from the scans before it, else what is wrong
  // (nothing is changed then).
  std::string Apply(std::span<const int> scanComponents, int ss, int se, int ah, int al) {
    if (ss < 0 || se > 63 || ss > se || (ss == 0 && se != 0))
      return "a scan with bad spectral bounds";
    if (ss > 0 && scanComponents.size() != 1) return "an AC scan of more than one component";
    if (ah != 0 && al != ah - 1) return "a refining scan that brings other than one bit";
    if (al > 13) return "a scan with a bad approximation";
    for (const int c : scanComponents) {
      if (c < 0 || c >= components_) return "a scan names a component the frame lacks";
      if (ss > 0 && lowest_[static_cast<size_t>(c)][0] == kNone)
        return "an AC scan before its component's DC scan";
      for (int k = ss; k <= se; ++k) {
        const int8_t now = lowest_[static_cast<size_t>(c)][static_cast<size_t>(k)];
        if (ah == 0 ? now != kNone : now != ah)
          return "a scan that does not follow on from the scans before it";
      }
    }
    for (const int c : scanComponents)
      for (int k = ss; k <= se; ++k)
        lowest_[static_cast<size_t>(c)][static_cast<size_t>(k)] = static_cast<int8_t>(al);
    return {};
  }

  bool Complete() const {
    for (int c = 0; c < components_; ++c)
      for (const int8_t bit : lowest_[static_cast<size_t>(c)])
        if (bit != 0) return false;
    return true;
  }

 private:
  static constexpr int8_t kNone = -1;  // no bit yet
  int components_;
  std::array<std::array<int8_t, 64>, 4> lowest_{};  // lowest bit brought, per coefficient
};

}  // namespace bw
