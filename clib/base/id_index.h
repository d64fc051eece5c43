// A fixed map from the ids of a constant table to the position of each id's
// first entry: an open-addressing hash over a power of two at least twice the
// table's length. The solvers set and read parameters around every LP of a
// search, so a lookup must not walk the table.
#pragma once

#include <cstdint>
#include <vector>

class IdIndex {
 public:
  // ids[i] is the id of entry i; of equal ids the first position is kept.
  explicit IdIndex(const std::vector<int32_t>& ids) {
    size_t cap = 16;
    shift_ = 28;
    while (cap < 2 * ids.size()) {
      cap *= 2;
      --shift_;
    }
    mask_ = static_cast<uint32_t>(cap - 1);
    slots_.assign(cap, Slot{0, -1});
    for (size_t i = 0; i < ids.size(); ++i) {
      uint32_t h = hash(ids[i]);
      while (slots_[h].pos >= 0 && slots_[h].id != ids[i]) h = (h + 1) & mask_;
      if (slots_[h].pos < 0) slots_[h] = Slot{ids[i], static_cast<int32_t>(i)};
    }
  }

  // The position of id's first entry, or -1.
  int32_t find(int32_t id) const {
    for (uint32_t h = hash(id);; h = (h + 1) & mask_) {
      const Slot& s = slots_[h];
      if (s.pos < 0) return -1;
      if (s.id == id) return s.pos;
    }
  }

 private:
  struct Slot {
    int32_t id;
    int32_t pos;  // -1: empty
  };

  uint32_t hash(int32_t id) const {
    // Multiplicative hashing: the high bits of the product are the well-mixed ones.
    return (static_cast<uint32_t>(id) * 2654435761u) >> shift_;
  }

  std::vector<Slot> slots_;
  uint32_t mask_ = 0;
  uint32_t shift_ = 28;
};
