// The part of a doubleton-row substitution that the LP and the MIP presolve
// share: which column of a*x_p + b*x_q = rhs leaves, the bounds x_p's bounds
// imply for x_q, the tests on x_p's second row, and the rewrite of that row
// in terms of x_q once x_p has left.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct DoubletonPlan {
  int32_t row = -1;        // the doubleton row
  int32_t p = -1, q = -1;  // the column that leaves, the one kept
  double a = 0, b = 0, rhs = 0;
  bool hasL = false, hasU = false;  // bounds of x_q implied by x_p's
  double L = 0, U = 0;
  int32_t r = -1;  // x_p's second row, -1 none
  double c = 0;    // x_p's coefficient there
  double d = 0;    // x_q's coefficient there before, and after the rewrite
  double dn = 0;
};

// Picks p (a column singleton of the row, else a column in two rows) and q:
// false when the row is not a linear equality of two live columns or the
// pivot is too small next to q's coefficient.
bool mippresl_doubleton_pick(const BbLpData* lp, const int32_t* col_nrows, const double* rhs,
                             int32_t row, DoubletonPlan* plan);
// The bounds of x_q implied by x_p's; then, when x_p has a second row, the
// tests of the new coefficient and of the ranges (with refuse_classes,
// plant-location and disaggregation rows only take a pure difference), and
// the magnitude limits. False when the substitution is refused.
bool mippresl_doubleton_check(const BbLpData* lp, const int32_t* col_nrows, const double* lower,
                              const double* upper, double tol, bool refuse_classes,
                              DoubletonPlan* plan);
// Rewrites x_p's second row after x_p left: right-hand side, activity
// records (finiteness as given for p and q), both matrices and the counts.
// `mip` also clears the row's integral bit, marks it stale after a small
// pivot and sets its class to mixed.
void mippresl_doubleton_rewrite_row(BbLpData* lp, int32_t* col_nrows, double* row_rhs,
                                    PresolveCounts* counts, const DoubletonPlan& plan,
                                    double lp_, double up_, int plf, int puf, double ql,
                                    double qu, int qlf, int quf, bool mip);
