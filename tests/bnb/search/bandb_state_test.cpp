// The branch-and-bound state: set-up figures (cut room, pseudo-cost weights,
// time limit, LP message), the change records and their deferred queues, the
// objective grids, the gap tests, the best-bound update and the restart test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "clib/base/spx_params.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/cutpool.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

void bandb_size_cut_room(BnbState* state, int32_t n, int32_t m, int32_t nnz, int32_t extra);

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// A state set up from a loaded model, released at the end.
struct StateFixture {
  ModelHolder h;
  BnbState s{};
  std::string log;
  int rc = -1;
  explicit StateFixture(const Lp& lp, int32_t print_level = 0) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelLogfunc(h.get(), collect_log, &log);
    rc = bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, print_level, 0,
                          Timestamp{0, 0}, nullptr);
  }
  ~StateFixture() { bandb_state_free(&s); }
};

// x0 + x1 + x2 <= 2 over binaries, a general integer y <= 7 and a continuous z.
Lp small_mip() {
  Lp lp;
  lp.cols = {BIN, BIN, BIN, Col{0, 7, -1, 'I'}, Col{0, 10, 1, 'C'}};
  lp.cols[0].cost = -1;
  lp.rows = {Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 9, {{3, 1}, {4, 1}}}};
  return lp;
}

TEST(BandbStateInit, CutRoomFollowsModelShape) {
  struct Case {
    int32_t n, m;
    double per;
    int32_t extra;
    int32_t want_room, want_extra;
  } cases[] = {
      {150, 100, 0.75, 0, 310, 0},       // fewer than 200 rows: doubled
      {60000, 1000, 0.75, 0, 2257, 0},   // wide model: one and a half
      {10, 300, 0.0, 0, 10, 0},          // at least 10
      {150, 100, 0.75, 32, 342, 32},     // extra room above a tenth is added
      {150, 100, 0.75, 31, 310, 0},      // 31 is not above 310 / 10
  };
  for (const Case& c : cases) {
    BnbState s{};
    s.cuts.add_per = c.per;
    bandb_size_cut_room(&s, c.n, c.m, 0, c.extra);
    EXPECT_EQ(s.cuts.root_capacity, c.want_room) << c.n << "x" << c.m;
    EXPECT_EQ(s.cuts.extra_capacity, c.want_extra);
  }
}

TEST(BandbStateInit, PseudoCostWeightsAndTimeLimit) {
  struct Case {
    int32_t rule;
    double weight;
    double a, b;
  } cases[] = {{0, 2.0, 3.125, 6.25}, {0, 0.5, 6.25, 3.125}, {1, 2.0, 0.0, 6.25},
               {2, 2.0, 6.25, 0.0}};
  for (const Case& c : cases) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), small_mip()), 0);
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PSEUDOCOST_RULE, c.rule), 0);
    ASSERT_EQ(QVsetModelDouParameter(h.get(), QV_DPARAM_MIP_PSEUDOCOST_WEIGT, c.weight), 0);
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, -1), 0);
    BnbState s{};
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    EXPECT_DOUBLE_EQ(s.tree.pc_weight_a, c.a);
    EXPECT_DOUBLE_EQ(s.tree.pc_weight_b, c.b);
    EXPECT_EQ(s.has_time_limit, 0);
    EXPECT_EQ(s.time_limit, -1);
    bandb_state_free(&s);
  }
}

TEST(BandbStateInit, MipGetsWorkArraysAndStartValues) {
  StateFixture f(small_mip());
  ASSERT_EQ(f.rc, 0);
  EXPECT_EQ(f.s.ip.nint, 4);
  EXPECT_NE(f.s.work_f64, nullptr);
  EXPECT_NE(f.s.work_i32, nullptr);
  EXPECT_NE(f.s.tree.pending_lower_flag, nullptr);
  EXPECT_EQ(f.s.cutoff, 1e30);
  EXPECT_EQ(f.s.best_bound, -1e30);
  EXPECT_EQ(f.s.incumbent_obj, 1e30);
  EXPECT_EQ(f.s.tree.current_node, -1);
  EXPECT_EQ(f.s.lsol_state, -1);
  EXPECT_EQ(f.s.tree.node_sel_rule, 4);  // 0 is stored as 4
  EXPECT_DOUBLE_EQ(f.s.col_upper[3], 7.0);
  EXPECT_DOUBLE_EQ(f.s.row_slack_range[0], 1e30);
  EXPECT_DOUBLE_EQ(f.s.row_max_coef[0], 1.0);
  EXPECT_EQ(f.s.nint_at_start, 4);
}

