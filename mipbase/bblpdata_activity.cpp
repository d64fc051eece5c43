// Row and objective activity sums of the LP copy and their updates under
// one bound change. The updates cost one pass over the column, which is why
// the record keeps sums; the staleness rules below bound the rounding drift
// so that a row is recomputed on demand instead of after every update.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// A change whose larger magnitude exceeds this multiple of the smaller one
// is too big to apply incrementally.
constexpr double kBigRatio = 1e13;
// Second test for a big change: once the larger magnitude passes kBigMagnitude, the much smaller
// ratio kBigRatioLarge is enough.
constexpr double kBigMagnitude = 1e8;
constexpr double kBigRatioLarge = 1e5;
// A finite bound at or below this magnitude has no useful ratio, so a step to or from zero does
// not count as big.
constexpr double kBigTiny = 1e-10;
// An update term above this with a small bound step may cancel the sums.
constexpr double kCancelTerm = 1e8;
// The step limit restricts the cancellation test to large coefficients: a term above 1e8 from a
// step of at most 1e5 needs |a| above 1000.
constexpr double kCancelStep = 1e5;
constexpr double kCancelFactor = 100.0;
// An update term beyond this multiple of the new sum makes the row stale.
constexpr double kDriftFactor = 1e11;
// Doubtful updates: a step above this with a fractional term, or a
// coefficient above kDoubtCoef.
constexpr double kDoubtStep = 1000.0;
// Applies to row coefficients and to the objective coefficient of the changed column.
constexpr double kDoubtCoef = 1e8;
// Objective: a term above this makes the objective stale after the update
// (double bounds), respectively kIntObjTerm for integer bounds.
constexpr double kObjTerm = 1e6;
constexpr double kIntObjTerm = 1e8;
// Upper limit on the number of double-bound updates the objective takes before it goes stale,
// whatever its nonzero count.
constexpr int32_t kObjUpdateCap = 10000;
// Objective rows of at most this many nonzeros never go stale by count under
// integer upper-bound updates.
constexpr int32_t kIntUpperCountMinNnz = 10;

// Judges whether subtracting the old term and adding the new one would lose too many digits. An
// infinite old bound has nothing in the sums to cancel, so it is not big; if the bound becomes
// infinite, the size of the old value alone decides. From 1e9 to 1 is big, since 1e9 exceeds both
// 1e8 and 1e5 times 1. From 1e7 to 1 is not, because the ratio stays under 1e13 and 1e7 is below
// 1e8.
bool big_change(bool old_finite, bool new_finite, double old_value, double new_value) {
  if (!old_finite) return false;
  if (!new_finite) return std::fabs(old_value) > kBigRatio;
  const double a = std::fabs(old_value), b = std::fabs(new_value);
  if (!(a > kBigTiny && b > kBigTiny)) return false;
  const double hi = std::max(a, b), lo = std::min(a, b);
  return hi > kBigRatio * lo || (hi > kBigMagnitude && hi > kBigRatioLarge * lo);
}

// Walks the entries of column j: from col_matrix, else the model's own arrays.
template <typename F>
void for_column_entries(const BbLpData* lp, int32_t j, F&& f) {
  // col_matrix takes precedence over the model arrays. With neither source the callback is not
  // called at all, so a bound change then leaves the row sums as they were.
  if (lp->col_matrix != nullptr) {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) f(cm->index[k], cm->value[k]);
    return;
  }
  const QuorvModel* m = lp->model_back;
  if (m == nullptr || m->colStart == nullptr) return;
  const int32_t s = m->colStart[j];
  // colLen gives the used length when columns are stored with gaps. Without it the columns are
  // taken as contiguous and colStart[j + 1] must exist, for the last column too.
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - s;
  for (int32_t k = s; k < s + len; ++k) f(m->rowIndex[k], m->aValues[k]);
}

// Starts a row's quantities at its right-hand side with its slack counted.
void start_row(BbLpData* lp, int32_t i, double b) {
  // Both sums hold b minus the finite terms added so far, so an empty row starts at b on both
  // sides. The infinite terms show up as the gap between row_nnz and the finite counts.
  lp->rhs_minus_min[i] = b;
  lp->rhs_minus_max[i] = b;
  lp->row_nnz[i] = 0;
  lp->min_finite[i] = 0;
  lp->max_finite[i] = 0;
  // The slack of an L row lies in [0, inf): its minimum is finite and adds zero, its maximum is
  // infinite. It therefore counts in row_nnz and min_finite, and max_finite can reach row_nnz - 1
  // at best. bblpdata_check_rows relies on this.
  if (lp->row_sense[i] == BB_SENSE_L) {
    lp->row_nnz[i] = 1;
    lp->min_finite[i] = 1;
  } else if (lp->row_sense[i] == BB_SENSE_G) {
    // The mirror case: the slack of a G row has a finite maximum of zero and an infinite minimum,
    // so min_finite stays at least one short of row_nnz.
    lp->row_nnz[i] = 1;
    lp->max_finite[i] = 1;
  }
}

