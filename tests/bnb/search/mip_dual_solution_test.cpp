// Duals, reduced costs, basis and slacks of a MIP solution: the continuous
// model re-solved with the integer columns held at the incumbent, and the
// model left exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

constexpr double FILL = -777.0;

// min -3x - 2y + z with x integer in [0, 5]:
//   r0  2x + y <= 7.5   (0.5 left over at the optimum)
//   r1   y + z >= 1     (activity 4)
//   r2   x - z  = 1
// The relaxation has x = 2.25; the MIP optimum is x = 2, y = 3, z = 1.
Lp small_mip(char xType) {
  Lp lp;
  lp.cols = {Col{0, 5, -3, xType}, Col{0, 3, -2}, Col{0, 10, 1}};
  lp.rows = {Row{'L', 7.5, {{0, 2}, {1, 1}}}, Row{'G', 1, {{1, 1}, {2, 1}}},
             Row{'E', 1, {{0, 1}, {2, -1}}}};
  return lp;
}

TEST(MipDualSolution, SlacksDualsAndReducedCostsAtTheIncumbent) {
  ModelHolder mip;
  ASSERT_EQ(bnbtest::load(mip.get(), small_mip('I')), 0);
  int status = -1;
  ASSERT_EQ(QVsolveMIP(mip.get(), &status), 0);
  ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  std::vector<double> x(3);
  ASSERT_EQ(QVgetMIPPrimalSolution(mip.get(), x.data()), 0);
  ASSERT_NEAR(x[0], 2, 1e-9);

  std::vector<double> slacks(4, FILL);
  ASSERT_EQ(QVgetMIPSlacks(mip.get(), slacks.data()), 0);
  EXPECT_NEAR(slacks[0], 0.5, 1e-9);  // L: rhs - activity
  EXPECT_NEAR(slacks[1], -3.0, 1e-9);  // G: rhs - activity, negative when loose
  EXPECT_NEAR(slacks[2], 0.0, 1e-9);
  EXPECT_EQ(slacks[3], FILL);

  // The reference: the same LP with x held at 2 and solved on its own.
  ModelHolder fixed;
  Lp lp = small_mip('C');
  lp.cols[0].lower = lp.cols[0].upper = 2;
  ASSERT_EQ(bnbtest::load(fixed.get(), lp), 0);
  ASSERT_EQ(QVoptimize(fixed.get(), 0, &status), 0);
  std::vector<double> refDual(3), refRed(3), refX(3);
  ASSERT_EQ(QVgetDualSolution(fixed.get(), refDual.data()), 0);
  ASSERT_EQ(QVgetReducedCosts(fixed.get(), refRed.data()), 0);
  ASSERT_EQ(QVgetPrimalSolution(fixed.get(), refX.data()), 0);
  ASSERT_GT(std::fabs(refDual[2]), 0.5);  // the equality row prices z

  std::vector<double> primal(4, FILL), dual(4, FILL), red(4, FILL);
  std::vector<int> cs(4, 99), rs(4, 99);
  ASSERT_EQ(QVgetDualMIPsolution(mip.get(), primal.data(), dual.data(), red.data(), cs.data(),
                                 rs.data()),
            0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(primal[k], refX[k], 1e-9) << k;
    EXPECT_NEAR(dual[k], refDual[k], 1e-9) << k;
    EXPECT_NEAR(red[k], refRed[k], 1e-9) << k;
  }
  EXPECT_EQ(primal[3], FILL);
  EXPECT_EQ(dual[3], FILL);
  // x sits strictly inside the bounds it had before it was held.
  EXPECT_EQ(cs[0], QV_BASTYPE_SBAS);
  EXPECT_EQ(cs[1], QV_BASTYPE_ATUP);
  EXPECT_GE(cs[2], 0);
  EXPECT_EQ(cs[3], 99);
  EXPECT_EQ(rs[3], 99);

  // The cached queries of the library answer from the same re-solve.
  std::vector<double> cached(3, FILL);
  ASSERT_EQ(QVgetMIPDualSolution(mip.get(), cached.data()), 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(cached[k], refDual[k], 1e-9) << k;
  ASSERT_EQ(QVgetMIPReducedCosts(mip.get(), cached.data()), 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(cached[k], refRed[k], 1e-9) << k;
  std::vector<int> cachedCs(3), cachedRs(3);
  ASSERT_EQ(QVgetMIPBasis(mip.get(), cachedCs.data(), cachedRs.data()), 0);
  EXPECT_EQ(cachedCs, std::vector<int>(cs.begin(), cs.begin() + 3));
  EXPECT_EQ(cachedRs, std::vector<int>(rs.begin(), rs.begin() + 3));

  // The model is as it was: bounds, the incumbent and its status.
  std::vector<double> l(3), u(3);
  ASSERT_EQ(QVgetLPData(mip.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, l.data(), u.data()),
            0);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(u[0], 5);
  int mipStatus = -1;
  ASSERT_EQ(QVgetMIPSolutionStatus(mip.get(), &mipStatus), 0);
  EXPECT_EQ(mipStatus, QV_STATUS_GLOBAL_OPTIMUM);
  std::vector<double> after(3);
  ASSERT_EQ(QVgetMIPPrimalSolution(mip.get(), after.data()), 0);
  EXPECT_EQ(after, x);

  // Every output may be left out.
  EXPECT_EQ(QVgetDualMIPsolution(mip.get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  std::vector<double> onlyDual(3, FILL);
  std::vector<int> lone(3, 99);
  EXPECT_EQ(QVgetDualMIPsolution(mip.get(), nullptr, onlyDual.data(), nullptr, lone.data(),
                                 nullptr),
            0);
  EXPECT_NEAR(onlyDual[2], refDual[2], 1e-9);
  EXPECT_EQ(lone, std::vector<int>(3, 99));  // a basis needs both arrays
}

TEST(MipDualSolution, RefusedWithoutAUsableMipSolution) {
  double slack = FILL;
  EXPECT_EQ(QVgetDualMIPsolution(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 2010);
  EXPECT_EQ(QVgetMIPSlacks(nullptr, &slack), 2010);

  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), small_mip('I')), 0);
  std::vector<double> dual(3, FILL), slacks(3, FILL);
  EXPECT_EQ(QVgetDualMIPsolution(h.get(), nullptr, dual.data(), nullptr, nullptr, nullptr), 2009);
  EXPECT_EQ(QVgetMIPSlacks(h.get(), slacks.data()), 2009);

  // A record whose status says it holds no solution.
  ASSERT_EQ(model_ensure_mip_solution(h.get()), 0);
  h.get()->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
  EXPECT_EQ(QVgetDualMIPsolution(h.get(), nullptr, dual.data(), nullptr, nullptr, nullptr), 2009);
  EXPECT_EQ(QVgetMIPSlacks(h.get(), slacks.data()), 2009);
  EXPECT_EQ(dual, std::vector<double>(3, FILL));
  EXPECT_EQ(slacks, std::vector<double>(3, FILL));
}

// How an integer column is held near its MIP value: the re-solve may move it
// only between the bounds it gets, so the objective's pull shows them.
TEST(MipDualSolution, IntegerColumnsAreHeldAtOrNearTheirValues) {
  struct Case {
    double v;     // the incumbent's value
    double cost;  // pulls the column to its new lower (+1) or upper (-1) bound
    double expect;
  };
  const Case cases[] = {
      {2.99999995, 1, 3},          {2.99999995, -1, 3},      {2.9999996, 1, 2.9999996},
      {2.9999996, -1, 3},          {2.5, 1, 2},              {2.5, -1, 2.5},
      {-3.00000005, 1, -3},        {-3.00000005, -1, -3},
  };
  for (const Case& c : cases) {
    ModelHolder h;
    Lp lp;
    lp.cols = {Col{c.v < 0 ? -10.0 : 0.0, 10, c.cost, 'I'}};
    lp.rows = {Row{'L', 100, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    ASSERT_EQ(QVsetModelDouParameter(h.get(), QV_DPARAM_MIP_INTTOL, 1e-6), 0);
    ASSERT_EQ(QVsetModelDouParameter(h.get(), QV_DPARAM_SOLVER_FEASTOL, 1e-7), 0);
    ASSERT_EQ(model_ensure_mip_solution(h.get()), 0);
    h.get()->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
    h.get()->mipsol->x[0] = c.v;
    double x = FILL;
    ASSERT_EQ(QVgetDualMIPsolution(h.get(), &x, nullptr, nullptr, nullptr, nullptr), 0) << c.v;
    EXPECT_NEAR(x, c.expect, 1e-12) << c.v << " cost " << c.cost;
    double lo = 0, up = 0, tol = 0;
    QVgetLPData(h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, &lo, &up);
    EXPECT_EQ(up, 10);
    QVgetModelDouParameter(h.get(), QV_DPARAM_SOLVER_FEASTOL, &tol);
    EXPECT_EQ(tol, 1e-7);
    EXPECT_EQ(h.get()->mipsol->x[0], c.v);
  }
}

}  // namespace