TEST(BandbStateInit, LpWithoutIntegersSaysSoAtPrintLevelOne) {
  Lp lp;
  lp.cols = {Col{0, 4, 1}};
  lp.rows = {Row{'G', 1, {{0, 1}}}};
  for (int level : {0, 1}) {
    StateFixture f(lp, level);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.s.work_f64, nullptr);
    EXPECT_EQ(f.s.cutoff, 1e30);
    EXPECT_EQ(f.s.best_bound, -1e30);
    EXPECT_EQ(f.log, level == 0 ? "" : "\n\nThe problem is an LP.\n\n");
  }
}

TEST(BandbStateInit, MaximisationStartsIncumbentAtMinusInfinity) {
  Lp lp = small_mip();
  lp.sense = -1;
  StateFixture f(lp);
  ASSERT_EQ(f.rc, 0);
  EXPECT_EQ(f.s.incumbent_obj, -1e30);
  EXPECT_EQ(f.s.cutoff, 1e30);
}

TEST(BandbStateInit, SlackColumnOfEqualityRowNeedsOneFiniteBound) {
  // Row 0: x0 + s = 1 with s >= 0 only: marked, rest of the row is <=.
  // Row 1: x1 + t = 1 with t in [0, 5]: two finite bounds, no mark.
  Lp lp;
  lp.cols = {BIN, BIN, Col{0, 1e30, 0}, Col{0, 5, 0}};
  lp.rows = {Row{'E', 1, {{0, 1}, {2, 1}}}, Row{'E', 1, {{1, 1}, {3, 1}}}};
  StateFixture f(lp);
  ASSERT_EQ(f.rc, 0);
  EXPECT_TRUE(f.s.lp.col_flags[2] & BB_COL_SLACK);
  EXPECT_TRUE(f.s.lp.row_flags[0] & BB_ROW_PRESOLVE_UP);
  EXPECT_FALSE(f.s.lp.col_flags[3] & BB_COL_SLACK);
  EXPECT_FALSE(f.s.lp.row_flags[1] & (BB_ROW_PRESOLVE_UP | BB_ROW_PRESOLVE_DOWN));
}

TEST(BandbStateInit, ObjectiveBoxBoundWithInfiniteFavouredSide) {
  // min -x0 - y + z with y free above: no finite best value.
  Lp lp = small_mip();
  lp.cols[3].upper = 1e30;
  StateFixture f(lp);
  ASSERT_EQ(f.rc, 0);
  std::vector<double> lo = {0, 0, 0, 0, 0}, up = {1, 1, 1, 1e30, 10};
  EXPECT_EQ(bandb_objective_box_bound(&f.s, lo.data(), up.data()), -1e30);
  // With finite bounds the best corner: x0 = 1, y = 7 (from the state), z = 0.
  StateFixture g(small_mip());
  up[3] = 7;
  EXPECT_DOUBLE_EQ(bandb_objective_box_bound(&g.s, lo.data(), up.data()), -8.0);
  // A column fixed by the given arrays counts at its fixed value.
  lo[4] = up[4] = 3;
  EXPECT_DOUBLE_EQ(bandb_objective_box_bound(&g.s, lo.data(), up.data()), -5.0);
}

TEST(BandbStateFree, ZeroedStateStaysZeroedAndBoundsComeBack) {
  BnbState s{};
  bandb_state_free(&s);
  BnbState zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof(s)), 0);

  StateFixture f(small_mip());
  ASSERT_EQ(f.rc, 0);
  double v = 4.0;
  int32_t col = 3;
  ASSERT_EQ(bnb_modify_upper_bounds(&f.s, 1, &col, &v), 0);
  bandb_state_free(&f.s);
  double u = 0.0;
  QVgetLPVariableDataj(f.h.get(), 3, nullptr, nullptr, nullptr, &u, nullptr, nullptr, nullptr);
  EXPECT_EQ(u, 7.0);
}

