// The sub-MIP search: a whole inner search on a small model, the settings it
// runs under and gives back, the presolve's answers, and the limits of a
// cut-down inner search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/bnbsolve_entry.h"
#include "bnb/search/bnbsolve_submip.h"
#include "bnb_test_model.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_passes.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// min -5x0 - 4x1 - 3x2 - 7x3, 2x0 + 3x1 + x2 + 4x3 <= 6, binaries:
// optimum -12.
Lp knapsack() {
  Lp lp;
  lp.cols = {Col{0, 1, -5, 'B'}, Col{0, 1, -4, 'B'}, Col{0, 1, -3, 'B'}, Col{0, 1, -7, 'B'}};
  lp.rows = {Row{'L', 6, {{0, 2}, {1, 3}, {2, 1}, {3, 4}}}};
  return lp;
}

// What the MIP callback saw of the model's parameters during the search.
struct Seen {
  int calls = 0;
  int node_rule = -1;
  int heu_level = -1;
  double best = 1e30;
};

int watch(QuorvModel* m, void* data, double obj, double*) {
  Seen* seen = static_cast<Seen*>(data);
  ++seen->calls;
  QVgetModelIntParameter(m, QV_IPARAM_MIP_NODESELRULE, &seen->node_rule);
  QVgetModelIntParameter(m, QV_IPARAM_MIP_HEULEVEL, &seen->heu_level);
  seen->best = std::min(seen->best, obj);
  return 0;
}

int other_callback(QuorvModel*, void*, double, double*) { return 0; }

// One call with the arguments a heuristic passes for a plain inner search.
struct SubMipCall {
  int32_t time_limit = -1;
  int32_t cutoff_flag = 0;
  double cutoff = 0.0;
  double outer_bound = -1e30;
  int32_t outer_bound_mode = 0;
  int32_t switch_node_rule = 0;
  int32_t presolve_level = 0;
  int32_t inner_mode = 0;
  int32_t lp_count = 3, branch_count = 4, sim = 5, bar = 0, nlp = 0;
  int32_t tol_met = 9, solved_in_presolve = 9, phase = 0;
  Timestamp last{0, 0};
  Seen seen;

  int run(QuorvModel* m) {
    return bnbsolve_solve_sub_mip({.model = m,
                                   .time_limit = time_limit,
                                   .time_limit_copy = time_limit,
                                   .cutoff_flag = cutoff_flag,
                                   .cutoff = cutoff,
                                   .lp_count = &lp_count,
                                   .branch_count = &branch_count,
                                   .sim_iters = &sim,
                                   .bar_iters = &bar,
                                   .nlp_iters = &nlp,
                                   .outer_bound = &outer_bound,
                                   .outer_bound_mode = outer_bound_mode,
                                   .switch_node_rule = switch_node_rule,
                                   .mip_callback = watch,
                                   .inner_node_limit = 1000,
                                   .tol_met = &tol_met,
                                   .solved_in_presolve = &solved_in_presolve,
                                   .incumbent_phase = &phase,
                                   .last_incumbent_time = &last,
                                   .presolve_level = presolve_level,
                                   .inner_mode = inner_mode,
                                   .mip_callback_data = &seen});
  }
};

struct SubModel {
  ModelHolder h;
  explicit SubModel(const Lp& lp = knapsack()) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(model_ensure_mip_solution(h.get()), 0);
    EXPECT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 0), 0);
    callback_data = &dummy_;
    EXPECT_EQ(QVsetMIPCallback(h.get(), other_callback, callback_data), 0);
  }
  QuorvModel* m() { return h.get(); }
  int ip(int id) {
    int v = 0;
    QVgetModelIntParameter(h.get(), id, &v);
    return v;
  }
  int dummy_ = 0;
  void* callback_data = nullptr;
};

