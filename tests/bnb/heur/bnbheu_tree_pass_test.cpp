// The tree heuristic: its rules as tables (budget, rounding level, wide
// models, rounding ties and stop rules, the restricted solve's time limit),
// the cascade driven by a scripted pass (which passes run, with which
// settings, and where it stops), and one pass on a small binary model with
// a stand-in restricted solve: everything given back on every path, an
// out-of-memory stop included, and the exclusion row filed only after a
// proved search on the root's bounds, cutting off exactly its pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/heur/bnbheu_tree_pass.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb_state_fixture.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// ---------------------------------------------------------------------------
// Rules.

TEST(TreeHeuristicRules, Budget) {
  struct Case {
    int32_t t1, t2, budget;
  };
  const Case cases[] = {
      {0, 0, 100},      // the floor of the second term
      {1000, 0, 2000},  // min(max(1800, 2000), 50050)
      {1, 0, 100},      {10, 5, 600},  // 500 + 50 + 50
      {2, 20, 250},     // the presolve counts at most ten seconds
      {40, 0, 1800},    // min(1800, 2050)
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_tree_budget(c.t1, c.t2), c.budget) << c.t1 << " " << c.t2;
}

TEST(TreeHeuristicRules, RoundingLevel) {
  struct Case {
    const char* name;
    int32_t h, nint, n, m, sub, mode;
  };
  const Case cases[] = {
      {"pure integer under 100 columns", 3, 60, 60, 40, 0, 3},
      {"level 3, 5000 integers and continuous columns", 3, 5000, 7000, 3000, 0, 1},
      {"the same as a sub-MIP", 3, 5000, 7000, 3000, 1, 2},
      {"sub-MIP beyond 10000 integers", 3, 10001, 12000, 3000, 1, 1},
      {"level 6 under 5000 integers", 6, 4999, 6000, 3000, 0, 3},
      {"level 6 at 5000 integers", 6, 5000, 6000, 3000, 0, 2},
      {"level 4 mixed", 4, 500, 900, 300, 0, 2},
      {"few rows cap it at 2", 3, 60, 60, 5, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_tree_mode(c.h, c.nint, c.n, c.m, c.sub), c.mode) << c.name;
}

TEST(TreeHeuristicRules, WideModels) {
  struct Case {
    int32_t n, m, nbin;
    bool wide;
  };
  const Case cases[] = {
      {1100, 99, 0, true},      // ratio 11 with at most 1000 rows
      {11011, 1000, 0, true},   // ratio 11 at 1000 rows
      {12012, 1001, 0, false},  // ratio 11 above 1000 rows
      {101000, 999, 0, true},   // ratio 101
      {100, 1001, 0, true},     // ten times more rows than columns
      {2001, 20011, 0, false},  // the same above 2000 columns
      {80, 9, 41, true},        // ratio 8, mostly binaries
      {80, 9, 40, false},
      {100, 99, 100, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_tree_model_wide(c.n, c.m, c.nbin), c.wide) << c.n << " " << c.m;
}

TEST(TreeHeuristicRules, WorthGoingOn) {
  EXPECT_TRUE(bnbheu_tree_worth_going_on(0.5, 0.5, 10, 10));
  EXPECT_TRUE(bnbheu_tree_worth_going_on(0.002, 0.5, 10, 10));     // gap still above 0.001
  EXPECT_FALSE(bnbheu_tree_worth_going_on(0.0005, 0.5, 10, 10));   // closed below 0.001
  EXPECT_FALSE(bnbheu_tree_worth_going_on(0.005, 0.5, 9, 10));     // new incumbent, small gap
  EXPECT_TRUE(bnbheu_tree_worth_going_on(0.02, 0.5, 9, 10));
}

TEST(TreeHeuristicRules, RoundingTiesGoTowardsZero) {
  const std::pair<double, int32_t> cases[] = {{2.5, 2},  {-2.5, -2}, {2.51, 3}, {-2.51, -3},
                                              {0.49, 0}, {-0.5, 0},  {1.5, 1},  {7.0, 7},
                                              {-0.51, -1}};
  for (const auto& [x, r] : cases) EXPECT_EQ(bnbheu_tree_round(x), r) << x;
}

TEST(TreeHeuristicRules, RoundingLoopStops) {
  struct Case {
    const char* name;
    int32_t fixed, nint, budget, full, nonlinear, single, subround, level;
    bool stops;
  };
  const Case cases[] = {
      {"nint 400 at 50", 50, 400, 1000, 0, 0, 0, 0, -1, false},
      {"nint 400 at 51", 51, 400, 1000, 0, 0, 0, 0, -1, true},
      {"nint 1000 at 51", 51, 1000, 10000, 0, 0, 0, 0, -1, false},
      {"nint 1000 at 100", 100, 1000, 10000, 0, 0, 0, 0, -1, false},
      {"nint 1000 at 101", 101, 1000, 10000, 0, 0, 0, 0, -1, true},
      {"full rounding goes on", 101, 1000, 10000, 1, 0, 0, 0, -1, false},
      {"nonlinear data goes on", 101, 1000, 10000, 0, 1, 0, 0, -1, false},
      {"the budget", 7, 1000, 7, 1, 0, 0, 0, -1, true},
      {"few integers: more than 5", 6, 40, 100, 0, 0, 0, 0, -1, true},
      {"single-entry columns in subround 1", 300, 1000, 10000, 1, 0, 300, 1, -1, true},
      {"nearly all fixed", 991, 1000, 10000, 1, 0, 0, 0, -1, true},
      {"nonlinear level rule", 251, 1000, 10000, 1, 1, 0, 0, 4, true},
      {"nonlinear level rule below", 250, 1000, 10000, 1, 1, 0, 0, 4, false},
  };
  for (const Case& c : cases) {
    TreeRoundingStop in;
    in.fixed = c.fixed;
    in.nint = c.nint;
    in.budget = c.budget;
    in.full_rounding = c.full;
    in.nonlinear = c.nonlinear;
    in.single_nnz = c.single;
    in.subround = c.subround;
    in.rounding_level = c.level;
    EXPECT_EQ(bnbheu_tree_rounding_stops(in), c.stops) << c.name;
  }
}

TEST(TreeHeuristicRules, RestrictedTimeLimit) {
  struct Case {
    const char* name;
    int32_t base, nint, fixed, remaining, factor, level, t1, t2, oneway, m, quadratic;
    int32_t limit;
  };
  const Case cases[] = {
      {"plain", 5, 200, 50, 36000, 1, 2, 0, 0, 0, 100, 0, 5},
      {"capped by the presolve and LP times", 500, 200, 50, 36000, 1, 2, 1, 2, 0, 100, 0, 400},
      {"that cap is at least 100 seconds", 150, 200, 50, 36000, 1, 2, 0, 0, 0, 100, 0, 100},
      {"few free integers: 3 T1", 5, 200, 195, 36000, 1, 2, 7, 0, 0, 100, 0, 21},
      {"few free integers: the time left", 5, 200, 195, 12, 1, 2, 7, 0, 0, 100, 0, 12},
      {"the time factor", 5, 200, 50, 36000, 3, 2, 0, 0, 0, 100, 0, 15},
      {"level 11: at least 100", 5, 200, 50, 36000, 1, 11, 0, 0, 0, 100, 0, 100},
      {"quadratic rows: half again", 10, 200, 50, 36000, 1, 2, 0, 0, 0, 100, 1, 15},
      {"few rows, many one-sided: tripled", 2, 2000, 50, 36000, 1, 2, 0, 0, 1500, 10, 0, 6},
      {"few rows, many one-sided: doubled", 5, 2000, 50, 36000, 1, 2, 0, 0, 1500, 10, 0, 10},
      {"never below one second", 0, 200, 50, 0, 1, 2, 0, 0, 0, 100, 0, 1},
  };
  for (const Case& c : cases) {
    TreeTimeLimit in;
    in.time_base = c.base;
    in.nint = c.nint;
    in.fixed = c.fixed;
    in.remaining = c.remaining;
    in.time_factor = c.factor;
    in.heu_level = c.level;
    in.t1 = c.t1;
    in.t2 = c.t2;
    in.oneway_free = c.oneway;
    in.m = c.m;
    in.quadratic = c.quadratic;
    EXPECT_EQ(bnbheu_tree_time_limit(in), c.limit) << c.name;
  }
}

TEST(TreeHeuristicRules, RestrictedLevel) {
  // Base shape: 300 columns, 100 rows, 200 binaries of which 150 fixed (not
  // narrow), heuristic level 3, a limit of 6 sub-MIPs.
  struct Case {
    const char* name;
    int32_t n, gub_rows, heu_level, t1, subsolves, limit, gub_hit;
    int32_t level, wanted, time_limit;
  };
  const Case cases[] = {
      {"first sub-MIPs: level raised, ten seconds more", 300, 0, 3, 5, 0, 6, 0, 4, 1, 30},
      {"more than two sub-MIPs: left alone", 300, 0, 3, 5, 3, 6, 0, -1, 0, 20},
      {"more than two, but a GUB hit", 300, 0, 3, 5, 3, 6, 1, 4, 1, 30},
      {"the limit reached: level 1", 300, 0, 3, 5, 6, 6, 0, 1, 0, 20},
      {"the limit reached with a GUB hit: level 1", 300, 0, 3, 5, 7, 6, 1, 1, 1, 20},
      {"GUB rows over a large model: fewer than four", 1300, 50, 3, 5, 3, 6, 0, 4, 1, 30},
      {"GUB rows over a large model: four", 1300, 50, 3, 5, 4, 6, 0, -1, 0, 20},
      {"short relaxations at level 1: level 1", 300, 0, 1, 0, 3, 10, 0, 1, 0, 20},
  };
  for (const Case& c : cases) {
    TreeLevelChoice ch;
    ch.n = c.n;
    ch.m = 100;
    ch.nint = ch.nbin = 200;
    ch.fixed = 150;
    ch.heu_level = c.heu_level;
    ch.gub_rows = c.gub_rows;
    ch.gub_hit = c.gub_hit;
    ch.t1 = c.t1;
    ch.subsolves = c.subsolves;
    ch.subsolve_limit = c.limit;
    ch.time_limit = 20;
    bnbheu_tree_restricted_level(&ch);
    EXPECT_EQ(ch.level, c.level) << c.name;
    EXPECT_EQ(ch.restricted_wanted, c.wanted) << c.name;
    EXPECT_EQ(ch.time_limit, c.time_limit) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The cascade with a scripted pass.

struct Script : TreeCascadeEnv {
  // Per pass number: result, fixed_count, budget_hit, infeasible, finished,
  // status it sets.
  struct Answer {
    int result = 0;
    int32_t fixed = 0, budget_hit = 0, infeasible = 0, finished = 0;
    int status = 0;
  };
  std::map<int32_t, Answer> answers;
  std::vector<int32_t> ran;
  std::map<int32_t, TreePassSettings> seen;
  double gap_now = 0.5, value = 100.0;
  bool incumbent = false, cutoff = false;
  int32_t elapsed = 0;
  int loosened = 0;
  int run_pass(int32_t number, const TreePassSettings& set, TreePassOutputs* out) override {
    ran.push_back(number);
    seen[number] = set;
    const Answer a = answers[number];
    out->fixed_count = a.fixed;
    out->budget_hit = a.budget_hit;
    out->infeasible = a.infeasible;
    *out->finished = a.finished;
    *out->status = a.status;
    return a.result;
  }
  void gap(double* g, double* v) override {
    *g = gap_now;
    *v = value;
  }
  bool gap_check_stop() override { return false; }
  int32_t elapsed_seconds() override { return elapsed; }
  bool has_incumbent() override { return incumbent; }
  bool has_user_cutoff() override { return cutoff; }
  void loosen_target() override { ++loosened; }
};

struct Cascade {
  Script env;
  TreeDriverShape sh;
  int status = 0;
  int32_t finished = 0, cuts = 0, rows = 0, budget = 1000;
  TreePassOutputs out;
  Cascade() {
    out.status = &status;
    out.finished = &finished;
    out.cut_count = &cuts;
    out.heu_rows = &rows;
    sh.heu_level = 3;
    sh.cut_capacity = 5;
  }
  int run() { return bnbheu_tree_cascade(sh, &env, &budget, &out); }
};

TEST(TreeHeuristicCascade, LevelThreeWithManyIntegersSkipsTheMainPass) {
  Cascade c;
  c.sh.n = 7000;
  c.sh.m = 3000;
  c.sh.nint = 5000;
  c.run();
  for (int32_t p : c.env.ran) EXPECT_NE(p, 4);
  // The same model as a sub-MIP gets level 2 and the main pass.
  Cascade d;
  d.sh = c.sh;
  d.sh.is_sub_mip = 1;
  d.run();
  ASSERT_FALSE(d.env.ran.empty());
  EXPECT_EQ(d.env.ran.front(), 4);
  EXPECT_EQ(d.env.seen[4].cut_capacity, 5);
  EXPECT_EQ(d.env.seen[4].full_rounding, 1);  // a sub-MIP rounds fully
}

TEST(TreeHeuristicCascade, WithoutBasisNoOpeningPassAndThePerComponentPassRuns) {
  Cascade c;
  c.sh.n = 60;
  c.sh.m = 40;
  c.sh.nint = 60;
  c.sh.use_basis = 0;
  c.sh.opening = 1;
  c.sh.oneway_int = 60;  // would call for pass 2 with a basis
  c.env.gap_now = 0.0001;  // small gap
  c.run();
  for (int32_t p : c.env.ran) EXPECT_GT(p, 3);
  ASSERT_FALSE(c.env.ran.empty());
  EXPECT_EQ(c.env.ran.back(), 12);
  EXPECT_EQ(c.env.seen[12].component_mode, 1);
  EXPECT_EQ(c.env.seen[12].objective_slack, 10.0);
}

TEST(TreeHeuristicCascade, StopsAndResults) {
  struct Case {
    const char* name;
    int32_t pass;
    Script::Answer answer;
    int result;
    size_t passes;
  };
  // Pass 1 runs first here (nonlinear, GLB rows, second call), then 2.
  const Case cases[] = {
      {"pass 1 finished: its result at once", 1, {1, 0, 0, 0, 2, 0}, 1, 1},
      {"pass 1 stopped: 0", 1, {1, 0, 0, 0, 0, 2023}, 0, 1},
      {"pass 2 filed a row: 2", 2, {2, 3, 0, 0, 0, 0}, 2, 2},
      {"pass 2 ran out of memory: 0", 2, {-1, 3, 0, 0, 0, 2001}, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cascade c;
    c.sh.n = 200;
    c.sh.m = 40;
    c.sh.nint = 150;
    c.sh.opening = 1;
    c.sh.nonlinear = 1;
    c.sh.pass_index = 1;
    c.sh.glb_rows = 10;
    c.sh.oneway_int = 150;
    c.env.answers[k.pass] = k.answer;
    EXPECT_EQ(c.run(), k.result);
    EXPECT_EQ(c.env.ran.size(), k.passes);
    EXPECT_EQ(c.env.seen[1].cut_capacity, 0);  // opening passes file nothing
    EXPECT_EQ(c.env.seen[1].light_search, 1);
  }
}

TEST(TreeHeuristicCascade, WideningPassesGetTheirOwnSettings) {
  // A failed main pass on a sub-MIP widens: pass 10 from the half fixings,
  // pass 11 with objective slack 10 and a quarter of the basic integers.
  Cascade c;
  c.sh.n = 120;
  c.sh.m = 60;
  c.sh.nint = 80;
  c.sh.is_sub_mip = 1;
  c.sh.heu_level = 3;
  c.sh.basic_int = 40;
  c.env.answers[4] = {-1, 20, 0, 1, 0, 0};
  c.env.answers[6] = {-1, 20, 0, 1, 0, 0};
  c.env.answers[10] = {-1, 0, 0, 1, 0, 0};
  c.env.answers[11] = {-1, 0, 0, 1, 0, 0};
  const int r = c.run();
  EXPECT_EQ(c.env.ran, (std::vector<int32_t>{4, 6, 10, 11}));
  EXPECT_EQ(c.env.loosened, 1);
  EXPECT_EQ(c.env.seen[10].round_first, 0);
  EXPECT_EQ(c.env.seen[10].fix_limit, 10);  // half of pass 6's 20 fixings
  EXPECT_EQ(c.env.seen[11].objective_slack, 10.0);
  EXPECT_EQ(c.env.seen[11].fix_limit, 10);  // 40 basic integers / 4
  EXPECT_EQ(r, 1);                          // raised to -(-1)
}

TEST(TreeHeuristicCascade, CutCapacityZeroReachesEveryPass) {
  Cascade c;
  c.sh.n = 120;
  c.sh.m = 60;
  c.sh.nint = 80;
  c.sh.is_sub_mip = 1;
  c.sh.cut_capacity = 0;
  c.env.answers[4] = {-1, 20, 0, 1, 0, 0};
  c.run();
  ASSERT_FALSE(c.env.ran.empty());
  for (const auto& [p, set] : c.env.seen) EXPECT_EQ(set.cut_capacity, 0) << "pass " << p;
}

// ---------------------------------------------------------------------------
// One pass on a small model.

// Twelve binaries: a knapsack row, two covering rows, and a continuous
// column in the knapsack.
Lp binary_model() {
  Lp lp;
  for (int j = 0; j < 12; ++j) lp.cols.push_back(Col{0, 1, 1.0 + 0.25 * j, 'I'});
  lp.cols.push_back(Col{0, 4, 0.5, 'C'});
  Row knap{'L', 9.0, {}};
  for (int j = 0; j < 12; ++j) knap.entries.push_back({j, 1.0 + (j % 3)});
  knap.entries.push_back({12, 1.0});
  Row cover1{'G', 3.0, {}}, cover2{'G', 2.0, {}};
  for (int j = 0; j < 6; ++j) cover1.entries.push_back({j, 1.0});
  for (int j = 6; j < 12; ++j) cover2.entries.push_back({j, 1.0});
  lp.rows = {knap, cover1, cover2};
  return lp;
}

// What the stand-in restricted solve saw and answers.
struct Probe {
  int calls = 0;
  std::vector<int32_t> lower, upper;  // integer bounds at the call
  std::vector<double> model_lower, model_upper;
  int heu_level = -1;
  TreeRestrictedResult answer;
};

void probe_solve(BnbState* s, const TreeRestrictedCall&, TreeRestrictedResult* r, void* data) {
  Probe* p = static_cast<Probe*>(data);
  ++p->calls;
  p->lower.assign(s->ip.int_lower, s->ip.int_lower + s->ip.nint);
  p->upper.assign(s->ip.int_upper, s->ip.int_upper + s->ip.nint);
  const int n = s->lp.ncols;
  p->model_lower.assign(s->model->lower, s->model->lower + n);
  p->model_upper.assign(s->model->upper, s->model->upper + n);
  QVgetModelIntParameter(s->model, QV_IPARAM_MIP_HEULEVEL, &p->heu_level);
  *r = p->answer;
}

struct Snapshot {
  std::vector<int32_t> lo, up, minf, maxf;
  std::vector<double> rmin, rmax, mlo, mup;
  int heu_level = 0;
  bool column_copy = false;  // the search reads a standing column copy as current
  explicit Snapshot(BnbState& s) {
    column_copy = s.lp.col_matrix != nullptr;
    lo.assign(s.ip.int_lower, s.ip.int_lower + s.ip.nint);
    up.assign(s.ip.int_upper, s.ip.int_upper + s.ip.nint);
    minf.assign(s.lp.min_finite, s.lp.min_finite + s.lp.nrows);
    maxf.assign(s.lp.max_finite, s.lp.max_finite + s.lp.nrows);
    rmin.assign(s.lp.rhs_minus_min, s.lp.rhs_minus_min + s.lp.nrows);
    rmax.assign(s.lp.rhs_minus_max, s.lp.rhs_minus_max + s.lp.nrows);
    mlo.assign(s.model->lower, s.model->lower + s.lp.ncols);
    mup.assign(s.model->upper, s.model->upper + s.lp.ncols);
    QVgetModelIntParameter(s.model, QV_IPARAM_MIP_HEULEVEL, &heu_level);
  }
  void expect_same(const Snapshot& o) const {
    EXPECT_EQ(lo, o.lo);
    EXPECT_EQ(up, o.up);
    EXPECT_EQ(minf, o.minf);
    EXPECT_EQ(maxf, o.maxf);
    for (size_t i = 0; i < rmin.size(); ++i) {
      EXPECT_NEAR(rmin[i], o.rmin[i], 1e-9) << "row " << i;
      EXPECT_NEAR(rmax[i], o.rmax[i], 1e-9) << "row " << i;
    }
    EXPECT_EQ(mlo, o.mlo);
    EXPECT_EQ(mup, o.mup);
    EXPECT_EQ(heu_level, o.heu_level);
    EXPECT_EQ(column_copy, o.column_copy);
  }
};

struct PassBench {
  StateFixture fx;
  Probe probe;
  std::vector<int32_t> statuses;
  std::vector<double> work;
  double target = 1e30;
  int status = 0;
  int32_t finished = 0, cuts = 0, heu_rows = 0, fix_budget = 12;
  TreePassShared shared;
  TreePassOutputs out;
  TreePassSettings set;
  explicit PassBench(const Lp& lp) : fx(lp, false) {
    BnbState& s = fx.s;
    const int32_t n = s.lp.ncols, m = s.lp.nrows;
    // An LP point near the covers 0, 1, 2 and 6, 9 (knapsack load 8),
    // zero root scores and no basis: every integer column is a rounding
    // candidate.
    for (int32_t j = 0; j < n; ++j) s.snapshot.x[j] = 0.01;
    for (int32_t j : {0, 1, 2, 6, 9}) s.snapshot.x[j] = 0.99;
    s.snapshot.x[12] = 0.0;
    s.best_bound = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      s.root_rc_down[j] = 0.0f;
      s.root_rc_up[j] = 0.0f;
      s.lp.col_class[j] = 0;
    }
    s.root_rc_saved = 1;
    s.tree.no_basis = 1;
    QVsetModelIntParameter(s.model, QV_IPARAM_MIP_HEULEVEL, 1);
    statuses.assign(2 * (n + m + 8) + 4, 0);
    work.assign(3 * n + m, 0.0);
    shared.col_status = statuses.data();
    shared.work_len = static_cast<int32_t>(statuses.size());
    shared.work = work.data();
    shared.use_basis = 0;
    shared.target = &target;
    out.status = &status;
    out.finished = &finished;
    out.cut_count = &cuts;
    out.heu_rows = &heu_rows;
    set.fix_budget = &fix_budget;
    set.cut_capacity = 5;
    set.round_first = 1;
    set.full_rounding = 1;
    bnbheu_set_tree_restricted_hook(probe_solve, &probe);
  }
  ~PassBench() { bnbheu_set_tree_restricted_hook(nullptr, nullptr); }
  int run() { return bnbheu_tree_pass(&fx.s, shared, set, &out); }
  int32_t pool_count() {
    int32_t c = 0;
    cutpool_get_count(fx.s.model, &c, nullptr);
    return c;
  }
};

TEST(TreePass, OutOfMemoryInTheRestrictedSolveGivesEverythingBack) {
  PassBench b(binary_model());
  // The solve has run its heuristic sub-MIPs up to the limit: the
  // restricted solve runs at level 1, and the model's level 3 comes back.
  QVsetModelIntParameter(b.fx.s.model, QV_IPARAM_MIP_HEULEVEL, 3);
  ASSERT_EQ(model_ensure_mip_solution(b.fx.s.model), 0);
  b.fx.s.model->mipsol->heuSubsolveLimit = 6;
  b.fx.s.model->mipsol->heuSubsolves = 6;
  const Snapshot before(b.fx.s);
  b.probe.answer.status = 2001;
  EXPECT_EQ(b.run(), 2001);
  EXPECT_EQ(b.status, 2001);
  ASSERT_EQ(b.probe.calls, 1);
  EXPECT_EQ(b.probe.heu_level, 1);
  // The restricted solve saw fixings, in the integer bounds and the model.
  int fixed = 0;
  for (size_t k = 0; k < b.probe.lower.size(); ++k)
    if (b.probe.lower[k] == b.probe.upper[k]) {
      ++fixed;
      EXPECT_EQ(b.probe.model_lower[b.fx.s.ip.int_list[k]], b.probe.lower[k]);
      EXPECT_EQ(b.probe.model_upper[b.fx.s.ip.int_list[k]], b.probe.upper[k]);
    }
  EXPECT_GT(fixed, 0);
  before.expect_same(Snapshot(b.fx.s));
  EXPECT_EQ(b.pool_count(), 0);
}

TEST(TreePass, EveryOutcomeGivesTheBoundsBack) {
  struct Case {
    const char* name;
    TreeRestrictedResult answer;
    int32_t in_tree;
    int32_t capacity;
    int result;
    int32_t rows;
    int32_t sub_mip = 0;
  };
  TreeRestrictedResult none, improved, empty_proved, empty_unproved, interrupted;
  improved.improved = 1;
  empty_proved.solved = 2;
  empty_proved.infeasible = 1;
  empty_proved.proved = 1;
  empty_unproved = empty_proved;
  empty_unproved.proved = 0;
  interrupted.status = 2023;
  const Case cases[] = {
      {"nothing found", none, 0, 5, 0, 0},
      {"a better point", improved, 0, 5, 1, 0},
      {"proved empty: the row", empty_proved, 0, 5, -2, 1},
      {"empty but not proved: no row", empty_unproved, 0, 5, -1, 0},
      {"proved empty at a tree node: no row", empty_proved, 1, 5, -1, 0},
      {"proved empty inside a sub-MIP: no row", empty_proved, 0, 5, -1, 0, 1},
      {"proved empty without room: no row", empty_proved, 0, 0, -1, 0},
      {"interrupted", interrupted, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassBench b(binary_model());
    b.fx.s.in_tree = c.in_tree;
    b.fx.s.is_sub_mip = c.sub_mip;
    b.set.cut_capacity = c.capacity;
    b.probe.answer = c.answer;
    const Snapshot before(b.fx.s);
    EXPECT_EQ(b.run(), c.result);
    EXPECT_EQ(b.probe.calls, 1);
    EXPECT_EQ(b.pool_count(), c.rows);
    EXPECT_EQ(b.heu_rows, c.rows);
    before.expect_same(Snapshot(b.fx.s));
    EXPECT_EQ(b.status, c.answer.status);
  }
}

// A restricted solve that leaves one column fixed at 0 (the others put
// back) and proves the region empty: the pattern becomes the bound change
// "lower bound 1", not a row.
void keep_one_zero(BnbState* s, const TreeRestrictedCall& call, TreeRestrictedResult* r,
                   void* data) {
  Probe* p = static_cast<Probe*>(data);
  ++p->calls;
  bool kept = false;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    if (!kept && s->ip.int_upper[k] == 0 && call.orig_upper[k] == 1) {
      kept = true;
      p->lower.assign(1, j);
      continue;
    }
    if (s->ip.int_lower[k] != call.orig_lower[k]) {
      bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], call.orig_lower[k]);
      s->ip.int_lower[k] = call.orig_lower[k];
    }
    if (s->ip.int_upper[k] != call.orig_upper[k]) {
      bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], call.orig_upper[k]);
      s->ip.int_upper[k] = call.orig_upper[k];
    }
  }
  *r = p->answer;
}

