// Upkeep of the presolve copy. Removal is lazy: a removed row is flagged and
// a removed column gets a negative live-row count; their entries stay in both
// matrices until a compaction, and every reader skips them.
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/postsolve_records.h"

#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"

namespace {

// Compacts `mat` in place keeping the entries `keep(vector, other index,
// value)` accepts; vectors dropped by `live(vector)` keep nothing.
template <typename Live, typename Keep>
void compact(LMatrix* mat, int32_t nvec, Live live, Keep keep) {
  // The write position w never passes the read position, which makes the compaction possible in
  // place.
  int32_t w = 0;
  int32_t s = mat->start[0];
  for (int32_t v = 0; v < nvec; ++v) {
    // The old end is read before the next round overwrites start[v + 1]; s carries it on as the
    // next vector's old start.
    const int32_t e = mat->start[v + 1];
    mat->start[v] = w;
    if (live(v)) {
      for (int32_t k = s; k < e; ++k) {
        if (!keep(mat->index[k], mat->value[k])) continue;
        mat->index[w] = mat->index[k];
        mat->value[w] = mat->value[k];
        ++w;
      }
    }
    s = e;
  }
  mat->start[nvec] = w;
}

}  // namespace

// Drops zero entries, entries in dropped rows and the contents of removed columns. Columns keep
// their numbers, a removed one just becomes empty. Without rebuild the row matrix keeps its dead
// entries, which its readers must go on skipping.
void mippresl_compact_columns(BbLpData* lp, const int32_t* col_nrows, int rebuild) {
  LMatrix* cm = lp->col_matrix;
  compact(
      cm, cm->nvec, [&](int32_t j) { return col_nrows[j] >= 0; },
      [&](int32_t r, double a) { return a != 0.0 && !(lp->row_flags[r] & BB_ROW_DROPPED); });
  if (rebuild && lp->row_matrix != nullptr) lmatrix_transpose(cm, lp->row_matrix);
}

// The mirror image for the row matrix. With rebuild the column matrix is derived from it, so the
// row matrix must hold the current coefficients.
void mippresl_compact_rows(BbLpData* lp, const int32_t* col_nrows, int rebuild) {
  LMatrix* rm = lp->row_matrix;
  compact(
      rm, rm->nvec, [&](int32_t i) { return !(lp->row_flags[i] & BB_ROW_DROPPED); },
      [&](int32_t j, double a) { return a != 0.0 && col_nrows[j] >= 0; });
  if (rebuild && lp->col_matrix != nullptr) lmatrix_transpose(rm, lp->col_matrix);
}

// Opens k slots at the end of column j by moving the later columns up. The slots hold leftover
// data until the caller fills them, and the caller must ensure that k entries fit once the matrix
// is compacted.
void mippresl_open_column_space(BbLpData* lp, const int32_t* col_nrows, int32_t j, int32_t k) {
  LMatrix* cm = lp->col_matrix;
  const int32_t n = cm->nvec;
  if (cm->nnz_cap - cm->start[n] < k) mippresl_compact_columns(lp, col_nrows, 0);
  cm->start[n] += k;
  // Works from the last column and the last entry backwards, so an entry is moved before its place
  // is overwritten.
  for (int32_t c = n - 1; c > j; --c) {
    // start[c + 1] has already grown by k, so the old last entry sits at start[c + 1] - k - 1.
    for (int32_t e = cm->start[c + 1] - k - 1; e >= cm->start[c]; --e) {
      cm->index[e + k] = cm->index[e];
      cm->value[e + k] = cm->value[e];
    }
    cm->start[c] += k;
  }
}

