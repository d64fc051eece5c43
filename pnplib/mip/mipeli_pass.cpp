// The elimination pass "eli": columns that are free or implied free, and
// columns of two-entry equality rows, are substituted out through an
// equality row. Sweeps first work the two-entry rows, then candidate
// columns ordered by a fill estimate, under a column-count limit v and a
// fill limit f that grow from sweep to sweep. Fill goes to a side store
// bounded by the column-wise matrix's spare room and is merged into the
// matrix when the pass ends.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipeli.h"
#include "pnplib/mip/mipeli_state.h"

namespace {

// Position is stored plus one, so pos 0 means absent: index 7 pushed into an empty vector gives
// idx[0] = 7 and pos[7] = 1. loc is a slot of the column-wise matrix when nonnegative, or ~e for
// fill entry e.
void push_entry(EliVector* v, int32_t index, double value, int32_t loc) {
  v->idx[v->count] = index;
  v->val[v->count] = value;
  v->loc[v->count] = loc;
  ++v->count;
  v->pos[index] = v->count;
}

// Gives every row with the touched flag its columns' fill estimates back
// (rows of at most 10 entries).
void clear_row_estimates(EliPass* p, int32_t i) {
  if (p->lp->row_nnz[i] > 10) return;
  mipeli_load_row(p, i, &p->B);
  for (int32_t e = 0; e < p->B.count; ++e) {
    const int32_t k = p->B.idx[e];
    // ELI_IMPLIED_FREE is kept here, so a column already found implied free still counts as such
    // when it is tried again.
    if (p->estimate[k] <= 10)
      p->pflag[k] &= static_cast<uint8_t>(~(ELI_REJECTED | ELI_ESTIMATE | ELI_TRIED));
  }
  mipeli_clear_vector(&p->B);
}

// Candidate columns for limits v and f, sorted by score (counting sort over
// 1..m, ties by column index). Returns their number.
int32_t order_candidates(EliPass* p, int32_t v, int32_t f, int32_t* bucket) {
  BbLpData* lp = p->lp;
  const int32_t n = p->n, m = p->m;
  for (int32_t i = 0; i < m; ++i)
    if (lp->row_flags[i] & ELI_ROW_TOUCHED) {
      lp->row_flags[i] &= static_cast<int16_t>(~ELI_ROW_TOUCHED);
      clear_row_estimates(p, i);
    }
  const int32_t top = std::max(m, 1);
  std::fill(bucket, bucket + top + 2, 0);
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    // A score of 0 marks a column that is no candidate; the last loop passes over it.
    p->score[j] = 0;
    const int32_t r = p->nrows[j];
    if (r <= 0 || r > v || p->lower[j] == p->upper[j] || mipeli_quadratic_column(p, j)) continue;
    const uint8_t fl = p->pflag[j];
    if (fl & ELI_TRIED) {
      if (!(fl & ELI_IMPLIED_FREE)) continue;
      // With four or more rows, a rejected column without an estimate stays out, while one with an
      // estimate returns once f reaches it: an estimate of 30 is skipped at f = 10 and admitted at
      // f = 40.
      if (r >= 4 && (((fl & ELI_REJECTED) && !(fl & ELI_ESTIMATE)) ||
                     ((fl & ELI_ESTIMATE) && p->estimate[j] > f)))
        continue;
    }
    int64_t s;
    if ((fl & ELI_ESTIMATE) && p->estimate[j] <= f) {
      s = std::max(r, p->estimate[j] + 1);
    } else if (r < 4) {
      s = r;
    } else {
      int32_t shortest = n;
      mipeli_load_column(p, j, &p->A);
      for (int32_t e = 0; e < p->A.count; ++e)
        if (!mipeli_quadratic_row(p, p->A.idx[e]))
          shortest = std::min(shortest, lp->row_nnz[p->A.idx[e]]);
      mipeli_clear_vector(&p->A);
      // A pivot row with shortest - 1 other entries, added to r - 1 other rows, creates at most
      // their product in new entries: r = 5 and shortest = 6 give 20. The product is taken in 64
      // bits, then clamped to the bucket range.
      s = shortest < 4 ? shortest : int64_t{r - 1} * (shortest - 1);
    }
    s = std::max<int64_t>(1, std::min<int64_t>(s, top));
    p->score[j] = static_cast<int32_t>(s);
    ++bucket[s];
    ++count;
  }
  int32_t at = 0;
  // Turns the counts into start positions: counts 2, 0, 3 for scores 1, 2, 3 become 0, 2, 2.
  for (int32_t s = 1; s <= top; ++s) {
    const int32_t c = bucket[s];
    bucket[s] = at;
    at += c;
  }
  for (int32_t j = 0; j < n; ++j)
    if (p->score[j] > 0) p->cand[bucket[p->score[j]]++] = j;
  return count;
}

