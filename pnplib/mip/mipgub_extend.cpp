// A GUB row covered by two other GUB rows A and B gains the literals that A
// and B share outside it: such a literal conflicts with every literal of the
// row, and two of them cannot both be true (both lie in A). Afterwards A or
// B, when the extended row holds all of its literals, follows from it.
#include <algorithm>
#include <vector>

#include "bnb/data/bblpdata.h"
#include "bnb/data/bblpdata_terms.h"
#include "clib/base/lmatrix.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre_edit.h"

namespace {

int32_t free_places(const LMatrix* m) { return m->nnz_cap - m->start[m->nvec]; }

// The live literals of GUB row s: +1 + j for the column, -(1 + j) for the
// complement.
void literals(const MipPresolveWork* w, int32_t s, std::vector<int32_t>* out) {
  const LMatrix* rm = w->lp->row_matrix;
  const int32_t d = mipgub_gub_orient(w, s);
  out->clear();
  for (int32_t k = rm->start[s]; k < rm->start[s + 1]; ++k) {
    const int32_t c = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || w->col_nrows[c] < 0) continue;
    out->push_back(d * a > 0 ? 1 + c : -(1 + c));
  }
}

}  // namespace

int mipgub_extend_gub_row(GubPassState* ps, int32_t r, int32_t A, int32_t B, int* changed) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  std::vector<int32_t> la, lb, lr, add;
  literals(w, A, &la);
  literals(w, B, &lb);
  literals(w, r, &lr);
  auto column_in = [](const std::vector<int32_t>& l, int32_t c) {
    for (int32_t v : l)
      if (std::abs(v) - 1 == c) return true;
    return false;
  };
  for (int32_t v : lb)
    if (std::find(la.begin(), la.end(), v) != la.end() && !column_in(lr, std::abs(v) - 1))
      add.push_back(v);
  if (add.empty()) return 0;
  const int32_t K = static_cast<int32_t>(add.size());
  if (free_places(lp->row_matrix) < K || free_places(lp->col_matrix) < K) return 0;
  if (mippresl_make_room_in_row(lp, w->col_nrows, r, K) == 0) return 0;
  for (int32_t v : add)
    if (mippresl_make_room_in_column(lp, w->col_nrows, std::abs(v) - 1, 1, 1) == 0) return 0;
  const double f = mipgub_gub_orient(w, r);
  for (int32_t v : add) {
    const int32_t c = std::abs(v) - 1;
    const double val = v > 0 ? f : -f;
    if (probe_insert_coefficient(w, ps->counts, c, val, r, 1, 1, w->col_lower, w->col_upper) == 0)
      continue;
    if (v < 0) w->row_rhs[r] -= f;
  }
  mipgub_refresh_row(w, r);
  *changed = 1;
  return 1;
}

int mipgub_extend_and_absorb(GubPassState* ps, int32_t r, int32_t A, int32_t B) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  int changed = 0;
  if (mipgub_extend_gub_row(ps, r, A, B, &changed) == 0) return 0;
  std::vector<int32_t> lr, ls;
  literals(w, r, &lr);
  for (int32_t s : {A, B}) {
    if ((lp->row_flags[s] & BB_ROW_DROPPED) != 0 || lp->row_sense[s] == BB_SENSE_E) continue;
    literals(w, s, &ls);
    bool inside = true;
    for (int32_t v : ls) inside = inside && std::find(lr.begin(), lr.end(), v) != lr.end();
    if (!inside) continue;
    const int32_t n = lp->ncols;
    const int q = mippresl_remove_row(s, w, ps->counts, 1, n, ps->merge_list.data(), &ps->n_fixed,
                                      ps->fixed_cols.data(), 1);
    if (q < 0 || q > 2) return q;
  }
  return 1;
}