TEST(SubMip, SearchesTheModelAndGivesBackWhatItChanged) {
  SubModel sm;
  QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_NODESELRULE, 4);
  QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_HEULEVEL, 3);
  QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_STRONGBRANCHLEVEL, 10);
  sm.m()->mipsol->altFlag = 0;
  SubMipCall call;
  call.outer_bound_mode = 1;
  ASSERT_EQ(call.run(sm.m()), 0);
  EXPECT_EQ(sm.m()->mipsol->MIPstatus, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(sm.m()->mipsol->MIPobjval, -12.0, 1e-9);
  EXPECT_GT(call.seen.calls, 0);
  EXPECT_NEAR(call.seen.best, -12.0, 1e-9);
  // No presolve: the heuristic level is not lowered.
  EXPECT_EQ(call.seen.heu_level, 3);
  // The enclosing counters were continued.
  EXPECT_GE(call.lp_count, 3);
  EXPECT_GE(call.branch_count, 4);
  EXPECT_EQ(call.tol_met, 0);
  EXPECT_EQ(call.solved_in_presolve, 0);
  // Given back.
  EXPECT_EQ(sm.m()->mipCallback, other_callback);
  EXPECT_EQ(sm.m()->mipCallbackData, sm.callback_data);
  EXPECT_EQ(sm.ip(QV_IPARAM_MIP_NODESELRULE), 4);
  EXPECT_EQ(sm.ip(QV_IPARAM_MIP_HEULEVEL), 3);
  EXPECT_EQ(sm.ip(QV_IPARAM_MIP_STRONGBRANCHLEVEL), 10);
  EXPECT_EQ(sm.m()->MIPPam->useCutoffObj, 0);
  EXPECT_EQ(sm.m()->mipsol->altFlag, 0);
}

TEST(SubMip, NodeRuleSwitchTable) {
  struct Case {
    const char* what;
    int32_t switch_rule;
    int32_t cutoff_flag;
    double cutoff;
    double outer_bound;
    int want;
  };
  const Case cases[] = {
      {"no cutoff", 1, 0, 0.0, -20.0, 6},
      {"a cutoff far from the bound", 1, 1, -1.0, -20.0, 6},
      {"a cutoff within one percent of the bound", 1, 1, -11.9, -11.95, 4},
      {"switch not allowed", 0, 0, 0.0, -20.0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubModel sm;
    QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_NODESELRULE, 4);
    SubMipCall call;
    call.switch_node_rule = c.switch_rule;
    call.cutoff_flag = c.cutoff_flag;
    call.cutoff = c.cutoff;
    call.outer_bound = c.outer_bound;
    ASSERT_EQ(call.run(sm.m()), 0);
    ASSERT_GT(call.seen.calls, 0);
    EXPECT_EQ(call.seen.node_rule, c.want);
    EXPECT_EQ(sm.ip(QV_IPARAM_MIP_NODESELRULE), 4);
    EXPECT_EQ(sm.m()->MIPPam->useCutoffObj, 0);
  }
}

// A presolve that finds nothing to remove.
int presolve_reduces_nothing(const MippreArgs& a) {
  *a.status = 0;
  return 0;
}

TEST(SubMip, PresolveThatReducesNothingLowersTheHeuristicLevelTwice) {
  SubModel sm;
  QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_HEULEVEL, 3);
  bnbsolve_set_presolve_hook(presolve_reduces_nothing);
  SubMipCall call;
  call.presolve_level = 1;
  const int rc = call.run(sm.m());
  bnbsolve_set_presolve_hook(nullptr);
  ASSERT_EQ(rc, 0);
  ASSERT_GT(call.seen.calls, 0);
  EXPECT_EQ(call.seen.heu_level, 1);
  EXPECT_EQ(sm.ip(QV_IPARAM_MIP_HEULEVEL), 3);
  EXPECT_NEAR(sm.m()->mipsol->MIPobjval, -12.0, 1e-9);
}

// Presolve stand-ins: the sub-model found infeasible, with or without a
// point found on the way.
int presolve_infeasible(const MippreArgs& a) {
  *a.status = -1;
  return 0;
}
int presolve_point_then_infeasible(const MippreArgs& a) {
  a.model->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
  a.model->mipsol->MIPobjval = -10.0;
  *a.status = -1;
  return 0;
}
int presolve_fails(const MippreArgs& a) {
  *a.status = 0;
  return QVERR_NO_MEMORY;
}