// Merges the fill entries into the column-wise matrix and rebuilds both
// copies with ascending indices.
void merge_fill(EliPass* p, int32_t* extra) {
  BbLpData* lp = p->lp;
  LMatrix* cm = lp->col_matrix;
  const int32_t n = p->n;
  mippresl_compact_columns(lp, p->nrows, 0);
  std::fill(extra, extra + n, 0);
  // The counting loop and the placing loop must use this same test, since the first sizes the gaps
  // that the second fills exactly.
  auto live = [&](int32_t e) {
    return p->fval[e] != 0.0 && p->nrows[p->fcol[e]] >= 0 &&
           !(lp->row_flags[p->frow[e]] & BB_ROW_DROPPED);
  };
  for (int32_t e = 0; e < p->fused; ++e)
    if (live(e)) ++extra[p->fcol[e]];
  mipeli_open_front_slots(cm, n, extra);
  for (int32_t e = 0; e < p->fused; ++e) {
    if (!live(e)) continue;
    const int32_t k = p->fcol[e];
    // Counting extra[k] down fills the gap from its back: with two entries the first lands at
    // start + 1, the second at start.
    const int32_t slot = cm->start[k] + --extra[k];
    cm->index[slot] = p->frow[e];
    cm->value[slot] = p->fval[e];
  }
  // The fill now stands in front of its column's older entries in no particular order; going to
  // the row copy and back restores the order in both.
  lmatrix_transpose(cm, lp->row_matrix);
  lmatrix_transpose(lp->row_matrix, cm);
}

}  // namespace

// Opens extra[j] zeroed slots before the entries of column j, in place. The caller must have room
// for the sum of extra behind the last column. Lengths 2 and 1 with extra 1 and 2 turn starts 0,
// 2, 3 into 0, 3, 6, the old entries landing in slots 1, 2 and 5.
void mipeli_open_front_slots(LMatrix* cm, int32_t n, const int32_t* extra) {
  int64_t shift = 0;
  for (int32_t j = 0; j < n; ++j) shift += extra[j];
  int32_t old_next = cm->start[n];
  cm->start[n] = old_next + static_cast<int32_t>(shift);
  // Going from the last column down, each move to the right lands on space already vacated, so no
  // unmoved entry is overwritten.
  for (int32_t j = n - 1; j >= 0; --j) {
    const int32_t old_start = cm->start[j], len = old_next - old_start;
    const int32_t dst = old_start + static_cast<int32_t>(shift);
    if (len > 0 && dst != old_start) {
      std::memmove(cm->index + dst, cm->index + old_start,
                   sizeof(int32_t) * static_cast<size_t>(len));
      std::memmove(cm->value + dst, cm->value + old_start,
                   sizeof(double) * static_cast<size_t>(len));
    }
    // Taken off only after dst is known: the column start moves by the extra of earlier columns,
    // its entries also by its own.
    shift -= extra[j];
    cm->start[j] = old_start + static_cast<int32_t>(shift);
    for (int32_t q = cm->start[j]; q < dst; ++q) {
      cm->index[q] = 0;
      cm->value[q] = 0.0;
    }
    // start[j] has been overwritten, so the old value is carried along as the end of the column
    // before.
    old_next = old_start;
  }
}

