// The branch-and-bound driver on a state of its own: the settings it adjusts
// for tiny binary models, the branch limit, the bounds and row types it puts
// back (also after the variable-bound pass loosened them and after an
// interrupt), and the root records it leaves for the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

struct Driver {
  ModelHolder h;
  BnbState s{};
  int init = -1;
  explicit Driver(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    init = bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, timer_now(), 0, 0,
                            Timestamp{0, 0}, nullptr);
  }
  ~Driver() { bandb_state_free(&s); }
};

// max sum of four binaries with 2 x each <= 5: fractional root (bound 2.5).
// The fixed continuous column with a cost keeps the objective off a grid,
// so the root bound is not rounded down to the incumbent's 2. Two costly
// continuous columns may widen the row (at a loss: the optimum stays 2);
// they keep the exact solvers of small models off, so the model reaches
// the root.
Lp four_binaries() {
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{0, 1, 1, 'B'},  Col{0, 1, 1, 'B'},  Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'},
             Col{0, 0, 1, 'C'},  Col{0, 1, -1, 'C'}, Col{0, 1, -1, 'C'}};
  lp.rows = {Row{'L', 5, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {5, -1}, {6, -1}}}};
  return lp;
}

TEST(BandbSolve, TinyBinaryModelTurnsCutsOffAndKeepsHeuristicsLight) {
  Driver d(four_binaries());
  ASSERT_EQ(d.init, 0);
  d.s.heur.level = 3;
  d.s.cuts.level_top = d.s.cuts.level_tree = 7;
  EXPECT_EQ(bandb_solve(&d.s, 1), 0);
  EXPECT_EQ(d.s.heur.level, 1);
  EXPECT_EQ(d.s.cuts.level_top, 0);
  EXPECT_EQ(d.s.cuts.level_tree, 0);
  // The root records were made; the tree closes the bound at the optimum 2.
  EXPECT_EQ(d.s.root_rc_saved, 1);
  EXPECT_DOUBLE_EQ(d.s.root_lp_obj, 2.5);
  EXPECT_DOUBLE_EQ(d.s.best_bound, -2.0);
  EXPECT_EQ(d.s.status, BNB_OPTIMAL);
}

TEST(BandbSolve, BranchLimitZeroStopsAfterTheRoot) {
  Driver d(four_binaries());
  ASSERT_EQ(d.init, 0);
  d.s.branch_limit = 0;
  EXPECT_EQ(bandb_solve(&d.s, 1), 2037);
  // The root's candidate check rounds the root point to an incumbent of 2.
  EXPECT_EQ(d.s.status, BNB_HAS_INCUMBENT);
  // An approximate-optimality tolerance already met (a known objective of 2
  // beside the root bound 2.5, no time left) turns the stop into an
  // approximate result.
  Driver t(four_binaries());
  t.s.branch_limit = 0;
  t.s.use_cutoff_obj = 2;
  t.s.cutoff_obj = 2.0;
  t.s.per_opt_tol = 0.5;
  t.s.aopt_time_limit = 0;
  EXPECT_EQ(bandb_solve(&t.s, 1), 0);
  EXPECT_EQ(t.s.status, 5);
  EXPECT_EQ(t.s.stop_reason, BNB_STOP_FINISHED);
}

// x <= 10 y (x continuous in [0, 10]) with a fractional root.
Lp switched() {
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{0, 10, 1, 'C'}, Col{0, 1, -3, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 0, {{0, 1}, {1, -10}}}, Row{'L', 3, {{1, 2}, {2, 2}, {3, 2}}}};
  return lp;
}

int interrupt(QuorvModel*, int, void*) { return 1; }

TEST(BandbSolve, BoundsAndRowTypesComeBack) {
  struct Case {
    const char* what;
    bool interrupt;
  } cases[] = {{"plain", false}, {"interrupted", true}};
  for (const Case& c : cases) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), switched()), 0);
    if (c.interrupt) QVsetCallback(h.get(), interrupt, nullptr);
    std::vector<double> lower(h.get()->lower, h.get()->lower + 4);
    std::vector<double> upper(h.get()->upper, h.get()->upper + 4);
    const std::string types(h.get()->rowTypes, h.get()->rowTypes + 2);
    int status = 0;
    QVsolveMIP(h.get(), &status);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(h.get()->lower[j], lower[j]) << c.what << " " << j;
      EXPECT_EQ(h.get()->upper[j], upper[j]) << c.what << " " << j;
    }
    EXPECT_EQ(std::string(h.get()->rowTypes, h.get()->rowTypes + 2), types) << c.what;
  }
}