namespace {

// The room-making of one vector v of `mat` (nvec vectors): `dead(index,
// value)` tells a dead entry, `removed(vector)` a removed neighbour; when the
// later vectors must move, they move max(h, k) less the vector's own room
// while the free end is larger than that, else just what is missing.
template <typename Dead, typename Removed>
int make_room(LMatrix* mat, int32_t v, int32_t k, int32_t h, bool early, Dead dead,
              Removed removed) {
  // Leaves at least k zeroed slots at the end of vector v. It reuses the vector's own zero and
  // dead entries first, then the space of a removed neighbour, and moves the later vectors only as
  // a last resort. Returns 0, with nothing changed, when the free end is too small.
  const int32_t nv = mat->nvec;
  int32_t z = 0, d = 0, tail = 0;
  bool inTail = true;
  for (int32_t e = mat->start[v + 1] - 1; e >= mat->start[v]; --e) {
    if (mat->value[e] == 0.0) {
      ++z;
      if (inTail) ++tail;
    } else {
      inTail = false;
      if (dead(mat->index[e], mat->value[e])) ++d;
    }
  }
  // Enough zeros are there and all of them lie at the end, so the vector can be used as it is.
  if (early && z >= k && z == tail) return 1;
  // Slots the vector can free by itself, at most k. With k = 3 and one zero entry r is 1, and two
  // more have to come from outside.
  const int32_t r = std::min(z + d, k);
  const int32_t need = k - r;
  const int32_t freeEnd = mat->nnz_cap - mat->start[nv];
  if (freeEnd < need) return 0;
  auto blank = [&](int32_t from, int32_t to) {
    for (int32_t e = from; e < to; ++e) {
      mat->index[e] = 0;
      mat->value[e] = 0.0;
    }
  };
  if (need >= 1) {
    // The removed vector in front gives up its last slots. The new room is then at the front of v,
    // and the squeeze at the end turns it into room at the back.
    if (v > 0 && removed(v - 1) && mat->start[v] - mat->start[v - 1] >= need) {
      mat->start[v] -= need;
      blank(mat->start[v], mat->start[v] + need);
    } else if ((v + 1 < nv && removed(v + 1) && mat->start[v + 2] - mat->start[v + 1] >= need) ||
               v + 1 == nv) {
      // Either the removed vector behind gives up its first slots, or v is the last vector and
      // grows into the free end.
      const int32_t at = mat->start[v + 1];
      mat->start[v + 1] += need;
      blank(at, at + need);
    } else {
      const int32_t g = std::max(h, k);
      // Moving is costly, so more room than asked is made if the free end allows. With k = 3, r =
      // 1, h = 8 and 20 free, the move is 7 and 8 slots come free; with 5 free the move is 2,
      // giving just 3.
      const int32_t move = (freeEnd > g ? g : k) - r;
      for (int32_t c = nv - 1; c > v; --c) {
        // Backwards again, because source and target ranges may overlap.
        for (int32_t e = mat->start[c + 1] - 1; e >= mat->start[c]; --e) {
          mat->index[e + move] = mat->index[e];
          mat->value[e + move] = mat->value[e];
        }
      }
      for (int32_t c = nv; c > v; --c) mat->start[c] += move;
      blank(mat->start[v + 1] - move, mat->start[v + 1]);
    }
  }
  // Slides the live entries to the front in their old order, so that the free slots form one run
  // at the end.
  int32_t w = mat->start[v];
  for (int32_t e = mat->start[v]; e < mat->start[v + 1]; ++e) {
    if (mat->value[e] == 0.0 || dead(mat->index[e], mat->value[e])) continue;
    mat->index[w] = mat->index[e];
    mat->value[w] = mat->value[e];
    ++w;
  }
  // A value of 0 marks a slot as free, so what the slide left behind must be cleared or entries
  // would appear twice.
  blank(w, mat->start[v + 1]);
  return 1;
}

// At most this many binaries are fixed through the conflict edges of one
// fixed literal.
constexpr int32_t kMaxFollowedBinaries = 100;

// Fixes the live, unfixed binaries that the fixed literal of column col
// (x_col = 1 when at_one, else x_col = 0) conflicts with: a neighbour
// x_c = 1 puts c at 0, a neighbour x_c = 0 puts c at 1. The fixed columns
// are listed into taken in the graph's order; their removal is the caller's,
// after the walk, since removing them edits the list being walked.
int32_t implied_binaries(MipPresolveWork* work, int32_t col, bool at_one, int32_t* taken) {
  const ConflictGraph* g = work->graph;
  BbIpData* ip = work->intdata;
  const int32_t n = g->n;
  // Columns from n on have no node in the graph and imply nothing.
  if (ip == nullptr || col >= n) return 0;
  int32_t s = -1;
  const int32_t* next = nullptr;
  const int32_t* target = nullptr;
  // Node col stands for x_col = 1 and node n + col for x_col = 0, so the list walked is that of
  // the literal that has become true.
  bnbgraph_get_adjacency(g, at_one ? col : n + col, &s, &next, &target);
  int32_t count = 0;
  for (; s >= 0 && count < kMaxFollowedBinaries; s = next[s]) {
    const int32_t k = target[s];
    const bool lit_one = k < n;
    const int32_t c = lit_one ? k : k - n;
    if (c == col || work->col_nrows[c] < 0) continue;
    const int32_t q = ip->col_to_int[c];
    // Takes only columns still free between 0 and 1. As the bounds are closed below right away, a
    // neighbour listed twice is taken once.
    if (q < 0 || ip->int_lower[q] != 0 || ip->int_upper[q] != 1) continue;
    if (lit_one) {
      bblpdata_change_int_upper(work->lp, c, 1, 0);
      ip->int_upper[q] = 0;
      work->col_lower[c] = work->col_upper[c] = 0.0;
    } else {
      bblpdata_change_int_lower(work->lp, c, 0, 1);
      ip->int_lower[q] = 1;
      work->col_lower[c] = work->col_upper[c] = 1.0;
    }
    taken[count++] = c;
  }
  return count;
}

}  // namespace