TEST(SubMip, PresolveAnswersTable) {
  struct Case {
    const char* what;
    BnbPresolveFn fn;
    int rc;
    int status;
  };
  const Case cases[] = {
      {"infeasible", presolve_infeasible, 0, QV_STATUS_INFEASIBLE},
      {"infeasible after a point", presolve_point_then_infeasible, 0, QV_STATUS_GLOBAL_OPTIMUM},
      {"presolve error", presolve_fails, QVERR_NO_MEMORY, QV_STATUS_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubModel sm;
    QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_HEULEVEL, 3);
    bnbsolve_set_presolve_hook(c.fn);
    SubMipCall call;
    call.presolve_level = 1;
    const int rc = call.run(sm.m());
    bnbsolve_set_presolve_hook(nullptr);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(sm.m()->mipsol->MIPstatus, c.status);
    EXPECT_EQ(call.seen.calls, 0);
    EXPECT_EQ(sm.m()->mipCallback, other_callback);
    EXPECT_EQ(sm.ip(QV_IPARAM_MIP_HEULEVEL), 3);
  }
}

// The knapsack beside a column in no row whose cost drives it without
// limit: the model is unbounded. The presolve takes that column out of its
// reduced model, whose optimum is then none of the model's: the inner
// search must not report it.
TEST(SubMip, PresolveWithoutAnUnboundedColumnIsNotSearched) {
  Lp lp = knapsack();
  lp.cols.push_back(Col{0, 1e30, -1});
  SubModel sm(lp);
  SubMipCall call;
  call.presolve_level = MIPPRE_LEVEL_DEFAULT;
  ASSERT_EQ(call.run(sm.m()), 0);
  const int s = sm.m()->mipsol->MIPstatus;
  EXPECT_TRUE(s == QV_STATUS_UNBOUNDED || s == QV_STATUS_INFEASIBLE_OR_UNBOUNDED) << s;
}

// min x + 5y; 1e5x + y >= 200001.0135; y - x = -1; x integer in [0, 6], y
// in [0, 10]: the presolve solves it at x = 2, a point that breaks the
// first row by 0.0135. The inner search must not report that point as its
// optimum, nor give the caller its objective as a bound.
TEST(SubMip, PresolvePointTheModelRefusesIsNoAnswer) {
  Lp lp;
  lp.cols = {Col{0, 6, 1, 'I'}, Col{0, 10, 5}};
  lp.rows = {Row{'G', 200001.0135, {{0, 1e5}, {1, 1}}}, Row{'E', -1, {{1, 1}, {0, -1}}}};
  SubModel sm(lp);
  SubMipCall call;
  call.presolve_level = MIPPRE_LEVEL_DEFAULT;
  call.outer_bound_mode = 2;
  ASSERT_EQ(call.run(sm.m()), 0);
  ASSERT_EQ(call.solved_in_presolve, 1);
  const MipSolution* rec = sm.m()->mipsol;
  if (rec->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM || rec->MIPstatus == QV_STATUS_FEASIBLE) {
    EXPECT_GE(1e5 * rec->x[0] + rec->x[1], 200001.0135 - 1e-6);
  } else {
    EXPECT_EQ(rec->MIPstatus, QV_STATUS_UNKNOWN);
  }
  EXPECT_LT(call.outer_bound, 6.0);
}

// A presolve that hands over a reduced model: a fresh copy of the same
// knapsack, so that the point maps onto the sub-model's columns as it is.
QuorvEnv* g_env = nullptr;
int presolve_reduces(const MippreArgs& a) {
  int code = 0;
  QuorvModel* copy = QVcreateModel(g_env, &code);
  if (code != 0 || bnbtest::load(copy, knapsack()) != 0) return QVERR_INTERNAL;
  QVsetModelIntParameter(copy, QV_IPARAM_MIP_PRINTLEVEL, 0);
  *a.child = copy;
  *a.status = 1;
  return 0;
}