TEST(BandbGrowWorkArrays, PoolWithoutCutsLeavesArraysAlone) {
  StateFixture f(small_mip());
  double* before = f.s.work_f64;
  f.s.work_f64_len = 1;
  EXPECT_EQ(bandb_grow_work_arrays(&f.s), 0);
  EXPECT_EQ(f.s.work_f64, before);
  EXPECT_EQ(f.s.work_f64_len, 1);
}

// ---------------------------------------------------------------------------
// Change records.

double model_lower(QuorvModel* m, int j) {
  double l = 0;
  QVgetLPVariableDataj(m, j, nullptr, nullptr, &l, nullptr, nullptr, nullptr, nullptr);
  return l;
}
double model_upper(QuorvModel* m, int j) {
  double u = 0;
  QVgetLPVariableDataj(m, j, nullptr, nullptr, nullptr, &u, nullptr, nullptr, nullptr);
  return u;
}

TEST(NodeChange, QueueFlagStates) {
  StateFixture f(small_mip());
  ASSERT_EQ(f.rc, 0);
  BnbState& s = f.s;
  const int32_t p = s.ip.col_to_int[3];
  int infeasible = -1;
  ChangeRecord up{0, 2, 3};
  // Deferred: queued once, flag 1, model untouched.
  ASSERT_EQ(node_apply_lower_change(&up, &s, 1, 0, &infeasible), 0);
  EXPECT_EQ(infeasible, 0);
  EXPECT_EQ(s.tree.pending_lower_flag[p], 1);
  EXPECT_EQ(s.tree.pending_lower_count, 1);
  EXPECT_EQ(model_lower(f.h.get(), 3), 0.0);
  EXPECT_EQ(s.ip.int_lower[p], 2);
  // Immediate write of the same bound supersedes it: flag -1, written now.
  ChangeRecord up3{2, 3, 3};
  ASSERT_EQ(node_apply_lower_change(&up3, &s, 0, 0, &infeasible), 0);
  EXPECT_EQ(s.tree.pending_lower_flag[p], -1);
  EXPECT_EQ(model_lower(f.h.get(), 3), 3.0);
  // Deferred again: back to 1 without a second queue entry.
  ChangeRecord up4{3, 4, 3};
  ASSERT_EQ(node_apply_lower_change(&up4, &s, 1, 0, &infeasible), 0);
  EXPECT_EQ(s.tree.pending_lower_flag[p], 1);
  EXPECT_EQ(s.tree.pending_lower_count, 1);
  // The push writes it and resets the flag and the counts.
  ASSERT_EQ(node_push_bounds_to_lp(&s, s.work_f64), 0);
  EXPECT_EQ(model_lower(f.h.get(), 3), 4.0);
  EXPECT_EQ(s.tree.pending_lower_flag[p], 0);
  EXPECT_EQ(s.tree.pending_lower_count, 0);
}

TEST(NodeChange, PushSkipsSupersededColumn) {
  StateFixture f(small_mip());
  BnbState& s = f.s;
  const int32_t p = s.ip.col_to_int[3];
  int inf = 0;
  ChangeRecord a{7, 5, 3};
  node_apply_upper_change(&a, &s, 1, 0, &inf);
  ChangeRecord b{5, 4, 3};
  node_apply_upper_change(&b, &s, 0, 0, &inf);
  EXPECT_EQ(model_upper(f.h.get(), 3), 4.0);
  ASSERT_EQ(node_push_bounds_to_lp(&s, s.work_f64), 0);
  EXPECT_EQ(s.tree.pending_upper_flag[p], 0);
  EXPECT_EQ(model_upper(f.h.get(), 3), 4.0);
}