// Spare zeros at the end of the row are accepted as they are, and later rows move no further than
// k requires.
int mippresl_make_room_in_row(BbLpData* lp, const int32_t* col_nrows, int32_t i, int32_t k) {
  return make_room(
      lp->row_matrix, i, k, k, true, [&](int32_t c, double) { return col_nrows[c] < 0; },
      [&](int32_t row) { return (lp->row_flags[row] & BB_ROW_DROPPED) != 0; });
}

// h is the room wanted if the later columns have to move anyway; k is what must be there. The
// early return is off here, so dead entries are squeezed out on each successful call.
int mippresl_make_room_in_column(BbLpData* lp, const int32_t* col_nrows, int32_t j, int32_t k,
                                 int32_t h) {
  return make_room(
      lp->col_matrix, j, k, h, false,
      [&](int32_t r, double) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; },
      [&](int32_t c) { return col_nrows[c] < 0; });
}

void mippresl_fold_fixed_column_by_matrix(MipPresolveWork* work, PresolveRecord* record,
                                          int32_t col, double v, PresolveCounts* counts) {
  const LMatrix* cm = work->lp->col_matrix;
  const int32_t s = cm->start[col];
  // A view into the column matrix, not a copy, so it holds only as long as column col stays in
  // place.
  const SparseVec entries{cm->start[col + 1] - s, cm->index + s, cm->value + s};
  mippresl_fold_fixed_column(work, record, col, v, counts, &entries);
}

// Removes a column at its lower bound, which must be its fixed value. The undo record is pushed
// before the rows change; if that fails, 0 is returned with the column count already lowered.
int mippresl_push_column_removed(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                 PresolveCounts* counts) {
  --counts->cols;
  const double v = work->col_lower[col];
  if (postsolve_push_fix_value_mip(record, col, v) == 0) return 0;
  mippresl_fold_fixed_column_by_matrix(work, record, col, v, counts);
  return 1;
}

// Removes a fixed integer column and, when follow is set, the binaries it forces. The lower bound
// is taken as the fixed value.
int mippresl_remove_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                           PresolveCounts* counts, int follow) {
  // A repeated call succeeds without lowering the counters a second time.
  if (work->col_nrows[col] < 0) return 1;
  --counts->int_cols;
  if (work->col_flag != nullptr && work->col_flag[col] != 0) {
    work->col_flag[col] = 0;
    --counts->bin_cols;
  }
  const double v = work->col_lower[col];
  // A value outside the integer range would not fit an integer record, so it takes the real-valued
  // one and no conflicts are followed.
  if (std::fabs(v) > BB_INT_UP_INFINITE)
    return mippresl_push_column_removed(work, record, col, counts);
  --counts->cols;
  const BbIpData* ip = work->intdata;
  const int32_t k = ip != nullptr ? ip->col_to_int[col] : -1;
  if (postsolve_push_fix_int(record, col, k >= 0 ? ip->int_lower[k] : static_cast<int32_t>(v)) ==
      0)
    return 0;
  if (follow != 0 && (v == 1.0 || v == 0.0) && work->graph != nullptr) {
    // The whole batch is fixed before the first recursive call, so deeper walks skip its members
    // and no column lands in two lists. Each level deeper needs newly fixed binaries, which bounds
    // the recursion.
    int32_t taken[kMaxFollowedBinaries];
    const int32_t count = implied_binaries(work, col, v == 1.0, taken);
    for (int32_t t = 0; t < count; ++t)
      if (mippresl_remove_column(work, record, taken[t], counts, 1) == 0) return 0;
  }
  // Folded after the implied columns, with v saved at the start; the undo record of this column
  // still precedes theirs.
  mippresl_fold_fixed_column_by_matrix(work, record, col, v, counts);
  return 1;
}

