// Lifting of the probed column into rows that one side of the probe leaves
// slack: the row keeps its meaning at the other side's value of the column
// and loses the slack at this side's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

constexpr double kLargeCoefficient = 1e8;
// Leaves the stored count within the range of int8_t, whose largest value is 127.
constexpr int32_t kCountCap = 126;

// Without a col_probe array this does nothing, and reducible then answers false.
void mark_reducible(MipPresolveWork* work, int32_t j) {
  if (work->col_probe != nullptr) work->col_probe[PROBE_STATE_BYTES * j] |= PROBE_REDUCIBLE;
}
bool reducible(const MipPresolveWork* work, int32_t j) {
  return work->col_probe != nullptr &&
         (work->col_probe[PROBE_STATE_BYTES * j] & PROBE_REDUCIBLE) != 0;
}
// The byte after the column's flag byte. There is no null test here, so col_probe must exist,
// which probe_lift_into_redundant_rows checks first.
int8_t* count_byte(MipPresolveWork* work, int32_t j) {
  return reinterpret_cast<int8_t*>(work->col_probe + PROBE_STATE_BYTES * j + 1);
}

// Both stored sums are the right side minus an activity, so they must move by the same x as the
// right side or they no longer match it.
void shift_row(MipPresolveWork* work, int32_t r, double x) {
  work->row_rhs[r] += x;
  work->lp->rhs_minus_max[r] += x;
  work->lp->rhs_minus_min[r] += x;
}

// Each coefficient is held in both the row and the column matrix, and the two must agree. Writing
// 0.0 leaves the slot in place; the nonzero test makes later searches pass over it.
void write_entry(BbLpData* lp, int32_t r, int32_t j, double v) {
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == j && bb_nonzero(rm->value[e])) {
      rm->value[e] = v;
      break;
    }
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
    if (cm->index[e] == r && bb_nonzero(cm->value[e])) {
      cm->value[e] = v;
      break;
    }
}

// Counts only the places behind the last vector, not gaps between vectors.
int32_t free_places(const LMatrix* m) { return m->nnz_cap - m->start[m->nvec]; }

}  // namespace

// Adds g to the coefficient of j in row r and x to its right side. Returns 0 if the matrix is
// unchanged, 1 if an existing entry changed, 2 if it cancelled out, and -2 if a new entry was only
// counted. A new entry is never inserted here, only put in the batch.
int probe_add_lifted_coefficient(MipPresolveWork* work, const MipParamBlock* params,
                                 PresolveCounts* counts, double g, int32_t j, int32_t r, double x,
                                 int apply, int32_t* change_flags, int32_t* counting,
                                 int32_t* batch_count, ProbeLiftRecord* batch) {
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t sense = lp->row_sense[r];
  // The |sense| is taken off row_nnz before the comparison, so a row with at most one term left
  // after that is not lifted.
  if (lp->row_nnz[r] - std::abs(sense) <= 1) return 0;
  const double tol2 = std::max(100.0 * params->feasTol, 1e-5);
  double a = 0.0;
  bool found = false;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == j && bb_nonzero(rm->value[e])) {
      a = rm->value[e];
      found = true;
      break;
    }
  const int32_t cls = lp->row_type[r];
  if (found) {
    // Rows of these types keep their existing coefficients, and a switch row accepts a change only
    // if its right side stays put.
    if (cls == RC_GUB || cls == RC_GLB || cls == RC_GUB_REV || cls == RC_GLB_REV) return 0;
    if (cls == RC_SWITCH && x != 0.0) return 0;
    const double c = a + g;
    if (std::fabs(c) > kLargeCoefficient) return 0;
    // A dry run records that the column could be reduced and touches neither the row nor its sums.
    if (apply == 0) {
      mark_reducible(work, j);
      return 0;
    }
    const BbIpData* ip = work->intdata;
    const BbBounds bounds{work->col_lower, work->col_upper, ip->col_to_int, ip->int_lower,
                          ip->int_upper};
    const BbBound b = bounds.of(j);
    int result;
    // A sum below zeroTol is treated as a cancelled entry: a = 3 with g = -3 removes the term
    // instead of storing a zero coefficient.
    if (std::fabs(c) >= params->zeroTol) {
      mippresl_update_activity_bounds(lp, r, a, c, b.l, b.u, b.lf ? 1 : 0, b.uf ? 1 : 0);
      write_entry(lp, r, j, c);
      result = 1;
    } else {
      // Tested before the decrement, so a count of 2 raises the flag as the column falls to one
      // row.
      if (work->col_nrows[j] <= 2) *change_flags |= PROBE_COLUMN_SHRANK;
      --work->col_nrows[j];
      mippresl_remove_activity_term(lp, r, a, b.l, b.u, b.lf ? 1 : 0, b.uf ? 1 : 0);
      write_entry(lp, r, j, 0.0);
      --counts->nonzeros;
      if (lp->row_nnz[r] - std::abs(sense) <= 1) *change_flags |= PROBE_ROW_SHRANK;
      result = 2;
    }
    shift_row(work, r, x);
    if (cls != RC_KNAP && cls != RC_SWITCH) lp->row_type[r] = RC_MIXED;
    return result;
  }
  if (cls == RC_DISAGG || cls == RC_SWITCH || cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE)
    return 0;
  // A new entry has to be worth its place: with feasTol at 1e-6, anything smaller than 1e-4 is
  // refused.
  if (std::fabs(g) < tol2 || std::fabs(g) > kLargeCoefficient) return 0;
  if (apply == 0) {
    mark_reducible(work, j);
    if (counting != nullptr) {
      ++*counting;
      return -2;
    }
    return 0;
  }
  if (counting != nullptr) {
    ++*counting;
    return -2;
  }
  // The batch keeps the first candidates of a call.
  if (*batch_count < PROBE_LIFT_BATCH) batch[(*batch_count)++] = ProbeLiftRecord{j, r, g, x};
  return 0;
}

