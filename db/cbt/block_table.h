// The pool's index of the blocks its buffers hold: a 64-bit key (file id and block number) to a
// value, in one array with open addressing and linear probing. The array is kept at most half
// full, so a fetch costs one multiply and a probe or two; a removal moves the entries behind it
// back, so no probe sequence ever has a hole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cbtpool {

template <class V>
class BlockTable {
 public:
  BlockTable() { rebuild(16); }

  // The value held for key, or null.
  V* find(std::uint64_t key) {
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }

  // Holds value for key, replacing what key held.
  void put(std::uint64_t key, V value) {
    if (V* v = find(key)) {
      *v = value;
      return;
    }
    if ((count_ + 1) * 2 > slots_.size()) rebuild(slots_.size() * 2);
    std::size_t i = home(key);
    while (slots_[i].used) i = (i + 1) & mask_;
    slots_[i] = Slot{key, value, true};
    ++count_;
  }

  void erase(std::uint64_t key) {
    std::size_t i = home(key);
    for (;; i = (i + 1) & mask_) {
      if (!slots_[i].used) return;
      if (slots_[i].key == key) break;
    }
    // Entries behind the hole whose home lies cyclically outside (i, j] move into it.
    for (std::size_t j = (i + 1) & mask_; slots_[j].used; j = (j + 1) & mask_) {
      const std::size_t k = home(slots_[j].key);
      const bool stays = i < j ? (k > i && k <= j) : (k > i || k <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i].used = false;
    --count_;
  }

  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    V value{};
    bool used = false;
  };

  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // A new array of n slots (a power of two), every entry placed again.
  void rebuild(std::size_t n) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(n, Slot{});
    mask_ = n - 1;
    shift_ = 64;
    for (std::size_t m = n; m > 1; m >>= 1) --shift_;
    count_ = 0;
    for (const Slot& s : old)
      if (s.used) put(s.key, s.value);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t count_ = 0;
};

}  // namespace cbtpool
