// Rule A of the GUB membership pass: a star of two-term GUB rows that share
// one literal s (s + y_i <= 1, or = 1, for i = 1..l) is the single row
// l s + y_1 + .. + y_l <= l (= l): with s true every y_i is false, with s
// false the y_i are free (all true for equalities). The start row is
// rewritten into the sum and the other rows of the star go.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Candidate rows listed for the star beyond those of the start row's columns.
constexpr int32_t kListLimit = 100;

}  // namespace

PassResult mipgub_aggregate_gub_star(GubPassState* ps, GubClusterScratch* sc, int32_t r0) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const LMatrix* cm = lp->col_matrix;
  if (rm->start[r0 + 1] - rm->start[r0] != 2 || mipgub_structural_length(lp, r0) != 2)
    return PASS_UNCHANGED;
  if (mipgub_is_true_gub(w, r0) == 0) return PASS_UNCHANGED;
  std::vector<int32_t>& cols = sc->cluster_columns;
  std::vector<int32_t>& rows = sc->cluster_rows;
  cols.clear();
  rows.clear();
  const int32_t sense_mag = std::abs(lp->row_sense[r0]);
  auto live = [&](int32_t j, double a, bool strict) {
    return bb_nonzero(a) && (strict ? w->col_nrows[j] > 0 : w->col_nrows[j] >= 0) &&
           w->col_lower[j] != w->col_upper[j];
  };
  auto list_rows_of = [&](int32_t j) {
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      if (!bb_nonzero(cm->value[e]) || (lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      if (sc->row_mark[r] != 0) continue;
      if (lp->row_type[r] != RC_GUB && lp->row_type[r] != RC_GUB_REV) continue;
      if (std::abs(lp->row_sense[r]) != sense_mag) continue;
      // The class is a pre-filter: a row whose entries no longer say "at
      // most one" stays out of the star.
      sc->row_mark[r] = mipgub_is_true_gub(w, r) != 0 ? 1 : -1;
      rows.push_back(r);
    }
  };
  sc->row_mark[r0] = 2;
  rows.push_back(r0);
  const double d0 = mipgub_gub_orient(w, r0);
  for (int32_t k = rm->start[r0]; k < rm->start[r0 + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    if (!live(j, rm->value[k], false)) continue;
    sc->col_mark[j] = d0 * rm->value[k] >= 0 ? 1 : -1;
    cols.push_back(j);
    list_rows_of(j);
  }
  for (int32_t r : rows)
    if (sc->row_mark[r] > 0) sc->row_mark[r] = 1;
  int32_t s = -1, l = 1;
  while (static_cast<int32_t>(rows.size()) > l) {
    int32_t best = -1, best_new = 0, best_len = 0, best_shared = -1;
    for (int32_t p = l; p < static_cast<int32_t>(rows.size()); ++p) {
      const int32_t rr = rows[p];
      if (sc->row_mark[rr] <= 0) continue;
      const double d = mipgub_gub_orient(w, rr);
      int32_t shared = -1, fresh = 0;
      for (int32_t k = rm->start[rr]; k < rm->start[rr + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!live(j, a, true)) continue;
        if (sc->col_mark[j] == 0) {
          ++fresh;
          continue;
        }
        const bool agree = (sc->col_mark[j] > 0) == (d * a > 0);
        if (!agree || shared >= 0 || (s >= 0 && j != s)) {
          sc->row_mark[rr] = -1;
          break;
        }
        shared = j;
      }
      if (sc->row_mark[rr] <= 0) continue;
      if (shared < 0) {
        sc->row_mark[rr] = -1;
        continue;
      }
      const int32_t len = cm->start[shared + 1] - cm->start[shared];
      if (best < 0 || fresh < best_new || (fresh == best_new && len < best_len)) {
        best = p;
        best_new = fresh;
        best_len = len;
        best_shared = shared;
      }
    }
    if (best < 0) break;
    const int32_t rb = rows[best];
    const double d = mipgub_gub_orient(w, rb);
    for (int32_t k = rm->start[rb]; k < rm->start[rb + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!live(j, a, true)) continue;
      if (sc->col_mark[j] != 0) {
        sc->col_mark[j] += sc->col_mark[j] > 0 ? 1 : -1;
        continue;
      }
      sc->col_mark[j] = d * a >= 0 ? 1 : -1;
      cols.push_back(j);
      if (static_cast<int32_t>(rows.size()) < kListLimit) list_rows_of(j);
    }
    std::swap(rows[best], rows[l]);
    s = best_shared;
    ++l;
  }
  PassResult res = PASS_UNCHANGED;
  int32_t eq = 0, two = 0;
  for (int32_t p = 0; p < l; ++p) {
    eq += lp->row_sense[rows[p]] == BB_SENSE_E ? 1 : 0;
    two += mipgub_structural_length(lp, rows[p]) == 2 ? 1 : 0;
  }
  const int32_t k = static_cast<int32_t>(cols.size());
  bool accept = l >= 2 && (eq == 0 || eq == l) && two == l && k == l + 1;
  if (accept) {
    // Every write must fit before anything changes: the row's room and a
    // place for each new column entry.
    const int32_t* leaving = rows.data() + 1;
    accept = mipgub_room_possible(lp, r0, k, leaving, l - 1) != 0;
    for (int32_t t = 0; accept && t < k; ++t)
      accept = mipgub_column_takes_entry(w, cols[t], r0, leaving, l - 1) != 0;
  }
  if (accept) {
    std::sort(cols.begin(), cols.end());
    for (int32_t p = 1; p < l; ++p)
      mippresl_remove_row(rows[p], w, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
    std::vector<std::pair<int32_t, double>> entries;
    double rhs = l;
    for (int32_t j : cols) {
      const double mag = j == s ? static_cast<double>(l) : 1.0;
      entries.push_back({j, sc->col_mark[j] < 0 ? -mag : mag});
      if (sc->col_mark[j] < 0) rhs -= mag;
    }
    if (lp->row_sense[r0] != BB_SENSE_E) lp->row_sense[r0] = BB_SENSE_L;
    w->row_rhs[r0] = rhs;
    lp->row_type[r0] = RC_MIXED;
    mipgub_write_row(w, ps->counts, r0, entries, 0, nullptr);
    res = rm->start[r0 + 1] - rm->start[r0] > k ? PASS_AGAIN : PASS_CHANGED;
  }
  for (int32_t j : cols) sc->col_mark[j] = 0;
  for (int32_t r : rows) sc->row_mark[r] = 0;
  return res;
}