TEST(TreePass, OneFixedColumnBecomesABoundChange) {
  PassBench b(binary_model());
  bnbheu_set_tree_restricted_hook(keep_one_zero, &b.probe);
  b.probe.answer.solved = 2;
  b.probe.answer.infeasible = 1;
  b.probe.answer.proved = 1;
  const Snapshot before(b.fx.s);
  EXPECT_EQ(b.run(), -2);
  ASSERT_EQ(b.probe.calls, 1);
  ASSERT_EQ(b.probe.lower.size(), 1u);
  const int32_t j = b.probe.lower[0];
  const int32_t k = b.fx.k(j);
  EXPECT_EQ(b.pool_count(), 0);
  EXPECT_EQ(b.heu_rows, 0);
  EXPECT_EQ(b.fx.s.ip.int_lower[k], 1);
  EXPECT_EQ(b.fx.s.model->lower[j], 1.0);
  // Everything else as before.
  Snapshot after(b.fx.s);
  after.lo[k] = before.lo[k];
  after.mlo[j] = before.mlo[j];
  EXPECT_EQ(after.lo, before.lo);
  EXPECT_EQ(after.up, before.up);
  EXPECT_EQ(after.mlo, before.mlo);
  EXPECT_EQ(after.mup, before.mup);
}

TEST(TreePass, TheRowCutsOffExactlyThePattern) {
  PassBench b(binary_model());
  b.probe.answer.solved = 2;
  b.probe.answer.infeasible = 1;
  b.probe.answer.proved = 1;
  EXPECT_EQ(b.run(), -2);
  ASSERT_EQ(b.pool_count(), 1);
  const int32_t* cols = nullptr;
  const double* coef = nullptr;
  int32_t nnz = 0;
  double rhs = 0;
  char sense = 0;
  int8_t active = 0;
  uint8_t type = 0;
  ASSERT_EQ(cutpool_get_cut_row(b.fx.s.model, 0, &active, &sense, &type, &nnz, &cols, &coef, &rhs),
            0);
  EXPECT_EQ(sense, 'G');
  // The pattern the restricted solve saw.
  std::map<int32_t, int32_t> pattern;
  for (size_t k = 0; k < b.probe.lower.size(); ++k)
    if (b.probe.lower[k] == b.probe.upper[k]) pattern[b.fx.s.ip.int_list[k]] = b.probe.lower[k];
  ASSERT_EQ(static_cast<size_t>(nnz), pattern.size());
  const auto lhs = [&](const std::map<int32_t, int32_t>& x) {
    double v = 0;
    for (int32_t p = 0; p < nnz; ++p) v += coef[p] * x.at(cols[p]);
    return v;
  };
  EXPECT_LT(lhs(pattern), rhs - 0.5);  // the pattern is cut off
  for (const auto& [j, v] : pattern) {  // one column off the pattern is not
    std::map<int32_t, int32_t> other = pattern;
    other[j] = 1 - v;
    EXPECT_GE(lhs(other), rhs - 1e-9) << "x" << j;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The whole heuristic with the search's restricted sub-MIP on small seeded
// models (binaries, then general integers too), against enumeration: whatever it files, no point better than the
// incumbent it leaves is cut off, and the model, the integer bounds and
// the parameters are as they were.

struct Lcg {
  uint32_t state;
  int next(int range) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff) % range;
  }
};

