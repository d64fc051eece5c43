// The "spb" bound pass and the driver that alternates it with the "sp1"
// sweeps. The bound pass fixes columns whose bounds, tightened by the bounds
// their rows imply, meet; with a basis in the frame it looks for forcing
// rows instead: rows whose activity limits pin every column to a bound.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {


bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

// The row sums need the old bound as well as the new, so they are updated before the working bound
// is overwritten.
void set_lower(LpPresolveWork* w, int32_t j, double v) {
  bblpdata_change_lower(w->lp, j, w->col_lower[j], v);
  w->col_lower[j] = v;
}
void set_upper(LpPresolveWork* w, int32_t j, double v) {
  bblpdata_change_upper(w->lp, j, w->col_upper[j], v);
  w->col_upper[j] = v;
}

// The implied bounds of column j and the tests shared by both bound passes.
struct Implied {
  double U, L;
  int32_t upImp, loImp, loRow, upRow;
  bool upSide, loSide;  // finite or tightened
};

// 0 nothing to do, 1 usable, -1 infeasible.
int implied_bounds(LpPresolveWork* w, int32_t j, Implied* im) {
  int32_t doubtful = 0;
  genpre_column_bounds_from_rows(j, w, &im->U, &im->L, &im->upImp, &im->loImp, &im->loRow,
                                 &im->upRow, &doubtful, 0);
  if (!im->upImp && !im->loImp) return 0;
  const bool upFinite = w->col_upper[j] < BB_INF_SUMS, loFinite = w->col_lower[j] > -BB_INF_SUMS;
  im->upSide = upFinite || im->upImp;
  im->loSide = loFinite || im->loImp;
  // The lower side is required here; callers test upSide themselves before they use U.
  if (!im->loSide) return 0;
  // The tolerance grows with the bound: for U = 99 and feas_tol = 1e-6, L may exceed U by 1e-4
  // before the column counts as infeasible.
  if (im->upSide && im->L > im->U + (std::fabs(im->U) + 1) * w->feas_tol) return -1;
  return 1;
}

}  // namespace

// Logs one line for a finished pass, copies the counts into the model and polls for a stop; 0
// means go on.
int genpre_pass_log(PassEnv* env, const char* label, int32_t flag, int32_t timeLimit) {
  QuorvModel* m = env->model;
  const PresolveCounts* c = env->counts;
  if (env->printLevel != 0 && m->logDispatch != nullptr) {
    char line[256];
    const double secs = timer_hundredths(timer_diff(timer_now(), env->start)) / 100.0;
    std::snprintf(line, sizeof line, "\n %s      %6u     %6u     %8u      %.2f", label,
                  static_cast<unsigned>(c->rows), static_cast<unsigned>(c->cols),
                  static_cast<unsigned>(c->nonzeros), secs);
    m->logDispatch(m, line, m->logData);
  }
  if (flag != 0) ++m->presolvePasses;
  m->presolveCount5 = flag;
  m->presolveCounts[0] = c->rows;
  m->presolveCounts[1] = c->cols;
  m->presolveCounts[2] = c->nonzeros;
  m->presolveCounts[3] = c->int_cols;
  if (m->presolveRunning == 1) {
    const int r = runctl_check_progress(m, env->start, timeLimit, 12, 1);
    if (r < 0) return PASS_STOP_INTERRUPT;
    if (r > 0) return PASS_STOP_TIME;
  }
  return 0;
}

