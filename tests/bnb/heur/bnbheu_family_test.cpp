// The heuristics' shared layer: the gate in front of the incumbent handler,
// the scope guard and the row filing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb_state_fixture.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// x0 integer in [0, 4], x1 continuous in [0, 10]:
//   x0 + x1 <= 1000 (a large right-hand side), x0 - x1 = 0.5, 2 x0 + x1 >= 3.
Lp gate_model() {
  Lp lp;
  lp.cols = {Col{0, 4, 1, 'I'}, Col{0, 10, 1, 'C'}};
  lp.rows = {Row{'L', 1000, {{0, 1}, {1, 1}}}, Row{'E', 0.5, {{0, 1}, {1, -1}}},
             Row{'G', 3, {{0, 2}, {1, 1}}}};
  return lp;
}

// The index names a column when the reason is a bound, an integrality or a non-finite value, and a
// row when the reason is a broken row; it is -1 for an admissible point.
struct GateCase {
  const char* name;
  double x0, x1;
  int32_t reason;
  int32_t index;
};

TEST(HeuristicGate, ChecksBoundsIntegralityAndEveryRowAtThePointsOwnValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Most refused points break one condition alone, so the expected reason is unambiguous. For (1,
  // 0.5) the equality holds, 1 - 0.5 = 0.5, and only row 2 fails, 2 + 0.5 = 2.5 < 3; (5, 4.5) and
  // (2.25, 1.75) keep all the rows. The point (0, -0.5) also misses row 2, with -0.5 < 3, so it
  // pins the order too: a bound is reported before a row. The two equality cases bracket the
  // tolerance, as a residual of 1e-7 passes and one of 1e-5 does not.
  const GateCase cases[] = {
      {"feasible", 2, 1.5, BNBHEU_POINT_OK, -1},
      {"within the scaled tolerance of the equality", 2, 1.5 + 1e-7, BNBHEU_POINT_OK, -1},
      {"equality broken", 2, 1.5 + 1e-5, BNBHEU_POINT_ROW, 1},
      {"greater-than row broken", 1, 0.5, BNBHEU_POINT_ROW, 2},
      {"above the integer's bound", 5, 4.5, BNBHEU_POINT_BOUND, 0},
      {"below the continuous bound", 0, -0.5, BNBHEU_POINT_BOUND, 1},
      {"integer off integral", 2.25, 1.75, BNBHEU_POINT_INTEGRALITY, 0},
      {"not a number", nan, 1.5, BNBHEU_POINT_NOT_FINITE, 0},
  };
  bnbtest::StateFixture f(gate_model(), false);
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double x[2] = {c.x0, c.x1};
    BnbheuGateResult why;
    EXPECT_EQ(bnbheu_point_admissible(&f.s, x, &why), c.reason == BNBHEU_POINT_OK);
    EXPECT_EQ(why.reason, c.reason);
    EXPECT_EQ(why.index, c.index);
  }
}

TEST(HeuristicGate, ARefusedPointIsCountedLoggedAndNotHandedOn) {
  bnbtest::StateFixture f(gate_model(), false);
  std::string log;
  QVsetModelLogfunc(f.h.get(), bnbtest::collect, &log);
  f.s.print_level = 3;
  const int32_t refused = f.s.refused_points;
  // The point keeps its bounds, integrality and the equality but gives 2.5 in the row that needs
  // 3. The 1.5 passed with it below is its true objective, 1 + 0.5, so the row is the only ground
  // for refusal.
  const double bad[2] = {1, 0.5};
  // Starts at 1 so that the 0 expected below proves the call wrote it. A refusal is no error: the
  // return code stays 0 and only this flag tells the caller.
  int32_t accepted = 1;
  EXPECT_EQ(bnbheu_offer_incumbent(&f.s, bad, 1.5, 9, -1, &accepted), 0);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(f.s.refused_points, refused + 1);
  EXPECT_EQ(f.s.status, BNB_NOTHING_KNOWN);
  EXPECT_NE(log.find("Heuristic point refused (source 9)"), std::string::npos);
}