// Integer columns and y in [0, 5]: three knapsack rows (y in the first),
// a cover of the first binaries; costs favour packing. Twelve binaries, or
// with `general` four binaries and four integers in [0, 3].
Lp seeded_model(uint32_t seed, bool general) {
  Lcg g{seed};
  Lp lp;
  const int nint = general ? 8 : 12;
  for (int j = 0; j < nint; ++j)
    lp.cols.push_back(Col{0, general && j >= 4 ? 3.0 : 1.0, -1.0 - g.next(20), 'I'});
  lp.cols.push_back(Col{0, 5, -1.0, 'C'});
  for (int r = 0; r < 3; ++r) {
    Row row{'L', 0.0, {}};
    double sum = 0;
    for (int j = 0; j < nint; ++j) {
      const int a = 1 + g.next(9);
      row.entries.push_back({j, double(a)});
      sum += a * lp.cols[j].upper;
    }
    if (r == 0) row.entries.push_back({nint, 1.0});
    row.rhs = std::floor(0.4 * sum) + 0.5 * g.next(2);
    lp.rows.push_back(row);
  }
  Row cover{'G', 2.0, {}};
  for (int j = 0; j < (general ? 4 : 6); ++j) cover.entries.push_back({j, 1.0});
  lp.rows.push_back(cover);
  return lp;
}