// Resets just the positions in use, so the cost follows the entry count and not the dimension.
// This needs idx unchanged since loading; a leftover pos would make a later load skip that index.
void mipeli_clear_vector(EliVector* v) {
  for (int32_t e = 0; e < v->count; ++e) v->pos[v->idx[e]] = 0;
  v->count = 0;
}

// Gathers the live entries of column j, matrix slots first and then its fill chain. Zeros and
// dropped rows are left out, and of two entries in one row the first met wins.
void mipeli_load_column(EliPass* p, int32_t j, EliVector* v) {
  mipeli_clear_vector(v);
  const LMatrix* cm = p->lp->col_matrix;
  const int16_t* rf = p->lp->row_flags;
  for (int32_t q = cm->start[j]; q < cm->start[j + 1]; ++q) {
    const int32_t i = cm->index[q];
    if (cm->value[q] == 0.0 || (rf[i] & BB_ROW_DROPPED) || v->pos[i] != 0) continue;
    push_entry(v, i, cm->value[q], q);
  }
  for (int32_t e = p->chead[j]; e >= 0; e = p->fnext_col[e]) {
    const int32_t i = p->frow[e];
    if (p->fval[e] == 0.0 || (rf[i] & BB_ROW_DROPPED) || v->pos[i] != 0) continue;
    push_entry(v, i, p->fval[e], ~e);
  }
}

// Values come from the column-wise matrix through xref, never from the row copy, whose values may
// lag during the pass. A changed coefficient therefore has to be written to the column copy or the
// fill store.
void mipeli_load_row(EliPass* p, int32_t i, EliVector* v) {
  mipeli_clear_vector(v);
  const LMatrix* cm = p->lp->col_matrix;
  const LMatrix* rm = p->lp->row_matrix;
  for (int32_t q = rm->start[i]; q < rm->start[i + 1]; ++q) {
    const int32_t x = p->xref[q];
    if (x < 0) continue;
    const int32_t k = rm->index[q];
    if (cm->value[x] == 0.0 || p->nrows[k] < 0 || v->pos[k] != 0) continue;
    push_entry(v, k, cm->value[x], x);
  }
  for (int32_t e = p->rhead[i]; e >= 0; e = p->fnext_row[e]) {
    const int32_t k = p->fcol[e];
    if (p->fval[e] == 0.0 || p->nrows[k] < 0 || v->pos[k] != 0) continue;
    push_entry(v, k, p->fval[e], ~e);
  }
}

// Counts live entries without loading the row and stops at cap + 1, so a result above cap says
// only that the row is longer than cap. With cap 3, a row of 50 entries returns 4.
int32_t mipeli_row_length_at_most(EliPass* p, int32_t i, int32_t cap) {
  const LMatrix* cm = p->lp->col_matrix;
  const LMatrix* rm = p->lp->row_matrix;
  int32_t len = 0;
  for (int32_t q = rm->start[i]; q < rm->start[i + 1]; ++q) {
    const int32_t x = p->xref[q];
    if (x >= 0 && cm->value[x] != 0.0 && p->nrows[rm->index[q]] >= 0 && ++len > cap) return len;
  }
  for (int32_t e = p->rhead[i]; e >= 0; e = p->fnext_row[e])
    if (p->fval[e] != 0.0 && p->nrows[p->fcol[e]] >= 0 && ++len > cap) return len;
  return len;
}

int32_t mipeli_int_index(const EliPass* p, int32_t j) {
  return p->ip != nullptr && p->ip->col_to_int != nullptr ? p->ip->col_to_int[j] : -1;
}

bool mipeli_integer_like(const EliPass* p, int32_t j) {
  return mipeli_int_index(p, j) >= 0 || (p->imark != nullptr && p->imark[j] != 0);
}