void mippresl_mark_column_rows(MipPresolveWork* work, int32_t col) {
  BbLpData* lp = work->lp;
  const LMatrix* cm = lp->col_matrix;
  // Rows that are already dropped get the flag too, so readers still have to test for dropped
  // rows.
  for (int32_t k = cm->start[col]; k < cm->start[col + 1]; ++k)
    if (cm->value[k] != 0.0) lp->row_flags[cm->index[k]] |= PRESOLVE_ROW_MARKED;
}

// Activity sums of row r without column j. The stored sums are used where possible, so the row
// must not be stale and own must match the bounds those sums were built from.
BbTerms mippresl_row_rest(const BbLpData* lp, const BbBounds& bounds, const double* rhs,
                          const int32_t* mask, int32_t r, int32_t j, double a,
                          const BbBound& own) {
  // Subtracting a huge term from a sum that contains it would lose the digits of the other terms,
  // so the row is summed afresh without column j.
  if (mippresl_huge_term(a, own)) {
    BbTerms rest{};
    bblpdata_row_activity_sums(lp, rhs, bounds.lower, bounds.upper, bounds.col_to_int,
                               bounds.int_lower, bounds.int_upper, r, mask, j, &rest.terms,
                               &rest.max_finite, &rest.min_finite, &rest.minus_max,
                               &rest.minus_min, nullptr);
    return rest;
  }
  // The initializers go by position, the min side before the max side; the outputs of the call
  // above come in another order.
  BbTerms rest{lp->rhs_minus_min[r], lp->rhs_minus_max[r], lp->min_finite[r], lp->max_finite[r],
               lp->row_nnz[r]};
  rest.remove(a, own);
  return rest;
}

BbTerms mippresl_row_rest(const MipPresolveWork* work, int32_t r, int32_t j, double a,
                          const BbBound& own) {
  const BbIpData* ip = work->intdata;
  const BbBounds bounds{work->col_lower, work->col_upper, ip != nullptr ? ip->col_to_int : nullptr,
                        ip != nullptr ? ip->int_lower : nullptr,
                        ip != nullptr ? ip->int_upper : nullptr};
  return mippresl_row_rest(work->lp, bounds, work->row_rhs, work->col_nrows, r, j, a, own);
}

// The smallest activity takes the lower bound for a > 0 and the upper one for a < 0, the largest
// the reverse. For 2x - 3y <= 10 with x in [1, 4] and y in [0, 2] they are -4 and 8, so the stored
// differences are 14 and 2. An infinite bound stays out of the sum and shows as a finite count
// below row_nnz.
void mippresl_add_activity_term(BbLpData* lp, int32_t i, double a, double l, double u, int lf,
                                int uf) {
  if (a == 0.0) return;
  ++lp->row_nnz[i];
  if (a > 0) {
    if (lf) {
      ++lp->min_finite[i];
      lp->rhs_minus_min[i] -= a * l;
    }
    if (uf) {
      ++lp->max_finite[i];
      lp->rhs_minus_max[i] -= a * u;
    }
  } else {
    if (lf) {
      ++lp->max_finite[i];
      lp->rhs_minus_max[i] -= a * l;
    }
    if (uf) {
      ++lp->min_finite[i];
      lp->rhs_minus_min[i] -= a * u;
    }
  }
}

// Undoes mippresl_add_activity_term, and must get the same coefficient, bounds and finiteness
// flags, or sums and counts drift apart.
void mippresl_remove_activity_term(BbLpData* lp, int32_t i, double a, double l, double u,
                                   int lf, int uf) {
  if (a == 0.0) return;
  --lp->row_nnz[i];
  if (a > 0) {
    if (lf) {
      --lp->min_finite[i];
      lp->rhs_minus_min[i] += a * l;
    }
    if (uf) {
      --lp->max_finite[i];
      lp->rhs_minus_max[i] += a * u;
    }
  } else {
    if (lf) {
      --lp->max_finite[i];
      lp->rhs_minus_max[i] += a * l;
    }
    if (uf) {
      --lp->min_finite[i];
      lp->rhs_minus_min[i] += a * u;
    }
  }
}

