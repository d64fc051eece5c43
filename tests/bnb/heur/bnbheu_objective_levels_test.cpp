// The objective level heuristic: the first level as a table, and level
// searches on the small transport model (optimum 240, costs on the grid of
// 1): a point on the first level that holds one, empty levels that move the
// bound one step each, a cutoff alone that settles the model as having no
// better point (never as solved with a point), and the pool cut, the
// settings and the model as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/heur/bnbheu_objective_levels.h"
#include "bnb_state_fixture.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

using bnbtest::StateFixture;

TEST(ObjectiveLevels, FirstLevelTable) {
  struct Case {
    double d, step, count;
  };
  const double tol = 1e-6;
  const Case cases[] = {
      {10.5, 0.5, 21},        // on the grid
      {10.3, 0.5, 21},        // between two levels: the one above
      {-2.25, 0.5, -4},       // below zero, between levels: -2.0
      {-2.5, 0.5, -5},        // below zero, on the grid
      {3.0, 1.0, 3},          {2.9999999, 1.0, 3},  // within the tolerance
      {3.0000001, 1.0, 3},    {3.1, 1.0, 4},
      {0.0, 0.25, 0},         {-0.1, 0.25, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_objective_level_count(c.d, c.step, tol), c.count) << c.d << " " << c.step;
}

TEST(ObjectiveLevels, StepsThatAreNotWholeThousandthsPinNoLevel) {
  struct Case {
    double step, want;
  };
  const Case cases[] = {{0.5, 0.5}, {1.0, 1.0}, {2.5, 2.5}, {0.001, 0.001},
                        {1.0 / 3.0, 0.0}, {0.0005, 0.0}, {0.0, 0.0}, {-1.0, 0.0}};
  for (const Case& c : cases) EXPECT_EQ(bnbheu_objective_level_step(c.step), c.want) << c.step;
}

// The transport model with its record and a pool, as inside the search.
struct Transport {
  StateFixture fx{bnbtest::transport(), false};
  QuorvModel* m = fx.h.get();
  BnbState& s = fx.s;
  int32_t optimal = -1;

  Transport() {
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;
    EXPECT_EQ(cutpool_grow(m, 10, 0), 0);
    set(QV_IPARAM_MIP_PRINTLEVEL, 0);
    set(QV_IPARAM_MIP_HEULEVEL, 3);
    set(QV_IPARAM_MIP_BRANCHRULE, 0);
    set(QV_IPARAM_MIP_NODESELRULE, 0);
    set(QV_IPARAM_MIP_STRONGBRANCHLEVEL, 10);
    s.start_time = timer_now();
    // The costs are whole numbers: the grid of 1.
    s.obj_step_divisor = 1.0;
    s.obj_step = 0.999;
  }
  void set(int id, int v) { EXPECT_EQ(QVsetModelIntParameter(m, id, v), 0); }
  int get(int id) {
    int v = -1;
    QVgetModelIntParameter(m, id, &v);
    return v;
  }
  void remember(double value, const std::vector<double>& x) {
    m->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
    m->mipsol->MIPobjval = value;
    std::copy(x.begin(), x.end(), m->mipsol->x);
  }
  int run(int32_t time = 100) { return bnbheu_objective_heuristic(&s, time, -1, &optimal); }
  void expect_settings_back() {
    EXPECT_EQ(get(QV_IPARAM_MIP_HEULEVEL), 3);
    EXPECT_EQ(get(QV_IPARAM_MIP_BRANCHRULE), 0);
    EXPECT_EQ(get(QV_IPARAM_MIP_NODESELRULE), 0);
    EXPECT_EQ(get(QV_IPARAM_MIP_STRONGBRANCHLEVEL), 10);
    for (int j = 0; j < 6; ++j) {
      EXPECT_EQ(m->lower[j], 0.0);
      EXPECT_EQ(m->upper[j], 1e30);
    }
  }
  // The objective cut stands as "at least" the rounded bound.
  void expect_cut(double rhs) {
    CutPool* p = m->cutPool;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->count, 1);
    int32_t k = 0;
    char sense = 0;
    double r = 0;
    uint8_t flags = 0;
    ASSERT_EQ(cutpool_get_cut_senses(m, 1, &k, &sense), 0);
    ASSERT_EQ(cutpool_get_cut_rhs(m, 1, &k, &r), 0);
    ASSERT_EQ(cutpool_get_cut_flags(m, 1, &k, &flags), 0);
    EXPECT_EQ(sense, 'G');
    EXPECT_NEAR(r, rhs, 1e-9);
    EXPECT_NE(flags & CUT_FLAG_OBJECTIVE, 0);
    EXPECT_EQ(p->active[0], CUT_ACTIVE);
  }
};

const std::vector<double> kPoint250 = {10, 10, 0, 0, 15, 15};