TEST(NodeChange, PushedIntegerInfinities) {
  Lp lp;
  lp.cols = {Col{-1e30, 1e30, 1, 'I'}};
  lp.rows = {Row{'G', -5, {{0, 1}}}};
  StateFixture f(lp);
  ASSERT_EQ(f.rc, 0);
  BnbState& s = f.s;
  const int32_t p = s.ip.col_to_int[0];
  struct Case {
    int32_t lower, upper;
    double want_lower, want_upper;
  } cases[] = {{-2147483645, 2147483644, -2147483645.0, 2147483644.0},
               {-2147483646, 2147483645, -1e30, 1e30}};
  for (const Case& c : cases) {
    s.ip.int_lower[p] = c.lower;
    s.ip.int_upper[p] = c.upper;
    s.tree.pending_lower_cols[0] = 0;
    s.tree.pending_upper_cols[0] = 0;
    s.tree.pending_lower_flag[p] = s.tree.pending_upper_flag[p] = 1;
    s.tree.pending_lower_count = s.tree.pending_upper_count = 1;
    ASSERT_EQ(node_push_bounds_to_lp(&s, s.work_f64), 0);
    EXPECT_EQ(model_lower(f.h.get(), 0), c.want_lower);
    EXPECT_EQ(model_upper(f.h.get(), 0), c.want_upper);
  }
}

TEST(NodeChange, MergedVoidEntryIsUnlinked) {
  StateFixture f(small_mip());
  BnbState& s = f.s;
  ASSERT_EQ(node_pool_init(&s.tree.pool, 8, 0, 0, -1, s.ip.nbin, s.model), 0);
  int32_t node = -1, e1 = -1, e2 = -1;
  ASSERT_EQ(node_pool_alloc(&s.tree.pool, &node), 0);
  node_init(node_at(&s.tree.pool, node), nullptr, 0, &s.tree.pool);
  ASSERT_EQ(node_entry_alloc(&s.tree.pool, &e1), 0);
  ASSERT_EQ(node_entry_alloc(&s.tree.pool, &e2), 0);
  // Chain: e2 (fix x1 at one) -> e1 (fix x0 at one); x0 is already at one.
  s.tree.pool.entries[e1] = {0, -1};
  s.tree.pool.entries[e2] = {1, e1};
  node_at(&s.tree.pool, node)->entries = e2;
  const int32_t p0 = s.ip.col_to_int[0];
  s.ip.int_lower[p0] = 1;
  s.fixed_int_count = 1;
  const int32_t free_before = s.tree.pool.entry_free_count;
  EXPECT_EQ(node_apply_changes(node, &s, 1, 1), 0);
  EXPECT_EQ(node_at(&s.tree.pool, node)->entries, e2);
  EXPECT_EQ(s.tree.pool.entries[e2].next, -1);
  EXPECT_EQ(s.tree.pool.entry_free_head, e1);
  EXPECT_EQ(s.tree.pool.entry_free_count, free_before + 1);
  EXPECT_EQ(s.ip.int_lower[s.ip.col_to_int[1]], 1);
  EXPECT_EQ(s.fixed_int_count, 2);
}

TEST(NodeChange, ContinuousColumnOnlyTestsInfeasibility) {
  StateFixture f(small_mip());
  BnbState& s = f.s;
  int inf = 0;
  ChangeRecord r{10, -1, 4};  // upper of z below its lower bound 0
  EXPECT_EQ(node_apply_upper_change(&r, &s, 0, 0, &inf), 0);
  EXPECT_EQ(inf, 1);
  EXPECT_EQ(model_upper(f.h.get(), 4), 10.0);
  ChangeRecord ok{10, 5, 4};
  EXPECT_EQ(node_apply_upper_change(&ok, &s, 0, 0, &inf), 0);
  EXPECT_EQ(inf, 0);
  EXPECT_EQ(model_upper(f.h.get(), 4), 10.0);
}