void mippresl_update_activity_bounds(BbLpData* lp, int32_t i, double a0, double a1, double l,
                                     double u, int lf, int uf) {
  // A sign change moves each bound from one sum to the other, which the difference update below
  // cannot express.
  if (a0 * a1 < 0) {
    mippresl_remove_activity_term(lp, i, a0, l, u, lf, uf);
    mippresl_add_activity_term(lp, i, a1, l, u, lf, uf);
    return;
  }
  // +1 when the entry appears, -1 when it vanishes, 0 when only its size changes.
  const int32_t d = (a1 != 0.0 ? 1 : 0) - (a0 != 0.0 ? 1 : 0);
  // The sums hold the right-hand side minus the activity, hence old minus new: going from 2 to 5
  // at lower bound 1 changes rhs_minus_min by -3.
  const double delta = a0 - a1;
  lp->row_nnz[i] += d;
  if (a0 > 0 || a1 > 0) {
    if (lf) {
      lp->min_finite[i] += d;
      lp->rhs_minus_min[i] += l * delta;
    }
    if (uf) {
      lp->rhs_minus_max[i] += u * delta;
      lp->max_finite[i] += d;
    }
  } else if (a0 < 0 || a1 < 0) {
    if (lf) {
      lp->max_finite[i] += d;
      lp->rhs_minus_max[i] += l * delta;
    }
    if (uf) {
      lp->rhs_minus_min[i] += u * delta;
      lp->min_finite[i] += d;
    }
  }
}

// Judges a row by its activity range alone: -1 it cannot be met, 1 it is redundant, 0 undecided.
// Stale rows give 0, because their sums are out of date.
int mippresl_check_row_activity(const BbLpData* lp, int32_t i, double T, double D) {
  const int32_t sense = lp->row_sense[i];
  if (sense == BB_SENSE_FREE) return 0;
  if (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_STALE | BB_ROW_NONLINEAR)) return 0;
  // The counts include an inequality's slack as a term with one infinite end. A G row is therefore
  // complete on the min side at n - 1 and on the max side at n, an L row the other way round.
  const int32_t cmin = lp->min_finite[i], cmax = lp->max_finite[i], n = lp->row_nnz[i];
  const double smin = lp->rhs_minus_min[i], smax = lp->rhs_minus_max[i];
  // Dropping a row asks for a tighter margin than T: for T = 1e-6 the margin t is 1e-8.
  const double t = std::min(T / 10.0, 1e-8);
  if (sense == BB_SENSE_E) {
    if (cmin != n || cmax != n) return 0;
    // In order: the range is crossed, the smallest activity exceeds the right-hand side, the
    // largest stays below it.
    if (smax - T > smin || smin < -T || smax > T) return -1;
    return n == 0 && std::fabs(smin - smax) < D ? 1 : 0;
  }
  if (sense == BB_SENSE_G) {
    if (smax - T > smin && cmin == n - 1 && cmax == n) return -1;
    // Even the largest activity misses the right-hand side by more than T.
    if (cmax == n && smax > T) return -1;
    if (cmin == n - 1 && cmax == n && std::fabs(smin - smax) < D) return 1;
    if (cmin == n - 1 && smin < t) return 1;
    return 0;
  }
  if (cmin == n) {
    if (smax - T > smin && cmax == n - 1) return -1;
    if (smin < -T) return -1;
    if (cmax == n - 1 && std::fabs(smin - smax) < D) return 1;
  }
  // The largest activity stays within the right-hand side: x + y <= 5 with both in [0, 2] reaches
  // 4, so smax is 1 and the row is redundant.
  if (cmax == n - 1 && smax > -t) return 1;
  return 0;
}