TEST(BandbSolve, ModelWithoutIntegersTakesTheRelaxation) {
  Lp lp;
  lp.cols = {Col{0, 10, 1, 'C'}, Col{0, 10, 2, 'C'}};
  lp.rows = {Row{'G', 4, {{0, 1}, {1, 1}}}};
  Driver d(lp);
  ASSERT_EQ(d.init, 0);
  EXPECT_EQ(bandb_solve(&d.s, 1), 0);
  EXPECT_EQ(d.s.status, BNB_OPTIMAL);
  EXPECT_EQ(d.s.lp_count, 1);
  EXPECT_DOUBLE_EQ(d.s.incumbent_obj, 4.0);
}

// A root whose propagation fixes several integers (here the four binaries
// of sum y <= 0 and, through them, four of the six integers) but leaves x0
// fractional at 2/3: the search still goes down the tree and proves the
// heuristic's point 0 optimal instead of ending unfinished.
TEST(BandbSolve, RootWithFixedIntegersIsSearchedToTheEnd) {
  Lp lp;
  lp.cols = {Col{0, 2, -1, 'I'}, Col{0, 1, -2, 'I'}, Col{-2, 1, 2, 'I'}, Col{0, 3, 4, 'I'},
             Col{-1, 2, 3, 'I'}, Col{0, 1, -2, 'I'}, BIN, BIN, BIN, BIN};
  lp.rows = {Row{'G', -2, {{0, -3}, {1, -3}, {2, 1}, {5, 3}}},
             Row{'L', 0, {{1, 1}, {6, -1}}},
             Row{'L', 0, {{5, 1}, {7, -1}}},
             Row{'L', 0, {{4, 1}, {8, -2}}},
             Row{'L', 0, {{2, 1}, {9, -1}}},
             Row{'L', 0, {{6, 1}, {7, 1}, {8, 1}, {9, 1}}},
             Row{'G', 0, {{4, 1}, {8, 1}}},
             Row{'G', 0, {{2, 1}, {9, 2}}}};
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  int status = 0;
  ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = -1;
  std::vector<double> x(lp.cols.size());
  ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
  EXPECT_NEAR(obj, 0.0, 1e-9);
}

// Seeded models whose tree hands over to the sub-MIP restart while the
// root has a single live child chain (the other sides fathomed) under a
// light search: no presolve, root cuts, heuristics, strong branching or
// node presolve. The chain's changes become the root's global bounds before
// the hand-over, so the fresh solve gets the narrower model, and the
// optimum is still the enumerated one.
TEST(BandbSolve, HandOverMakesTheRootChainGlobal) {
  for (const uint32_t seed : {417u, 1465u, 2054u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Lp lp = bnbtest::pushed_model(seed);
    bnbtest::PointAudit audit;
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    ASSERT_FALSE(audit.points.empty());
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    for (const int p : {QV_IPARAM_MIP_PRELEVEL, QV_IPARAM_MIP_CUTLEVEL_TOP, QV_IPARAM_MIP_HEULEVEL,
                        QV_IPARAM_MIP_STRONGBRANCHLEVEL, QV_IPARAM_MIP_PRELEVEL_TREE})
      QVsetModelIntParameter(h.get(), p, 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
    BnbState s{};
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, timer_now(), 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    EXPECT_EQ(bandb_solve(&s, 1), 0);
    EXPECT_EQ(s.status, BNB_OPTIMAL);
    EXPECT_NEAR(s.incumbent_obj, best, 1e-6);
    int32_t narrowed = 0;
    for (size_t j = 0; j < lp.cols.size(); ++j)
      narrowed += s.col_lower[j] > lp.cols[j].lower || s.col_upper[j] < lp.cols[j].upper;
    EXPECT_GT(s.global_fix_count, 0);
    EXPECT_GT(narrowed, 0);
    bandb_state_free(&s);
  }
}

}  // namespace