// Rebuilds one row from its right-hand side and the current bounds, and ends its stale and
// doubtful state. Returns the stored length of the row as a measure of the work, including entries
// the mask skips, or 0 if the row matrix does not hold the row.
int32_t recompute_row(BbLpData* lp, double b, const double* lower, const double* upper,
                      const int32_t* col_to_int, const int32_t* int_lower,
                      const int32_t* int_upper, int32_t i, const int32_t* mask) {
  // Has to come before the flags are cleared, because the stale flag tells whether the count must
  // drop.
  if (lp->row_flags[i] & BB_ROW_STALE) --lp->stale_rows;
  lp->row_flags[i] &= static_cast<int16_t>(~(BB_ROW_STALE | BB_ROW_DOUBTFUL));
  start_row(lp, i, b);
  // The clearing above leaves an existing nonlinear flag in place; this can add it but not take it
  // away. compute_rows is where it gets cleared.
  if (lp->row_nonlinear != nullptr && (lp->row_nonlinear[i] & BB_ROW_NONLINEAR))
    lp->row_flags[i] |= BB_ROW_NONLINEAR;
  const LMatrix* rm = lp->row_matrix;
  if (rm == nullptr || i >= rm->nvec) return 0;
  const int32_t len = rm->start[i + 1] - rm->start[i];
  // A free row keeps its starting values: it has no activity test, and the updates pass over it
  // too.
  if (lp->row_sense[i] == BB_SENSE_FREE) return len;
  // The sums are gathered in a local record and written back once after the loop; it begins with
  // the slack that start_row has counted.
  BbTerms sums{lp->rhs_minus_min[i], lp->rhs_minus_max[i], lp->min_finite[i],
               lp->max_finite[i], lp->row_nnz[i]};
  const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    // A negative mask entry leaves the column out of sums and counts alike. The update functions
    // do not look at a mask, so the caller has to account for masked columns when their bounds
    // change later.
    if (mask != nullptr && mask[j] < 0) continue;
    sums.add(rm->value[k], bnd.of(j));
  }
  sums.store(&lp->rhs_minus_min[i], &lp->rhs_minus_max[i], &lp->min_finite[i],
             &lp->max_finite[i], &lp->row_nnz[i]);
  return len;
}

// Rows start.. from the bounds; maxabs[i] receives the row's largest |a|.
void compute_rows(BbLpData* lp, const double* rhs, int32_t start, const double* lower,
                  const double* upper, const int32_t* col_to_int, const int32_t* int_lower,
                  const int32_t* int_upper, double* maxabs, bool reset_flags) {
  const int32_t m = lp->nrows;
  for (int32_t i = start; i < m; ++i) {
    // A full reset drops every flag. The other mode clears just the listed ones, so flags outside
    // that list survive the recomputation.
    if (reset_flags)
      lp->row_flags[i] = 0;
    else
      lp->row_flags[i] &= static_cast<int16_t>(~(BB_ROW_STALE | BB_ROW_DROPPED | BB_ROW_CLEARED |
                                                  BB_ROW_NONLINEAR | BB_ROW_DOUBTFUL));
    if (lp->row_nonlinear != nullptr && (lp->row_nonlinear[i] & BB_ROW_NONLINEAR))
      lp->row_flags[i] |= BB_ROW_NONLINEAR;
    // rhs and maxabs may be the same array, and both callers pass it so. The right-hand side must
    // be read here, before maxabs[i] is zeroed below.
    const double b = rhs[i];
    start_row(lp, i, b);
    maxabs[i] = 0.0;
  }
  const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
  // Going by columns needs each bound once and works without a row matrix. The price is that a
  // row's sums are loaded and stored again for each entry.
  for (int32_t j = 0; j < lp->ncols; ++j) {
    const BbBound bj = bnd.of(j);
    for_column_entries(lp, j, [&](int32_t r, double a) {
      // Rows before start keep their sums, which lets a caller add new rows at the end without
      // touching the old ones. Free rows keep a maxabs of zero.
      if (r < start || r >= m || lp->row_sense[r] == BB_SENSE_FREE) return;
      if (!bb_nonzero(a)) return;
      maxabs[r] = std::max(maxabs[r], std::fabs(a));
      BbTerms t{lp->rhs_minus_min[r], lp->rhs_minus_max[r], lp->min_finite[r],
                lp->max_finite[r], lp->row_nnz[r]};
      t.add(a, bj);
      t.store(&lp->rhs_minus_min[r], &lp->rhs_minus_max[r], &lp->min_finite[r],
              &lp->max_finite[r], &lp->row_nnz[r]);
    });
  }
}

}  // namespace

