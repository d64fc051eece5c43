// The tree search end to end through QVsolveMIP: small models whose optimum
// needs branching, each point checked against its rows, bounds and
// integrality.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb_test_model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct Result {
  int rc = -1;
  int status = -1;
  double obj = 0;
  std::vector<double> x;
  int branches = 0;
  int lps = 0;
};

// Largest violation of the point against the rows, bounds and integrality.
double violation(const Lp& lp, const std::vector<double>& x) {
  double v = 0;
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    v = std::max(v, lp.cols[j].lower - x[j]);
    v = std::max(v, x[j] - lp.cols[j].upper);
    if (lp.cols[j].type != 'C') v = std::max(v, std::fabs(x[j] - std::round(x[j])));
  }
  for (const Row& r : lp.rows) {
    double a = 0;
    for (const auto& e : r.entries) a += e.second * x[e.first];
    if (r.type == 'L') v = std::max(v, a - r.rhs);
    if (r.type == 'G') v = std::max(v, r.rhs - a);
    if (r.type == 'E') v = std::max(v, std::fabs(a - r.rhs));
  }
  return v;
}

Result solve(const Lp& lp, const std::vector<std::pair<int, int>>& iparams = {}) {
  ModelHolder h;
  Result r;
  EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
  for (const auto& p : iparams) QVsetModelIntParameter(h.get(), p.first, p.second);
  r.rc = QVsolveMIP(h.get(), &r.status);
  QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &r.obj);
  r.x.assign(lp.cols.size(), 0.0);
  QVgetMIPPrimalSolution(h.get(), r.x.data());
  QVgetInfo(h.get(), QV_IINFO_MIP_BRANCHCOUNT, &r.branches);
  QVgetInfo(h.get(), QV_IINFO_MIP_LPCOUNT, &r.lps);
  return r;
}

// min 3 x1 + 7 x2 - x3 + x4 over three G rows, x2 and x3 integer; with
// x2 = y2 + shift the model is written in y2 and loses 7 x shift.
Lp samp1(int shift) {
  Lp lp;
  lp.cols = {Col{0, 4, 3, 'C'}, Col{2.0 - shift, 5.0 - shift, 7, 'I'}, Col{0, 1, -1, 'I'},
             Col{3, 8, 1, 'C'}};
  lp.rows = {Row{'G', 1.0 + shift, {{0, 2}, {1, -1}, {2, 1}, {3, -1}}},
             Row{'G', 8.0 + shift, {{0, 1}, {1, -1}, {2, -6}, {3, 4}}},
             Row{'G', 5.0 - 3.0 * shift, {{0, 5}, {1, 3}, {3, 1}}}};
  return lp;
}

TEST(TreeSearch, Samp1AndItsShifts) {
  const struct {
    int shift;
    double want;
  } cases[] = {{0, 24.333333333}, {10, -45.666666667}, {4, -3.666666667}};
  for (const auto& c : cases) {
    const Lp lp = samp1(c.shift);
    const Result r = solve(lp);
    EXPECT_EQ(r.rc, 0) << c.shift;
    EXPECT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM) << c.shift;
    EXPECT_NEAR(r.obj, c.want, 1e-6) << c.shift;
    EXPECT_LT(violation(lp, r.x), 1e-6) << c.shift;
  }
}

// 2x - 2y = 1 has no integer point, though its relaxation is feasible.
TEST(TreeSearch, ParityModelIsInfeasible) {
  Lp lp;
  lp.cols = {Col{0, 10, 0, 'I'}, Col{0, 10, 0, 'I'}};
  lp.rows = {Row{'E', 1, {{0, 2}, {1, -2}}}};
  const Result r = solve(lp);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, QV_STATUS_INFEASIBLE);
}

}  // namespace
