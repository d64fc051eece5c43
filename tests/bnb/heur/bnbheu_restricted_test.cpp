// The restricted sub-MIP in place: its time and gap rules as tables, and
// solves on the small transport model (optimum 240): a found point handed
// over, an empty restriction reported as such, the parent's objective and
// tree cuts switched off for the solve and back on afterwards, the model,
// its settings and its pool exactly as they were after every call; and, on
// two independent copies of it, one sub-solve per component.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/heur/bnbheu_restricted.h"
#include "bnb/search/bandb_trees.h"
#include "bnb_state_fixture.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"

namespace {

using bnbtest::StateFixture;

TEST(RestrictedSolve, TimeLimitTable) {
  struct Case {
    int32_t h0, budget, time_left, want;
  };
  const Case cases[] = {
      {10, 5, 100, 8},     // the halved minimum less 2 beats the budget
      {10, 30, 100, 30},   // the budget
      {10, 30, 20, 15},    // three quarters of the time left
      {0, 0, 0, 0},
      {100, 5, 1000, 98},
      {10, 30, 3, 2},      // 9 / 4 in whole seconds
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_restricted_time_limit(c.h0, c.budget, c.time_left), c.want)
        << c.h0 << " " << c.budget << " " << c.time_left;
}

TEST(RestrictedSolve, GapCapByBand) {
  struct Case {
    double r, want;
  };
  const Case cases[] = {
      {0.5, 0.3},      {0.4, 0.2},       {0.2, 0.4},       {0.1, 0.2},
      {0.07, 0.05},    {0.05, 0.03},     {0.04, 0.08},     {0.01, 0.02},
      {0.007, 0.005},  {0.005, 0.003},   {0.004, 0.008},   {0.001, 0.002},
      {0.0007, 0.0005}, {0.0004, 0.0008}, {0.0001, 0.0002}, {0.0, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(bnbheu_restricted_gap_cap(c.r), c.want, 1e-15) << c.r;
}

TEST(RestrictedSolve, ApproximateOptimalityTable) {
  struct Case {
    const char* name;
    BnbheuAoptInputs in;
    int32_t aopt;
    double gap;
  };
  const double none = 1e30;
  const Case cases[] = {
      {"short solve without components keeps the user's rule",
       {100, 0, -1, 0.0, none, 0.0, 0, 1e-4}, -1, 0.0},
      {"a long solve lowers the gap by the optimality tolerance",
       {1000, 0, -1, 0.0, none, 0.0, 0, 1e-4}, 10, 2e-4},
      {"a long solve with a loose tolerance: the band cap",
       {1000, 0, -1, 0.0, none, 0.0, 0, 0.05}, 10, 0.03},
      {"components without an incumbent", {100, 0, -1, 0.0, none, 0.0, 1, 1e-4}, 10, 0.005},
      {"components with an incumbent: a tenth of the relative gap",
       {100, 0, -1, 0.0, 110.0, 100.0, 1, 1e-4}, 10, 10.0 / 1110.0},
      {"the user's rule is as strict: kept", {100, 0, 5, 0.01, none, 0.0, 1, 1e-4}, -1, 0.01},
      {"the user's rule waits longer: replaced", {100, 0, 50, 0.01, none, 0.0, 1, 1e-4}, 10,
       0.005},
      {"slow relaxations wait longer", {100, 1000, -1, 0.0, none, 0.0, 1, 1e-4}, 21, 0.005},
      {"a fifth of the limit caps the wait", {20, 1000, -1, 0.0, none, 0.0, 1, 1e-4}, 5, 0.005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t aopt = -7;
    double gap = -7;
    bnbheu_restricted_aopt(c.in, &aopt, &gap);
    EXPECT_EQ(aopt, c.aopt);
    EXPECT_NEAR(gap, c.gap, 1e-15);
  }
}

TEST(RestrictedSolve, BaseBudgetTable) {
  struct Case {
    const char* name;
    BnbheuBudgetInputs in;  // h_lp, h_pre, n, m, nint, ncuts, hl, allowance, capacity, sub
    int32_t want;
  };
  const Case cases[] = {
      {"small and fast: tripled by the cut room", {10, 20, 10, 5, 10, 0, 3, 100, 50, 0}, 13},
      {"the same in a heuristic sub-MIP", {10, 20, 10, 5, 10, 0, 3, 100, 50, 1}, 5},
      {"little cut capacity", {10, 20, 10, 5, 10, 0, 3, 100, 12, 0}, 9},
      {"no cut room left, no cuts", {10, 20, 10, 5, 10, 0, 3, 5, 50, 0}, 2},
      {"many cuts against the rows", {10, 20, 10, 5, 10, 10, 3, 10, 50, 0}, 9},
      {"high heuristic level", {10, 20, 10, 5, 10, 0, 5, 100, 50, 0}, 17},
      {"many integers and rows, slow relaxation", {500, 20, 3000, 1500, 2000, 0, 2, 100, 50, 0},
       106},
      {"many rows, relaxation of one second", {100, 0, 100, 1200, 10, 0, 2, 100, 50, 0}, 22},
      {"medium model, relaxation above one second", {150, 10, 600, 600, 10, 0, 2, 100, 50, 0},
       22},
      {"very slow relaxation: six of them and the preparation",
       {1200, 100, 10, 5, 10, 0, 2, 100, 50, 0}, 74},
      {"the ceiling, then the slow-relaxation cap", {5000, 0, 3000, 1500, 2000, 0, 5, 100, 50, 0},
       301},
      {"long preparation, wide model", {10, 20000, 10000, 5, 10, 0, 2, 100, 50, 0}, 12},
      {"preparation of 11 to 100 s", {10, 2000, 10000, 5, 10, 0, 2, 100, 50, 0}, 7},
      {"preparation of 3 to 10 s", {10, 500, 10, 5, 10, 0, 2, 100, 50, 0}, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(bnbheu_base_budget_seconds(c.in), c.want) << c.name;
}

// The transport model (optimum 240) with its MIP record, as inside the
// search.
struct Transport {
  StateFixture fx{bnbtest::transport(), false};
  QuorvModel* m = fx.h.get();
  int32_t error = -1, completed = -1, optimal = -1, early = -1, none = -1, better = -1;
  std::vector<double> lower, upper;
  std::vector<char> types;
  std::vector<double> rows_before, data_before;

  Transport() {
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;
    set(QV_IPARAM_MIP_PRINTLEVEL, 0);
    set(QV_IPARAM_MIP_HEUMINTIMLIM, 40);
    set(QV_IPARAM_MIP_CUTTIMLIM, 77);
    set(QV_IPARAM_MIP_MAXNONIMP_CUTPASS, 6);
    set(QV_IPARAM_MIP_TOPOPT, 0);
    fx.s.node_lp_method = 3;  // the sub-solve's root method is switched
  }
  void set(int id, int v) { EXPECT_EQ(QVsetModelIntParameter(m, id, v), 0); }
  int get(int id) {
    int v = -1;
    QVgetModelIntParameter(m, id, &v);
    return v;
  }
  // The restriction the caller makes, then the picture to compare with.
  void restrict_upper(int col, double value) {
    ASSERT_EQ(QVmodifyUpperBounds(m, 1, &col, &value), 0);
  }
  // The search's row-wise copy, flattened: vector starts, then every
  // entry's column and value.
  std::vector<double> row_matrix() {
    std::vector<double> out;
    const LMatrix* a = fx.s.lp.row_matrix;
    if (a == nullptr) return out;
    for (int32_t v = 0; v <= a->nvec; ++v) out.push_back(a->start[v]);
    for (int32_t e = 0; e < a->start[a->nvec]; ++e) {
      out.push_back(a->index[e]);
      out.push_back(a->value[e]);
    }
    return out;
  }
  void take_picture() {
    lower.assign(m->lower, m->lower + m->numCols);
    upper.assign(m->upper, m->upper + m->numCols);
    types.assign(m->colTypes, m->colTypes + m->numCols);
    rows_before = row_matrix();
    data_before = bnbtest::model_data(m);
  }
  void run(int32_t time_left2 = 100, int32_t* deactivated = nullptr) {
    take_picture();
    bnbheu_solve_restricted_in_place(&fx.s, nullptr, 10, 100, time_left2, 1, &error, &completed,
                                     &optimal, &early, &none, &better, nullptr, nullptr, nullptr,
                                     nullptr, 1, deactivated);
  }
  void expect_model_back() {
    EXPECT_EQ(get(QV_IPARAM_MIP_HEUMINTIMLIM), 40);
    EXPECT_EQ(get(QV_IPARAM_MIP_CUTTIMLIM), 77);
    EXPECT_EQ(get(QV_IPARAM_MIP_MAXNONIMP_CUTPASS), 6);
    EXPECT_EQ(get(QV_IPARAM_MIP_TOPOPT), 0);
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + m->numCols), lower);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + m->numCols), upper);
    EXPECT_EQ(std::vector<char>(m->colTypes, m->colTypes + m->numCols), types);
    EXPECT_EQ(m->numRows, 5);
    ASSERT_NE(fx.s.lp.row_matrix, nullptr);
    EXPECT_EQ(row_matrix(), rows_before);
    EXPECT_EQ(bnbtest::model_data(m), data_before);
  }
  void expect_outputs(int32_t e, int32_t c, int32_t o, int32_t st, int32_t n, int32_t b) {
    EXPECT_EQ(error, e);
    EXPECT_EQ(completed, c);
    EXPECT_EQ(optimal, o);
    EXPECT_EQ(early, st);
    EXPECT_EQ(none, n);
    EXPECT_EQ(better, b);
  }
  // A feasible point of value 250 as the model's incumbent.
  void remember_250() {
    const double x[6] = {10, 10, 0, 0, 15, 15};
    m->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
    m->mipsol->MIPobjval = 250.0;
    std::copy(x, x + 6, m->mipsol->x);
  }
};

TEST(RestrictedSolve, ProvesTheRestrictionAndHandsOverItsOptimum) {
  Transport t;
  t.run();
  t.expect_outputs(0, 1, 1, 0, 0, 1);
  t.expect_model_back();
  EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
  EXPECT_NEAR(t.m->mipsol->MIPobjval, 240.0, 1e-9);
  EXPECT_EQ(t.m->mipsol->heuSubsolves, 1);  // the solve's count of heuristic sub-MIPs
  EXPECT_EQ(t.fx.s.incumbent_count, 1);
  EXPECT_NEAR(t.fx.s.incumbent_obj, 240.0, 1e-9);
}

TEST(RestrictedSolve, ImprovesOnTheRememberedIncumbent) {
  Transport t;
  t.remember_250();
  t.run();
  t.expect_outputs(0, 1, 1, 0, 0, 1);
  t.expect_model_back();
  EXPECT_NEAR(t.m->mipsol->MIPobjval, 240.0, 1e-9);
  EXPECT_EQ(t.fx.s.incumbent_count, 1);
}

TEST(RestrictedSolve, NothingBetterInsideTheRestrictionKeepsTheRecord) {
  struct Case {
    const char* name;
    int col;          // upper bound 0 on this column
    bool remembered;  // the 250 point is the incumbent
    int32_t want_status;
  };
  const Case cases[] = {
      // x4 = 0 leaves the second demand unmet: no point at all.
      {"empty restriction, no incumbent", 4, false, QV_STATUS_UNKNOWN},
      {"empty restriction, incumbent kept", 4, true, QV_STATUS_FEASIBLE},
      // x2 = 0: the restricted optimum is 250, not below the incumbent.
      {"restricted optimum equals the incumbent", 2, true, QV_STATUS_FEASIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transport t;
    if (c.remembered) t.remember_250();
    const std::vector<double> x0(t.m->mipsol->x, t.m->mipsol->x + 6);
    const double obj0 = t.m->mipsol->MIPobjval;
    t.restrict_upper(c.col, 0.0);
    t.run();
    t.expect_outputs(0, 2, 0, 0, 1, 0);
    t.expect_model_back();
    EXPECT_EQ(t.m->mipsol->MIPstatus, c.want_status);
    EXPECT_EQ(t.m->mipsol->MIPobjval, obj0);
    if (c.remembered) {
      EXPECT_EQ(std::vector<double>(t.m->mipsol->x, t.m->mipsol->x + 6), x0);
    }
    EXPECT_EQ(t.fx.s.incumbent_count, 0);
  }
}

// Every relaxation of the sub-solve fails with the code: nothing is
// claimed, the codes the caller must see reach it, the record keeps its
// incumbent, and the model and its MIP parameters are as they were.
TEST(RestrictedSolve, FailuresOfTheSubSolveGiveEverythingBack) {
  struct Case {
    int code;
    int32_t error;  // what the caller is told
  };
  const Case cases[] = {{QVERR_NO_MEMORY, 0}, {QVERR_TIME_LIMIT, 0},
                        {QVERR_INTERRUPT, QVERR_INTERRUPT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Transport t;
    t.remember_250();
    MipParamBlock params{};
    std::memcpy(&params, t.m->MIPPam, sizeof(params));
    {
      bnbtest::FailingRelaxations failing(c.code);
      t.run();
    }
    t.expect_outputs(c.error, 0, 0, 0, 0, 0);
    t.expect_model_back();
    EXPECT_EQ(std::memcmp(&params, t.m->MIPPam, sizeof(params)), 0);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
    EXPECT_EQ(t.m->mipsol->MIPobjval, 250.0);
    EXPECT_EQ(t.fx.s.incumbent_count, 0);
  }
}

TEST(RestrictedSolve, NoTimeLeftSolvesNothingAndChangesNothing) {
  Transport t;
  t.remember_250();
  t.run(0);
  t.expect_outputs(0, 0, 0, 0, 0, 0);
  t.expect_model_back();
  EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
  EXPECT_EQ(t.m->mipsol->MIPobjval, 250.0);
  EXPECT_EQ(t.fx.s.incumbent_count, 0);
}

// Two pool cuts over the cost row: cut 0 (cost >= 200) holds everywhere,
// cut 1 (cost >= 245) cuts the optimum off. Which of them the solve may use
// depends on what the parent filed them as.
TEST(RestrictedSolve, ParentsObjectiveAndTreeCutsAreOffForTheSolveOnly) {
  struct Case {
    const char* name;
    uint8_t flag1;       // flags of cut 1
    int32_t in_tree;
    int32_t tree_base;   // pool cuts when the tree began
    double want;         // the restricted optimum found
    int32_t switched;    // cuts switched off for the solve
  };
  const Case cases[] = {
      {"objective cut at the root", CUT_FLAG_OBJECTIVE, 0, 0, 240.0, 1},
      {"cut filed in the tree", 0, 1, 1, 240.0, 1},
      {"every cut filed in the tree", 0, 1, 0, 240.0, 2},
      {"a root cut stays", 0, 0, 0, 245.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transport t;
    const int8_t active[2] = {CUT_ACTIVE, CUT_ACTIVE};
    const char sense[2] = {'G', 'G'};
    const int32_t starts[3] = {0, 6, 12};
    const int32_t cols[12] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    const double coef[12] = {4, 6, 9, 5, 3, 7, 4, 6, 9, 5, 3, 7};
    const double rhs[2] = {200, 245};
    ASSERT_EQ(cutpool_add_cuts(t.m, 2, active, sense, starts, coef, cols, rhs, 1), 0);
    const uint8_t flag = c.flag1;
    const int32_t one = 1;
    if (flag != 0) {
      ASSERT_EQ(cutpool_set_cut_flags(t.m, 1, &one, &flag), 0);
    }
    t.fx.s.in_tree = c.in_tree;
    t.fx.s.cuts.tree_base = c.tree_base;
    const int32_t attached = t.m->cutRowsAttached;
    CutPool* pool = t.m->cutPool;
    std::vector<int32_t> off(3, -1);
    t.run(100, off.data());
    EXPECT_NEAR(t.m->mipsol->MIPobjval, c.want, 1e-9);
    EXPECT_EQ(t.completed, 1);
    t.expect_model_back();
    // The pool as it was: same record, both cuts active, attachment unchanged.
    EXPECT_EQ(t.m->cutPool, pool);
    EXPECT_EQ(t.m->cutRowsAttached, attached);
    ASSERT_EQ(pool->count, 2);
    EXPECT_EQ(pool->active[0], CUT_ACTIVE);
    EXPECT_EQ(pool->active[1], CUT_ACTIVE);
    int32_t listed = 0;
    while (listed < 3 && off[listed] >= 0) ++listed;
    EXPECT_EQ(listed, c.switched);
  }
}

// Two copies of the transport model side by side (columns 0-5 and 6-11, no
// row shared; optimum 480), recorded as the two components of a split
// search, as the search leaves them after its component split.
struct TwoBlocks {
  static bnbtest::Lp lp() {
    bnbtest::Lp one = bnbtest::transport(), two = one;
    for (const bnbtest::Col& c : one.cols) two.cols.push_back(c);
    for (const bnbtest::Row& r : one.rows) {
      bnbtest::Row shifted = r;
      for (auto& e : shifted.entries) e.first += 6;
      two.rows.push_back(shifted);
    }
    return two;
  }
  StateFixture fx{lp(), false};
  QuorvModel* m = fx.h.get();
  int32_t error = -1, completed = -1, optimal = -1, early = -1, none = -1, better = -1;
  // A point of value 250 in each block.
  const std::vector<double> x250{10, 10, 0, 0, 15, 15, 10, 10, 0, 0, 15, 15};

  explicit TwoBlocks(bool with_points) {
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MIP_HEUMINTIMLIM, 40), 0);
    const int32_t component[12] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
    const int32_t members[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const int32_t end[2] = {6, 12};
    const ComponentLayout layout{2, 2, 0, x250.data(), component, members, end};
    EXPECT_EQ(bandb_adopt_components(&fx.s, layout), 0);
    if (!with_points) return;
    // Each block's 250 point is its tree's best, the whole 500 point the
    // incumbent.
    for (int32_t t = 0; t < 2; ++t) {
      fx.s.tree.tree_kind[t] = 3;
      fx.s.tree.tree_incumbent[t] = 250.0;
    }
    fx.s.tree.tree_incumbents = 2;
    m->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
    m->mipsol->MIPobjval = 500.0;
    std::copy(x250.begin(), x250.end(), m->mipsol->x);
  }
  void run(int32_t retry) {
    bnbheu_solve_restricted_in_place(&fx.s, nullptr, 10, 100, 100, 1, &error, &completed,
                                     &optimal, &early, &none, &better, nullptr, nullptr, nullptr,
                                     nullptr, retry, nullptr);
  }
};

// Each component is solved on its own, the other held still: one sub-solve
// per component (two for a component whose restriction holds nothing when
// the retry is asked for), and the incumbent left is a point of the whole
// model.
TEST(RestrictedSolve, SplitSearchSolvesEachComponentOnItsOwn) {
  struct Case {
    const char* name;
    bool with_points;  // both trees hold their 250 point (the reference point is used)
    int restrict_col;  // upper bound 0 on this column (-1 none)
    int32_t retry;
    int32_t subsolves;
    double want;       // the incumbent's value afterwards
    int32_t taken;     // incumbents the search took
  };
  const Case cases[] = {
      // 490 (the first block improved, the second at its 250), then 480.
      {"reference point, both improved", true, -1, 1, 2, 480.0, 2},
      // The first solve has the second block continuous and free: 480 at
      // once, which the second solve cannot beat (and no retry: nothing
      // of it was fixed).
      {"no points yet", false, -1, 1, 2, 480.0, 1},
      // x4 = 0 leaves the first block's second demand unmet.
      {"empty first block, retried without the caller's fixings", true, 4, 1, 3, 480.0, 2},
      {"empty first block, no retry", true, 4, 0, 2, 490.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoBlocks b(c.with_points);
    QuorvModel* m = b.m;
    if (c.restrict_col >= 0) {
      const int col = c.restrict_col;
      const double zero = 0.0;
      ASSERT_EQ(QVmodifyUpperBounds(m, 1, &col, &zero), 0);
    }
    const std::vector<double> lower(m->lower, m->lower + 12), upper(m->upper, m->upper + 12);
    const std::vector<char> types(m->colTypes, m->colTypes + 12);
    b.run(c.retry);
    EXPECT_EQ(m->mipsol->heuSubsolves, c.subsolves);
    EXPECT_EQ(b.error, 0);
    EXPECT_EQ(b.better, 1);
    // Types and bounds as the caller left them, the split intact.
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + 12), lower);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + 12), upper);
    EXPECT_EQ(std::vector<char>(m->colTypes, m->colTypes + 12), types);
    EXPECT_EQ(b.fx.s.tree.ntrees, 2);
    ASSERT_EQ(m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
    EXPECT_NEAR(m->mipsol->MIPobjval, c.want, 1e-9);
    EXPECT_NEAR(b.fx.s.incumbent_obj, c.want, 1e-9);
    EXPECT_EQ(b.fx.s.incumbent_count, c.taken);
    // The incumbent keeps every row, bound and integrality of the model.
    const std::vector<double> x(m->mipsol->x, m->mipsol->x + 12);
    BnbheuGateResult why;
    EXPECT_TRUE(bnbheu_point_admissible(&b.fx.s, x.data(), &why)) << why.reason << " " << why.index;
    double cost = 0.0;
    for (int j = 0; j < 12; ++j) cost += m->objCoef[j] * x[j];
    EXPECT_NEAR(cost, c.want, 1e-9);
  }
}

}  // namespace
