// Slack substitution of a finished candidate cut.
#include "bnb/cuts/divbandb_substitute_slacks.h"

#include <cmath>
#include <utility>

#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"

namespace {

// Heap sort of the entries by column; columns are distinct, so the order is
// total.
void sort_by_column(int32_t count, int32_t* index, double* coef) {
  auto swap_at = [&](int32_t a, int32_t b) {
    std::swap(index[a], index[b]);
    std::swap(coef[a], coef[b]);
  };
  auto sift = [&](int32_t root, int32_t end) {
    while (2 * root + 1 < end) {
      int32_t child = 2 * root + 1;
      if (child + 1 < end && index[child] < index[child + 1]) ++child;
      if (index[root] >= index[child]) return;
      swap_at(root, child);
      root = child;
    }
  };
  for (int32_t i = count / 2 - 1; i >= 0; --i) sift(i, count);
  for (int32_t end = count - 1; end > 0; --end) {
    swap_at(0, end);
    sift(0, end);
  }
}

}  // namespace

int divbandb_substitute_slacks(BnbState* state, const CutWorkspace* ws, int32_t* nnz,
                               int32_t* index, double* coef, double* rhs, int32_t sense,
                               int32_t capacity, int32_t* pos_map) {
  const int32_t n = state->lp.ncols;
  const int32_t m = state->lp.nrows;
  // Structural entries first.
  int32_t ns = 0;
  for (int32_t i = 0; i < *nnz; ++i) {
    if (index[i] >= n) continue;
    std::swap(index[i], index[ns]);
    std::swap(coef[i], coef[ns]);
    ++ns;
  }
  // The slacks move to the end of the room; the structural part grows
  // towards them.
  const int32_t nslack = *nnz - ns;
  int32_t tail = capacity - nslack;
  if (tail < ns) return 0;
  for (int32_t i = nslack - 1; i >= 0; --i) {
    index[tail + i] = index[ns + i];
    coef[tail + i] = coef[ns + i];
  }
  int32_t out = 0;
  for (int32_t i = 0; i < ns; ++i) {
    const int32_t j = index[i];
    if (pos_map[j] > 0) {
      coef[pos_map[j] - 1] += coef[i];
      continue;
    }
    index[out] = j;
    coef[out] = coef[i];
    pos_map[j] = ++out;
  }
  bool fits = true;
  auto restore = [&]() {
    for (int32_t i = 0; i < out; ++i) pos_map[index[i]] = 0;
  };
  double b = *rhs;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  for (; tail < capacity && fits; ++tail) {
    const int32_t slack = index[tail];
    const double c = coef[tail];
    // The slack's row as sigma (a x) <= sigma b, slack = sigma (b - a x).
    int32_t len = 0;
    const int32_t* cols = nullptr;
    const double* vals = nullptr;
    double brow = 0.0;
    const double sigma = divbandb_slack_sign(state, slack);
    if (slack < n + m) {
      const int32_t r = slack - n;
      const LMatrix* rm = state->lp.row_matrix;
      cols = rm->index + rm->start[r];
      vals = rm->value + rm->start[r];
      len = rm->start[r + 1] - rm->start[r];
      brow = ws->row_rhs[r];
    } else {
      int8_t active = 0;
      (void)cutpool_get_cut_row(state->model, slack - n - m, &active, nullptr, nullptr, &len,
                                &cols, &vals, &brow);
      if (active == CUT_INACTIVE) len = 0, brow = 0.0;
      for (int32_t e = 0; e < len; ++e)
        if (lower[cols[e]] == upper[cols[e]]) brow -= vals[e] * lower[cols[e]];
    }
    // A term that can only loosen the cut, or the slack of an equality,
    // leaves.
    if (sigma == 0.0 || (sense != 0 && c * sense >= 0.0)) continue;
    b -= sigma * c * brow;
    for (int32_t e = 0; e < len; ++e) {
      const int32_t j = cols[e];
      if (lower[j] == upper[j]) continue;
      const double add = -sigma * c * vals[e];
      if (pos_map[j] > 0) {
        coef[pos_map[j] - 1] += add;
        continue;
      }
      if (out > tail) {  // the slot of the slack in hand is free
        fits = false;
        break;
      }
      index[out] = j;
      coef[out] = add;
      pos_map[j] = ++out;
    }
  }
  restore();
  if (!fits) return 0;
  int32_t k = 0;
  for (int32_t i = 0; i < out; ++i) {
    if (std::fabs(coef[i]) <= state->zero_tol) continue;
    index[k] = index[i];
    coef[k] = coef[i];
    ++k;
  }
  sort_by_column(k, index, coef);
  *nnz = k;
  *rhs = b;
  (void)divbandb_finish_cut_row(k, coef, nullptr, rhs, index, sense, 1e-6, state, ws);
  return 1;
}