// Every feasible integer point with its best y and its objective in
// minimisation form (the model's costs favour a large y either way).
struct Point {
  std::vector<double> x;
  double obj;
};
std::vector<Point> enumerate(const Lp& lp) {
  const int y = static_cast<int>(lp.cols.size()) - 1;
  std::vector<Point> out;
  std::vector<double> x(y + 1, 0.0);
  for (;;) {
    double y_max = 5.0;
    bool ok = true;
    for (size_t r = 0; r < lp.rows.size() && ok; ++r) {
      double act = 0, ycoef = 0;
      for (const auto& [j, a] : lp.rows[r].entries) {
        if (j == y)
          ycoef = a;
        else
          act += a * x[j];
      }
      if (lp.rows[r].type == 'L') {
        if (ycoef > 0) y_max = std::min(y_max, (lp.rows[r].rhs - act) / ycoef);
        else ok = act <= lp.rows[r].rhs + 1e-9;
      } else {
        ok = act >= lp.rows[r].rhs - 1e-9;
      }
    }
    if (ok && y_max >= -1e-9) {
      Point p{x, 0.0};
      p.x[y] = std::max(0.0, y_max);
      for (int j = 0; j <= y; ++j) p.obj += lp.cols[j].cost * p.x[j];
      p.obj *= lp.sense;  // minimisation form
      out.push_back(p);
    }
    // Next point, mixed radix over the integer columns.
    int j = 0;
    while (j < y && x[j] >= lp.cols[j].upper) x[j++] = 0.0;
    if (j == y) break;
    x[j] += 1.0;
  }
  return out;
}