TEST(NodeChange, UndoOfPermanentEqualityKeepsIt) {
  StateFixture f(small_mip());
  BnbState& s = f.s;
  ChangeRecord r{0, 1, 0};
  node_apply_row_change(&r, &s, 0, 0);
  s.lp.row_flags[0] |= BB_ROW_MAKE_EQUAL;
  node_undo_row_change(&r, &s, 0, 0);
  char type = 0;
  QVgetConstraintDatai(f.h.get(), 0, &type, nullptr, nullptr);
  EXPECT_EQ(type, 'E');
  s.lp.row_flags[0] &= ~BB_ROW_MAKE_EQUAL;
  node_undo_row_change(&r, &s, 0, 0);
  QVgetConstraintDatai(f.h.get(), 0, &type, nullptr, nullptr);
  EXPECT_EQ(type, 'L');
  // Restoring flagged rows with none flagged writes nothing.
  EXPECT_EQ(bnb_restore_flagged_rows(&s), 0);
}

// ---------------------------------------------------------------------------
// Objective grids.

TEST(ObjectiveGrid, RoundToStepAndGridCutoff) {
  BnbState s{};
  s.lp.sense_mult = 1.0;
  s.int_tol = 1e-5;
  struct Case {
    double value, step, want;
  } steps[] = {{2.6, 0.5, 3.0},      {2.50001, 0.5, 2.50001}, {-1.7, 0.5, -1.5},
               {2.6, 0.0004, 2.6},   {1e30, 0.5, 1e30},       {-1e30, 0.5, -1e30},
               {3e9, 0.5, 3e9}};
  for (const Case& c : steps)
    EXPECT_DOUBLE_EQ(node_round_to_objective_step(&s, c.value, c.step), c.want) << c.value;
  s.obj_step = 1.0;
  s.obj_step_divisor = 1.0;
  struct Grid {
    double value, want;
  } grid[] = {{4.99995, 5.0}, {4.5, 4.5}, {-3.00005, -3.0}, {1e30, 1e30}, {-1e30, -1e30}};
  for (const Grid& g : grid) EXPECT_DOUBLE_EQ(bnb_grid_cutoff(&s, g.value), g.want) << g.value;
}

TEST(ObjectiveGrid, RoundBoundToGridLeavesOutOfRangeAlone) {
  BnbState s{};
  s.lp.sense_mult = 1.0;
  s.int_tol = 1e-5;
  s.obj_step = 1.0;
  s.obj_step_divisor = 1.0;
  EXPECT_DOUBLE_EQ(bnb_round_bound_to_grid(&s, 2.3), 3.0);
  EXPECT_DOUBLE_EQ(bnb_round_bound_to_grid(&s, 3.0000001), 3.0000001);
  EXPECT_DOUBLE_EQ(bnb_round_bound_to_grid(&s, 2147483645.5), 2147483645.5);
  // A grid spacing so fine that the index leaves the 32-bit range.
  s.obj_step_divisor = 0.001;
  EXPECT_DOUBLE_EQ(bnb_round_bound_to_grid(&s, 2e8 + 0.0004), 2e8 + 0.0004);
  // The second lattice: steps 3 and 5 reach 8 from 7.5.
  s.obj_step = 0;
  s.ip.obj_integral = 1;
  s.ip.obj_step[0] = 3;
  s.ip.obj_step[1] = 5;
  EXPECT_DOUBLE_EQ(bnb_round_bound_to_grid(&s, 7.5), 8.0);
  EXPECT_DOUBLE_EQ(bnb_round_bound_to_grid(&s, 6.0), 6.0);
}

TEST(ObjectiveGrid, MultiTreeSum) {
  BnbState s{};
  s.lp.sense_mult = 1.0;
  s.lp.obj_const = 2.0;
  s.tree.fixed_obj_sum = 3.0;
  EXPECT_EQ(bnb_multitree_bound_sum(&s, 0), 0.0);
  double bounds[] = {10.0, 20.0};
  s.tree.tree_obj_bound = bounds;
  s.tree.ntrees = 1;
  EXPECT_DOUBLE_EQ(bnb_multitree_bound_sum(&s, 0), 5.0);
  s.tree.ntrees = 2;
  EXPECT_DOUBLE_EQ(bnb_multitree_bound_sum(&s, 0), 25.0);
}

