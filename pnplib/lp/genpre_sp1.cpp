// The "sp1" sweeps: one row or one column at a time, the cheap reductions.
// The row sweep removes free, empty and redundant rows, reports infeasible
// ones, fixes the column of a singleton equality row and hands doubleton
// rows on; the column sweep reports crossed bounds, fixes empty and fixed
// columns, reports unbounded empty columns and substitutes implied-free
// column singletons out of the model.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"

int genpre_singleton_implied_flags(const LpPresolveWork* w, int32_t i, double a, double l,
                                   double u);

namespace {


bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}
bool col_integer(const LpPresolveWork* w, int32_t j) {
  return w->int_marks != nullptr && w->int_marks[j] != 0;
}

void recompute(LpPresolveWork* w, int32_t i) {
  bblpdata_recompute_row(w->lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                         nullptr, i, w->col_nrows);
}

enum class RowVerdict { kNone, kInfeasible, kRemove };

// The decisions of the row table from the row's sums; `doubt` gives the
// variant of the doubt check, which uses a tenth of the margin in the last
// test of an inequality and leaves empty and free rows alone.
RowVerdict row_verdict(const LpPresolveWork* w, int32_t i, bool doubt) {
  const BbLpData* lp = w->lp;
  const double eF = w->feas_tol, eA = lp->zero_tol;
  // An inequality row counts its logical slack in N, and that slack is infinite on one side. For x
  // + y <= 10 with x and y in [0, 4], N is 3, cLo 3, cHi 2, rLo is 10 and rHi is 10 - 8 = 2.
  const int32_t N = lp->row_nnz[i], cLo = lp->min_finite[i], cHi = lp->max_finite[i];
  const double rLo = lp->rhs_minus_min[i], rHi = lp->rhs_minus_max[i];
  const int32_t sense = lp->row_sense[i];
  const double rhs = w->row_rhs[i];
  if (!doubt) {
    if (sense == BB_SENSE_FREE) return RowVerdict::kRemove;
    const bool empty = sense == BB_SENSE_E ? N == 0 : N == 1;
    if (empty) {
      const bool bad = sense == BB_SENSE_E   ? std::fabs(rhs) > eF
                       : sense == BB_SENSE_L ? rhs < -eF
                                             : rhs > eF;
      return bad ? RowVerdict::kInfeasible : RowVerdict::kRemove;
    }
  } else if (sense == BB_SENSE_FREE) {
    return RowVerdict::kNone;
  }
  const double last = doubt ? eF / 10 : eF;
  if (sense == BB_SENSE_E) {
    if (cLo != N || cHi != N) return RowVerdict::kNone;
    // rLo below 0 means that the smallest activity already exceeds the right-hand side, rHi above
    // 0 that the largest falls short: x + y = 10 with both in [0, 4] has rHi = 2 and is
    // infeasible.
    if (rLo < rHi - eF || rLo < -eF || rHi > eF) return RowVerdict::kInfeasible;
    if (std::fabs(rLo - rHi) < eA) {
      if (doubt) return RowVerdict::kRemove;
      // With a basis the row may go only if it is basic; taking out a nonbasic row would leave
      // more basic entries than rows.
      if (w->start_basis == nullptr || *genpre_row_status(const_cast<LpPresolveWork*>(w), i) >= 0)
        return RowVerdict::kRemove;
    }
    return RowVerdict::kNone;
  }
  if (sense == BB_SENSE_L) {
    if (cLo == N && cHi == N - 1 && rLo < rHi - eF) return RowVerdict::kInfeasible;
    if (cLo == N && rLo < -eF) return RowVerdict::kInfeasible;
    if (cLo == N && cHi == N - 1 && std::fabs(rLo - rHi) < eA) return RowVerdict::kRemove;
    if (cHi == N - 1 && rHi > -last) return RowVerdict::kRemove;
    return RowVerdict::kNone;
  }
  // The >= tests mirror those for <=, since the logical slack is now infinite on the minimum side:
  // x + y >= 3 with both in [2, 4] has rLo = 3 - 4 = -1 and is redundant.
  if (cLo == N - 1 && cHi == N && rLo < rHi - eF) return RowVerdict::kInfeasible;
  if (cHi == N && rHi > eF) return RowVerdict::kInfeasible;
  if (cHi == N && cLo == N - 1 && std::fabs(rLo - rHi) < eA) return RowVerdict::kRemove;
  if (cLo == N - 1 && rLo < last) return RowVerdict::kRemove;
  return RowVerdict::kNone;
}