// Every kind of change the guard records comes back when the scope ends
// early, in the order that restores the oldest value of an item changed
// twice.
TEST(HeuristicScope, GivesBackEveryChangeOnAnEarlyReturn) {
  bnbtest::StateFixture f(gate_model(), false);
  QuorvModel* m = f.h.get();
  int h0 = 0, c0 = 0;
  double r0 = 0;
  QVgetModelIntParameter(m, QV_IPARAM_MIP_HEUMINTIMLIM, &h0);
  QVgetModelIntParameter(m, QV_IPARAM_MIP_CUTTIMLIM, &c0);
  QVgetModelDouParameter(m, QV_DPARAM_MIP_RELOPTTOL, &r0);
  // The integer setters of the scope take this position in the integer list, whereas the column
  // setters take the column number itself.
  const int32_t k = f.k(0);
  const int32_t il = f.s.ip.int_lower[k], iu = f.s.ip.int_upper[k];
  // The row activity sums depend on the integer bounds, so giving back a bound without updating
  // them would leave the two out of step. They are copied here to be compared after the scope has
  // ended.
  std::vector<double> rmin(f.s.lp.rhs_minus_min, f.s.lp.rhs_minus_min + f.s.lp.nrows);
  std::vector<double> rmax(f.s.lp.rhs_minus_max, f.s.lp.rhs_minus_max + f.s.lp.nrows);
  // The lambda never calls restore(), so the destructor alone has to undo the changes when the
  // scope is left by the return.
  auto run = [&]() -> int {
    BnbheuScope scope(&f.s);
    // The same parameter is set twice. The second change finds h0 / 2 + 7 as the old value, so
    // undoing from the newest to the oldest ends at h0, while the opposite order would end at h0 /
    // 2 + 7.
    EXPECT_EQ(scope.set_int_param(QV_IPARAM_MIP_HEUMINTIMLIM, h0 / 2 + 7), 0);
    EXPECT_EQ(scope.set_int_param(QV_IPARAM_MIP_HEUMINTIMLIM, 3), 0);
    EXPECT_EQ(scope.set_int_param(QV_IPARAM_MIP_CUTTIMLIM, 1), 0);
    EXPECT_EQ(scope.set_dou_param(QV_DPARAM_MIP_RELOPTTOL, 0.25), 0);
    EXPECT_EQ(scope.set_col_lower(1, 2.0), 0);
    EXPECT_EQ(scope.set_col_upper(1, 3.0), 0);
    EXPECT_EQ(scope.set_col_type(0, 'C'), 0);
    EXPECT_EQ(scope.set_objective(1, -5.0), 0);
    EXPECT_EQ(scope.set_int_lower(k, 1), 0);
    EXPECT_EQ(scope.set_int_upper(k, 1), 0);
    EXPECT_EQ(m->upper[1], 3.0);
    EXPECT_EQ(f.s.ip.int_lower[k], 1);
    return QVERR_TIME_LIMIT;  // the early path
  };
  EXPECT_EQ(run(), QVERR_TIME_LIMIT);
  int h1 = 0, c1 = 0;
  double r1 = 0;
  QVgetModelIntParameter(m, QV_IPARAM_MIP_HEUMINTIMLIM, &h1);
  QVgetModelIntParameter(m, QV_IPARAM_MIP_CUTTIMLIM, &c1);
  QVgetModelDouParameter(m, QV_DPARAM_MIP_RELOPTTOL, &r1);
  EXPECT_EQ(h1, h0);
  EXPECT_EQ(c1, c0);
  EXPECT_EQ(r1, r0);
  EXPECT_EQ(m->lower[1], 0.0);
  EXPECT_EQ(m->upper[1], 10.0);
  EXPECT_EQ(m->colTypes[0], 'I');
  EXPECT_EQ(m->objCoef[1], 1.0);
  EXPECT_EQ(f.s.ip.int_lower[k], il);
  EXPECT_EQ(f.s.ip.int_upper[k], iu);
  for (int32_t i = 0; i < f.s.lp.nrows; ++i) {
    // Compared up to a few units in the last place, because taking a bound's contribution out and
    // adding it back can round; the plain values above must match exactly.
    EXPECT_DOUBLE_EQ(f.s.lp.rhs_minus_min[i], rmin[i]) << i;
    EXPECT_DOUBLE_EQ(f.s.lp.rhs_minus_max[i], rmax[i]) << i;
  }
}