int genpre_fix_forcing_rows(LpPresolveWork* w, PresolveRecord* record, PassEnv* env) {
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  const double eF = w->feas_tol, eZ = w->zero_tol;
  // One list serves four arrays: with n = 4 and m = 3, forced takes 0 to 3, rows 4 to 6, marks 7
  // to 10 and queue 11 to 14, so it needs 3n + m places.
  int32_t* forced = env->list;
  int32_t* rows = env->list + n;
  int32_t* marks = env->list + n + m;
  int32_t* queue = env->list + 2 * n + m;
  double* values = env->point;
  int32_t queued = 0;
  for (int32_t j = 0; j < n; ++j) marks[j] = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (w->col_nrows[j] < 0 || !(std::fabs(w->col_lower[j] - w->col_upper[j]) > eZ)) continue;
    queue[queued++] = j;
    marks[j] = 1;
  }
  int result = 0;
  const LMatrix* rm = lp->row_matrix;
  while (queued > 0) {
    const int32_t pos = queued - 1;
    const int32_t j = queue[pos];
    Implied im{};
    int ok = 0;
    // The column may have been removed or fixed since it was queued; then it just leaves the
    // queue.
    if (w->col_nrows[j] >= 0 && std::fabs(w->col_lower[j] - w->col_upper[j]) > eZ) {
      ok = implied_bounds(w, j, &im);
      if (ok < 0) return -1;
    }
    int32_t r = -1;
    // The column is pinned where L and U meet. If both are implied they must come from the same
    // row, which is then the candidate: for x + 2y <= 0 with x, y >= 0, the implied upper bound 0
    // of x meets its lower bound.
    if (ok > 0 && im.upSide && std::fabs(im.U - im.L) < (std::fabs(im.U) + 1) * eZ &&
        (!im.upImp || !im.loImp || im.loRow == im.upRow))
      r = im.loImp ? im.loRow : im.upRow;
    if (r >= 0 && w->start_basis != nullptr) {
      int32_t basic = 0;
      for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
        if (rm->value[k] != 0.0 && w->col_nrows[rm->index[k]] >= 0 &&
            w->start_basis[rm->index[k]] >= 0)
          ++basic;
      // The row takes one basic entry out of the basis when it leaves with its columns, so at most
      // one of its live columns may be basic.
      if (basic > 1) r = -1;
    }
    int32_t nforced = 0;
    if (r >= 0) {
      if (lp->row_flags[r] & BB_ROW_STALE)
        bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                               nullptr, r, w->col_nrows);
      forced[0] = j;
      values[0] = (im.L + im.U) / 2;
      nforced = 1;
      const int32_t N = lp->row_nnz[r];
      for (int32_t k = rm->start[r]; k < rm->start[r + 1] && nforced > 0; ++k) {
        const int32_t c = rm->index[k];
        const double a = rm->value[k];
        if (c == j || a == 0.0 || w->col_nrows[c] < 0) continue;
        // Dividing by so small a coefficient would magnify rounding, so the whole row is given up.
        if (std::fabs(a) < 1e-8) {
          nforced = 0;
          break;
        }
        const double l = w->col_lower[c], u = w->col_upper[c];
        const RowRest rest = genpre_row_rest(lp, r, a, l, u);
        const int32_t cLo = rest.cmin, cHi = rest.cmax;
        const double rLo = rest.rmin, rHi = rest.rmax;
        bool upOk, loOk;
        double up, lo;
        // With a > 0 the rest at its minimum gives the upper bound rLo / a, and a negative
        // coefficient swaps the roles. A limit counts only when the other N - 1 terms are finite.
        // For y in x + 2y <= 0 with x, y >= 0, up is 0 / 2 = 0.
        if (a > 0) {
          upOk = cLo == N - 1; up = rLo / a;
          loOk = cHi == N - 1; lo = rHi / a;
        } else {
          upOk = cHi == N - 1; up = rHi / a;
          loOk = cLo == N - 1; lo = rLo / a;
        }
        double U2 = u, L2 = l;
        // A finite bound gives way only to a tighter one, an infinite one only to an implied value
        // below 1e8.
        if (upOk && ((u < BB_INF_SUMS && up < u) || (u >= BB_INF_SUMS && up < 1e8))) U2 = up;
        if (loOk && ((l > -BB_INF_SUMS && lo > l) || (l <= -BB_INF_SUMS && lo > -1e8))) L2 = lo;
        if (!(U2 < BB_INF_SUMS) || !(L2 > -BB_INF_SUMS)) {
          nforced = 0;
          break;
        }
        if (L2 > U2 + (std::fabs(U2) + 1) * eF) return -1;
        // One column that is not pinned is enough to show that the row is not forcing.
        if (std::fabs(L2 - U2) >= (std::fabs(U2) + 1) * eZ) {
          nforced = 0;
          break;
        }
        forced[nforced] = c;
        values[nforced] = (L2 + U2) / 2;
        ++nforced;
      }
      for (int32_t t = 0; t < nforced; ++t) {
        const int32_t c = forced[t];
        const double l = w->col_lower[c], u = w->col_upper[c], v = values[t];
        // A pinned value must agree with one of the column's own bounds and is then set to it
        // exactly: with a tolerance of 1e-9 and a lower bound of 0, 3e-10 becomes 0. A value
        // strictly between the bounds gives the row up.
        if (l > -BB_INF && std::fabs(v - l) <= (std::fabs(l) + 1) * eZ) {
          values[t] = l;
        } else if (u < BB_INF && std::fabs(v - u) <= (std::fabs(u) + 1) * eZ) {
          values[t] = u;
        } else {
          nforced = 0;
          break;
        }
      }
    }
    if (nforced > 0) {
      // The row is recorded while its columns are still live; the removals below refer to it.
      if (genpre_record_sparse_rows(w, record, r, -1) == 0) return PASS_OUT_OF_MEMORY;
      for (int32_t t = 0; t < nforced; ++t) {
        const int32_t c = forced[t];
        // The former bounds go into the removal call, with the row named only for the side that
        // moved: a column in [0, 5] forced to 0 has upRow = r and loRow = -1.
        const double l = w->col_lower[c], u = w->col_upper[c], v = values[t];
        int32_t loRow = -1, upRow = -1;
        if (w->col_lower[c] < v) {
          set_lower(w, c, v);
          loRow = r;
        }
        if (v < w->col_upper[c]) {
          set_upper(w, c, v);
          upRow = r;
        }
        if (genpre_remove_fixed_column_from_matrix(w, record, c, env->counts, loRow, upRow, l, u,
                                                   0, r) == 0)
          return PASS_OUT_OF_MEMORY;
      }
      if (genpre_remove_row(r, w, record, env->counts, 1) == 0) return PASS_OUT_OF_MEMORY;
      result = 1;
      // The rows of the forced columns, and of every column removed on the
      // way, are looked at again.
      for (int32_t t = 0; t < nforced; ++t) {
        const int32_t c = forced[t];
        const LMatrix* cm = lp->col_matrix;
        int32_t nrows = 0;
        for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k)
          if (cm->value[k] != 0.0 && !(lp->row_flags[cm->index[k]] & BB_ROW_DROPPED))
            rows[nrows++] = cm->index[k];
        // nforced and queued are passed by address, so this call can lengthen both the loop it
        // stands in and the queue.
        const int res = genpre_reduce_short_rows(w, record, w->params, env->counts, nrows, rows,
                                                 &nforced, forced, marks, &queued, queue);
        if (res < 0 || res > 2) return res;
      }
    }
    // j leaves the queue: its slot takes the last entry.
    int32_t at = -1;
    // The calls above may have changed the queue, so j is searched for instead of taken from pos.
    for (int32_t k = queued - 1; k >= 0; --k)
      if (queue[k] == j) {
        at = k;
        break;
      }
    marks[j] = 0;
    if (at >= 0) queue[at] = queue[--queued];
  }
  return result;
}

