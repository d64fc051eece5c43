// Two rows whose common parts are proportional, one or both with columns
// of their own (a singleton tail): since one common part is a multiple of
// the other, a row's common part can be stated through the other row. All
// cases are primal: the rows after the change hold at exactly the points
// where the two rows held.
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdrp.h"

namespace {

int32_t row_length(const LMatrix* rm, int32_t r) { return rm->start[r + 1] - rm->start[r]; }

// The row's entries beyond its common part, plus its slack when it is an
// inequality.
int32_t extras(const BbLpData* lp, const int32_t* tail, int32_t r) {
  return tail[r] + (lp->row_sense[r] != BB_SENSE_E ? 1 : 0);
}

void mark_stale(BbLpData* lp, int32_t r) {
  if (!(lp->row_flags[r] & BB_ROW_STALE)) ++lp->stale_rows;
  lp->row_flags[r] |= BB_ROW_STALE;
}

// Zeroes the common part of row r in both matrices.
void drop_common_part(MipPresolveWork* work, PresolveCounts* stats, const int32_t* tail,
                      int32_t r) {
  BbLpData* lp = work->lp;
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  const int32_t end = rm->start[r + 1] - tail[r];
  for (int32_t k = rm->start[r]; k < end; ++k) {
    const int32_t j = rm->index[k];
    if (work->col_nrows[j] < 0 || rm->value[k] == 0.0) continue;
    --work->col_nrows[j];
    --stats->nonzeros;
    --lp->row_nnz[r];
    rm->value[k] = 0.0;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      if (cm->index[e] == r && cm->value[e] != 0.0) {
        cm->value[e] = 0.0;
        break;
      }
    }
  }
}

// Fixes the tail column y at v (already inside its bounds up to t) with its
// undo record; 1, or 3 when the record could not be stored, or -1 when an
// integer column is forced to a fractional value.
PassResult fix_tail_column(MipPresolveWork* work, const MipParamBlock* params,
                           PresolveCounts* stats, PresolveRecord* record, int32_t y, double v) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t q = ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[y] : -1;
  if (q < 0) {
    bblpdata_change_lower(lp, y, work->col_lower[y], v);
    work->col_lower[y] = v;
    bblpdata_change_upper(lp, y, work->col_upper[y], v);
    work->col_upper[y] = v;
    return mippresl_push_column_removed(work, record, y, stats) == 0 ? PASS_OUT_OF_MEMORY
                                                                     : PASS_CHANGED;
  }
  const double r = std::floor(std::fabs(v) + 0.5);
  const double kd = v < 0 ? -r : r;
  if (std::fabs(kd - v) > params->intTol || std::fabs(kd) > BB_INT_UP_INFINITE)
    return PASS_INFEASIBLE;
  const int32_t k = static_cast<int32_t>(kd);
  bblpdata_change_int_lower(lp, y, ip->int_lower[q], k);
  ip->int_lower[q] = k;
  work->col_lower[y] = kd;
  bblpdata_change_int_upper(lp, y, ip->int_upper[q], k);
  ip->int_upper[q] = k;
  work->col_upper[y] = kd;
  return mippresl_remove_column(work, record, y, stats, 1) == 0 ? PASS_OUT_OF_MEMORY : PASS_CHANGED;
}

}  // namespace

PassResult mipdub_reduce_parallel_pair_singletons(MipPresolveWork* work,
                                                  const MipParamBlock* params,
                                                  PresolveCounts* stats, const int32_t* tail,
                                                  PresolveRecord* record, int32_t P, int32_t Q,
                                                  double ratio, int32_t* removed_row,
                                                  int32_t* rewritten_row) {
  *removed_row = -1;
  *rewritten_row = -1;
  BbLpData* lp = work->lp;
  LMatrix* rm = lp->row_matrix;
  double* b = work->row_rhs;
  const double tol = std::fmax(std::fmin(params->feasTol, 1e-8), params->zeroTol);
  const int32_t xP = extras(lp, tail, P), xQ = extras(lp, tail, Q);

  // 1. One row is a pure equality over the common part, the other an
  // equality with one tail column: that column takes one value.
  if (xP + xQ == 1) {
    const int32_t R = xP == 1 ? P : Q;
    if (tail[R] != 1 || lp->row_sense[R] != BB_SENSE_E) return PASS_UNCHANGED;
    const int32_t last = rm->start[R + 1] - 1;
    const int32_t y = rm->index[last];
    const double c = rm->value[last];
    if (c == 0.0 || work->col_nrows[y] < 0) return PASS_UNCHANGED;
    const double v = R == P ? (b[P] - ratio * b[Q]) / c : (b[Q] - b[P] / ratio) / c;
    if (!std::isfinite(v)) return PASS_UNCHANGED;
    const double t = tol * (1.0 + std::fabs(v));
    if (v < work->col_lower[y] - t || v > work->col_upper[y] + t) return PASS_INFEASIBLE;
    const double vc = std::fmin(std::fmax(v, work->col_lower[y]), work->col_upper[y]);
    const PassResult r = fix_tail_column(work, params, stats, record, y, vc);
    if (r != PASS_CHANGED) return r;
    *removed_row = R;
    return PASS_CHANGED;
  }
  // 2. and 3. One row is a pure equality: the other row's common part is a
  // constant and leaves, its tail remains against the adjusted bound.
  if (xQ == 0 || xP == 0) {
    const int32_t T = xQ == 0 ? P : Q;
    const double shift = xQ == 0 ? ratio * b[Q] : b[P] / ratio;
    drop_common_part(work, stats, tail, T);
    b[T] -= shift;
    mark_stale(lp, T);
    lp->row_type[T] = RC_MIXED;
    *rewritten_row = T;
    return PASS_CHANGED;
  }
  // 4. An equality whose only extra is its tail column states the other
  // row's common part through that column.
  if (xP == 1 && xQ == 1 &&
      !(lp->row_sense[P] != BB_SENSE_E && lp->row_sense[Q] != BB_SENSE_E) &&
      row_length(rm, P) >= 3 && row_length(rm, Q) >= 3 &&
      lp->col_matrix->nnz_cap > lp->col_matrix->start[lp->col_matrix->nvec]) {
    int32_t T = Q, S = P;
    double f = ratio;
    if (lp->row_sense[P] != BB_SENSE_E) {
      T = P;
      S = Q;
      f = 1.0 / ratio;
    }
    if (tail[S] != 1) return PASS_UNCHANGED;
    const int32_t last = rm->start[S + 1] - 1;
    const int32_t y = rm->index[last];
    const double c = rm->value[last];
    if (c == 0.0 || work->col_nrows[y] < 0) return PASS_UNCHANGED;
    const double a = -c / f;
    if (!std::isfinite(a)) return PASS_UNCHANGED;
    // The column's room first: it only tidies y's own vector, so a refusal
    // leaves both rows as they were.
    if (mippresl_make_room_in_column(lp, work->col_nrows, y, 1, 1) == 0) return PASS_UNCHANGED;
    mark_stale(lp, T);
    b[T] -= b[S] / f;
    drop_common_part(work, stats, tail, T);
    rm->index[rm->start[T]] = y;
    rm->value[rm->start[T]] = a;
    LMatrix* cm = lp->col_matrix;
    const int32_t e = cm->start[y + 1] - 1;
    cm->index[e] = T;
    cm->value[e] = a;
    ++work->col_nrows[y];
    ++stats->nonzeros;
    ++lp->row_nnz[T];
    *rewritten_row = T;
    return PASS_CHANGED;
  }
  return PASS_UNCHANGED;
}