void mipeli_bound_flags(const EliPass* p, int32_t j, int* lf, int* uf) {
  // An integer column's bound counts as finite only when both its double value and its integer
  // copy say so.
  const int32_t k = mipeli_int_index(p, j);
  *lf = p->lower[j] > -BB_INF_SUMS && (k < 0 || p->ip->int_lower[k] >= BB_INT_LO_INFINITE);
  *uf = p->upper[j] < BB_INF_SUMS && (k < 0 || p->ip->int_upper[k] <= BB_INT_UP_INFINITE);
}

void mipeli_mark_stale(BbLpData* lp, int32_t i) {
  // The test keeps stale_rows a count of rows, not of calls: a row marked twice is counted once.
  if (!(lp->row_flags[i] & BB_ROW_STALE)) {
    lp->row_flags[i] |= BB_ROW_STALE;
    ++lp->stale_rows;
  }
}

bool mipeli_quadratic_column(const EliPass* p, int32_t j) {
  return p->lp->col_flags != nullptr && (p->lp->col_flags[j] & BB_COL_NONLINEAR) != 0;
}

bool mipeli_quadratic_row(const EliPass* p, int32_t i) {
  return (p->lp->row_flags[i] & BB_ROW_NONLINEAR) != 0;
}

// Drops the cached whole-row sums, so the pivot choice sums these rows afresh before it screens
// with them again.
void mipeli_rows_changed(EliPass* p, const EliVector& rows) {
  for (int32_t e = 0; e < rows.count; ++e) p->sums[rows.idx[e]].ok = 0;
}

// Needs column k loaded in p->C, since the activity updates run over those entries. The old terms
// must leave with the old bounds and finiteness flags before the new ones are stored, or the
// running sums would no longer match the bounds.
void mipeli_set_bounds(EliPass* p, int32_t k, double l, double u) {
  BbLpData* lp = p->lp;
  mipeli_rows_changed(p, p->C);
  int lf = 0, uf = 0;
  mipeli_bound_flags(p, k, &lf, &uf);
  const double l0 = p->lower[k], u0 = p->upper[k];
  // A huge bound's term taken out of the sums leaves rounding noise of its
  // size in place of the other terms, as one put in does.
  const bool large_before = (lf && std::fabs(l0) > 1e8) || (uf && std::fabs(u0) > 1e8);
  for (int32_t e = 0; e < p->C.count; ++e)
    mippresl_remove_activity_term(lp, p->C.idx[e], p->C.val[e], l0, u0, lf, uf);
  p->lower[k] = l;
  p->upper[k] = u;
  const int32_t ik = mipeli_int_index(p, k);
  if (ik >= 0) {
    // A bound outside the integer range leaves the integer copy as it was, which also keeps the
    // cast from overflowing.
    if (l > BB_INT_LO_INFINITE && l <= BB_INT_UP_INFINITE)
      p->ip->int_lower[ik] = static_cast<int32_t>(l);
    if (u >= BB_INT_LO_INFINITE && u <= BB_INT_UP_INFINITE)
      p->ip->int_upper[ik] = static_cast<int32_t>(u);
  }
  mipeli_bound_flags(p, k, &lf, &uf);
  const bool large =
      large_before || (lf && std::fabs(l) > 1e8) || (uf && std::fabs(u) > 1e8);
  for (int32_t e = 0; e < p->C.count; ++e) {
    mippresl_add_activity_term(lp, p->C.idx[e], p->C.val[e], l, u, lf, uf);
    if (large) mipeli_mark_stale(lp, p->C.idx[e]);
  }
  lp->obj_flags |= BB_ROW_STALE;
}