// Looks in the dense objective first, then in the model, and gives zero for a column beyond the
// model's count. The bound updates multiply this value into sums built from obj_dense or
// obj_value, so the sources must agree or the objective sums drift from the true activity.
double bblpdata_objective_coef(const BbLpData* lp, int32_t col) {
  if (lp->obj_dense != nullptr) return lp->obj_dense[col];
  if (lp->model != nullptr && lp->model->objCoef != nullptr && col < lp->model->numCols)
    return lp->model->objCoef[col];
  return 0.0;
}

// Computes rows from start on, and the objective, with bounds fetched from the model. Returns 1,
// or 0 if the model data cannot be read; the finite counts are then already zero while the sums
// still hold their old values.
int bblpdata_init_activities(BbLpData* lp, QuorvModel* model, double* scratch, int32_t start,
                             const int32_t* col_to_int, const int32_t* int_lower,
                             const int32_t* int_upper) {
  const int32_t n = lp->ncols, m = lp->nrows;
  for (int32_t i = start; i < m; ++i) lp->row_nnz[i] = lp->min_finite[i] = lp->max_finite[i] = 0;
  // scratch is split into lower bounds, upper bounds and right-hand sides, so it must hold 2 *
  // ncols + nrows doubles.
  double* lower = scratch;
  double* upper = scratch + n;
  double* rhs = scratch + 2 * n;
  if (QVgetLPData(model, nullptr, nullptr, nullptr, rhs, nullptr, nullptr, nullptr, nullptr,
                  nullptr, lower, upper) != QVERR_OK)
    return 0;
  // The right-hand side part of scratch doubles as the output: on return it holds the largest |a|
  // of each row from start on, and the right-hand sides of those rows are gone.
  compute_rows(lp, rhs, start, lower, upper, col_to_int, int_lower, int_upper, rhs, true);
  bblpdata_compute_objective_activity(lp, lower, upper, col_to_int, int_lower, int_upper,
                                      nullptr);
  return 1;
}

// Like bblpdata_init_activities, but with the caller's bounds and with the row flags outside
// compute_rows' list kept. On success rhs_out[i] holds the largest |a| of row i for i >= start,
// and the right-hand side for earlier rows.
int bblpdata_compute_activities(BbLpData* lp, QuorvModel* model, double* rhs_out, int32_t start,
                                const double* lower, const double* upper,
                                const int32_t* col_to_int, const int32_t* int_lower,
                                const int32_t* int_upper) {
  const int32_t m = lp->nrows;
  for (int32_t i = start; i < m; ++i) lp->row_nnz[i] = lp->min_finite[i] = lp->max_finite[i] = 0;
  if (QVgetLPData(model, nullptr, nullptr, nullptr, rhs_out, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr) != QVERR_OK)
    return 0;
  compute_rows(lp, rhs_out, start, lower, upper, col_to_int, int_lower, int_upper, rhs_out,
               false);
  // With start above zero just the added rows are computed, and the objective keeps its sums,
  // flags and update count.
  if (start == 0)
    bblpdata_compute_objective_activity(lp, lower, upper, col_to_int, int_lower, int_upper,
                                        nullptr);
  return 1;
}

// rhs is indexed by row number; the sums are written to the record and the row's stale and
// doubtful flags are cleared.
int32_t bblpdata_recompute_row(BbLpData* lp, const double* rhs, const double* lower,
                               const double* upper, const int32_t* col_to_int,
                               const int32_t* int_lower, const int32_t* int_upper, int32_t row,
                               const int32_t* mask) {
  return recompute_row(lp, rhs[row], lower, upper, col_to_int, int_lower, int_upper, row, mask);
}

