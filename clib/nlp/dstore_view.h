// Reading a derivative-store slot as its state defines it: a constant has
// no derivatives, a single variable only its own first derivative, a
// general slot the places as stored. Indices may come in any order.
#pragma once

#include <cstdint>
#include <utility>

#include "devhescal.h"

struct SlotView {
  const double* p;
  int32_t state;
  int64_t u;

  SlotView(const InstructionData* d, int32_t slot)
      : p(d->derivStore.rows[slot]),
        state(static_cast<int32_t>(d->derivStore.rows[slot][0])),
        u(d->rowVars.count) {}

  double value() const { return p[1]; }
  double grad(int32_t i) const {
    if (state == DSTORE_GENERAL) return p[DSTORE_HEAD + i];
    if (state >= DSTORE_SINGLE && i == state - DSTORE_SINGLE) return p[state];
    return 0.0;
  }
  double hess(int32_t i, int32_t j) const {
    if (state != DSTORE_GENERAL) return 0.0;
    if (i < j) std::swap(i, j);
    return p[dstore_hess_place(u, i, j)];
  }
  double third(int32_t i, int32_t j, int32_t k) const {
    if (state != DSTORE_GENERAL) return 0.0;
    if (i < j) std::swap(i, j);
    if (j < k) std::swap(j, k);
    if (i < j) std::swap(i, j);
    return p[dstore_third_place(u, i, j, k)];
  }
};

// Sorted places, for writing.
inline int64_t dstore_hess_sorted(int64_t u, int32_t i, int32_t j) {
  if (i < j) std::swap(i, j);
  return dstore_hess_place(u, i, j);
}
inline int64_t dstore_third_sorted(int64_t u, int32_t i, int32_t j, int32_t k) {
  if (i < j) std::swap(i, j);
  if (j < k) std::swap(j, k);
  if (i < j) std::swap(i, j);
  return dstore_third_place(u, i, j, k);
}