// ---------------------------------------------------------------------------
// Gap tests, best bound, restart test.

struct GapFixture : ::testing::Test {
  ModelHolder h;
  BnbState s{};
  void SetUp() override {
    Lp lp = small_mip();
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.start_time = timer_now();
  }
  void TearDown() override { bandb_state_free(&s); }
};

TEST_F(GapFixture, GapExamples) {
  double gap = 0;
  int32_t left = 7;
  s.aopt_time_limit = -1;
  // No incumbent, no cutoff: 1e30 whatever the limits.
  EXPECT_EQ(bandb_gap_check(&s, &gap, &left), 0);
  EXPECT_EQ(gap, 1e30);
  EXPECT_EQ(left, -1);
  s.status = 3;
  struct Case {
    double inc, bound, want;
  } cases[] = {{10.0, 8.0, 0.2}, {0.5, 0.25, 0.25}, {5.0, 6.0, 0.0}};
  for (const Case& c : cases) {
    s.incumbent_obj = c.inc;
    s.best_bound = c.bound;
    EXPECT_EQ(bandb_gap_check(&s, &gap, nullptr), 0);
    EXPECT_DOUBLE_EQ(gap, c.want);
  }
  // Maximisation: the bound is converted with the sense.
  s.lp.sense_mult = -1.0;
  s.incumbent_obj = 8.0;
  s.best_bound = -10.0;
  bandb_gap_check(&s, &gap, nullptr);
  EXPECT_DOUBLE_EQ(gap, 0.2);
  s.lp.sense_mult = 1.0;
  // AOPT limit 0 with a gap under the percentage tolerance: stop at once.
  s.incumbent_obj = 10.0;
  s.best_bound = 9.99;
  s.per_opt_tol = 0.1;
  s.aopt_time_limit = 0;
  EXPECT_EQ(bandb_gap_check(&s, &gap, &left), 1);
  EXPECT_EQ(left, 0);
}

TEST_F(GapFixture, BoundReachesCutoffAndPublishedBound) {
  s.rel_opt_tol = 1e-6;
  s.abs_opt_tol = 0;
  EXPECT_EQ(bandb_bound_reaches_cutoff(&s), 0);
  s.status = 3;
  s.incumbent_obj = 10.0;
  s.best_bound = 10.0 - 1e-6;
  EXPECT_EQ(bandb_bound_reaches_cutoff(&s), 1);
  s.best_bound = 9.0;
  EXPECT_EQ(bandb_bound_reaches_cutoff(&s), 0);
  s.abs_opt_tol = 1.5;
  EXPECT_EQ(bandb_bound_reaches_cutoff(&s), 1);
  s.bound_limit = 50.0;
  bandb_publish_bound(&s, h.get(), 80.0);
  EXPECT_EQ(h.get()->mipsol->bestbound, 50.0);
}

TEST_F(GapFixture, BestBoundUpdate) {
  EXPECT_EQ(bandb_update_best_bound(&s, -1e30, nullptr, -1, 0, 0), 0);  // same, not forced
  EXPECT_EQ(bandb_update_best_bound(&s, 4.0, nullptr, -1, 0, 0), 0);
  EXPECT_EQ(s.best_bound, 4.0);
  EXPECT_EQ(h.get()->mipsol->bestbound, 4.0);
  EXPECT_EQ(h.get()->mipsol->newIpSol, 0);
  s.bound_limit = 3.0;
  bandb_update_best_bound(&s, 6.0, nullptr, -1, 0, 0);
  EXPECT_EQ(s.best_bound, 3.0);
  // An incumbent and an outer bound in force: the bound stops at the incumbent.
  s.bound_limit = 1e30;
  s.status = 3;
  s.incumbent_obj = 7.0;
  s.outer_bound_mode = 2;
  s.outer_bound = 5.0;
  bandb_update_best_bound(&s, 9.0, nullptr, -1, 0, 0);
  EXPECT_EQ(s.best_bound, 7.0);
}

