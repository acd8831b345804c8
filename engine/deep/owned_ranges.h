#pragma once
// The byte ranges of the source that belong to pictures known to be whole:
// a piece of another picture cannot lie there.

#include <cstdint>
#include <iterator>
#include <map>

namespace bw {

class TOwnedRanges {
 public:
  void Add(uint64_t offset, uint64_t length) {
    if (length == 0) return;
    uint64_t begin = offset, end = offset + length;
    auto it = ranges_.upper_bound(begin);
    if (it != ranges_.begin() && std::prev(it)->second >= begin) --it;
    while (it != ranges_.end() && it->first <= end) {
      begin = std::min(begin, it->first);
      end = std::max(end, it->second);
      it = ranges_.erase(it);
    }
    ranges_.emplace(begin, end);
  }

  bool Overlaps(uint64_t offset, uint64_t length) const {
    if (length == 0) return false;
    auto it = ranges_.upper_bound(offset);
    if (it != ranges_.begin() && std::prev(it)->second > offset) return true;
    return it != ranges_.end() && it->first < offset + length;
  }

  size_t Count() const { return ranges_.size(); }

 private:
  std::map<uint64_t, uint64_t> ranges_;  // begin -> end, disjoint and not touching
};

}  // namespace bw
