// Row slack thresholds of a probing pass. A probe side lists a row's columns
// for re-examination only when the row's slack shrinks below the smallest
// slack at which one of its columns could get a tighter bound; these are
// computed once per pass from the activity records.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippro.h"

void probe_row_slack_thresholds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                const double* upper, const double* row_rhs,
                                double* ge_slack_threshold, double* le_slack_threshold,
                                const int32_t* col_nrows) {
  const LMatrix* rm = lp->row_matrix;
  const BbBounds bounds{lower, upper, ip != nullptr ? ip->col_to_int : nullptr,
                        ip != nullptr ? ip->int_lower : nullptr,
                        ip != nullptr ? ip->int_upper : nullptr};
  for (int32_t i = 0; i < lp->nrows; ++i) {
    ge_slack_threshold[i] = BB_INF;
    le_slack_threshold[i] = BB_INF;
    if ((lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    if ((lp->row_flags[i] & BB_ROW_STALE) != 0)
      bblpdata_recompute_row(lp, row_rhs, lower, upper, bounds.col_to_int, bounds.int_lower,
                             bounds.int_upper, i, col_nrows);
    const int32_t terms = lp->row_nnz[i];
    const int32_t min_finite = lp->min_finite[i];
    const int32_t max_finite = lp->max_finite[i];
    const double smin = lp->rhs_minus_min[i];
    const double smax = lp->rhs_minus_max[i];
    double le = BB_INF, ge = BB_INF;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const double a = rm->value[e];
      if (!bb_nonzero(a)) continue;
      const int32_t c = bb_entry_column(rm->index[e]);
      if (col_nrows[c] < 0) continue;
      const BbBound b = bounds.of(c);
      if (b.lf && b.uf && b.l == b.u) continue;
      const double span = std::fabs(a) * (b.u - b.l);
      // The bound of c that enters the minimum (maximum) activity, and the
      // bound that the less-or-equal (greater-or-equal) reading would tighten.
      const bool min_term_finite = a > 0 ? b.lf : b.uf;
      const bool max_term_finite = a > 0 ? b.uf : b.lf;
      const bool le_bounded_finite = a > 0 ? b.uf : b.lf;
      const bool ge_bounded_finite = a > 0 ? b.lf : b.uf;
      // The slacks with c at its other bound: the sums with c's term moved
      // across its range, or, past a huge term of c, the other terms summed
      // afresh with c's other term added.
      double le_slack = smin - span, ge_slack = -smax - span;
      if (b.lf && b.uf && mippresl_huge_term(a, b)) {
        const BbTerms rest = mippresl_row_rest(lp, bounds, row_rhs, col_nrows, i, c, a, b);
        le_slack = rest.minus_min - a * (a > 0 ? b.u : b.l);
        ge_slack = -(rest.minus_max - a * (a > 0 ? b.l : b.u));
      }
      if (min_finite - (min_term_finite ? 1 : 0) == terms - 1) {
        if (!le_bounded_finite)
          le = 0.0;
        else if (b.lf && b.uf && min_finite == terms)
          le = std::min(le, std::max(0.0, le_slack));
      }
      if (max_finite - (max_term_finite ? 1 : 0) == terms - 1) {
        if (!ge_bounded_finite)
          ge = 0.0;
        else if (b.lf && b.uf && max_finite == terms)
          ge = std::min(ge, std::max(0.0, ge_slack));
      }
    }
    le_slack_threshold[i] = le;
    ge_slack_threshold[i] = ge;
  }
}