TEST(SubMip, ReducedModelIsSearchedAndItsAnswerMappedBack) {
  SubModel sm;
  g_env = sm.h.env();
  QVsetModelIntParameter(sm.m(), QV_IPARAM_MIP_HEULEVEL, 3);
  bnbsolve_set_presolve_hook(presolve_reduces);
  SubMipCall call;
  call.presolve_level = 1;
  call.outer_bound_mode = 2;
  const int rc = call.run(sm.m());
  bnbsolve_set_presolve_hook(nullptr);
  ASSERT_EQ(rc, 0);
  const MipSolution* rec = sm.m()->mipsol;
  EXPECT_EQ(rec->MIPstatus, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(rec->MIPobjval, -12.0, 1e-9);
  const double* x = rec->x;
  EXPECT_NEAR(-5 * x[0] - 4 * x[1] - 3 * x[2] - 7 * x[3], -12.0, 1e-9);
  EXPECT_LE(2 * x[0] + 3 * x[1] + x[2] + 4 * x[3], 6.0 + 1e-9);
  // The bound of an inner search that reports back reached its optimum.
  EXPECT_NEAR(call.outer_bound, -12.0, 1e-9);
  EXPECT_EQ(sm.ip(QV_IPARAM_MIP_HEULEVEL), 3);
  EXPECT_EQ(sm.m()->mipCallback, other_callback);
}

// The inner search of a heuristic runs the MIP presolve on the working
// model, which may have rows the user's callback evaluates: x0 fixed at 1
// by its bounds, x1 and x2 integers in [0, 3]; row 0: x0*x1 + x1*x2 <= 4
// and the objective x0*x2 - x1 - 2*x2 + 1 through the callback; row 1:
// x1 + x2 >= 2. The presolve removes x0 and hands over a reduced model
// whose callbacks reach the user's; the answer, mapped back, is the
// optimum -3 at (1, 1, 3), and every point the user's callback sees has
// x0 = 1.
struct NlSeen {
  int calls = 0, wrongFixed = 0;
};

int nl_fde(QuorvModel*, void* data, int base, int row, int mode, double* x, int, int* cols,
           int nCols, double* value, double* partials, int*) {
  NlSeen* seen = static_cast<NlSeen*>(data);
  ++seen->calls;
  if (x[0] != 1.0) ++seen->wrongFixed;
  const int r = row - base;
  if (mode != 2)
    *value = r < 0 ? x[0] * x[2] - x[1] - 2 * x[2] : x[0] * x[1] + x[1] * x[2];
  if (mode > 1)
    for (int k = 0; k < nCols; ++k) {
      const int j = cols[k] - base;
      if (r < 0) partials[j] = j == 0 ? x[2] : j == 1 ? -1.0 : x[0] - 2;
      else partials[j] = j == 0 ? x[1] : j == 1 ? x[0] + x[2] : x[1];
    }
  return 0;
}

// The real presolve, its outcome kept.
int32_t g_presolve_outcome = 99;
int recording_presolve(const MippreArgs& a) {
  const int rc = mippre_presolve_mip(a);
  g_presolve_outcome = *a.status;
  return rc;
}

TEST(SubMip, PresolvedCallbackModelIsSearchedThroughTheUsersCallback) {
  ModelHolder h;
  QuorvModel* m = h.get();
  const double c[] = {0, -1, -1}, l[] = {1, 0, 0}, u[] = {1, 3, 3}, b[] = {4, 2};
  // Row 0 holds entries (0) for its nonlinear columns, row 1 the linear ones.
  const int starts[] = {0, 1, 3, 5}, rows[] = {0, 0, 1, 0, 1};
  const double a[] = {0, 0, 1, 0, 1};
  ASSERT_EQ(QVloadLPData(m, 2, 3, 1, 1.0, c, b, "LG", 5, starts, nullptr, a, rows, l, u), 0);
  ASSERT_EQ(QVloadVarType(m, "III"), 0);
  const int nlStart[] = {0, 1, 2, 3}, nlCount[] = {1, 1, 1}, nlRows[] = {0, 0, 0};
  const int objCols[] = {0, 2};
  ASSERT_EQ(QVloadNLPData(m, nlStart, nlCount, nullptr, nlRows, 2, objCols, nullptr), 0);
  NlSeen seen;
  ASSERT_EQ(QVsetFDECallback(m, nl_fde, &seen), 0);
  ASSERT_EQ(model_ensure_mip_solution(m), 0);
  QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0);
  // Inside a MIP solve, as a heuristic's inner search runs: the rows the
  // search adds keep the solution records.
  m->LPPam->mipActive = 1;
  SubMipCall call;
  call.presolve_level = MIPPRE_LEVEL_DEFAULT;
  bnbsolve_set_presolve_hook(recording_presolve);
  const int rc = call.run(m);
  bnbsolve_set_presolve_hook(nullptr);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(g_presolve_outcome, 1);  // a reduced model was searched
  const MipSolution* rec = m->mipsol;
  ASSERT_TRUE(rec->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM || rec->MIPstatus == QV_STATUS_LOCAL_OPTIMUM ||
              rec->MIPstatus == QV_STATUS_FEASIBLE)
      << rec->MIPstatus;
  EXPECT_NEAR(rec->MIPobjval, -3.0, 1e-6);
  EXPECT_NEAR(rec->x[0], 1.0, 1e-9);
  EXPECT_NEAR(rec->x[1], 1.0, 1e-6);
  EXPECT_NEAR(rec->x[2], 3.0, 1e-6);
  EXPECT_GT(seen.calls, 0);
  EXPECT_EQ(seen.wrongFixed, 0);
}

