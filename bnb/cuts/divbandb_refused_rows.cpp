/*
 * Keeps a set of rows keyed by exact content, stored as flat entry arrays plus a hash table of row
 * positions. A lookup first drops everything from another epoch, then hands its hash to the
 * caller, who passes it back when the row is to be remembered. That order matters: remembering
 * takes no epoch itself and files the row under the last one looked up.
 */
#include "bnb/cuts/divbandb_refused_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kFirstSlots = 256;

uint64_t bits(double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, sizeof d);
  return u;
}
uint64_t mix(uint64_t h, uint64_t v) {
  h = (h << 5 | h >> 59) ^ v;
  return h * 0x9e3779b97f4a7c15ull;
}
uint64_t hash_of(const RefusedRowKey& k) {
  uint64_t h = mix(0, static_cast<uint32_t>(k.dir) | static_cast<uint64_t>(k.nnz) << 32);
  h = mix(h, bits(k.rhs));
  h = mix(h, static_cast<uint32_t>(k.cut_level));
  h = mix(h, bits(k.min_violation));
  h = mix(h, static_cast<uint32_t>(k.double_room) | static_cast<uint64_t>(k.int_room) << 32);
  for (int32_t i = 0; i < k.nnz; ++i) h = mix(mix(h, static_cast<uint32_t>(k.index[i])), bits(k.coef[i]));
  // The slot is taken from the low bits, which a multiplication never feeds from higher ones, so
  // the high half is folded down.
  return h ^ h >> 31;
}

}  // namespace

// Bit for bit: rows equal only in value (0.0 and -0.0) may be read
// differently.
bool RefusedRows::same(const Row& row, const RefusedRowKey& key) const {
  return row.dir == key.dir && row.nnz == key.nnz && row.cut_level == key.cut_level &&
         row.double_room == key.double_room && row.int_room == key.int_room &&
         bits(row.rhs) == bits(key.rhs) && bits(row.min_violation) == bits(key.min_violation) &&
         std::equal(key.index, key.index + key.nnz, index_.begin() + row.at) &&
         std::memcmp(key.coef, coef_.data() + row.at, sizeof(double) * key.nnz) == 0;
}

bool RefusedRows::refused(uint64_t epoch, const RefusedRowKey& key, uint64_t* hash) {
  if (epoch != epoch_) {
    epoch_ = epoch;
    if (!rows_.empty()) {
      rows_.clear();
      index_.clear();
      coef_.clear();
      // Moving the stamp on makes each used slot read as free.
      if (++stamp_ == 0) {
        // The stamps wrapped: empty the slots once.
        std::fill(slots_.begin(), slots_.end(), Slot{0, -1});
        // Stamp 0 marks slots never filled, so the current stamp must not be 0.
        stamp_ = 1;
      }
    }
  }
  *hash = hash_of(key);
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  // The probe ends at the first free slot, which exists because at least half the table stays
  // free.
  for (size_t i = *hash & mask; slots_[i].stamp == stamp_; i = (i + 1) & mask) {
    const Row& row = rows_[static_cast<size_t>(slots_[i].row)];
    if (row.hash == *hash && same(row, key)) return true;
  }
  return false;
}

void RefusedRows::place(int32_t row) {
  const size_t mask = slots_.size() - 1;
  size_t i = rows_[static_cast<size_t>(row)].hash & mask;
  while (slots_[i].stamp == stamp_) i = (i + 1) & mask;
  slots_[i] = Slot{stamp_, row};
}

bool RefusedRows::grow() {
  // With 256 slots the 128th row still fits (2 * 128 = 256); the 129th doubles the table to 512.
  if (2 * (rows_.size() + 1) <= slots_.size()) return true;
  try {
    slots_.assign(std::max(kFirstSlots, 2 * slots_.size()), Slot{0, -1});
  } catch (const std::bad_alloc&) {
    return false;
  }
  stamp_ = 1;
  for (size_t r = 0; r < rows_.size(); ++r) place(static_cast<int32_t>(r));
  return true;
}

void RefusedRows::remember(const RefusedRowKey& key, uint64_t hash) {
  if (key.nnz <= 0 || static_cast<int64_t>(index_.size()) + key.nnz > kMaxEntries) return;
  // Remembering is optional: without room a row is simply run again.
  if (!grow()) return;
  try {
    index_.insert(index_.end(), key.index, key.index + key.nnz);
    coef_.insert(coef_.end(), key.coef, key.coef + key.nnz);
    rows_.push_back(Row{hash, key.dir, key.nnz, key.cut_level, key.double_room, key.int_room,
                        key.rhs, key.min_violation,
                        static_cast<int64_t>(index_.size()) - key.nnz});
  } catch (const std::bad_alloc&) {
    // Cuts both arrays back to the end of the last complete row, so a half-appended row leaves
    // them parallel.
    index_.resize(static_cast<size_t>(rows_.empty() ? 0 : rows_.back().at + rows_.back().nnz));
    coef_.resize(index_.size());
    return;
  }
  place(static_cast<int32_t>(rows_.size()) - 1);
}