// Mode of the evaluation callback that asks for a row's value.
constexpr int kFdeValue = 1;

// A nonlinear row whose nonlinear columns are all fixed becomes linear: an
// inequality first gets its slack column, then the row's nonlinear part,
// evaluated with the fixed columns at their values and every live column at
// 0, moves into the right-hand side. 1 done, 0 the row stays nonlinear, -1
// the evaluation failed, 3 out of memory.
int linearize_fixed_row(LpPresolveWork* w, PresolveRecord* record, PassEnv* env, int32_t i) {
  BbLpData* lp = w->lp;
  QuorvModel* model = w->model;
  if (lp->row_sense[i] != BB_SENSE_E) {
    const int r = genpre_add_row_slack_column(w, record, env->counts, i);
    if (r != 1) return r;
  }
  if (model->fdeFunc == nullptr) return 0;
  // The pattern is built on first need and kept on the model, so later rows reuse it.
  if (model->rowMatrix == nullptr) {
    int err = 0;
    model->rowMatrix = lmatrix_from_model_nlp(model, 0, &err);
    if (model->rowMatrix == nullptr) return PASS_OUT_OF_MEMORY;
  }
  const LMatrix* pattern = model->rowMatrix;
  double* point = env->point;
  std::fill(point, point + w->orig_cols, 0.0);
  if (i < pattern->nvec) {
    for (int32_t k = pattern->start[i]; k < pattern->start[i + 1]; ++k) {
      const int32_t j = pattern->index[k];
      // A negative row count marks a removed column, whose value is its working lower bound.
      if (w->col_nrows[j] < 0) point[j] = w->col_lower[j];
    }
  }
  double value = 0.0;
  int errors = 0;
  model->fdeFunc(model, model->fdeData, 0, i, kFdeValue, point, 1, nullptr, 0, &value, nullptr,
                 &errors);
  if (errors != 0) return -1;
  // With x = 2 and y = 3 fixed, x*y + z = 10 evaluates to 6 at z = 0, which leaves z = 4.
  w->row_rhs[i] -= value;
  // The flag goes before the sums are recomputed, and the sweep then treats the row as linear in
  // the same turn.
  lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_NONLINEAR);
  if (lp->row_nonlinear != nullptr) lp->row_nonlinear[i] &= ~BB_ROW_NONLINEAR;
  recompute(w, i);
  return 1;
}

}  // namespace