int genpre_tighten_bounds(LpPresolveWork* w, PresolveRecord* record, PassEnv* env) {
  if (!(w->level & PRELEVEL_BOUNDS)) return 0;
  // With a basis, present or wanted, columns are fixed only together with a whole forcing row; the
  // loop below leaves the row in place.
  if (w->start_basis != nullptr || w->basis_wanted) return genpre_fix_forcing_rows(w, record, env);
  BbLpData* lp = w->lp;
  const double eZ = w->zero_tol;
  int result = 0;
  for (int32_t j = 0; j < lp->ncols; ++j) {
    if (w->col_nrows[j] < 0 || col_nonlinear(lp, j)) continue;
    if (!(std::fabs(w->col_lower[j] - w->col_upper[j]) > eZ)) continue;
    Implied im{};
    const int ok = implied_bounds(w, j, &im);
    if (ok < 0) return -1;
    if (ok == 0 || !im.upSide) continue;
    // Bounds that have moved closer but not met stay as they were; a tightening that fixes nothing
    // is not kept.
    if (!(std::fabs(im.U - im.L) < (std::fabs(im.U) + 1) * eZ)) continue;
    const double l = w->col_lower[j], u = w->col_upper[j];
    const double mid = (im.L + im.U) / 2;
    if (w->col_lower[j] < mid) set_lower(w, j, mid);
    if (w->col_upper[j] > mid) set_upper(w, j, mid);
    if (genpre_remove_fixed_column_from_matrix(w, record, j, env->counts, im.loRow, im.upRow, l,
                                               u, 0, -1) == 0)
      return PASS_OUT_OF_MEMORY;
    result = 1;
  }
  return result;
}