// Bounds that the rows imply for column j, from the stored sums. Result bit 4 reports a better
// upper and bit 2 a better lower bound. Values are not rounded for integer columns.
int mippresl_implied_column_bounds(const BbLpData* lp, const BbIpData* intdata,
                                   const double* lower, const double* upper, int32_t j,
                                   const int32_t* skip, double* out_lower, double* out_upper) {
  const double l = lower[j], u = upper[j];
  bool lfin = l > -BB_INF_SUMS, ufin = u < BB_INF_SUMS;
  if (intdata != nullptr && intdata->col_to_int != nullptr && intdata->col_to_int[j] >= 0) {
    const int32_t k = intdata->col_to_int[j];
    if (intdata->int_lower[k] < BB_INT_LO_INFINITE) lfin = false;
    if (intdata->int_upper[k] > BB_INT_UP_INFINITE) ufin = false;
  }
  double best_u = u, best_l = l;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const int32_t r = cm->index[e];
    const double a = cm->value[e];
    if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_STALE)) continue;
    if (a == 0.0 || (skip != nullptr && skip[r] != 0)) continue;
    int32_t cmin = lp->min_finite[r], cmax = lp->max_finite[r];
    const int32_t n = lp->row_nnz[r];
    double smin = lp->rhs_minus_min[r], smax = lp->rhs_minus_max[r];
    // The column's own term is taken out first; the rest is then bounded if its finite count is n
    // - 1. For 2x + y <= 10 with x in [1, 10] and y in [1, 3], smin is 7, becomes 9, and gives x
    // <= 4.5. The slack is among the counted terms, so the row sense needs no test.
    if (a > 0) {
      if (ufin) { smax += a * u; --cmax; }
      if (lfin) { smin += a * l; --cmin; }
      if (cmin == n - 1) best_u = std::min(best_u, smin / a);
      if (cmax == n - 1) best_l = std::max(best_l, smax / a);
    } else {
      // Dividing by a negative a turns the inequality round, so the max side limits x from above
      // and the min side from below.
      if (ufin) { smin += a * u; --cmin; }
      if (lfin) { smax += a * l; --cmax; }
      if (cmax == n - 1) best_u = std::min(best_u, smax / a);
      if (cmin == n - 1) best_l = std::max(best_l, smin / a);
    }
  }
  int result = 0;
  *out_upper = u;
  *out_lower = l;
  // Gains of 1e-6 or less are treated as rounding noise, and the old bound is returned.
  if (u > best_u + 1e-6) {
    *out_upper = best_u;
    result |= 4;
  }
  if (l < best_l - 1e-6) {
    *out_lower = best_l;
    result |= 2;
  }
  return result;
}

// Sorts the magnitude of v by limits that scale with m: 2 below the lowest limit, 0 rejected, 1
// accepted. The order matters, as a value under the first limit may be under the later ones too.
int mippresl_accept_coefficient(int32_t k, double v, double m, double B, double C, double E) {
  const double av = std::fabs(v);
  // For B = 1e-8 the limit is 1e-12 at m = 1 and rises with m until it stops at 1e-8.
  if (std::min(1.0, m * std::sqrt(B)) * B > av) return 2;
  if (std::min(m, 1.0) * C > av) return 0;
  if (std::max(m, 10.0) * E > av) return 1;
  // With k at most 3, larger values pass as well, up to 1e8.
  if (k <= 3 && av <= 1e8) return 1;
  return 0;
}

int mippresl_classify_rows(MipPresolveWork* work, MipParamBlock* params, int32_t* int_scratch,
                           double* real_scratch, int32_t* status) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  int32_t npacking = 0, maxPackSize = 0;
  const int result = bblpdata_classify_rows(
      lp, nullptr, lp->row_type, &npacking, &maxPackSize, params->feasTol, params->zeroTol, 1,
      ip != nullptr ? ip->col_to_int : nullptr, ip != nullptr ? ip->int_lower : nullptr,
      ip != nullptr ? ip->int_upper : nullptr, ip != nullptr ? ip->nint : 0, nullptr, nullptr,
      status, work->col_lower, work->col_upper, work->row_rhs, 0, real_scratch, int_scratch);
  // After a failed classification the row types are not touched up.
  if (*status < 0) return result;
  // The classifier gives the reversed class to equality rows only: negated,
  // such a row reads in the plain class.
  LMatrix* rm = lp->row_matrix;
  bool turned = false;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_type[i] != RC_PLANTLOC_REV) continue;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
      if (rm->value[k] != 0.0) rm->value[k] = -rm->value[k];
    // Negating both sides of an equality leaves its solutions and its sense as they were.
    work->row_rhs[i] = -work->row_rhs[i];
    // The stored sums belong to the old signs. The counter rises only when the flag is new, so a
    // row that was already stale is not counted twice.
    if (!(lp->row_flags[i] & BB_ROW_STALE)) {
      lp->row_flags[i] |= BB_ROW_STALE;
      ++lp->stale_rows;
    }
    lp->row_type[i] = RC_PLANTLOC;
    turned = true;
  }
  // The loop changed only the row matrix; one transposition at the end brings the column matrix
  // into line for all turned rows.
  if (turned) lmatrix_transpose(rm, lp->col_matrix);
  return result;
}