int32_t bblpdata_recompute_row_from_model(QuorvModel* model, BbLpData* lp, const double* lower,
                                          const double* upper, const int32_t* col_to_int,
                                          const int32_t* int_lower, const int32_t* int_upper,
                                          int32_t row) {
  // Without a model or its rhs array the row is computed against a right-hand side of zero.
  const double b = model != nullptr && model->rhs != nullptr ? model->rhs[row] : 0.0;
  return recompute_row(lp, b, lower, upper, col_to_int, int_lower, int_upper, row, nullptr);
}

// Computes the same quantities as recompute_row but returns them through the pointers and leaves
// the record unchanged. One column can be excluded, which gives the residual activity needed to
// derive a bound on that column. Unlike recompute_row, it also sums the entries of free rows.
int32_t bblpdata_row_activity_sums(const BbLpData* lp, const double* rhs, const double* lower,
                                   const double* upper, const int32_t* col_to_int,
                                   const int32_t* int_lower, const int32_t* int_upper,
                                   int32_t row, const int32_t* mask, int32_t excluded,
                                   int32_t* terms, int32_t* max_finite, int32_t* min_finite,
                                   double* rhs_minus_max, double* rhs_minus_min,
                                   double* excluded_coef) {
  const double b = rhs[row];
  // Starts as start_row does, on a local record: the slack counts as one term that is finite on
  // one side.
  BbTerms t{b, b, 0, 0, 0};
  if (lp->row_sense[row] == BB_SENSE_L) {
    t.terms = 1;
    t.min_finite = 1;
  } else if (lp->row_sense[row] == BB_SENSE_G) {
    t.terms = 1;
    t.max_finite = 1;
  }
  double coef = 0.0;
  const LMatrix* rm = lp->row_matrix;
  int32_t len = 0;
  if (rm != nullptr && row < rm->nvec) {
    len = rm->start[row + 1] - rm->start[row];
    const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
    for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      // Tested before the mask, so the coefficient of the excluded column is reported even if that
      // column is masked. If the column is not in the row, the coefficient stays zero.
      if (j == excluded) {
        coef = rm->value[k];
        continue;
      }
      if (mask != nullptr && mask[j] < 0) continue;
      t.add(rm->value[k], bnd.of(j));
    }
  }
  *terms = t.terms;
  *max_finite = t.max_finite;
  *min_finite = t.min_finite;
  *rhs_minus_max = t.minus_max;
  *rhs_minus_min = t.minus_min;
  if (excluded_coef != nullptr) *excluded_coef = coef;
  return len;
}

// Activity of the sparse objective held in obj_index and obj_value, with an optional excluded
// column and mask. There is no right-hand side and no slack, so the sums start at zero and the
// outputs are the negated finite parts: with c = 2 and x in [1, 3], minus_min is -2 and minus_max
// is -6.
void bblpdata_sparse_row_activity(const BbLpData* lp, const double* lower, const double* upper,
                                  const int32_t* col_to_int, const int32_t* int_lower,
                                  const int32_t* int_upper, const int32_t* mask,
                                  int32_t excluded, int32_t* terms, int32_t* max_finite,
                                  int32_t* min_finite, double* minus_max, double* minus_min) {
  BbTerms t{0.0, 0.0, 0, 0, 0};
  const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
  for (int32_t k = 0; k < lp->obj_nnz; ++k) {
    const int32_t j = bb_entry_column(lp->obj_index[k]);
    const double c = lp->obj_value[k];
    if (j == excluded || (mask != nullptr && mask[j] < 0)) continue;
    // Written as a negated comparison so that a NaN coefficient is skipped along with the tiny
    // ones.
    if (!(std::fabs(c) > lp->zero_tol)) continue;
    t.add(c, bnd.of(j));
  }
  *terms = t.terms;
  *max_finite = t.max_finite;
  *min_finite = t.min_finite;
  *minus_max = t.minus_max;
  *minus_min = t.minus_min;
}

// The same computation for coefficients given as a full array; coef must have ncols entries and is
// indexed by column number.
void bblpdata_dense_row_activity(const BbLpData* lp, const double* lower, const double* upper,
                                 const double* coef, const int32_t* col_to_int,
                                 const int32_t* int_lower, const int32_t* int_upper,
                                 const int32_t* mask, int32_t excluded, int32_t* terms,
                                 int32_t* max_finite, int32_t* min_finite, double* minus_max,
                                 double* minus_min) {
  BbTerms t{0.0, 0.0, 0, 0, 0};
  const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
  for (int32_t j = 0; j < lp->ncols; ++j) {
    if (j == excluded || (mask != nullptr && mask[j] < 0)) continue;
    if (!(std::fabs(coef[j]) > lp->zero_tol)) continue;
    t.add(coef[j], bnd.of(j));
  }
  *terms = t.terms;
  *max_finite = t.max_finite;
  *min_finite = t.min_finite;
  *minus_max = t.minus_max;
  *minus_min = t.minus_min;
}