// Finds the slack that the probe side leaves in row r and turns it into a coefficient change g and
// a right side shift x. Only L and G rows qualify, as an equality has no slack to give away.
int probe_lifting_coefficient(MipPresolveWork* work, int32_t r, const MipParamBlock* params,
                              PresolveCounts* counts, int32_t j, int side_up, int32_t L,
                              int32_t U, const double* lower, const double* upper, int apply,
                              int32_t* change_flags, int32_t* counting, int32_t* batch_count,
                              ProbeLiftRecord* batch) {
  BbLpData* lp = work->lp;
  const int16_t flags = lp->row_flags[r];
  const int32_t sense = lp->row_sense[r];
  if ((flags & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) return 0;
  if (sense != BB_SENSE_L && sense != BB_SENSE_G) return 0;
  const BbIpData* ip = work->intdata;
  auto recompute = [&] {
    bblpdata_recompute_row(lp, work->row_rhs, lower, upper, ip->col_to_int, ip->int_lower,
                           ip->int_upper, r, work->col_nrows);
  };
  auto slack = [&](double* s) {
    // The slack s is positive for an L row and negative for a G row, and its sign carries over
    // into g. The finite count must be exactly one below row_nnz, or the sum does not bound the
    // activity.
    if (sense == BB_SENSE_L) {
      *s = lp->rhs_minus_max[r];
      return *s > params->feasTol && lp->max_finite[r] == lp->row_nnz[r] - 1;
    }
    *s = lp->rhs_minus_min[r];
    return *s < -params->feasTol && lp->min_finite[r] == lp->row_nnz[r] - 1;
  };
  double s = 0.0;
  // Stale sums are always rebuilt. Doubtful ones are rebuilt only for the types selected below,
  // and only if they show slack, since without it the row is dropped anyway. The slack is then
  // read again from the fresh sums.
  if ((flags & BB_ROW_STALE) != 0) {
    recompute();
  } else if ((flags & BB_ROW_DOUBTFUL) != 0) {
    const int32_t cls = lp->row_type[r];
    const bool even_untrusted = cls % 2 == 0 && cls != RC_GLB && cls != RC_PLANTLOC &&
                                cls != RC_BOTH_SIGNS && cls != RC_GLB_REV && cls != RC_GINVAR;
    if (even_untrusted && slack(&s)) recompute();
  }
  if (!slack(&s)) return 0;
  // Converting to double before subtracting avoids integer overflow for wide ranges, and the floor
  // of 1 keeps the division defined when L equals U.
  const double d = std::max(static_cast<double>(U) - static_cast<double>(L), 1.0);
  // Take a row <= 10 with slack 4 and bounds 0 and 1. Side up gives g = 4, x = 0: the rest stays
  // <= 10 at 0 and becomes <= 6 at 1. Side down gives g = -4, x = -4: the rest is <= 6 at 0 and
  // still <= 10 at 1.
  const double g = side_up != 0 ? s / d : -s / d;
  const double x = side_up != 0 ? g * static_cast<double>(L) : g * static_cast<double>(U);
  return probe_add_lifted_coefficient(work, params, counts, g, j, r, x, apply, change_flags,
                                      counting, batch_count, batch);
}

// All records must belong to the column of the first one, because room and bounds are taken for
// that column once. A return of 0 can come after some records are already in.
int probe_insert_lifted_batch(MipPresolveWork* work, PresolveCounts* counts, int32_t n,
                              const ProbeLiftRecord* batch) {
  BbLpData* lp = work->lp;
  if (n <= 0) return 1;
  // Both matrices need n places at the end before anything is inserted.
  if (free_places(lp->row_matrix) < n || free_places(lp->col_matrix) < n) return 0;
  const int32_t j = batch[0].col;
  if (mippresl_make_room_in_column(lp, work->col_nrows, j, n, n) == 0) return 0;
  const BbIpData* ip = work->intdata;
  const BbBounds bounds{work->col_lower, work->col_upper, ip->col_to_int, ip->int_lower,
                        ip->int_upper};
  const BbBound b = bounds.of(j);
  for (int32_t k = 0; k < n; ++k) {
    const ProbeLiftRecord& rec = batch[k];
    const int32_t r = rec.row;
    if (mippresl_make_room_in_row(lp, work->col_nrows, r, 1) == 0) return 0;
    // The right side is shifted only after the insertion succeeded, so a failure never leaves a
    // row with its shift but without its coefficient.
    if (probe_insert_coefficient(work, counts, j, rec.g, r, b.lf ? 1 : 0, b.uf ? 1 : 0,
                                 work->col_lower, work->col_upper) == 0)
      return 0;
    shift_row(work, r, rec.x);
    const int32_t cls = lp->row_type[r];
    // A row keeps its type only if the new term fits it; an IKNAP row, for example, accepts a
    // coefficient of 1 or -1 but becomes RC_MIXED with 2.
    const bool keeps = cls == RC_KNAP || cls == RC_GUB || cls == RC_GUB_REV ||
                       ((cls == RC_IKNAP || cls == RC_BOTH_SIGNS) && std::fabs(rec.g) == 1.0) ||
                       (cls == RC_GLB && rec.g == 1.0 && rec.x == 0.0) ||
                       (cls == RC_GLB_REV && rec.g == -1.0 && rec.x == 0.0);
    if (!keeps) lp->row_type[r] = RC_MIXED;
  }
  return 1;
}

int probe_lift_into_redundant_rows(MipPresolveWork* work, int32_t nrows, const int32_t* rows,
                                   const MipParamBlock* params, PresolveCounts* counts, int32_t j,
                                   int side_up, int32_t L, int32_t U, const double* lower,
                                   const double* upper, int apply, int32_t* change_flags,
                                   int32_t allowance, int16_t* row_probe_fail) {
  if (work->col_probe == nullptr) return 0;
  int8_t* count = count_byte(work, j);
  // The byte holds a count plus one, with 0 meaning not yet counted. At 10, an allowance of 4
  // gives 8 < 9 and the column is skipped, while an allowance of 5 lets it through.
  if (*count != 0 && 2 * allowance < *count - 1) return 0;
  // The first call for a column only counts the new entries it would need, though with apply set
  // it still changes coefficients that already exist.
  const bool counting_mode = *count == 0;
  int32_t counted = 0, failures = 0, batch_n = 0;
  ProbeLiftRecord batch[PROBE_LIFT_BATCH];
  int best = 0;
  BbLpData* lp = work->lp;
  for (int32_t k = 0; k < nrows; ++k) {
    const int32_t r = rows[k];
    const int32_t before = lp->row_nnz[r];
    const int res = probe_lifting_coefficient(work, r, params, counts, j, side_up, L, U, lower,
                                              upper, apply, change_flags,
                                              counting_mode ? &counted : nullptr, &batch_n, batch);
    // Starting from 0 keeps the -2 of counted rows out of the return value.
    best = std::max(best, res);
    if (res < 0) {
      if (row_probe_fail != nullptr && row_probe_fail[r] < INT16_MAX) ++row_probe_fail[r];
      ++failures;
    } else if (row_probe_fail != nullptr && row_probe_fail[r] > 0 && lp->row_nnz[r] > before) {
      --row_probe_fail[r];
    }
    // Outside counting mode a dry run needs just one hit, so it stops once the column is marked,
    // even if the mark dates from an earlier call. Counting has to see every row.
    if (!counting_mode && apply == 0 && reducible(work, j)) break;
  }
  // The extra 1 separates a column counted with no new entries from one not counted yet.
  if (counting_mode) *count = static_cast<int8_t>(std::min(failures + 1, kCountCap));
  if (batch_n > 0) {
    const LMatrix* cm = lp->col_matrix;
    // Slots of the column that hold no live entry, such as those zeroed by earlier cancellations.
    // The batch must fit in these or within the allowance, whichever is larger.
    const int32_t spare = cm->start[j + 1] - cm->start[j] - work->col_nrows[j];
    // Kept so that a failed batch can be told apart from one that inserted some records before it
    // stopped.
    const int32_t nnz_before = counts->nonzeros;
    const bool fits = batch_n <= std::max(spare, allowance);
    if (fits && probe_insert_lifted_batch(work, counts, batch_n, batch) == 1) {
      *count = static_cast<int8_t>(std::min(std::max(*count - batch_n, 1), kCountCap));
      if (row_probe_fail != nullptr)
        for (int32_t k = 0; k < batch_n; ++k)
          if (row_probe_fail[batch[k].row] > 0) --row_probe_fail[batch[k].row];
      return 2;
    }
    *count = static_cast<int8_t>(std::min(batch_n + 1, kCountCap));
    // Records inserted before the room ran out stay, each complete.
    if (counts->nonzeros != nnz_before) return 2;
  } else if (apply == 1) {
    *count = 1;
  }
  return best;
}