// The pool given back as it stood: a pool whose rows were attached once
// and whose cuts have all been deleted since attaches nothing, and giving
// it back must not take its old rows' entries out of the columns again.
TEST(HeuristicScope, PoolThatAttachesNothingLeavesTheColumnsAlone) {
  struct Case {
    const char* name;
    bool delete_cuts;  // the pool is emptied after its rows stood once
    bool attached;     // its rows stand in the LP at the start
  };
  const Case cases[] = {{"emptied pool", true, false},
                        {"pool with a cut, detached", false, false},
                        {"pool with a cut, attached", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::StateFixture f(gate_model(), false);
    QuorvModel* m = f.h.get();
    m->LPPam->mipActive = 1;
    ASSERT_EQ(cutpool_grow(m, 4, 0), 0);
    const int8_t active = CUT_ACTIVE;
    const char sense = 'L';
    // One cut, x0 + x1 <= 7, in row-wise form: its entries run from starts[0] = 0 up to, but not
    // including, starts[1] = 2.
    const int32_t starts[2] = {0, 2};
    const int32_t cols[2] = {0, 1};
    const double coef[2] = {1, 1};
    const double rhs = 7;
    ASSERT_EQ(cutpool_add_cuts(m, 1, &active, &sense, starts, coef, cols, &rhs, 1), 0);
    // Attaching and detaching once gives the pool a history in the LP before the cases part, which
    // is what makes the emptied pool differ from one that was never used.
    ASSERT_EQ(cutpool_attach_to_lp(m), 0);
    ASSERT_EQ(m->cutRowsAttached, 1);
    ASSERT_EQ(cutpool_detach_from_lp(m), 0);
    if (c.delete_cuts) {
      const int32_t k = 0;
      ASSERT_EQ(cutpool_delete_cuts(m, 1, &k, nullptr), 0);
      ASSERT_EQ(m->cutPool->count, 0);
    }
    if (c.attached) {
      ASSERT_EQ(cutpool_attach_to_lp(m), 0);
    }
    // The reference is taken after the setup, so the attached case expects its cut row to be
    // standing again at the end, and the detached ones expect none.
    const std::vector<int32_t> len(m->colLen, m->colLen + m->numCols);
    const int32_t rows = m->numRows, attached = m->cutRowsAttached;
    // Hiding sets the model's pointer to null without giving up the pool, so the very same object
    // has to come back, not a copy.
    CutPool* pool = m->cutPool;
    {
      BnbheuScope scope(&f.s);
      ASSERT_EQ(scope.attach_and_hide_pool(), 0);
      EXPECT_EQ(m->cutPool, nullptr);
      // The explicit call makes the return code visible. The destructor still runs at the closing
      // brace, so a scope already restored must not undo its changes a second time; the column
      // lengths below would show it.
      EXPECT_EQ(scope.restore(), 0);
    }
    EXPECT_EQ(m->cutPool, pool);
    EXPECT_EQ(m->cutRowsAttached, attached);
    EXPECT_EQ(m->numRows, rows);
    EXPECT_EQ(std::vector<int32_t>(m->colLen, m->colLen + m->numCols), len);
  }
}

TEST(HeuristicRows, OnlyProvedSearchesOnTheRootsBoundsFileRows) {
  bnbtest::StateFixture f(gate_model(), false);
  const int32_t idx[1] = {0};
  const double val[1] = {1.0};
  int32_t count = 0;
  // Each of the two calls clears one of the two flags after the state, so either missing condition
  // is enough to keep the row out. Both calls return 0 and leave the count untouched.
  EXPECT_EQ(bnbheu_file_row(&f.s, 0, 1, "ENUM", 1, 3.0, 1, idx, val, 10, &count), 0);
  EXPECT_EQ(bnbheu_file_row(&f.s, 1, 0, "ENUM", 1, 3.0, 1, idx, val, 10, &count), 0);
  EXPECT_EQ(count, 0);
}

struct ProofCase {
  double rel, abs, best, bound;
  bool proved;
};

TEST(HeuristicRows, ProofIsClosedToTheSearchsOwnTolerances) {
  // The gap between best and bound may be covered by either tolerance. A gap of 0.05 at 100 lies
  // within 1e-3 * 100 = 0.1, but 0.01 exceeds 1e-6 * 100 = 1e-4; with no relative tolerance, 0.4
  // still fits the absolute 0.5. An infinite value on either side proves nothing.
  const ProofCase cases[] = {
      {1e-6, 1e-6, 100.0, 100.0, true},     {1e-6, 1e-6, 100.0, 99.99, false},
      {1e-3, 1e-6, 100.0, 99.95, true},     {0.0, 0.5, 10.0, 9.6, true},
      {1e-6, 1e-6, 1e30, 0.0, false},       {1e-6, 1e-6, 5.0, -1e30, false},
  };
  bnbtest::StateFixture f(gate_model(), false);
  for (const ProofCase& c : cases) {
    // The tolerances are read from the search state rather than passed in, so each case sets both
    // before the call.
    f.s.rel_opt_tol = c.rel;
    f.s.abs_opt_tol = c.abs;
    EXPECT_EQ(bnbheu_search_proved(&f.s, c.best, c.bound), c.proved) << c.best << " " << c.bound;
  }
}

}  // namespace