int genpre_singleton_passes(LpPresolveWork* w, PresolveRecord* record, PassEnv* env,
                            int32_t* changed, int32_t* stopCode, int allowDoubletons,
                            int rowsOnly) {
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols;
  *stopCode = 0;
  mippresl_compact_columns(lp, w->col_nrows, 1);
  for (;;) {
    *stopCode = 0;
    bool cycleChanged = false, cycleAgain = false;
    int32_t k = 0;
    int r1 = 0, r2 = 0;
    do {
      r1 = genpre_reduce_rows(w, record, env, k == 0, 0, allowDoubletons);
      genpre_after_pass(w, "sp1 rows");
      // The code -2 stands for unbounded. The bound pass still runs first, so that a model it
      // finds infeasible is reported as that instead.
      if (r1 == -2) {
        const int r = genpre_tighten_bounds(w, record, env);
        if (r < 0) return r;
        if (r == PASS_OUT_OF_MEMORY) return r;
        return -2;
      }
      if (r1 < 0) return r1;
      if (r1 == PASS_OUT_OF_MEMORY) return r1;
      if (r1 >= 1) cycleChanged = true;
      if (r1 == 2) cycleAgain = true;
      r2 = 0;
      if (!rowsOnly) {
        r2 = genpre_reduce_columns(w, record, env, k == 0);
        genpre_after_pass(w, "sp1 columns");
        // Values below -n stand for an unbounded column; crossed bounds give -1 to -n and become a
        // plain -1 further down.
        if (r2 < -n) {
          const int r = genpre_tighten_bounds(w, record, env);
          if (r >= 0 && r <= 2) return -2;
          return r;
        }
        if (r2 < 0) return -1;
        if (r2 == PASS_OUT_OF_MEMORY) return r2;
        if (r2 >= 1) cycleChanged = true;
        if (r2 == 2) cycleAgain = true;
      }
      // After the first round k is 1 and the loop runs again whatever the results, so the
      // reductions held back by firstSweep get their turn.
      ++k;
    } while (k == 1 || r1 == 2 || r2 == 2);
    if (cycleChanged) {
      *stopCode = genpre_pass_log(env, "sp1", PRELEVEL_SINGLETONS, env->timeLimit);
      if (*stopCode != 0) return 0;
    }
    const int r3 = rowsOnly ? 0 : genpre_tighten_bounds(w, record, env);
    genpre_after_pass(w, "spb");
    QuorvModel* m = env->model;
    if (m->presolveRunning == 1) {
      const int p = runctl_check_progress(m, env->start, env->timeLimit, 12, 0);
      if (p != 0) {
        *stopCode = p < 0 ? PASS_STOP_INTERRUPT : PASS_STOP_TIME;
        return 0;
      }
    }
    if (r3 == PASS_OUT_OF_MEMORY) return r3;
    if (r3 < 0) return -1;
    if (r3 > 0) {
      *stopCode = genpre_pass_log(env, "spb", PRELEVEL_BOUNDS, env->timeLimit);
      *changed = 1;
      if (*stopCode != 0) return 0;
      // A fixed column changes its rows, so the sp1 sweeps start over; the rounds go on until the
      // bound pass finds nothing more or a stop is due.
      continue;
    }
    if (cycleChanged || cycleAgain) {
      *changed = 1;
      mippresl_compact_columns(lp, w->col_nrows, 1);
    }
    return 0;
  }
}
