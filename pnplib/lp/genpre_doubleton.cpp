// Doubleton equality rows a*x_p + b*x_q = rhs of the LP presolve: x_p is
// expressed through x_q, its bounds move onto x_q, and the row and x_p leave
// the copy; a second row of x_p is rewritten in terms of x_q.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/mippresl_doubleton_plan.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/postsolve_records.h"

namespace {


bool integral_ratio(double r, double tol) {
  return std::fabs(r) <= 1e8 && std::fabs(r - std::trunc(r + 0.5)) <= tol;
}

}  // namespace

// Returns 0 when the row does not qualify, 2 after the substitution, 3 when a record could not be
// pushed and -1 when the bounds left on x_q cross.
int genpre_process_doubleton_row(LpPresolveWork* w, const LpParamBlock* params,
                                 PresolveCounts* counts, PresolveRecord* record, int32_t i) {
  BbLpData* lp = w->lp;
  const double tol = params->aijZeroTol;
  const double feastol = params->feasTol;
  DoubletonPlan pl;
  if (!mippresl_doubleton_pick(lp, w->col_nrows, w->row_rhs, i, &pl)) return 0;
  const int32_t p = pl.p, q = pl.q;
  const double a = pl.a, b = pl.b, rhs = pl.rhs;
  // Since x_p = rhs/a - (b/a) * x_q, an integer x_p may go only if x_q is integer too and both
  // ratios pass the test.
  if (w->int_marks != nullptr && w->int_marks[p]) {
    if (!w->int_marks[q] || !integral_ratio(b / a, tol) || !integral_ratio(rhs / a, tol))
      return 0;
  }
  const double lp_ = w->col_lower[p], up_ = w->col_upper[p];
  const double lq = w->col_lower[q], uq = w->col_upper[q];
  if (!mippresl_doubleton_check(lp, w->col_nrows, w->col_lower, w->col_upper, tol, false, &pl))
    return 0;

  // Both records are pushed before the row, bounds and costs change below, so a 3 leaves those as
  // they were.
  if (genpre_record_substitution_from_matrix(w, record, i, p, q) == 0) return 3;
  if (postsolve_push_row_removed(record, i) == 0) return 3;
  genpre_drop_row(w, i, counts);
  genpre_carry_start_basis(w, p, q, i, a, b);
  // Only a strictly tighter bound replaces x_q's own.
  if (pl.hasL && lq < pl.L) {
    bblpdata_change_lower(lp, q, lq, pl.L);
    w->col_lower[q] = pl.L;
  }
  if (pl.hasU && pl.U < uq) {
    bblpdata_change_upper(lp, q, uq, pl.U);
    w->col_upper[q] = pl.U;
  }
  // Moves x_p's cost onto x_q and the constant: with a = 2, b = 4, rhs = 10 and cost 6, y is -3,
  // so x_q's cost drops by 12 and the constant gains 30.
  const double y = -w->cost[p] / a;
  if (counts != nullptr) --counts->cols;
  w->col_nrows[p] = -1;
  w->cost[q] += b * y;
  lp->obj_const += -rhs * y;

  if (pl.r >= 0) {
    // Read again because the bounds of x_q may have been tightened above.
    const double ql = w->col_lower[q], qu = w->col_upper[q];
    mippresl_doubleton_rewrite_row(lp, w->col_nrows, w->row_rhs, counts, pl, lp_, up_,
                                   lp_ > -BB_INF_SUMS, up_ < BB_INF_SUMS, ql, qu, ql > -BB_INF_SUMS,
                                   qu < BB_INF_SUMS, false);
  }
  if (w->col_lower[q] > w->col_upper[q] + feastol) return -1;
  return 2;
}