// Activity of a row given as a list that need not be in the LP, so the sense and right-hand side
// come as arguments. Note the output order: min_finite comes before max_finite here, while
// bblpdata_row_activity_sums and the two functions above have them the other way round.
void bblpdata_list_row_activity(int32_t sense, int32_t length, const int32_t* indices,
                                const double* coef, double rhs, int32_t* terms,
                                int32_t* min_finite, int32_t* max_finite, double* minus_max,
                                double* minus_min, const double* lower, const double* upper,
                                const int32_t* col_to_int, const int32_t* int_lower,
                                const int32_t* int_upper) {
  BbTerms t{rhs, rhs, 0, 0, 0};
  if (sense == BB_SENSE_L) {
    t.terms = 1;
    t.min_finite = 1;
  } else if (sense == BB_SENSE_G) {
    t.terms = 1;
    t.max_finite = 1;
  }
  const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
  for (int32_t k = 0; k < length; ++k) t.add(coef[k], bnd.of(bb_entry_column(indices[k])));
  *terms = t.terms;
  *min_finite = t.min_finite;
  *max_finite = t.max_finite;
  *minus_max = t.minus_max;
  *minus_min = t.minus_min;
}

// Rebuilds the objective sums from zero and is what ends a stale objective: it restarts the update
// count and drops all flags except the nonlinear one, which is set again from nonlinear_obj_terms.
void bblpdata_compute_objective_activity(BbLpData* lp, const double* lower, const double* upper,
                                         const int32_t* col_to_int, const int32_t* int_lower,
                                         const int32_t* int_upper, const int32_t* mask) {
  lp->obj_updates = 0;
  lp->obj_flags = lp->nonlinear_obj_terms != 0 ? BB_ROW_NONLINEAR : 0;
  BbTerms t{0.0, 0.0, 0, 0, 0};
  const BbBounds bnd{lower, upper, col_to_int, int_lower, int_upper};
  // A dense objective is the one the owner keeps current (the presolve's
  // costs change as columns are substituted out): it is read whole.
  if (lp->obj_dense != nullptr) {
    // Columns with a cost within zero_tol are left out here, and the updates skip them by the same
    // test, so the term counts stay consistent.
    for (int32_t j = 0; j < lp->ncols; ++j) {
      if ((mask != nullptr && mask[j] < 0) || !(std::fabs(lp->obj_dense[j]) > lp->zero_tol))
        continue;
      t.add(lp->obj_dense[j], bnd.of(j));
    }
  } else {
    for (int32_t k = 0; k < lp->obj_nnz; ++k) {
      const int32_t j = bb_entry_column(lp->obj_index[k]);
      const double c = lp->obj_value[k];
      if ((mask != nullptr && mask[j] < 0) || !(std::fabs(c) > lp->zero_tol)) continue;
      t.add(c, bnd.of(j));
    }
  }
  lp->obj_rhs_minus_min = t.minus_min;
  lp->obj_rhs_minus_max = t.minus_max;
  lp->obj_terms = t.terms;
  lp->obj_min_finite = t.min_finite;
  lp->obj_max_finite = t.max_finite;
}