TEST_F(GapFixture, RestartFigures) {
  s.heur.level = 2;
  struct Case {
    int32_t N, F, m, z;
    int want;
  } cases[] = {{100, 60, 100, 0, 1},  {100, 96, 100, 0, 0}, {2000, 500, 1000, 0, 1},
               {2000, 500, 0, 0, 0},  {2000, 200, 1000, 0, 0}};
  for (const Case& c : cases) {
    s.ip.nint = c.N;
    s.ip.nint_extra = 0;
    s.fixed_int_count = c.F;
    const int32_t m = s.lp.nrows;
    s.lp.nrows = c.m;
    EXPECT_EQ(bandb_restart_test(&s, c.z), c.want) << c.N << " " << c.F;
    s.lp.nrows = m;
  }
  s.ip.nint = 4;
  s.fixed_int_count = 0;
}

// ---------------------------------------------------------------------------
// Node LP method and first branching scores.

TEST_F(GapFixture, NodeLpMethodAndParameters) {
  int32_t dual = 0, bar = 0, bar_out = -1, family = 0, nlp = 0;
  s.basis_state = 0;
  s.top_opt = 2;
  bandb_choose_node_lp_method(&s, &dual, &bar, &bar_out, &family, &nlp);
  EXPECT_EQ(dual, 1);
  EXPECT_EQ(bar_out, 0);
  EXPECT_EQ(family, 1);
  int32_t method = 0, warm = -1;
  bandb_set_node_lp_params(&s, dual, 0, &method, &warm, 0);
  EXPECT_EQ(method, 2);
  EXPECT_EQ(warm, 0);
  // Leaf solve: dual unless REOPT 1; warm from the loaded basis.
  dual = 0;
  s.basis_state = 4;
  s.re_opt = 1;
  bandb_choose_node_lp_method(&s, &dual, &bar, &bar_out, &family, &nlp);
  EXPECT_EQ(dual, 0);
  bandb_set_node_lp_params(&s, dual, 0, &method, &warm, 0);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(warm, 1);
  // Leaf solve without REOPT 1: the dual unless the simplex raised its
  // wide-cost flag; a plain objective scale (costs of 1500 scale by 2^-10)
  // is no reason for the primal.
  s.re_opt = 0;
  struct {
    int32_t wide;
    int32_t want_dual;
  } leaf[] = {{0, 1}, {1, 0}};
  for (const auto& c : leaf) {
    h.get()->LPPam->flagWideCostRange = c.wide;
    dual = 0;
    bandb_choose_node_lp_method(&s, &dual, &bar, &bar_out, &family, &nlp);
    EXPECT_EQ(dual, c.want_dual) << "wide-cost flag " << c.wide;
  }
  h.get()->LPPam->flagWideCostRange = 0;
  // 11 troubled solves of 20: scaling off from then on.
  s.scale_trouble_count = 11;
  s.node_solve_count = 20;
  bandb_set_node_lp_params(&s, 0, 0, &method, &warm, 0);
  EXPECT_EQ(s.node_scale_mode, 2);
}