TEST(SubMip, CutoffFromTheBlockComesWithItsValue) {
  // The block holds a cutoff of -11 (a point of -12 exists); the call
  // passes none and a stray value of 0. The search must still find -12.
  SubModel sm;
  sm.m()->MIPPam->useCutoffObj = 1;
  sm.m()->MIPPam->cutoffObj = -11.0;
  SubMipCall call;
  call.presolve_level = 1;
  call.cutoff = -100.0;
  ASSERT_EQ(call.run(sm.m()), 0);
  EXPECT_EQ(sm.m()->mipsol->MIPstatus, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(sm.m()->mipsol->MIPobjval, -12.0, 1e-9);
  EXPECT_EQ(sm.m()->MIPPam->useCutoffObj, 1);
  EXPECT_EQ(sm.m()->MIPPam->cutoffObj, -11.0);
}

TEST(SubMip, InnerModeMakesTheEnclosingIncumbentKnownAndGivesTheFlagBack) {
  SubModel sm;
  sm.m()->mipsol->altFlag = 0;
  SubMipCall call;
  call.inner_mode = 2;
  call.cutoff_flag = 1;
  call.cutoff = -11.0;
  ASSERT_EQ(call.run(sm.m()), 0);
  // The known words describe the inner search; the flag is given back.
  EXPECT_EQ(sm.m()->mipsol->altFlag, 0);
  EXPECT_EQ(sm.m()->mipsol->altStatus, QV_STATUS_FEASIBLE);
  EXPECT_NEAR(sm.m()->mipsol->MIPobjval, -12.0, 1e-9);
  EXPECT_EQ(sm.m()->MIPPam->useCutoffObj, 0);
}

TEST(SubMip, CutDownLimitsTable) {
  struct Case {
    const char* what;
    int32_t curved;
    int32_t use_cuts;
    int32_t level, donum, top, tree;
    int32_t want_level, want_donum, want_top, want_tree;
  };
  const Case cases[] = {
      {"linear, cuts -1", 0, -1, 10, 3, 22526, 20478, 4, 0, 6142, 18430},
      {"curved, cuts 0", 1, 0, 10, 3, 22526, 20478, 1, 0, 0, 0},
      {"level 30 stays above 4", 0, 1, 30, 9, 22526, 20478, 10, 9, 22526, 20478},
      {"donum never negative", 0, -1, 2, 1, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BnbState s{};
    s.tree.strong_branch_level = c.level;
    s.tree.strong_branch_donum = c.donum;
    s.cuts.level_top = c.top;
    s.cuts.level_tree = c.tree;
    s.cuts.max_pass_top = 200;
    s.cuts.max_nonimp_pass = 1;
    s.tree.tree_reorder_level = 3;
    s.rel_opt_tol = 1e-4;
    s.abs_opt_tol = 1e-3;
    bnbsolve_cut_down_inner(&s, c.curved, c.use_cuts, 0);
    EXPECT_EQ(s.tree.strong_branch_level, c.want_level);
    EXPECT_EQ(s.tree.strong_branch_donum, c.want_donum);
    EXPECT_EQ(s.cuts.level_top, c.want_top);
    EXPECT_EQ(s.cuts.level_tree, c.want_tree);
    EXPECT_EQ(s.cuts.max_pass_top, 20);
    EXPECT_EQ(s.cuts.max_nonimp_pass, 1);
    EXPECT_EQ(s.tree.tree_reorder_level, 0);
    EXPECT_EQ(s.rel_opt_tol, 1e-6);
    EXPECT_EQ(s.abs_opt_tol, 0.0);
    EXPECT_EQ(s.tree.pseudocost_rule, 1);
    EXPECT_EQ(s.tree.pc_weight_b, 6.25);
  }
}

}  // namespace