namespace {

// The shared body of the two double-bound updates. `is_lower` picks the
// side rules: a lower-bound change moves the minimum side of a positive
// coefficient and the maximum side of a negative one; an upper-bound change
// the reverse.
void change_double(BbLpData* lp, int32_t col, double old_value, double new_value, bool is_lower) {
  // Finiteness must be judged as it was when the sums were built, or a term would be removed that
  // was not added.
  const bool old_finite = is_lower ? old_value > -BB_INF_SUMS : old_value < BB_INF_SUMS;
  const bool new_finite = is_lower ? new_value > -BB_INF_SUMS : new_value < BB_INF_SUMS;
  // The step is old minus new because the sums hold b minus the activity. With b = 10, a = 2 and a
  // lower bound going from 1 to 3, rhs_minus_min is 8, delta is -2, and adding 2 * -2 gives 4,
  // which is 10 - 2 * 3. An infinite bound counts as zero, so a term that enters or leaves the
  // sums is handled by the same formula.
  const double delta = (old_finite ? old_value : 0.0) - (new_finite ? new_value : 0.0);
  // Change in the number of finite terms: 1 if the bound becomes finite, -1 if it becomes
  // infinite, 0 otherwise.
  const int32_t dc = (new_finite ? 1 : 0) - (old_finite ? 1 : 0);
  const bool big = big_change(old_finite, new_finite, old_value, new_value);
  // Used for the doubt tests alone and compared with BB_INF, whereas the sums use BB_INF_SUMS.
  const bool in_range = is_lower ? new_value > -BB_INF : new_value < BB_INF;

  for_column_entries(lp, col, [&](int32_t r, double a) {
    if (!bb_nonzero(a)) return;
    int16_t& flags = lp->row_flags[r];
    if (big) {
      flags |= BB_ROW_STALE;
      return;
    }
    // A stale row gets no more updates, since recompute_row will rebuild it from the bounds rather
    // than from these sums.
    if ((flags & (BB_ROW_STALE | BB_ROW_DROPPED)) || lp->row_sense[r] == BB_SENSE_FREE) return;
    const double t = a * delta;
    // Doubt does not stop the updates: the row goes on taking them, and the flag stays until the
    // row is computed anew.
    if (in_range && ((delta > kDoubtStep && bb_fractional(std::fabs(t))) ||
                     std::fabs(a) > kDoubtCoef))
      flags |= BB_ROW_DOUBTFUL;
    const bool min_side = is_lower ? a > 0 : a < 0;
    double& side = min_side ? lp->rhs_minus_min[r] : lp->rhs_minus_max[r];
    int32_t& count = min_side ? lp->min_finite[r] : lp->max_finite[r];
    // The term is large against what the sum held before the step. With a = 1e4 and delta = 5e4
    // the term is 5e8, and any side below 5e10 in magnitude makes the row stale. The test needs
    // the old side, so it must run before the sum is changed.
    if (new_finite && std::fabs(t) > kCancelTerm && std::fabs(delta) <= kCancelStep &&
        std::fabs(side) < kCancelFactor * std::fabs(t)) {
      ++lp->stale_rows;
      flags |= BB_ROW_STALE;
    }
    // Applied even if the row has just become stale; from the next change on, the row is skipped.
    side += t;
    count += dc;
    // Compares the term with the updated sum: a term of 2e11 that leaves a side of 0.5 exceeds
    // 1e11 * 1, so little but rounding error may remain. The flag test keeps one update from
    // counting the row twice.
    if (!(flags & BB_ROW_STALE) && std::fabs(t) > kDriftFactor * std::max(1.0, std::fabs(side))) {
      ++lp->stale_rows;
      flags |= BB_ROW_STALE;
    }
  });

  const double c = bblpdata_objective_coef(lp, col);
  if (!(std::fabs(c) > lp->zero_tol)) return;
  ++lp->obj_updates;
  // With 40 objective nonzeros the limit is 10, so the eleventh update marks the objective stale.
  // The count goes up even if it is stale already.
  if (lp->obj_updates > std::min(lp->obj_nnz / 4, kObjUpdateCap) || big)
    lp->obj_flags |= BB_ROW_STALE;
  const double t = c * delta;
  if (in_range && ((delta > kDoubtStep && bb_fractional(std::fabs(t))) ||
                   std::fabs(c) > kDoubtCoef))
    lp->obj_flags |= BB_ROW_DOUBTFUL;
  // Once stale, the sums stay as they are until bblpdata_compute_objective_activity rebuilds them.
  if (lp->obj_flags & BB_ROW_STALE) return;
  // Comes after the return above, so the update that makes the objective stale is still added to
  // the sums; later ones are not.
  if (new_finite && std::fabs(t) > kObjTerm) lp->obj_flags |= BB_ROW_STALE;
  const bool min_side = is_lower ? c > 0 : c < 0;
  if (min_side) {
    lp->obj_rhs_minus_min += t;
    lp->obj_min_finite += dc;
    if (is_lower && !(lp->obj_flags & BB_ROW_STALE) &&
        std::fabs(t) > kDriftFactor * std::max(1.0, std::fabs(lp->obj_rhs_minus_max)))
      lp->obj_flags |= BB_ROW_STALE;
  } else {
    lp->obj_rhs_minus_max += t;
    lp->obj_max_finite += dc;
  }
}

// Integer counterpart of change_double. It has no ratio test for big steps; a large term alone
// makes a row stale, whatever the size of the sum. The integer limits BB_INT_LO_FINITE and
// BB_INT_UP_INFINITE stand in for the infinite bounds.
void change_int(BbLpData* lp, int32_t col, int32_t old_value, int32_t new_value, bool is_lower) {
  const bool old_finite = is_lower ? old_value >= BB_INT_LO_FINITE : old_value < BB_INT_UP_INFINITE;
  const bool new_finite = is_lower ? new_value >= BB_INT_LO_FINITE : new_value < BB_INT_UP_INFINITE;
  // Neither the old nor the new bound has a term in the sums, so there is nothing to move and the
  // objective update is not counted.
  if (!old_finite && !new_finite) return;
  double delta;
  int32_t dc;
  if (!old_finite) {
    delta = -static_cast<double>(new_value);
    dc = 1;
  } else if (new_finite) {
    // Both values are converted before the subtraction, because the difference of two int32_t
    // values can overflow: 2000000000 minus -2000000000 is 4000000000.
    delta = static_cast<double>(old_value) - static_cast<double>(new_value);
    dc = 0;
  } else {
    delta = static_cast<double>(old_value);
    dc = -1;
  }
  for_column_entries(lp, col, [&](int32_t r, double a) {
    if (!bb_nonzero(a)) return;
    int16_t& flags = lp->row_flags[r];
    if ((flags & (BB_ROW_STALE | BB_ROW_DROPPED)) || lp->row_sense[r] == BB_SENSE_FREE) return;
    const double t = a * delta;
    // Rows whose type is in the trusted class for activities are exempt from the doubt flag; the
    // double-bound update makes no such exception.
    if (new_finite && !bblpdata_trusted_class(lp->row_type[r], BB_TRUST_ACTIVITY) &&
        ((delta > kDoubtStep && bb_fractional(std::fabs(t))) || std::fabs(a) > kDoubtCoef))
      flags |= BB_ROW_DOUBTFUL;
    // The row is marked but this step is still added below. The early return above keeps stale
    // rows away from here, so a row is not counted again while it is stale.
    if (new_finite && std::fabs(t) > kCancelTerm) {
      ++lp->stale_rows;
      flags |= BB_ROW_STALE;
    }
    const bool min_side = is_lower ? a > 0 : a < 0;
    if (min_side) {
      lp->rhs_minus_min[r] += t;
      lp->min_finite[r] += dc;
    } else {
      lp->rhs_minus_max[r] += t;
      lp->max_finite[r] += dc;
    }
  });

  const double c = bblpdata_objective_coef(lp, col);
  // Unlike the double version, a stale objective is left before the update is counted.
  if (!(std::fabs(c) > lp->zero_tol) || (lp->obj_flags & BB_ROW_STALE)) return;
  ++lp->obj_updates;
  if (lp->obj_updates > std::max(lp->obj_nnz / 4, kObjUpdateCap) &&
      (is_lower || lp->obj_nnz > kIntUpperCountMinNnz))
    lp->obj_flags |= BB_ROW_STALE;
  const double t = c * delta;
  if (new_finite &&
      ((delta > kDoubtStep && bb_fractional(std::fabs(t))) || std::fabs(c) > kDoubtCoef))
    lp->obj_flags |= BB_ROW_DOUBTFUL;
  if (lp->obj_flags & BB_ROW_STALE) return;
  if (new_finite && std::fabs(t) > kIntObjTerm) lp->obj_flags |= BB_ROW_STALE;
  const bool min_side = is_lower ? c > 0 : c < 0;
  if (min_side) {
    lp->obj_rhs_minus_min += t;
    lp->obj_min_finite += dc;
  } else {
    lp->obj_rhs_minus_max += t;
    lp->obj_max_finite += dc;
  }
}

}  // namespace

