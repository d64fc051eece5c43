// The rewrites of a uniform GUB cluster: l chosen GUB rows in which every
// literal of the cluster lies in exactly t of them. Their sum gives
// t * (sum of the literals) <= l, so the literals sum to at most l div t;
// when t <= l < 2t any two literals share a chosen row and the literals
// form a clique. Equality clusters with l not a multiple of t have no 0-1
// point at all.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

void remove_rows(GubPassState* ps, const std::vector<int32_t>& rows, int32_t from, int32_t to) {
  for (int32_t p = from; p < to; ++p)
    mippresl_remove_row(rows[p], ps->work, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
}

// The cluster's literals with unit coefficients in less-or-equal form, and
// the number of complemented ones.
std::vector<std::pair<int32_t, double>> literal_row(const GubClusterScratch* sc, int32_t* ng) {
  std::vector<std::pair<int32_t, double>> out;
  *ng = 0;
  for (int32_t j : sc->cluster_columns) {
    out.push_back({j, sc->col_mark[j] < 0 ? -1.0 : 1.0});
    *ng += sc->col_mark[j] < 0 ? 1 : 0;
  }
  return out;
}

}  // namespace

PassResult mipgub_rewrite_gub_cluster(GubPassState* ps, GubClusterScratch* sc, int32_t l,
                                      int32_t t) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  std::vector<int32_t>& cols = sc->cluster_columns;
  const std::vector<int32_t>& rows = sc->cluster_rows;
  for (size_t p = 0; p < cols.size();) {
    if (sc->col_mark[cols[p]] == 0) {
      cols[p] = cols.back();
      cols.pop_back();
    } else {
      ++p;
    }
  }
  const int32_t k = static_cast<int32_t>(cols.size());
  int32_t e = 0;
  for (int32_t p = 0; p < l; ++p) e += lp->row_sense[rows[p]] == BB_SENSE_E ? 1 : 0;
  const int32_t q = l / t;
  if (e != 0 && e != l) return PASS_UNCHANGED;
  std::sort(cols.begin(), cols.end());
  if (e == l) {
    // Exactly one literal per row: t * (sum) = l has no integral solution
    // unless t divides l. Nothing has changed yet.
    if (l % t != 0) return PASS_INFEASIBLE;
    if (l != t) return PASS_UNCHANGED;
    remove_rows(ps, rows, 1, l);
    return PASS_CHANGED;
  }
  if (q == 1) {
    // Duplicate rows: the first stays as it is.
    if (l == t) {
      remove_rows(ps, rows, 1, l);
      return PASS_CHANGED;
    }
    const int32_t b = rows[0];
    const int32_t* leaving = rows.data() + 1;
    if (mipgub_room_possible(lp, b, k, leaving, l - 1) == 0) return PASS_UNCHANGED;
    for (int32_t j : cols)
      if (mipgub_column_takes_entry(w, j, b, leaving, l - 1) == 0) return PASS_UNCHANGED;
    remove_rows(ps, rows, 1, l);
    int32_t ng = 0;
    const auto entries = literal_row(sc, &ng);
    lp->row_sense[b] = BB_SENSE_L;
    lp->row_type[b] = RC_GUB;
    w->row_rhs[b] = 1.0 - ng;
    mipgub_write_row(w, ps->counts, b, entries, 0, nullptr);
    return rm->start[b + 1] - rm->start[b] > k ? PASS_AGAIN : PASS_CHANGED;
  }
  // The rounded aggregate: only when the rounding is stronger than the rows.
  if (l % t == 0) return PASS_UNCHANGED;
  int32_t a = -1;
  for (int32_t p = 0; p < l; ++p)
    if (a < 0 || rm->start[rows[p] + 1] - rm->start[rows[p]] <= rm->start[a + 1] - rm->start[a])
      a = rows[p];
  if (std::min(mipgub_free_slots(lp->row_matrix), mipgub_free_slots(lp->col_matrix)) < 2 * k)
    return PASS_UNCHANGED;
  if (mipgub_structural_length(lp, a) != 2 || rm->start[a + 1] - rm->start[a] != 2)
    return PASS_UNCHANGED;
  const int32_t u = bb_entry_column(rm->index[rm->start[a]]);
  const int32_t v = bb_entry_column(rm->index[rm->start[a] + 1]);
  if (!bb_nonzero(rm->value[rm->start[a]]) || !bb_nonzero(rm->value[rm->start[a] + 1]))
    return PASS_UNCHANGED;
  // rw: a chosen two-term row beside a through u. rw + a, that is
  // 2u + (rw's other literal) + v <= 2, holds exactly when rw and a do.
  const LMatrix* cm = lp->col_matrix;
  int32_t rw = -1;
  for (int32_t x = cm->start[u]; x < cm->start[u + 1] && rw < 0; ++x) {
    const int32_t r = cm->index[x];
    if (r == a || !bb_nonzero(cm->value[x]) || (lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
    if (lp->row_type[r] != RC_GUB && lp->row_type[r] != RC_GUB_REV) continue;
    if (mipgub_structural_length(lp, r) != 2) continue;
    if (std::find(rows.begin(), rows.begin() + l, r) == rows.begin() + l) continue;
    rw = r;
  }
  if (rw < 0) return PASS_UNCHANGED;
  std::vector<std::pair<int32_t, double>> sum;
  double rhs = 2.0;
  bool has_v = false;
  for (int32_t x = rm->start[rw]; x < rm->start[rw + 1]; ++x) {
    const int32_t j = bb_entry_column(rm->index[x]);
    if (!bb_nonzero(rm->value[x]) || w->col_nrows[j] < 0) continue;
    const double c = j == u || j == v ? 2.0 : 1.0;
    has_v = has_v || j == v;
    sum.push_back({j, sc->col_mark[j] < 0 ? -c : c});
    if (sc->col_mark[j] < 0) rhs -= c;
  }
  if (!has_v) {
    sum.push_back({v, sc->col_mark[v] < 0 ? -1.0 : 1.0});
    if (sc->col_mark[v] < 0) rhs -= 1.0;
  }
  std::sort(sum.begin(), sum.end());
  int inserted = 0;
  lp->row_sense[rw] = BB_SENSE_L;
  lp->row_type[rw] = RC_MIXED;
  w->row_rhs[rw] = rhs;
  mipgub_write_row(w, ps->counts, rw, sum, 1, &inserted);
  int32_t ng = 0;
  const auto entries = literal_row(sc, &ng);
  lp->row_sense[a] = BB_SENSE_L;
  lp->row_type[a] = RC_MIXED;
  w->row_rhs[a] = q - ng;
  mipgub_write_row(w, ps->counts, a, entries, 1, &inserted);
  return rm->start[a + 1] - rm->start[a] > k || inserted != 0 ? PASS_AGAIN : PASS_CHANGED;
}