TEST(TreeHeuristic, SeededModelsAgainstEnumeration) {
  int incumbents = 0, restricted_runs = 0, filed = 0, bound_changes = 0, above = 0;
  for (uint32_t seed = 1; seed <= 48; ++seed) {
    const bool general = seed > 24;
    for (int level : {2, 3, 5}) {
      // Every other seed maximises the negated objective.
      const int sense = seed % 2 == 0 ? -1 : 1;
      SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
      Lp lp = seeded_model(seed, general);
      if (sense < 0) {
        lp.sense = -1;
        for (Col& c : lp.cols) c.cost = -c.cost;
      }
      StateFixture fx(lp, true);
      BnbState& s = fx.s;
      QuorvModel* m = fx.h.get();
      ASSERT_EQ(model_ensure_solution(m), 0);
      ASSERT_EQ(model_ensure_mip_solution(m), 0);
      m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
      m->LPPam->mipActive = 1;
      QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0);
      QVsetModelIntParameter(m, QV_IPARAM_MIP_HEULEVEL, level);
      ASSERT_EQ(s.lp.sense_mult, double(sense));
      ASSERT_EQ(bandb_classify_constraints(&s), 0);
      ASSERT_EQ(bblpdata_ensure_row_matrix(&s.lp), 1);
      ASSERT_EQ(cutpool_grow(m, 50, 0), 0);
      // On every third seed the pool already holds a (trivially valid) row,
      // so that the basis carries a status for a pool row too.
      int32_t pre = 0;
      if (seed % 3 == 0) {
        std::vector<int32_t> idx;
        std::vector<double> one;
        for (int32_t k = 0; k < s.ip.nint; ++k) {
          idx.push_back(s.ip.int_list[k]);
          one.push_back(1.0);
        }
        int32_t added = 0;
        ASSERT_EQ(divbandb_add_cut(&s, 5, 1, s.zero_tol, 3.0 * s.ip.nint,
                                   static_cast<int32_t>(idx.size()), idx.data(), one.data(),
                                   &added, 1, nullptr, 0, "TEST"),
                  1);
        cutpool_get_count(m, &pre, nullptr);
        ASSERT_EQ(pre, 1);
      }
      int st = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(&s, &st, -1, 4, s.work_f64, 0, &doubtful, 0);
      ASSERT_TRUE(st == 1 || st == 2) << st;
      ASSERT_EQ(lp_snapshot_take(&s.snapshot, m, 1, s.work_i32), 0);
      s.best_bound = s.snapshot.objective * s.lp.sense_mult;
      const double root_obj = s.snapshot.objective;
      for (int32_t j = 0; j < s.lp.ncols; ++j) {
        const double rc = s.snapshot.reduced_costs[j];
        s.root_rc_down[j] = static_cast<float>(rc > 0 ? rc : 0.0);
        s.root_rc_up[j] = static_cast<float>(rc < 0 ? rc : 0.0);
      }
      s.root_rc_saved = 1;

      const std::vector<int32_t> lo0(s.ip.int_lower, s.ip.int_lower + s.ip.nint);
      const std::vector<int32_t> up0(s.ip.int_upper, s.ip.int_upper + s.ip.nint);
      const std::vector<double> mlo0(m->lower, m->lower + m->numCols);
      const std::vector<double> mup0(m->upper, m->upper + m->numCols);
      const int32_t sb0 = s.tree.strong_branch_level;
      const bool column_copy = s.lp.col_matrix != nullptr;

      struct Count {
        int calls = 0;
      } count;
      bnbheu_set_tree_restricted_hook(
          [](BnbState* st2, const TreeRestrictedCall& call, TreeRestrictedResult* res, void* d) {
            ++static_cast<Count*>(d)->calls;
            bnbheu_tree_restricted_in_place(st2, call, res);
          },
          &count);
      std::vector<int32_t> statuses(2 * (s.lp.ncols + s.lp.nrows + 60) + 4, 0);
      int32_t cuts = 0, rows = 0, finished = 0;
      int status = 0;
      const int r = bnbheu_tree_heuristic(&s, statuses.data(), static_cast<int32_t>(statuses.size()),
                                          &cuts, 5, 1, 1, 1, 1, 0.001, &rows, &status,
                                          &finished, 0);
      bnbheu_set_tree_restricted_hook(nullptr, nullptr);
      restricted_runs += count.calls;
      // 2017 is the search's own stop once the gap closed within its
      // approximate-optimality tolerance.
      EXPECT_TRUE(status == 0 || status == 2017) << status;
      if (status != 0) {
        EXPECT_EQ(r, 0);
      }
      EXPECT_LE(r, 2);
      EXPECT_EQ(s.tree.strong_branch_level, sb0);
      EXPECT_EQ(s.lp.col_matrix != nullptr, column_copy);
      int lvl = -1;
      QVgetModelIntParameter(m, QV_IPARAM_MIP_HEULEVEL, &lvl);
      EXPECT_EQ(lvl, level);

      // The incumbent, if any, is a feasible point.
      const std::vector<Point> all = enumerate(lp);
      ASSERT_FALSE(all.empty());
      double best = 1e30;
      for (const Point& p : all) best = std::min(best, p.obj);
      double inc = 1e30;
      if (s.status == BNB_HAS_INCUMBENT) {
        ++incumbents;
        inc = sense * s.incumbent_obj;
        EXPECT_GE(inc, best - 1e-6);
        if (inc > best + 1e-6) ++above;
      }
      // Bounds: as before, or tightened without losing a better point.
      for (int32_t k = 0; k < s.ip.nint; ++k) {
        EXPECT_GE(s.ip.int_lower[k], lo0[k]);
        EXPECT_LE(s.ip.int_upper[k], up0[k]);
      }
      for (int32_t j = 0; j < m->numCols; ++j) {
        EXPECT_GE(m->lower[j], mlo0[j]) << j;
        EXPECT_LE(m->upper[j], mup0[j]) << j;
      }
      int32_t pool = 0;
      cutpool_get_count(m, &pool, nullptr);
      EXPECT_EQ(pool - pre, rows);
      // The snapshot left behind is the root relaxation's (raised only by
      // what was filed).
      bool tightened = pool > pre;
      for (int32_t k = 0; k < s.ip.nint; ++k)
        tightened = tightened || s.ip.int_lower[k] != lo0[k] || s.ip.int_upper[k] != up0[k];
      if (!tightened) {
        EXPECT_NEAR(s.snapshot.objective, root_obj, 1e-6);
      } else {
        EXPECT_GE(sense * s.snapshot.objective, sense * root_obj - 1e-6);
      }
      filed += pool - pre;
      for (int32_t k = 0; k < s.ip.nint; ++k)
        bound_changes += (s.ip.int_lower[k] != lo0[k]) + (s.ip.int_upper[k] != up0[k]);
      for (const Point& p : all) {
        if (p.obj >= inc - 1e-6) continue;
        for (int32_t k = 0; k < s.ip.nint; ++k) {
          const double v = p.x[s.ip.int_list[k]];
          EXPECT_TRUE(v >= s.ip.int_lower[k] && v <= s.ip.int_upper[k])
              << "a better point lost to a bound";
        }
        for (int32_t c = 0; c < pool; ++c) {
          const int32_t* cols = nullptr;
          const double* coef = nullptr;
          int32_t nnz = 0;
          double rhs = 0;
          char sense = 0;
          int8_t active = 0;
          uint8_t type = 0;
          ASSERT_EQ(cutpool_get_cut_row(m, c, &active, &sense, &type, &nnz, &cols, &coef, &rhs),
                    0);
          double lhs = 0;
          for (int32_t e = 0; e < nnz; ++e) lhs += coef[e] * p.x[cols[e]];
          EXPECT_TRUE(sense == 'G' ? lhs >= rhs - 1e-9 : lhs <= rhs + 1e-9)
              << "a better point lost to row " << c;
        }
      }
      m->LPPam->mipActive = 0;
    }
  }
  // The seeds reach the restricted solve, find points and file rows, and
  // some runs end above the optimum, so that better points exist to lose.
  EXPECT_GT(restricted_runs, 0);
  EXPECT_GT(incumbents, 0);
  EXPECT_GT(filed + bound_changes, 0);
  EXPECT_GT(above, 0);
}

