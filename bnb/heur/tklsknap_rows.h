// Row reads the knapsack-shaped solves share: the binding entries of a
// column, whether a column is integer, and the final row check of a point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"

// Calls fn(row, coefficient) for the entries of column j in rows that are
// not free.
template <typename Fn>
void tklsknap_for_bound_rows(const BbLpData& lp, int32_t j, Fn fn) {
  const LMatrix* cm = lp.col_matrix;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const int32_t i = cm->index[e];
    const double a = cm->value[e];
    if (a == 0.0 || lp.row_sense[i] == BB_SENSE_FREE) continue;
    fn(i, a);
  }
}

inline bool tklsknap_is_integer(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && s->ip.col_to_int[j] >= 0;
}

// Whether point x holds every row that is not free, in the row's own sense,
// within the feasibility tolerance scaled by 1 + |rhs|; only columns that
// are not fixed count toward the activities, which are left in act.
inline bool tklsknap_rows_hold(const BnbState* state, const double* lower, const double* upper,
                               const double* x, const double* rhs, std::vector<double>& act) {
  const BbLpData& lp = state->lp;
  std::fill(act.begin(), act.end(), 0.0);
  for (int32_t j = 0; j < lp.ncols; ++j)
    if (lower[j] != upper[j])
      tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) { act[i] += a * x[j]; });
  for (int32_t i = 0; i < lp.nrows; ++i) {
    const int32_t rs = lp.row_sense[i];
    if (rs == BB_SENSE_FREE) continue;
    const double tol = state->feas_tol * (1.0 + std::fabs(rhs[i]));
    const bool ok = rs == BB_SENSE_L   ? act[i] <= rhs[i] + tol
                    : rs == BB_SENSE_G ? act[i] >= rhs[i] - tol
                                       : std::fabs(act[i] - rhs[i]) <= tol;
    if (!ok) return false;
  }
  return true;
}
