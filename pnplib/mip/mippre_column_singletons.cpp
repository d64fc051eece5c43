// The column pass of the MIP presolve: one walk over the columns in index
// order. Crossing bounds end it, a column in no row goes to the bound its
// cost prefers, and a column in one row goes to the shared singleton step
// (dominated columns, rows made equalities, implied free columns and
// implied slacks), whose two-column equality rows go to the doubleton step.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// A column the cost pushes to a bound of this magnitude is not fixed there:
// the value would swamp the objective's constant and every row the
// postsolve computes from it. It counts as driven without limit.
constexpr double kHugeBound = 1e10;
// A bound at or beyond this magnitude does not exist at all.
constexpr double kAbsentBound = 1e30;

// Fixes a column that lies in no row at v, reporting both bound moves.
void fix_empty_continuous(MipPresolveWork* w, int32_t j, double v) {
  BbLpData* lp = w->lp;
  if (w->col_lower[j] != v) bblpdata_change_lower(lp, j, w->col_lower[j], v);
  if (w->col_upper[j] != v) bblpdata_change_upper(lp, j, w->col_upper[j], v);
  w->col_lower[j] = w->col_upper[j] = v;
}

void fix_empty_integer(MipPresolveWork* w, int32_t j, int32_t q, int32_t v) {
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  if (ip->int_lower[q] != v) bblpdata_change_int_lower(lp, j, ip->int_lower[q], v);
  if (ip->int_upper[q] != v) bblpdata_change_int_upper(lp, j, ip->int_upper[q], v);
  ip->int_lower[q] = ip->int_upper[q] = v;
  w->col_lower[j] = w->col_upper[j] = v;
}

// A column in no live row: PASS_UNCHANGED left alone, PASS_CHANGED fixed and
// removed, PASS_OUT_OF_MEMORY, pass_column_unbounded(n, j) the cost drives
// it to a huge bound or without limit.
//
// A column whose cost drives it towards a bound that does not exist at all
// makes the model unbounded exactly when the rest of it has a point: the
// column leaves at a value of its range (the rest does not see it) and the
// work remembers that any point of the rest means an unbounded model.
PassResult empty_column(MipPresolveWork* w, PresolveRecord* record, const MipParamBlock* mip,
                        PresolveCounts* stats, int32_t j) {
  const BbLpData* lp = w->lp;
  const int32_t n = lp->ncols;
  const double c = w->cost[j], d = lp->sense_mult * c, Z = mip->zeroTol;
  const double lo = w->col_lower[j], up = w->col_upper[j];
  const int32_t q = w->intdata != nullptr && w->intdata->col_to_int != nullptr
                        ? w->intdata->col_to_int[j]
                        : -1;
  // Driven towards the absent bound: d > 0 downwards, d < 0 upwards.
  const bool absent = d > 0 ? lo <= -kAbsentBound : up >= kAbsentBound;
  if (q < 0) {
    double v = 0.0;
    if (d > 0) {
      if (lo > -kHugeBound) v = lo;
      else if (std::fabs(c) < Z) v = std::min(up, 0.0);
      else if (absent) v = std::max(lo, std::min(up, 0.0));
      else return pass_column_unbounded(n, j);
    } else if (c == 0.0) {
      v = std::max(lo, std::min(up, 0.0));
    } else {
      if (up < kHugeBound) v = up;
      else if (std::fabs(c) < Z) v = std::max(lo, 0.0);
      else if (absent) v = std::min(up, std::max(lo, 0.0));
      else return pass_column_unbounded(n, j);
    }
    if (std::fabs(c) >= Z && absent) w->unbounded_if_feasible = 1;
    fix_empty_continuous(w, j, v);
    return mippresl_push_column_removed(w, record, j, stats) == 0 ? PASS_OUT_OF_MEMORY
                                                                  : PASS_CHANGED;
  }
  const int32_t il = w->intdata->int_lower[q], iu = w->intdata->int_upper[q];
  const bool lf = il > BB_INT_LO_INFINITE, uf = iu < BB_INT_UP_INFINITE;
  int32_t v = 0;
  bool driven = false;
  if (d > 0) {
    if (lf) v = il;
    else if (std::fabs(c) > Z && !absent) return pass_column_unbounded(n, j);
    else if (std::fabs(c) > Z) v = std::max(il, std::min(iu, 0)), driven = true;
    else if (std::fabs(c) < Z && uf) v = std::min(iu, 0);
    else return PASS_UNCHANGED;
  } else if (c == 0.0) {
    v = std::max(il, std::min(iu, 0));
  } else {
    if (uf) v = iu;
    else if (std::fabs(c) > Z && !absent) return pass_column_unbounded(n, j);
    else if (std::fabs(c) > Z) v = std::min(iu, std::max(il, 0)), driven = true;
    else if (std::fabs(c) < Z && lf) v = std::max(il, 0);
    else return PASS_UNCHANGED;
  }
  if (driven) w->unbounded_if_feasible = 1;
  fix_empty_integer(w, j, q, v);
  return mippresl_remove_column(w, record, j, stats, 1) == 0 ? PASS_OUT_OF_MEMORY : PASS_CHANGED;
}

}  // namespace

PassResult mippre_column_singleton_pass(MipPresolveWork* work, PresolveRecord* record,
                                        const MipParamBlock* mip, int allow_slack_substitution,
                                        int32_t* slack_candidate, PresolveCounts* stats) {
  *slack_candidate = 0;
  BbLpData* lp = work->lp;
  const int32_t n = lp->ncols;
  int changed = 0, removed = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t rows = work->col_nrows[j];
    if (rows < 0) continue;
    const double lo = work->col_lower[j], up = work->col_upper[j];
    if (up < lo - mip->feasTol) return pass_column_infeasible(j);
    if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) continue;
    if (rows == 0) {
      const PassResult r = empty_column(work, record, mip, stats, j);
      if (r < 0 || r == PASS_OUT_OF_MEMORY) return r;
      if (r > PASS_UNCHANGED) changed = 1;
      continue;
    }
    if (rows != 1 || lo == up) continue;
    SingletonFindings found{};
    const int r = mippresl_column_singleton_step(work, record, mip, stats,
                                                 allow_slack_substitution, j, &found);
    if (pass_ends(r)) return as_pass_result(r);
    if (found.slack_candidate) *slack_candidate = 1;
    if (r == PASS_AGAIN) changed = removed = 1;
    else if (r == PASS_CHANGED) changed = 1;
    if (r != PASS_AGAIN && found.doubleton_row >= 0 && work->col_nrows[j] >= 0) {
      const int d = mippresl_process_doubleton_row(work, record, mip, stats, found.doubleton_row,
                                                   nullptr, nullptr);
      if (pass_ends(d)) return as_pass_result(d);
      if (d > PASS_UNCHANGED) changed = removed = 1;
    }
  }
  // A column left through its row (removed) counts on top of the change.
  if (removed != 0) return PASS_AGAIN;
  return pass_changed_if(changed);
}