// Returns 0 for no change, 1 for a change and 2 when a column was fixed, merged or eliminated,
// which may open up more in another sweep; an infeasible row gives -1.
int genpre_reduce_rows(LpPresolveWork* w, PresolveRecord* record, PassEnv* env, int firstSweep,
                       int rowTestsOnly, int allowDoubletons) {
  BbLpData* lp = w->lp;
  const int32_t m = lp->nrows;
  const double eZ = w->zero_tol;
  int changed = 0, again = 0;
  for (int32_t i = 0; i < m; ++i) {
    if ((lp->row_flags[i] & BB_ROW_NONLINEAR) && !(lp->row_flags[i] & BB_ROW_DROPPED) &&
        record->nl_row_counts != nullptr && record->nl_row_counts[i] == 0 &&
        lp->row_sense[i] != BB_SENSE_FREE) {
      const int r = linearize_fixed_row(w, record, env, i);
      if (r == -1 || r == PASS_OUT_OF_MEMORY) return r;
      if (r == 1) changed = 1;
    }
    if (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    // When the sums as they stand already point to a verdict, the row is recomputed before it is
    // acted on, as a guard against rounding gathered over bound changes. The smaller margin keeps
    // this extra work to the clearer cases.
    if (!(lp->row_flags[i] & BB_ROW_STALE) && row_verdict(w, i, true) != RowVerdict::kNone)
      lp->row_flags[i] |= BB_ROW_STALE;
    if (lp->row_flags[i] & BB_ROW_STALE) recompute(w, i);
    const RowVerdict v = row_verdict(w, i, false);
    if (v == RowVerdict::kInfeasible) return -1;
    if (v == RowVerdict::kRemove) {
      if (genpre_remove_row(i, w, record, env->counts, 1) == 0) return PASS_OUT_OF_MEMORY;
      changed = 1;
      continue;
    }
    const int32_t N = lp->row_nnz[i];
    const LMatrix* rm = lp->row_matrix;
    if (N == 1 && lp->row_sense[i] == BB_SENSE_E) {
      if (rowTestsOnly) continue;
      int32_t j = -1;
      const int res = genpre_fix_singleton_row(w, record, env->counts, i, &j);
      if (res < 0 || res == PASS_OUT_OF_MEMORY) return res;
      if (res == 1) changed = again = 1;
      continue;
    }
    // The costlier reductions wait for a later sweep, after the cheap ones have run over the whole
    // model.
    if (firstSweep || rowTestsOnly) continue;
    if (N == 2 && allowDoubletons && (w->level & PRELEVEL_ELIMINATE)) {
      const int r = genpre_process_doubleton_row(w, w->params, env->counts, record, i);
      if (r < 0 || r > 2) return r;
      if (r != 0) {
        changed = again = 1;
        continue;
      }
    }
    if (N >= 2) {
      // These columns stand in row i alone and are continuous, linear and not fixed, so they can
      // stand in for one another there; a merge needs at least two.
      int32_t count = 0;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        const int32_t c = rm->index[k];
        if (rm->value[k] == 0.0 || w->col_nrows[c] != 1) continue;
        if (!(std::fabs(w->col_lower[c] - w->col_upper[c]) > eZ)) continue;
        if (col_nonlinear(lp, c) || col_integer(w, c)) continue;
        env->list[count++] = c;
      }
      if (count >= 2) {
        const int r = genpre_merge_singleton_columns(w, record, env->counts, count, env->list);
        if (r < 0 || r > 2) return r;
        if (r != 0) changed = again = 1;
      }
    }
  }
  return changed + again;
}