// A warm node solve goes on from the basis the last solve left, also where
// the work object that held it is gone by the time the simplex runs:
// released for an unscaled node solve, or by the solve's own attach of a cut
// pool whose rows changed. The unchanged LP then takes no iteration, and a
// cut row that cuts the optimum off takes fewer than a solve from scratch,
// which repeats the first solve.
TEST(NodeLpWarmStart, StoredBasisOutlivesTheWorkObject) {
  StateFixture f(bnbtest::transport());
  ASSERT_EQ(f.rc, 0);
  QuorvModel* m = f.h.get();
  BnbState& s = f.s;
  m->LPPam->mipActive = 1;
  auto solve = [&](int32_t basis_state, int32_t scale_mode, double* objective) {
    s.basis_state = basis_state;
    s.node_scale_mode = scale_mode;
    int32_t method = 0, warm = -1;
    bandb_set_node_lp_params(&s, 1, 0, &method, &warm, 0);
    EXPECT_EQ(warm, basis_state != 0 ? 1 : 0);
    int status = 0;
    EXPECT_EQ(QVoptimize(m, method, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    EXPECT_EQ(QVgetObjective(m, objective), 0);
    return m->sol->simIter;
  };
  double first = 0;
  const int cold = solve(0, 0, &first);
  ASSERT_GT(cold, 0);
  EXPECT_NEAR(first, 240.0, 1e-9);

  // Unscaled: the work object is released before the solve.
  double again = 0;
  EXPECT_EQ(solve(4, 2, &again), 0);
  EXPECT_EQ(again, first);

  // x2 <= 5 (the optimum ships 10): the pool's attach releases the kept
  // work object; the new optimum is 245.
  ASSERT_EQ(cutpool_grow(m, 1, 1), 0);
  const int8_t active = CUT_ACTIVE;
  const char sense = 'L';
  const int32_t starts[2] = {0, 1};
  const int32_t cols[1] = {2};
  const double coef[1] = {1.0};
  const double rhs = 5.0;
  ASSERT_EQ(cutpool_add_cuts(m, 1, &active, &sense, starts, coef, cols, &rhs, 1), 0);
  double cut = 0;
  const int warm_cut = solve(4, 0, &cut);
  EXPECT_NEAR(cut, 245.0, 1e-9);
  double scratch = 0;
  const int cold_cut = solve(0, 0, &scratch);
  EXPECT_NEAR(scratch, cut, 1e-9);
  EXPECT_LT(warm_cut, cold_cut);
  m->LPPam->mipActive = 0;
}

TEST_F(GapFixture, BranchScoresFromReducedCosts) {
  for (int32_t j = 0; j < 5; ++j) s.snapshot.reduced_costs[j] = -0.5 * j;
  bandb_init_branch_scores(&s);
  for (int32_t k = 0; k < s.ip.nint; ++k) {
    const int32_t j = s.ip.int_list[k];
    EXPECT_FLOAT_EQ(s.ip.pc_up[k], 0.5f * j);
    EXPECT_FLOAT_EQ(s.ip.pc_down[k], 0.5f * j);
  }
  s.root_rc_saved = 1;
  for (int32_t j = 0; j < 5; ++j) {
    s.root_rc_down[j] = -1.0f;
    s.root_rc_up[j] = 0.0f;
  }
  bandb_init_branch_scores(&s);
  EXPECT_FLOAT_EQ(s.ip.pc_up[0], 1.0f);
  EXPECT_FLOAT_EQ(s.ip.pc_down[0], 0.0f);
}


// The root classification reads every row with its own right-hand side: a
// slack counts as integral only when the row's side is integral, and
// x0 + x1 + x2 <= 2 is "at least one off", not a packing row (its largest
// coefficient, 1, is not its right-hand side).
TEST(BandbClassifyRootRows, ClassesAndIntegralSlacksFollowTheRightHandSide) {
  const Col I3{0, 3, -1, 'I'};
  struct Case {
    const char* name;
    Row row;
    bool slack_integral;
    int row_class;  // -1: not checked
  };
  const Case cases[] = {
      {"fractional side", Row{'L', 27.5, {{0, 9}, {1, 9}, {2, 6}, {3, 1}}}, false, -1},
      {"integral side", Row{'L', 27, {{0, 9}, {1, 9}, {2, 6}, {3, 1}}}, true, -1},
      {"fractional >= side", Row{'G', 4.5, {{0, 2}, {1, 3}}}, false, -1},
      {"two of three", Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}, true, RC_GLB_REV},
      {"one of three", Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, true, RC_GUB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    const bool binaries = c.row_class >= 0;
    lp.cols.assign(4, binaries ? BIN : I3);
    lp.rows = {c.row};
    StateFixture f(lp);
    ASSERT_EQ(f.rc, 0);
    ASSERT_EQ(bandb_classify_root_rows(&f.s), 0);
    const int32_t n = f.s.lp.ncols;
    ASSERT_LT(n, f.s.ip.map_cap);
    EXPECT_EQ(f.s.ip.col_to_int[n] >= 0, c.slack_integral);
    if (c.row_class >= 0) {
      EXPECT_EQ(f.s.lp.row_type[0], c.row_class);
    }
  }
}

}  // namespace