TEST(ObjectiveLevels, FindsTheOptimumOnTheFirstLevelThatHoldsAPoint) {
  struct Case {
    const char* name;
    double bound;
    bool remembered;  // the 250 point is the incumbent
  };
  const Case cases[] = {
      {"no incumbent, two empty levels first", 237.3, false},
      {"worse incumbent kept until the level of 240", 238.0, true},
      {"bound on the optimum's level", 239.6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transport t;
    if (c.remembered) t.remember(250.0, kPoint250);
    t.s.best_bound = c.bound;
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.optimal, 1);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(t.m->mipsol->MIPobjval, 240.0, 1e-9);
    EXPECT_EQ(t.s.incumbent_count, 1);
    // The bound went up by whole levels and never past the optimum.
    EXPECT_NEAR(t.s.best_bound, c.bound < 239.0 ? 240.0 : c.bound, 1e-9);
    t.expect_cut(240.0);
    t.expect_settings_back();
  }
}

// With a cutoff alone the levels below it are searched; once they are all
// empty there is no point better than the cutoff: status 3, not 1, and
// the bound is the last empty level plus one step.
TEST(ObjectiveLevels, CutoffAloneSettlesAsNothingBetter) {
  struct Case {
    double cutoff, bound_after;
  };
  const Case cases[] = {{238.5, 239.0}, {239.5, 240.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutoff);
    Transport t;
    t.s.use_cutoff_obj = 1;
    t.s.cutoff_obj = c.cutoff;
    t.s.best_bound = 237.3;
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.optimal, 1);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_INFEASIBLE);
    EXPECT_EQ(t.s.incumbent_count, 0);
    EXPECT_NEAR(t.s.best_bound, c.bound_after, 1e-9);
    t.expect_cut(c.bound_after);
    t.expect_settings_back();
  }
}

// The incumbent is the optimum: its own level holds nothing better, and
// that proves it.
TEST(ObjectiveLevels, EmptyLevelOfTheIncumbentProvesIt) {
  Transport t;
  const std::vector<double> x = {10, 0, 10, 0, 25, 5};  // 40 + 90 + 75 + 35 = 240
  t.remember(240.0, x);
  t.s.best_bound = 239.2;
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.optimal, 1);
  EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_EQ(t.m->mipsol->MIPobjval, 240.0);
  EXPECT_EQ(std::vector<double>(t.m->mipsol->x, t.m->mipsol->x + 6), x);
  EXPECT_EQ(t.s.incumbent_count, 0);
  EXPECT_NEAR(t.s.best_bound, 241.0, 1e-9);
  t.expect_settings_back();
}

// Every relaxation of a level's sub-solve fails with the code: the search
// ends with it, the record keeps its incumbent, and the model, its types,
// its MIP parameters and the pool cut come back as they were.
TEST(ObjectiveLevels, FailuresOfALevelSolveGiveEverythingBack) {
  for (const bnbtest::FailureCase& c : bnbtest::kFailureCases) {
    SCOPED_TRACE(c.code);
    Transport t;
    t.remember(250.0, kPoint250);
    t.s.best_bound = 237.3;
    const std::vector<double> data = bnbtest::model_data(t.m);
    MipParamBlock params{};
    std::memcpy(&params, t.m->MIPPam, sizeof(params));
    int rc = 0;
    {
      bnbtest::FailingRelaxations failing(c.code);
      rc = t.run();
    }
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(t.s.stop_reason, c.reason);
    EXPECT_EQ(t.optimal, 0);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
    EXPECT_EQ(t.m->mipsol->MIPobjval, 250.0);
    EXPECT_EQ(std::vector<double>(t.m->mipsol->x, t.m->mipsol->x + 6), kPoint250);
    EXPECT_EQ(std::memcmp(&params, t.m->MIPPam, sizeof(params)), 0);
    EXPECT_EQ(bnbtest::model_data(t.m), data);
    t.expect_settings_back();
    t.expect_cut(238.0);
  }
}

TEST(ObjectiveLevels, NothingToSearch) {
  struct Case {
    const char* name;
    double grid;
    bool all_fixed;
    int32_t branch_rule;
  };
  const Case cases[] = {
      {"no grid", 0.0, false, 0},
      {"a grid step that is not whole thousandths", 1.0 / 3.0, false, 0},
      {"every objective column fixed", 1.0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transport t;
    t.s.obj_step_divisor = c.grid;
    t.s.tree.branch_rule = 0;
    if (c.all_fixed) {
      for (int j = 0; j < 6; ++j) t.s.col_lower[j] = t.s.col_upper[j] = 5.0;
    }
    t.s.best_bound = 237.3;
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.optimal, 0);
    EXPECT_EQ(t.s.tree.branch_rule, c.branch_rule);
    EXPECT_EQ(t.m->cutPool == nullptr ? 0 : t.m->cutPool->count, 0);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_UNKNOWN);
    EXPECT_EQ(t.s.best_bound, 237.3);
  }
}

}  // namespace