namespace {

// ---------------------------------------------------------------------------
// Why a pass files no row over the model's one all-integer cardinality row
// after an improving restricted solve. The row it would build reads the
// pass's fixings as if they held for the whole model: every fixed column's
// coefficient x value leaves the right-hand side, and the free columns at
// one in the new incumbent must stay below it. Here
//   min -3 x1 - 3 x2 - x3   s.t.  x1 + x2 + x3 <= 2,  x binary,
// a pass fixes x3 = 1, its restricted search finds x1 = 1 (value -4), and
// the row becomes -x1 >= -(2 - 1 - 1) = 0: it cuts off x1 = x2 = 1, x3 = 0
// (value -6), better than the incumbent and the optimum. The exclusion row
// of the pattern, 1 - x3 >= 1, keeps every point outside the pattern, the
// optimum included.
TEST(TreePassRows, TheCardinalityRowOverThePassFixingsCutsOffBetterPoints) {
  const double cost[3] = {-3.0, -3.0, -1.0};
  const double a[3] = {1.0, 1.0, 1.0};
  const double b = 2.0;
  const int32_t fixed_col = 2, fixed_val = 1;
  const int32_t incumbent[3] = {1, 0, 1};  // the restricted optimum
  double inc_value = 0.0;
  for (int j = 0; j < 3; ++j) inc_value += cost[j] * incumbent[j];
  // The row as the pass would build it: coefficients -1 on free columns at
  // one in the incumbent, the fixed columns moved into the right-hand side.
  double row[3] = {0.0, 0.0, 0.0};
  double rhs = b - 1.0;
  for (int j = 0; j < 3; ++j) {
    if (j == fixed_col) {
      rhs -= a[j] * fixed_val;
    } else if (incumbent[j] == 1) {
      row[j] = -1.0;
    }
  }
  rhs = -rhs;
  int better_cut = 0, better_kept_by_pattern_row = 0;
  for (int p = 0; p < 8; ++p) {
    const int32_t x[3] = {p & 1, (p >> 1) & 1, (p >> 2) & 1};
    double act = 0.0, value = 0.0, lhs = 0.0;
    for (int j = 0; j < 3; ++j) {
      act += a[j] * x[j];
      value += cost[j] * x[j];
      lhs += row[j] * x[j];
    }
    if (act > b || !(value < inc_value)) continue;  // only feasible, better points
    if (lhs < rhs) ++better_cut;
    // The pattern's own row: x3 = 1 is excluded, written (1 - x3) >= 1.
    if (1 - x[fixed_col] >= 1) ++better_kept_by_pattern_row;
  }
  EXPECT_EQ(better_cut, 1);                  // x1 = x2 = 1, x3 = 0
  EXPECT_EQ(better_kept_by_pattern_row, 1);  // the same point, kept
}

}  // namespace