int mipeli_fix_column(EliPass* p, int32_t k) {
  // A negative row count marks a column already removed, so a repeated call succeeds without
  // recording it twice.
  if (p->nrows[k] < 0) return 1;
  mipeli_load_column(p, k, &p->C);
  mipeli_rows_changed(p, p->C);
  // The value fixed at is the lower bound, so the caller sets that first, as the pivot choice does
  // by passing Lp for both bounds.
  p->upper[k] = p->lower[k];
  const int32_t ik = mipeli_int_index(p, k);
  if (ik >= 0) p->ip->int_upper[ik] = p->ip->int_lower[ik];
  // The entries are taken from p->C's own arrays, so the vector is cleared only after the push.
  const SparseVec entries{p->C.count, p->C.idx, p->C.val};
  const int ok = ik >= 0
                     ? mippresl_push_fix_integer_column(p->w, p->record, k, p->counts, &entries)
                     : mippresl_push_fix_column(p->w, p->record, k, p->counts, &entries);
  mipeli_clear_vector(&p->C);
  mippresl_clear_graph_node(p->w, k);
  return ok;
}

PassResult mipeli_eliminate_columns(MipPresolveWork* work, BbLpData* lp, BbIpData* ip,
                                    double* col_lower, double* col_upper, double* cost,
                                    double* row_rhs, int32_t* col_nrows, int32_t* /*int_scratch*/,
                                    double* /*dbl_scratch*/, const MipParamBlock* mip,
                                    PresolveRecord* record, PresolveCounts* counts,
                                    const int32_t* loop_mark, const uint8_t* implied_int,
                                    int allow_vub_rows, int singletons_only, int /*compact_first*/,
                                    int32_t fill_limit, int32_t* infeasible_out) {
  *infeasible_out = 0;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  if (cm == nullptr || rm == nullptr || cm->value == nullptr) return PASS_UNCHANGED;
  const int32_t n = cm->nvec, m = lp->nrows;
  // Both copies exact transposes with ascending indices: the cross
  // reference below relies on it.
  mippresl_compact_columns(lp, col_nrows, 1);
  if (lmatrix_transpose(rm, cm) != 0) return PASS_UNCHANGED;
  for (int32_t i = 0; i < m; ++i)
    if ((lp->row_flags[i] & BB_ROW_STALE) && !(lp->row_flags[i] & BB_ROW_DROPPED))
      bblpdata_recompute_row(lp, row_rhs, col_lower, col_upper, ip->col_to_int, ip->int_lower,
                             ip->int_upper, i, col_nrows);
  // Spare slots behind the last column. They cap the fill entries, so that the final merge fits
  // without growing the matrix; with none the pass does not start.
  const int32_t room = cm->nnz_cap - cm->start[n];
  if (room <= 0) return PASS_UNCHANGED;

  const int32_t used = rm->start[m];
  // The fill store (room entries) and the cross reference (one slot per
  // entry) are written before they are read: the fill store up to its use
  // count, the cross reference whole below. They are not cleared, since the
  // room is the matrix's spare capacity and mostly stays unused; every
  // other array starts at 0.
  const int64_t nfill = int64_t{4} * room + used + 1;
  // The terms follow the take calls below: rhead and dlist, five column arrays, then the index
  // arrays of A, B and C, and the buckets. A new array needs its share added here.
  const int64_t nints = 2 * int64_t{m} + 5 * int64_t{n} + 3 * int64_t{m} + 3 * int64_t{n} +
                        3 * int64_t{m} + (m + 2) + 8;
  const int64_t ndbls = int64_t{m} + m + n + m + 4;
  // All start null, so that release after an allocation failing partway never reads an unset
  // pointer.
  int32_t* fbuf = nullptr;
  double* fvals = nullptr;
  int32_t* ibuf = nullptr;
  double* dbuf = nullptr;
  uint8_t* bbuf = nullptr;
  EliRowSums* sums = nullptr;
  auto release = [&]() {
    mem_free(fbuf);
    mem_free(fvals);
    mem_free(ibuf);
    mem_free(dbuf);
    mem_free(bbuf);
    mem_free(sums);
  };
  if (mem_malloc(&fbuf, nfill) != 0 || mem_malloc(&fvals, int64_t{room} + 1) != 0 ||
      mem_calloc(&ibuf, nints) != 0 || mem_calloc(&dbuf, ndbls) != 0 ||
      mem_calloc(&bbuf, int64_t{n} + 1) != 0 || mem_calloc(&sums, int64_t{m} + 1) != 0) {
    release();
    return PASS_UNCHANGED;
  }
  EliPass p{};
  p.w = work;
  p.lp = lp;
  p.ip = ip;
  p.lower = col_lower;
  p.upper = col_upper;
  p.cost = cost;
  p.rhs = row_rhs;
  p.nrows = col_nrows;
  p.mip = mip;
  p.record = record;
  p.counts = counts;
  p.loop_mark = loop_mark;
  p.imark = implied_int;
  p.allow_vub = allow_vub_rows;
  p.n = n;
  p.m = m;
  p.infeasible = infeasible_out;
  int32_t* ic = fbuf;
  auto take = [&](int64_t k) {
    int32_t* r = ic;
    ic += k;
    return r;
  };
  p.fcap = room;
  p.frow = take(room);
  p.fcol = take(room);
  p.fnext_row = take(room);
  p.fnext_col = take(room);
  p.xref = take(used);
  ic = ibuf;
  p.rhead = take(m);
  p.dlist = take(m);
  p.chead = take(n);
  p.estimate = take(n);
  p.score = take(n);
  p.cand = take(n);
  int32_t* extra = take(n);
  p.A.pos = take(m);
  p.A.idx = take(m);
  p.A.loc = take(m);
  p.B.pos = take(n);
  p.B.idx = take(n);
  p.B.loc = take(n);
  p.C.pos = take(m);
  p.C.idx = take(m);
  p.C.loc = take(m);
  int32_t* bucket = take(m + 2);
  p.fval = fvals;
  double* dc = dbuf;
  p.rowmax = dc;
  dc += m;
  p.A.val = dc;
  dc += m;
  p.B.val = dc;
  dc += n;
  p.C.val = dc;
  p.pflag = bbuf;
  p.sums = sums;
  // Chains end at -1, because 0 is a valid fill entry and the cleared memory would make every
  // chain begin there.
  std::fill(p.rhead, p.rhead + m, -1);
  std::fill(p.chead, p.chead + n, -1);

  // Cross reference: the k-th entry of column j in row order is the k-th
  // slot of column j.
  std::fill(extra, extra + n, 0);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t q = rm->start[i]; q < rm->start[i + 1]; ++q) {
      const int32_t j = rm->index[q];
      const int32_t x = cm->start[j] + extra[j]++;
      // A slot that does not hold row i gives -1, which the row readers skip.
      p.xref[q] = x < cm->start[j + 1] && cm->index[x] == i ? x : -1;
    }

  // Row scan: largest coefficients and the two-entry equality rows.
  for (int32_t i = 0; i < m; ++i) {
    p.rowmax[i] = 0.0;
    if ((lp->row_flags[i] & BB_ROW_DROPPED) || mipeli_quadratic_row(&p, i)) continue;
    mipeli_load_row(&p, i, &p.B);
    double big = 0.0;
    for (int32_t e = 0; e < p.B.count; ++e) big = std::max(big, std::fabs(p.B.val[e]));
    p.rowmax[i] = big;
    // The live count decides here, so zero entries and removed columns do not hide a two-entry
    // row.
    if (lp->row_sense[i] == BB_SENSE_E && p.B.count == 2) {
      p.dlist[p.dcount++] = i;
      lp->row_flags[i] |= ELI_ROW_LISTED;
    }
    mipeli_clear_vector(&p.B);
  }

  PassResult result = PASS_UNCHANGED;
  int32_t v = 2, f = 10, at_cap = 0, last_dcount = -1;
  for (;;) {
    int step = ELI_WALK_UNCHANGED;
    bool row_sweep = false;
    int32_t sweep_elims = 0;
    // The count is noted before the sweep, so rows listed during it, or by a later candidate
    // sweep, bring on another row sweep. The -1 start forces the first one.
    if (p.dcount != last_dcount) {
      last_dcount = p.dcount;
      row_sweep = true;
      step = mipeli_eliminate_doubleton_rows(&p, f);
    } else {
      if (singletons_only) v = 1;
      const int32_t before = p.elims;
      const int32_t nc = order_candidates(&p, v, f, bucket);
      if (nc == 0) {
        // No candidates ends the pass only once the limits have reached their cap; before that,
        // larger limits may still admit some.
        if (at_cap != 0) break;
        step = ELI_WALK_UNCHANGED;
      } else {
        step = mipeli_eliminate_candidates(&p, p.cand, nc, v, f);
      }
      sweep_elims = p.elims - before;
    }
    if (step < 0) {
      result = PASS_OUT_OF_MEMORY;
      break;
    }
    if (step == ELI_WALK_CHANGED || step == ELI_WALK_NO_ROOM_CHANGED) result = PASS_CHANGED;
    if (*infeasible_out) break;
    const bool leave = step >= ELI_WALK_NO_ROOM_CHANGED;
    if (singletons_only) {
      if (leave || (!row_sweep && step == ELI_WALK_UNCHANGED)) break;
      continue;
    }
    // A row sweep leaves v and f alone; they describe candidate sweeps only.
    if (row_sweep) {
      if (step > ELI_WALK_CHANGED) break;
      continue;
    }
    bool stop = (step == ELI_WALK_UNCHANGED || step == ELI_WALK_NO_ROOM) && v > 16 &&
                f == fill_limit;
    // With m = 1000, fill_limit at least 100 and few eliminations per sweep, v goes 2, 8, 32, then
    // f goes 10, 40, 100, then v becomes 128. Being past L = 32, later sweeps raise f to
    // fill_limit and then v to 250.
    const int32_t L = std::min(m / 4, 32);
    if (v > L) {
      if (f != fill_limit)
        f = fill_limit;
      else if (v < m / 4)
        v = m / 4;
      // Amounts to counts->rows < 19 * elims: 1000 eliminations stop the pass at 18000 rows but
      // not at 20000.
      if (int64_t{p.elims} + counts->rows < 20 * int64_t{p.elims} && f > 100) stop = true;
      ++at_cap;
    } else if (step == ELI_WALK_CHANGED && v == 1) {
      v *= 4;
    } else if (step == ELI_WALK_CHANGED && sweep_elims > 50) {
      // keep v and f
    } else if (f < std::min(fill_limit, 100) && v > 8) {
      f = std::min({4 * f, 100, fill_limit});
    } else {
      v *= 4;
    }
    if (leave || stop || at_cap >= 10) break;
  }

  // These two flags belong to the pass and are cleared on every way out of the loop, running out
  // of memory included.
  for (int32_t i = 0; i < m; ++i)
    lp->row_flags[i] &= static_cast<int16_t>(~(ELI_ROW_LISTED | ELI_ROW_TOUCHED));
  // Also taken after running out of memory: eliminations already made have put coefficients in the
  // fill store, and the matrix is incomplete until they are merged.
  if (result != PASS_UNCHANGED) {
    merge_fill(&p, extra);
    counts->nonzeros = cm->start[n];
    // After many eliminations all remaining linear rows are summed afresh: with counts->cols = 500
    // the threshold is 51, so 52 eliminations do it. Otherwise only stale rows and rows with sums
    // above 1e8 in size are.
    const bool all = !singletons_only && p.elims > std::min(counts->cols / 10, 100) + 1;
    for (int32_t i = 0; i < m; ++i) {
      if ((lp->row_flags[i] & BB_ROW_DROPPED) || mipeli_quadratic_row(&p, i)) continue;
      if (all || (lp->row_flags[i] & BB_ROW_STALE) || std::fabs(lp->rhs_minus_max[i]) > 1e8 ||
          std::fabs(lp->rhs_minus_min[i]) > 1e8)
        bblpdata_recompute_row(lp, row_rhs, col_lower, col_upper, ip->col_to_int, ip->int_lower,
                               ip->int_upper, i, col_nrows);
    }
  }
  release();
  return result;
}