// Call once per lower-bound change, with old_value being the bound the sums currently reflect; a
// wrong old value leaves a lasting error in the rows that are not recomputed.
void bblpdata_change_lower(BbLpData* lp, int32_t col, double old_value, double new_value) {
  change_double(lp, col, old_value, new_value, true);
}

void bblpdata_change_upper(BbLpData* lp, int32_t col, double old_value, double new_value) {
  change_double(lp, col, old_value, new_value, false);
}

void bblpdata_change_int_lower(BbLpData* lp, int32_t col, int32_t old_value, int32_t new_value) {
  change_int(lp, col, old_value, new_value, true);
}

void bblpdata_change_int_upper(BbLpData* lp, int32_t col, int32_t old_value, int32_t new_value) {
  change_int(lp, col, old_value, new_value, false);
}

// Tests each row's activity range against its right-hand side. Returns 0 if no tested row is
// infeasible, else ~i for the first such row, which is negative even for row 0: row 0 gives -1,
// row 4 gives -5, and ~ recovers the index. marks[i] becomes 1 for rows that are free, dropped or
// redundant. On an infeasible row the marks of later rows are not written.
int32_t bblpdata_check_rows(BbLpData* lp, double tol, int32_t* marks) {
  const int32_t m = lp->nrows;
  const double* b = lp->model_back != nullptr ? lp->model_back->rhs : nullptr;
  for (int32_t i = 0; i < m; ++i) {
    if (marks != nullptr) marks[i] = 0;
    if (lp->row_sense[i] == BB_SENSE_FREE || (lp->row_flags[i] & BB_ROW_DROPPED)) {
      // Free rows get the dropped flag here, so from now on the updates skip them for that reason
      // as well.
      lp->row_flags[i] |= BB_ROW_DROPPED;
      if (marks != nullptr) marks[i] = 1;
      continue;
    }
    // The sums of these rows cannot be relied on. They are passed over unmarked, so a result of 0
    // says nothing about them.
    if (lp->row_flags[i] & (BB_ROW_STALE | BB_ROW_NONLINEAR)) continue;
    const double bi = b != nullptr ? b[i] : 0.0;
    // Turns the stored differences back into activities. These are true bounds only if all terms
    // on that side are finite, which min_all and max_all check.
    const double minact = bi - lp->rhs_minus_min[i];
    const double maxact = bi - lp->rhs_minus_max[i];
    const int32_t nnz = lp->row_nnz[i];
    const bool min_all = lp->min_finite[i] == nnz;
    const bool max_all = lp->max_finite[i] == nnz;
    bool infeasible = false;
    if (lp->row_sense[i] == BB_SENSE_E) {
      // An equality needs b within the activity range, and the range itself must not be reversed,
      // as it would be with crossed column bounds.
      infeasible = min_all && max_all &&
                   (maxact < minact - tol || minact > bi + tol || maxact < bi - tol);
    } else if (lp->row_sense[i] == BB_SENSE_L) {
      // The slack's maximum is the one infinite term of a bounded L row.
      const bool max_but_slack = lp->max_finite[i] == nnz - 1;
      infeasible = (min_all && max_but_slack && maxact < minact - tol) ||
                   (min_all && minact > bi + tol);
      // The row cannot be violated and is marked redundant. For x + y <= 10 with both in [0, 3],
      // nnz is 3 with the slack, max_finite is 2 and maxact is 6, which is below 10.
      if (!infeasible && max_but_slack && maxact < bi - tol && marks != nullptr) marks[i] = 1;
    } else {
      // Any remaining sense is treated as G, with the roles of minimum and maximum swapped against
      // the L case.
      const bool min_but_surplus = lp->min_finite[i] == nnz - 1;
      infeasible = (max_all && min_but_surplus && maxact < minact - tol) ||
                   (max_all && maxact < bi - tol);
      if (!infeasible && min_but_surplus && minact > bi + tol && marks != nullptr) marks[i] = 1;
    }
    if (infeasible) return ~i;
  }
  return 0;
}

// Returns the number of lines logged. The vector number is printed as i and the stored index as j,
// so for a matrix stored by columns i is the column.
int32_t bblpdata_print_large_coefficients(QuorvModel* model, const LMatrix* matrix,
                                          double threshold, uint32_t where) {
  // A diagnostic: one line per large coefficient to the model's log. It
  // never waits for input.
  int32_t lines = 0;
  if (matrix == nullptr) return 0;
  for (int32_t v = 0; v < matrix->nvec; ++v) {
    for (int32_t k = matrix->start[v]; k < matrix->start[v + 1]; ++k) {
      // Without a value array each entry counts as zero and is logged just when the threshold is
      // zero or negative.
      const double a = matrix->value != nullptr ? matrix->value[k] : 0.0;
      if (!(std::fabs(a) >= threshold)) continue;
      char text[128];
      std::snprintf(text, sizeof(text), "\n aij=%e where=%u i=%u j=%u ", a, where,
                    static_cast<unsigned>(v), static_cast<unsigned>(matrix->index[k]));
      bb_log_text(model, text);
      ++lines;
    }
  }
  return lines;
}
