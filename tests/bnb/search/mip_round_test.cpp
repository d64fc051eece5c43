// A point rounded on its integer columns and measured, optionally re-solved
// with the integers held at the rounded values; the model as it was after.
#include <gtest/gtest.h>

#include <vector>

#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// min x + y, x integer in [0, 5], y in [0, 10], x + y >= 3.5.
Lp cover() {
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 10, 1, 'C'}};
  lp.rows = {Row{'G', 3.5, {{0, 1}, {1, 1}}}};
  return lp;
}

TEST(RoundMipSolution, RoundsAndMeasuresTheGivenPoint) {
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), cover()), 0);
  double x[2] = {1.2, 3.0};
  double obj = -1, infeas = -1;
  int status = -1;
  ASSERT_EQ(QVgetRoundMIPsolution(h.get(), x, nullptr, &obj, &infeas, &status, 0), 0);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 3.0);
  EXPECT_DOUBLE_EQ(obj, 4.0);
  EXPECT_DOUBLE_EQ(infeas, 0.0);
  EXPECT_EQ(status, QV_STATUS_FEASIBLE);

  // (1.2, 0) rounds to (1, 0), 2.5 short of the row; the re-solve moves y
  // to fit x = 1 and the model keeps its bounds.
  double y[2] = {1.2, 0.0};
  ASSERT_EQ(QVgetRoundMIPsolution(h.get(), y, nullptr, &obj, &infeas, &status, 0), 0);
  EXPECT_DOUBLE_EQ(infeas, 2.5);
  y[0] = 1.2;
  y[1] = 0.0;
  ASSERT_EQ(QVgetRoundMIPsolution(h.get(), y, nullptr, &obj, &infeas, &status, 1), 0);
  EXPECT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM) << status;
  EXPECT_NEAR(y[0], 1.0, 1e-9);
  EXPECT_NEAR(y[1], 2.5, 1e-9);
  EXPECT_NEAR(obj, 3.5, 1e-9);
  EXPECT_NEAR(infeas, 0.0, 1e-9);
  EXPECT_EQ(h.get()->lower[0], 0.0);
  EXPECT_EQ(h.get()->upper[0], 5.0);
}

TEST(RoundMipSolution, TheMipSolutionWhenNoPointIsGiven) {
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), cover()), 0);
  double obj = -1, infeas = -1;
  int status = -1;
  EXPECT_EQ(QVgetRoundMIPsolution(h.get(), nullptr, nullptr, &obj, &infeas, &status, 1), 2009);
  EXPECT_EQ(status, QV_STATUS_FEASIBLE);
  EXPECT_EQ(obj, -1);

  int mip_status = -1;
  ASSERT_EQ(QVsolveMIP(h.get(), &mip_status), 0);
  ASSERT_EQ(mip_status, QV_STATUS_GLOBAL_OPTIMUM);
  double best = 0;
  std::vector<double> before(2);
  ASSERT_EQ(QVgetMIPSolution(h.get(), &best, before.data()), 0);
  ASSERT_EQ(QVgetRoundMIPsolution(h.get(), nullptr, nullptr, &obj, &infeas, &status, 1), 0);
  EXPECT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM) << status;
  EXPECT_NEAR(obj, 3.5, 1e-9);
  EXPECT_NEAR(infeas, 0.0, 1e-9);
  // The MIP solution itself is not touched.
  std::vector<double> after(2);
  double again = 0;
  ASSERT_EQ(QVgetMIPSolution(h.get(), &again, after.data()), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(again, best);
}

}  // namespace