// Error returns encode the column: with n = 10, column 3 gives -4 for crossed bounds and -14 for
// an unbounded empty column, so the two ranges do not overlap.
int genpre_reduce_columns(LpPresolveWork* w, PresolveRecord* record, PassEnv* env,
                          int firstSweep) {
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols;
  const double eF = w->feas_tol, eZ = w->zero_tol;
  const double s = lp->sense_mult;
  int changed = 0, again = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (w->col_nrows[j] < 0) continue;
    const double l = w->col_lower[j], u = w->col_upper[j];
    if (u < l - eF) return -1 - j;
    // Bounds crossed within the tolerance meet halfway instead of counting as infeasible.
    if (u < l) {
      const double mid = (l + u) / 2;
      bblpdata_change_upper(lp, j, u, mid);
      bblpdata_change_lower(lp, j, l, mid);
      w->col_lower[j] = w->col_upper[j] = mid;
    }
    const bool plain = !col_nonlinear(lp, j) && !col_integer(w, j);
    if (w->col_nrows[j] == 0 && plain) {
      const double lo = w->col_lower[j], up = w->col_upper[j], c = w->cost[j];
      double v;
      // Without a cost the finite bound nearer to 0 is taken, so [-5, 3] gives 3 and a free column
      // 0.
      if (c == 0.0) {
        if (lo > -BB_INF || up < BB_INF)
          v = std::fabs(lo) < std::fabs(up) ? lo : up;
        else
          v = 0.0;
      } else if (s * c < 0) {
        // Raising the column improves the objective, so it goes to its upper bound; minimising -2x
        // over [0, 5] gives 5. With no upper bound the model is unbounded unless the cost is below
        // the zero tolerance.
        if (up >= BB_INF) {
          if (std::fabs(c) >= eZ) return -1 - (n + j);
          v = lo > -BB_INF ? lo : 0.0;
        } else {
          v = up;
        }
      } else {
        if (lo <= -BB_INF) {
          if (std::fabs(c) >= eZ) return -1 - (n + j);
          v = up < BB_INF ? up : 0.0;
        } else {
          v = lo;
        }
      }
      // No row holds this column, so no row sums need to change. The removal call gets the former
      // bounds as lo and up.
      w->col_lower[j] = w->col_upper[j] = v;
      if (genpre_remove_fixed_column_from_matrix(w, record, j, env->counts, -1, -1, lo, up, 0,
                                                 -1) == 0)
        return PASS_OUT_OF_MEMORY;
      changed = 1;
      continue;
    }
    if (w->col_nrows[j] == 1 && !firstSweep && w->col_lower[j] != w->col_upper[j] && plain) {
      int32_t r = -1;
      double a = 0.0;
      const bool found = genpre_first_col_entry(w, j, &r, &a);
      const double c = w->cost[j];
      if (found && (lp->row_flags[r] & BB_ROW_NONLINEAR) && lp->row_sense[r] == BB_SENSE_E &&
          std::fabs(c) > w->aij_tol) {
        // The singleton's cost decides which side of the nonlinear equality
        // binds at an optimum: the other side is dropped.
        if (s * c >= 0 && w->col_lower[j] <= -BB_INF) {
          // Take x + y*y = 4 with x minimised and no lower bound: pushing x down lowers the row,
          // so >= 4 is the side that stops it.
          lp->row_sense[r] = a <= 0 ? BB_SENSE_L : BB_SENSE_G;
          changed = 1;
        } else if (s * c < 0 && w->col_upper[j] >= BB_INF) {
          lp->row_sense[r] = a <= 0 ? BB_SENSE_G : BB_SENSE_L;
          changed = 1;
        }
      } else if (found && !(lp->row_flags[r] & BB_ROW_NONLINEAR) && std::fabs(a) > eZ) {
        if (lp->row_flags[r] & BB_ROW_STALE) recompute(w, r);
        const int f = genpre_singleton_implied_flags(w, r, a, w->col_lower[j], w->col_upper[j]);
        // Substitution removes one row and one column, and with a basis one of the two must be
        // basic to keep the basic count equal to the rows.
        const bool basis_allows = w->start_basis == nullptr || w->start_basis[j] >= 0 ||
                                  *genpre_row_status(w, r) >= 0;
        // Bits 2 and 4 together: the row implies both the lower and the upper bound, so the column
        // acts as a free one.
        if (f == 6 && basis_allows) {
          if (genpre_substitute_free_singleton(w, record, env->counts, r, j, a) != 1)
            return PASS_OUT_OF_MEMORY;
          changed = again = 1;
          continue;
        }
        if (lp->row_nnz[r] == 2) {
          const int res = genpre_process_doubleton_row(w, w->params, env->counts, record, r);
          if (res < 0 || res > 2) return res;
          if (res != 0) changed = again = 1;
        }
      }
    }
    // The doubleton step may have removed the column, so its count is tested again. A basic column
    // stays, since its removal would leave the basis one entry short.
    if (w->col_nrows[j] >= 0 && std::fabs(w->col_lower[j] - w->col_upper[j]) < eZ &&
        !(w->start_basis != nullptr && w->start_basis[j] >= 0)) {
      if (genpre_remove_fixed_column_from_matrix(w, record, j, env->counts, -1, -1,
                                                 w->col_lower[j], w->col_upper[j], 0, -1) == 0)
        return PASS_OUT_OF_MEMORY;
      changed = again = 1;
    }
  }
  return changed + again;
}
