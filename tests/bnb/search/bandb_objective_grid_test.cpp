// The objective grid, the least improvement step and the two-cost data that
// the structure analysis derives from the objective.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct GridState {
  ModelHolder h;
  BnbState s{};
  explicit GridState(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.start_time = timer_now();
  }
  ~GridState() { bandb_state_free(&s); }
};

struct GridCase {
  const char* name;
  std::vector<Col> cols;
  int sense;
  double grid;      // 0: none
  int two_cost;     // the two-cost data are set
  double a, b;      // the two magnitudes in the order met
  double offset;    // the box minimum in the model's sense
};

class ObjectiveGridDerivation : public ::testing::TestWithParam<GridCase> {};

TEST_P(ObjectiveGridDerivation, GridStepAndTwoCostData) {
  const GridCase& c = GetParam();
  Lp lp;
  lp.cols = c.cols;
  lp.sense = c.sense;
  Row r{'L', 100, {}};
  for (size_t j = 0; j < c.cols.size(); ++j) r.entries.push_back({static_cast<int>(j), 1.0});
  lp.rows = {r};
  GridState t(lp);
  ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
  EXPECT_NEAR(t.s.obj_step_divisor, c.grid, 1e-9 * std::max(1.0, c.grid)) << c.name;
  const double e = std::max(t.s.int_tol, 0.001);
  const double step = c.grid >= 100 ? c.grid - e * c.grid : std::max(0.0, c.grid - e);
  EXPECT_NEAR(t.s.obj_step, c.grid > 0 ? step : 0.0, 1e-9 * std::max(1.0, c.grid)) << c.name;
  EXPECT_EQ(t.s.ip.obj_integral, c.two_cost) << c.name;
  if (c.two_cost != 0) {
    EXPECT_DOUBLE_EQ(t.s.ip.obj_step[0], c.a) << c.name;
    EXPECT_DOUBLE_EQ(t.s.ip.obj_step[1], c.b) << c.name;
    EXPECT_DOUBLE_EQ(t.s.ip.obj_offset, c.offset) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectiveGridDerivation,
    ::testing::Values(
        GridCase{"multiples_of_2_5", {{0, 3, 2.5, 'I'}, {0, 3, 5, 'I'}, {0, 3, -7.5, 'I'}}, 1,
                 2.5, 0, 0, 0, 0},
        // Coefficients beyond 1e8 are divided by the first power of ten that
        // brings them below 1e8 times it before the divisor is sought.
        GridCase{"large_coefficients", {{0, 1, 3e9, 'B'}, {0, 1, 4.5e9, 'B'}, {0, 1, 6e9, 'B'}},
                 1, 1.5e9, 0, 0, 0, 0},
        GridCase{"single_column", {{0, 9, 7, 'I'}, {0, 9, 0, 'I'}}, 1, 7, 0, 0, 0, 0},
        // Two magnitudes: the box minimum takes the lower bound of a column
        // with positive cost and the upper bound of one with negative cost.
        GridCase{"two_costs_min", {{1, 4, 3, 'I'}, {0, 2, -5, 'I'}, {0, 6, 3, 'I'}}, 1, 1, 1, 3, 5,
                 3.0 * 1 - 5.0 * 2},
        GridCase{"two_costs_max", {{1, 4, 3, 'I'}, {0, 2, -5, 'I'}}, -1, 1, 1, 3, 5,
                 3.0 * 4 - 5.0 * 0},
        GridCase{"unbounded_side", {{0, 1e30, 3, 'I'}, {0, 2, -5, 'I'}}, -1, 1, 0, 0, 0, 0},
        GridCase{"continuous_cost", {{0, 3, 2, 'I'}, {0, 3, 4, 'C'}}, 1, 0, 0, 0, 0, 0},
        GridCase{"continuous_without_cost", {{0, 3, 2, 'I'}, {0, 3, 0, 'C'}}, 1, 2, 0, 0, 0, 0},
        GridCase{"no_cost", {{0, 3, 0, 'I'}, {0, 3, 0, 'I'}}, 1, 0, 0, 0, 0, 0},
        // A fixed column's cost that is no multiple of the grid shrinks it:
        // every integer point's objective is 0.25 plus a whole number.
        GridCase{"fixed_cost_off_grid", {{0, 3, 1, 'I'}, {0, 3, 2, 'I'}, {1, 1, 0.25, 'I'}}, 1,
                 0.25, 1, 1, 2, 0.25},
        GridCase{"fixed_cost_on_grid", {{0, 3, 2, 'I'}, {0, 3, 4, 'I'}, {1, 1, 6, 'I'}}, 1, 2,
                 1, 2, 4, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The objective of a model whose fixed column costs 0.25 lies on 0.25 plus
// whole numbers: the solve must reach that optimum, not a grid value near it.
TEST(ObjectiveGridSolve, FixedColumnCostOffTheGrid) {
  Lp lp;
  lp.cols = {{0, 5, 1, 'I'}, {0, 5, 1, 'I'}, {1, 1, 0.25, 'I'}, {0, 5, 3, 'I'}};
  lp.rows = {Row{'G', 2.5, {{0, 1}, {1, 1}, {3, 2}}}, Row{'L', 1.5, {{0, 1}, {1, -1}}}};
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  int status = -1;
  ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = 0;
  std::vector<double> x(4);
  ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
  EXPECT_NEAR(obj, 3.25, 1e-9);
}

// A node that fixes columns counts its objective from their cost as well:
// with x0 and x5 fixed the open costs -7, -7 share the divisor 7, but the
// node's objective values are -27 (fixed part) plus multiples of 7 only
// when the fixed cost is a multiple of 7 too. Taking 7 from the constant
// alone pruned the node that holds the optimum -45 and answered -43.
TEST(ObjectiveGridSolve, NodeGridCountsTheFixedColumnsCost) {
  Lp lp;
  lp.cols = {{0, 1, -9, 'B'}, {0, 1, -7, 'B'}, {0, 1, -9, 'B'},
             {0, 1, -2, 'B'}, {0, 1, -7, 'B'}, {0, 3, -9, 'I'}};
  lp.rows = {Row{'L', 16.5, {{1, 7}, {2, 7}, {3, 4}, {4, 5}, {5, 3}}},
             Row{'L', 8, {{0, 6}, {1, 4}, {2, 6}, {3, 6}, {4, -3}, {5, -2}}}};
  for (int level : {0, 8}) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
    int status = -1;
    ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    double obj = 0;
    std::vector<double> x(6);
    ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
    EXPECT_NEAR(obj, -45, 1e-9) << "cut level " << level;
  }
}

}  // namespace
