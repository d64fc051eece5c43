// Cuts below the root: seeded small models solved with no cuts at the root
// and the tree's passes on, every filed cut checked against every feasible
// point of the model; each tree parameter changes what the tree files; the
// node passes' early exits; the view that hands the separators the tree's
// bounds; the reactivation's tree filter; the objective pair cut.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_objective_group_cuts.h"
#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/cuts/divbandb_tree_cut_pass.h"
#include "bnb_lp.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"
#include "clib/base/cutpool.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::Lp;
using bnbtest::PointAudit;
using bnbtest::Row;

// Binaries in GUB, plant-location and knapsack rows, and two small general
// integers switched by a binary (a disaggregation row). Costs pull most
// columns up so that the relaxation is fractional and the tree is deep.
// two_costs: the open columns' costs take two magnitudes only.
Lp tree_model(uint32_t seed, bool two_costs, int extra = 0) {
  CutLcg g{seed};
  Lp lp;
  const int nb = 7 + g.next(3) + extra;
  for (int j = 0; j < nb; ++j)
    lp.cols.push_back(
        Col{0, 1, two_costs ? (g.next(2) == 0 ? -3.0 : -5.0) : -2.0 - g.next(8), 'B'});
  const int z0 = nb;
  for (int j = 0; j < 2; ++j)
    lp.cols.push_back(Col{0, 3, two_costs ? -3.0 : -1.0 - g.next(3), 'I'});
  // Plant-location: three flows under one capacity binary (its cost is fixed).
  const int y = g.next(nb);
  lp.cols[y].cost = two_costs ? 5.0 : 4.0 + g.next(5);
  Row plant{'L', 0, {}};
  for (int k = 1; k <= 3; ++k) plant.entries.push_back({(y + k) % nb, 1.0});
  plant.entries.push_back({y, -3.0});
  lp.rows.push_back(plant);
  // GUB rows.
  for (int r = 0; r < 2 + extra / 4; ++r) {
    Row gub{'L', 1, {}};
    const int a = g.next(nb);
    for (int k = 0; k < 3; ++k) gub.entries.push_back({(a + 2 * k) % nb, 1.0});
    lp.rows.push_back(gub);
  }
  // The general integers only with their switch on.
  const int w = (y + 4) % nb;
  lp.rows.push_back(Row{'L', 0, {{z0, 1.0}, {z0 + 1, 1.0}, {w, -4.0 - g.next(3)}}});
  // Knapsacks over everything (more of them on larger models).
  for (int r = 0; r < 1 + extra / 4; ++r) {
    Row cap{'L', 0, {}};
    double sum = 0.0;
    for (int j = 0; j < nb + 2; ++j) {
      const double a = 2.0 + g.next(7 + 10 * r);
      cap.entries.push_back({j, a});
      sum += a * lp.cols[j].upper;
    }
    cap.rhs = std::floor(sum * (0.35 + 0.05 * g.next(4)));
    // On larger models the first knapsack's weights set the costs: the
    // relaxation then leaves many columns fractional.
    if (extra > 0 && r == 0) {
      for (const auto& [j, a] : cap.entries)
        if (lp.cols[j].cost < 0) lp.cols[j].cost = -(a + 0.5 * g.next(3));
    }
    lp.rows.push_back(cap);
  }
  return lp;
}

// Facilities with fixed costs serving customers through continuous flows:
// x_ij <= u y_i, capacity rows, demand rows. Too many continuous columns to
// enumerate; its solves are compared with each other.
Lp flow_model(uint32_t seed, int extra = 0) {
  CutLcg g{seed};
  Lp lp;
  const int nf = 5 + g.next(2) + extra, nc = 4 + g.next(2) + extra;
  for (int i = 0; i < nf; ++i) lp.cols.push_back(Col{0, 1, 60.0 + g.next(60), 'B'});
  auto flow = [&](int i, int j) { return nf + i * nc + j; };
  for (int i = 0; i < nf; ++i)
    for (int j = 0; j < nc; ++j) lp.cols.push_back(Col{0, 10, 1.0 + g.next(9), 'C'});
  for (int i = 0; i < nf; ++i) {
    Row cap{'L', 0, {{i, -(9.0 + g.next(8))}}};
    for (int j = 0; j < nc; ++j) {
      cap.entries.push_back({flow(i, j), 1.0});
      lp.rows.push_back(Row{'L', 0, {{flow(i, j), 1.0}, {i, -10.0}}});
    }
    lp.rows.push_back(cap);
  }
  for (int j = 0; j < nc; ++j) {
    Row demand{'G', 6.0 + g.next(6), {}};
    for (int i = 0; i < nf; ++i) demand.entries.push_back({flow(i, j), 1.0});
    lp.rows.push_back(demand);
  }
  return lp;
}

// Multi-dimensional knapsacks: 30 binaries under 8 rows, values tied to
// the weights. Their nodes keep several fractional columns deep down.
Lp knapsacks_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int n = 30, rows = 8;
  for (int j = 0; j < n; ++j) lp.cols.push_back(Col{0, 1, 0.0, 'B'});
  for (int r = 0; r < rows; ++r) {
    Row cap{'L', 0, {}};
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      const double a = 5.0 + g.next(40);
      cap.entries.push_back({j, a});
      sum += a;
      lp.cols[j].cost -= a / rows;
    }
    cap.rhs = std::floor(sum / 2);
    lp.rows.push_back(cap);
  }
  for (Col& c : lp.cols) c.cost = std::round(c.cost - g.next(10));
  return lp;
}

// Cuts that may cut off points no better than the incumbent: the objective
// group cuts, and the node store's bound rows (not made by the cut passes).
bool judged(const char* tag) {
  return tag == nullptr || (std::strcmp(tag, "OBJCUT2") != 0 && std::strcmp(tag, "BOBJ") != 0);
}

void audit_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
               const int32_t* index, const double* value) {
  auto* a = static_cast<PointAudit*>(user);
  if (judged(tag)) {
    bnbtest::cut_audit_cut(user, tag, sense, rhs, nnz, index, value);
  } else {
    ++a->filed[tag];
  }
}

int tree_cuts(const PointAudit& a) {
  int k = 0;
  for (const auto& [tag, count] : a.filed)
    if (tag != "BOBJ") k += count;
  return k;
}

struct TreeRun {
  int models = 0;
  int cuts = 0;
  std::map<std::string, int> filed;
};

// Solves the seeds with root cut level 0 and the given settings; every
// answer must match enumeration and, with `strict`, every judged cut keeps
// every feasible point.
TreeRun solve_seeds(uint32_t from, uint32_t to, bool two_costs,
                    const std::vector<std::pair<int, int>>& ints,
                    const std::vector<std::pair<int, double>>& reals, bool heuristics,
                    bool strict) {
  TreeRun run;
  for (uint32_t seed = from; seed <= to; ++seed) {
    const Lp lp = tree_model(seed, two_costs);
    PointAudit audit;
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    SCOPED_TRACE("seed " + std::to_string(seed));
    CutAuditHook hook{audit_cut, bnbtest::cut_audit_bound, &audit};
    double obj = 0.0;
    const int st = bnbtest::audited_solve_with(lp, &audit, 0, heuristics, ints, reals, &obj, &hook);
    if (audit.points.empty()) {
      EXPECT_NE(st, QV_STATUS_GLOBAL_OPTIMUM);
      continue;
    }
    ++run.models;
    EXPECT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, best, 1e-6);
    if (strict) {
      EXPECT_EQ(audit.fault, "");
    }
    run.cuts += tree_cuts(audit);
    for (const auto& [tag, count] : audit.filed) run.filed[tag] += count;
  }
  return run;
}

constexpr int kDeep = 1000;

struct LevelCase {
  const char* name;
  int tree_level;
  bool two_costs;
  bool heuristics;
};

class TreeCutValidity : public ::testing::TestWithParam<LevelCase> {};

// No cut filed below the root may remove a feasible point of the model,
// whichever node made it.
TEST_P(TreeCutValidity, TreeCutsKeepEveryFeasiblePoint) {
  const LevelCase& c = GetParam();
  const TreeRun run =
      solve_seeds(1, 200, c.two_costs,
                  {{QV_IPARAM_MIP_CUTLEVEL_TREE, c.tree_level}, {QV_IPARAM_MIP_CUTDEPTH, kDeep}},
                  {}, c.heuristics, !c.heuristics);
  EXPECT_GT(run.models, 160);
  EXPECT_GT(run.cuts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TreeCutValidity,
    ::testing::Values(LevelCase{"row_families", 0x2 | 0x10 | 0x20, false, false},
                      LevelCase{"default_tree", 20478, false, false},
                      LevelCase{"every_bit", 0x7FFE, false, false},
                      LevelCase{"two_costs_objective_cuts", 20478, true, false},
                      LevelCase{"with_heuristics", 0x7FFE, true, true}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

// Each tree parameter, at two values, changes how many cuts the tree files
// over the same seeds (root cut level 0, so every cut is the tree's); both
// runs give every seed the same answer.
enum class Kind { kSmall, kLarge, kFlows, kLargeFlows, kKnapsacks };

struct ParamCase {
  const char* name;
  Kind kind;
  std::vector<std::pair<int, int>> base_ints;
  int param;
  bool is_real;
  double first, second;
  uint32_t seeds = 30;
};

class TreeParameter : public ::testing::TestWithParam<ParamCase> {};

TEST_P(TreeParameter, ChangesWhatTheTreeFiles) {
  const ParamCase& c = GetParam();
  int cuts[2] = {0, 0};
  for (uint32_t seed = 1; seed <= c.seeds; ++seed) {
    const Lp lp = c.kind == Kind::kFlows        ? flow_model(seed)
                  : c.kind == Kind::kLargeFlows ? flow_model(seed, 3)
                  : c.kind == Kind::kKnapsacks
                      ? knapsacks_model(seed)
                      : tree_model(seed, false, c.kind == Kind::kLarge ? 12 : 0);
    double obj[2] = {0, 0};
    int st[2] = {0, 0};
    for (int v = 0; v < 2; ++v) {
      std::vector<std::pair<int, int>> ints = c.base_ints;
      std::vector<std::pair<int, double>> reals;
      const double value = v == 0 ? c.first : c.second;
      if (c.is_real)
        reals.push_back({c.param, value});
      else
        ints.push_back({c.param, static_cast<int>(value)});
      PointAudit audit;
      CutAuditHook hook{audit_cut, bnbtest::cut_audit_bound, &audit};
      st[v] = bnbtest::audited_solve_with(lp, &audit, 0, false, ints, reals, &obj[v], &hook);
      cuts[v] += tree_cuts(audit);
    }
    EXPECT_EQ(st[0], st[1]) << "seed " << seed;
    EXPECT_NEAR(obj[0], obj[1], 1e-6 * (1 + std::fabs(obj[0]))) << "seed " << seed;
  }
  EXPECT_NE(cuts[0], cuts[1]) << cuts[0] << " cuts against " << cuts[1];
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, TreeParameter,
    ::testing::Values(
        ParamCase{"cut_level",
                  Kind::kSmall,
                  {{QV_IPARAM_MIP_CUTDEPTH, kDeep}},
                  QV_IPARAM_MIP_CUTLEVEL_TREE,
                  false,
                  0,
                  20478},
        ParamCase{"cut_depth", Kind::kSmall, {}, QV_IPARAM_MIP_CUTDEPTH, false, 0, kDeep},
        ParamCase{"cut_frequency",
                  Kind::kKnapsacks,
                  {{QV_IPARAM_MIP_CUTDEPTH, 1}},
                  QV_IPARAM_MIP_CUTFREQ,
                  false,
                  0,
                  1,
                  6},
        ParamCase{"max_passes",
                  Kind::kSmall,
                  {{QV_IPARAM_MIP_CUTDEPTH, kDeep}},
                  QV_IPARAM_MIP_MAXCUTPASS_TREE,
                  false,
                  0,
                  5},
        ParamCase{"cut_share",
                  Kind::kLargeFlows,
                  {{QV_IPARAM_MIP_CUTDEPTH, kDeep}},
                  QV_DPARAM_MIP_ADDCUTPER_TREE,
                  true,
                  0.0,
                  10.0},
        ParamCase{"aggregation_limit",
                  Kind::kFlows,
                  {{QV_IPARAM_MIP_CUTDEPTH, kDeep}, {QV_IPARAM_MIP_CUTLEVEL_TREE, 0x40 | 0x100}},
                  QV_IPARAM_MIP_AGGCUTLIM_TREE,
                  false,
                  0,
                  10}),
    [](const ::testing::TestParamInfo<ParamCase>& i) { return std::string(i.param.name); });

// Two solves of one model file the same cuts in the tree.
TEST(TreeCutRepeat, TwoSolvesFileTheSameCuts) {
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    const TreeRun a =
        solve_seeds(seed, seed, false, {{QV_IPARAM_MIP_CUTDEPTH, kDeep}}, {}, false, true);
    const TreeRun b =
        solve_seeds(seed, seed, false, {{QV_IPARAM_MIP_CUTDEPTH, kDeep}}, {}, false, true);
    EXPECT_EQ(a.filed, b.filed) << "seed " << seed;
  }
}

// Two solves of one model with cuts at the root and deep in the tree take
// the same branches and LPs and count the same cuts of every family.
TEST(TreeCutRepeat, TwoSolvesTakeTheSameBranchesLpsAndCuts) {
  const auto run = [](const Lp& lp) {
    bnbtest::ModelHolder h;
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTDEPTH, kDeep);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
    int status = -1;
    EXPECT_EQ(QVsolveMIP(h.get(), &status), 0);
    std::vector<int> info;
    for (int q : {QV_IINFO_MIP_BRANCHCOUNT, QV_IINFO_MIP_LPCOUNT})
      info.push_back(0), QVgetInfo(h.get(), q, &info.back());
    for (int q = QV_IINFO_MIP_NUM_TOTAL_CUTS; q <= QV_IINFO_MIP_CONTRA_CUTS; ++q)
      info.push_back(0), QVgetInfo(h.get(), q, &info.back());
    return info;
  };
  int branched = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Lp lp = tree_model(seed, seed % 2 == 0, 8);
    const std::vector<int> a = run(lp), b = run(lp);
    EXPECT_EQ(a, b);
    branched += a[0] > 0;
  }
  EXPECT_GT(branched, 3);
}

// The node pass's early answers, on a state outside any tree.
TEST(TreeCutPass, EarlyAnswersLeaveThePoolAlone) {
  Lp with_ints;
  with_ints.cols = {Col{0, 1, -1, 'B'}, Col{0, 1, -2, 'B'}};
  with_ints.rows = {Row{'L', 1, {{0, 1.0}, {1, 1.0}}}};
  Lp continuous;
  continuous.cols = {Col{0, 1, -1, 'C'}, Col{0, 1, -2, 'C'}};
  continuous.rows = with_ints.rows;
  struct Case {
    const char* name;
    const Lp* lp;
    int32_t room;
    bool at_limit;
    int expect;
  } cases[] = {
      {"room 0", &with_ints, 0, false, 0},
      {"rows plus cuts one below the limit", &with_ints, 50, true, 0},
      {"no integer columns: the room is reserved", &continuous, 50, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::CutTestState t(*c.lp);
    ASSERT_TRUE(t.ok);
    int32_t before = 0;
    cutpool_get_count(t.s.model, &before, nullptr);
    if (c.at_limit) t.s.tree.basis_row_limit = t.s.lp.nrows + before + 1;
    int32_t added = -1, disagg = -1;
    int err = -1, status = 1;
    for (int which = 0; which < 2; ++which) {
      const int r = which == 0 ? divbandb_tree_cut_pass(&t.s, &added, &disagg, c.room, 0, 2, 20478,
                                                        &err, &status, 1)
                               : divbandb_tree_cut_pass_with_objective_cuts(
                                     &t.s, &added, &disagg, c.room, 0, 2, 20478, &err, &status);
      EXPECT_EQ(r, c.expect);
      EXPECT_EQ(err, 0);
      EXPECT_EQ(added, 0);
      int32_t after = 0;
      cutpool_get_count(t.s.model, &after, nullptr);
      EXPECT_EQ(after, before);
    }
  }
}

// The view: inside it the separators see the recorded bounds, integer
// bounds, activity sums and right-hand sides net of the columns fixed
// there; outside, the node's arrays are back untouched.
// One row 2 x0 + x1 + x2 <= 7: x0 binary, x1 integer in [0, 3], x2 fixed at 2.
Lp view_lp() {
  Lp lp;
  lp.cols = {Col{0, 1, -1, 'B'}, Col{0, 3, -1, 'I'}, Col{2, 2, 0, 'I'}};
  lp.rows = {Row{'L', 7, {{0, 2.0}, {1, 1.0}, {2, 1.0}}}};
  return lp;
}

TEST(TreeCutView, SwapsInTheRecordedBoundsAndBack) {
  bnbtest::CutTestState t(view_lp());
  ASSERT_TRUE(t.ok);
  BnbState& s = t.s;
  ASSERT_EQ(divbandb_record_tree_cut_bounds(&s), 0);
  // The node narrows: column 0 fixed at 1, column 1 to [1, 2].
  const double node_lo[3] = {1, 1, 2}, node_up[3] = {1, 2, 2};
  std::vector<double> keep_lo(s.col_lower, s.col_lower + 3), keep_up(s.col_upper, s.col_upper + 3);
  for (int j = 0; j < 3; ++j) {
    s.col_lower[j] = node_lo[j];
    s.col_upper[j] = node_up[j];
  }
  const int32_t k1 = s.ip.col_to_int[1];
  s.ip.int_lower[k1] = 1;
  s.ip.int_upper[k1] = 2;
  double* node_lower = s.col_lower;
  int32_t* node_int_lower = s.ip.int_lower;
  {
    TreeCutView view(&s, &t.ws);
    ASSERT_TRUE(view.active());
    view.enter();
    EXPECT_NE(s.col_lower, node_lower);
    EXPECT_EQ(s.col_lower[0], 0.0);
    EXPECT_EQ(s.col_upper[1], 3.0);
    EXPECT_EQ(s.ip.int_upper[k1], 3);
    EXPECT_EQ(t.ws.lower, s.col_lower);
    // Only column 2 is fixed in the recorded bounds: 7 - 2.
    EXPECT_EQ(t.ws.row_rhs[0], 5.0);
    // The row's largest activity over the recorded bounds: 2 + 3 + 2.
    EXPECT_EQ(s.lp.rhs_minus_max[0], 7.0 - 7.0);
    view.leave();
    EXPECT_EQ(s.col_lower, node_lower);
    EXPECT_EQ(s.ip.int_lower, node_int_lower);
    EXPECT_EQ(s.col_lower[0], 1.0);
    EXPECT_EQ(s.ip.int_upper[k1], 2);
    view.enter();
  }
  // Leaving the scope leaves the view.
  EXPECT_EQ(s.col_lower, node_lower);
  for (int j = 0; j < 3; ++j) {
    s.col_lower[j] = keep_lo[j];
    s.col_upper[j] = keep_up[j];
  }
}

// The view keeps the activity sums over the recorded bounds from one pass
// to the next; a row that changed in between, or bounds recorded again,
// must give the sums of what holds now.
TEST(TreeCutView, KeptSumsFollowTheRowsAndTheRecord) {
  struct Case {
    const char* name;
    void (*change)(BnbState*);
    double minus_max;  // 7 less the row's largest activity, as held now
  };
  const Case cases[] = {
      {"nothing changed", [](BnbState*) {}, 0.0},
      {"a coefficient doubled",
       [](BnbState* s) {
         const LMatrix* rm = s->lp.row_matrix;
         for (int32_t e = rm->start[0]; e < rm->start[1]; ++e)
           if (bb_entry_column(rm->index[e]) == 1) rm->value[e] = 2.0;
       },
       7.0 - 10.0},
      {"the right-hand side raised", [](BnbState* s) { s->model->rhs[0] = 9.0; }, 9.0 - 7.0},
      {"the bounds recorded again",
       [](BnbState* s) {
         s->col_upper[1] = 2.0;
         s->ip.int_upper[s->ip.col_to_int[1]] = 2;
         ASSERT_EQ(divbandb_record_tree_cut_bounds(s), 0);
       },
       7.0 - 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::CutTestState t(view_lp());
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(divbandb_record_tree_cut_bounds(&t.s), 0);
    BnbState& s = t.s;
    {
      TreeCutView first(&s, &t.ws);
      first.enter();
      EXPECT_EQ(s.lp.rhs_minus_max[0], 0.0);
    }
    c.change(&s);
    TreeCutView next(&s, &t.ws);
    ASSERT_TRUE(next.active());
    next.enter();
    EXPECT_EQ(s.lp.rhs_minus_max[0], c.minus_max);
    EXPECT_EQ(s.lp.max_finite[0], 3);
    next.leave();
  }
}

// During a search split into trees, reactivation keeps a cut of another
// tree only when it predates the split.
TEST(ReactivationFilter, KeepsOwnTreeOrOlderCuts) {
  Lp lp;
  lp.cols = {Col{0, 1, -1, 'B'}, Col{0, 1, -1, 'B'}, Col{0, 1, -1, 'B'}, Col{0, 1, -1, 'B'}};
  lp.rows = {Row{'L', 1, {{0, 1.0}, {1, 1.0}}}, Row{'L', 1, {{2, 1.0}, {3, 1.0}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  // Cuts 0 and 1 before the split (tree 1, tree 0), then 2 and 3 (tree 1,
  // tree 0); first columns 2, 0, 3, 1.
  const int32_t firsts[4] = {2, 0, 3, 1};
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t cols[1] = {firsts[k]};
    const double vals[1] = {1.0};
    const int32_t starts[2] = {0, 1};
    const int8_t active = CUT_INACTIVE;
    const char sense = 'L';
    const double rhs = 0.0;
    ASSERT_EQ(cutpool_grow(t.s.model, 1, 1), 0);
    ASSERT_EQ(cutpool_add_cuts(t.s.model, 1, &active, &sense, starts, vals, cols, &rhs, 0), 0);
  }
  std::vector<int32_t> col_tree = {1, 1, 2, 2};
  int32_t tree_root[2] = {0, 0};
  t.s.tree.ntrees = 2;
  t.s.tree.col_tree = col_tree.data();
  t.s.tree.tree_root = tree_root;
  t.s.cuts.tree_count = 2;
  t.s.tree.current_tree = 0;
  std::vector<int32_t> list = {0, 1, 2, 3};
  EXPECT_EQ(divbandb_keep_component_cuts(&t.s, list.data(), 4), 3);
  list.resize(3);
  EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 3}));
  t.s.tree.current_tree = 1;
  list = {0, 1, 2, 3};
  EXPECT_EQ(divbandb_keep_component_cuts(&t.s, list.data(), 4), 3);
  list.resize(3);
  EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 2}));
  // Outside a split search every cut stays.
  t.s.tree.ntrees = 0;
  list = {0, 1, 2, 3};
  EXPECT_EQ(divbandb_keep_component_cuts(&t.s, list.data(), 4), 4);
  t.s.tree.col_tree = nullptr;
  t.s.tree.tree_root = nullptr;
}

// Group cuts on an objective of magnitudes 3 (four columns) and 5 (two),
// every column wanted at 1, no incumbent and a cutoff: the pair cut is filed
// once, a repeat with the same target does nothing, and a lower cutoff
// rewrites the same cut in place.
TEST(ObjectiveGroupCuts, PairCutFiledOnceThenRewrittenInPlace) {
  Lp lp;
  for (int j = 0; j < 6; ++j) lp.cols.push_back(Col{0, 1, j < 4 ? -3.0 : -5.0, 'B'});
  lp.rows = {Row{'L', 5, {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  BnbState& s = t.s;
  s.ip.obj_integral = 1;
  s.ip.cont_obj_zero = 1;
  s.ip.obj_step[0] = 3.0;
  s.ip.obj_step[1] = 5.0;
  s.obj_step = 0.0;
  s.obj_step_divisor = 1.0;
  s.best_bound = -22.0;
  s.use_cutoff_obj = 1;
  s.cutoff_obj = -11.0;  // room U' = -11 + 22 = 11
  // The point's distances: 0.75 on each 3-column, 1 on each 5-column.
  std::vector<double> x = {0.25, 0.25, 0.25, 0.25, 0.0, 0.0};
  double* own = s.snapshot.x;
  s.snapshot.x = x.data();
  struct Step {
    double cutoff;
    int32_t pool_after;
    double coef_a, coef_b, rhs;
  } steps[] = {
      // Counts fitting 3 ca + 5 cb <= 11: hull edge (cb 1, ca 2)-(2, 0):
      // ca + 2 cb <= 4, over x: -sum x_a - 2 sum x_b <= 4 - 4 - 4.
      {-11.0, 1, -1.0, -2.0, -4.0},
      // The same target: nothing changes.
      {-11.0, 1, -1.0, -2.0, -4.0},
      // Room 8: edge (0, 2)-(1, 1): ca + cb <= 2, rewritten in place.
      {-14.0, 1, -1.0, -1.0, -4.0},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE("cutoff " + std::to_string(st.cutoff));
    s.cutoff_obj = st.cutoff;
    int32_t used = 0;
    int lp_status = 0, found = 0;
    ASSERT_EQ(divbandb_objective_group_cuts(&s, 0, 10, &used, &lp_status, &found, 0x800), 0);
    int32_t count = 0;
    cutpool_get_count(s.model, &count, nullptr);
    ASSERT_EQ(count, st.pool_after);
    int8_t active = 0;
    uint8_t flags = 0, type = 0;
    char sense = 0;
    int32_t nnz = 0;
    int32_t cols[6];
    double coef[6], rhs = 0;
    ASSERT_EQ(cutpool_get_cut(s.model, 0, &active, &flags, &type, &sense, &nnz, cols, coef, &rhs),
              0);
    EXPECT_EQ(sense, 'L');
    EXPECT_NE(flags & CUT_FLAG_OBJGROUP, 0);
    ASSERT_EQ(nnz, 6);
    for (int e = 0; e < nnz; ++e) EXPECT_EQ(coef[e], cols[e] < 4 ? st.coef_a : st.coef_b);
    EXPECT_EQ(rhs, st.rhs);
  }
  // Without the objective bit, or with neither a cutoff nor an incumbent,
  // nothing is attempted.
  s.cuts.objgroup_cached = 0;
  s.cutoff_obj = -15.0;
  int32_t used = 0;
  int lp_status = 0, found = 0;
  EXPECT_EQ(divbandb_objective_group_cuts(&s, 0, 10, &used, &lp_status, &found, 0x2), 0);
  EXPECT_EQ(s.cuts.objgroup_cached, 0);
  s.use_cutoff_obj = 0;
  EXPECT_EQ(divbandb_objective_group_cuts(&s, 0, 10, &used, &lp_status, &found, 0x800), 0);
  EXPECT_EQ(s.cuts.objgroup_cached, 0);
  s.snapshot.x = own;
}

// The pair cut is the last edge of the upper hull of the count pairs that
// fit the room; every fitting pair keeps it, and its violation is measured
// at the point's sums.
TEST(ObjectivePairCut, LastHullEdgeHoldsForEveryFittingPair) {
  struct Case {
    double a, b, target, inc_a, inc_b, s_a, s_b;
    int expect;
    double ca, cb, rhs;
  } cases[] = {
      // a = 3, b = 5, room 10: most-a pairs (cb, ca) (0,3) (1,1) (2,0); the
      // hull runs straight from (0,3) to (2,0): 2 ca + 3 cb <= 6.
      {3, 5, 10, -1, -1, 1.5, 1.0, 1, 2, 3, 6},
      // The same groups named the other way round.
      {5, 3, 10, -1, -1, 1.0, 1.5, 1, 3, 2, 6},
      // The incumbent's pair (cb 2, ca 0) is taken out: the last edge is
      // (0,3)-(1,1): 2 cb + ca <= 3.
      {3, 5, 10, 0, 2, 0.0, 1.6, 1, 1, 2, 3},
      // Room for nothing of the heavier group: no edge.
      {3, 5, 4, -1, -1, 1.0, 0.0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    double ca = -9, cb = -9, rhs = -9, viol = -9;
    const int r = divbandb_objective_pair_cut(c.a, c.b, c.target, 1e-5, c.inc_a, c.inc_b, c.s_a,
                                              c.s_b, &ca, &cb, &rhs, &viol);
    SCOPED_TRACE("a " + std::to_string(c.a) + " target " + std::to_string(c.target));
    EXPECT_EQ(r, c.expect);
    if (r == 0) {
      EXPECT_EQ(viol, 0.0);
      continue;
    }
    EXPECT_EQ(ca, c.ca);
    EXPECT_EQ(cb, c.cb);
    EXPECT_EQ(rhs, c.rhs);
    EXPECT_NEAR(viol, ca * c.s_a + cb * c.s_b - rhs, 1e-12);
    // Every pair that fits the room and is not the incumbent's keeps it.
    for (int na = 0; na * c.a <= c.target; ++na)
      for (int nb = 0; na * c.a + nb * c.b <= c.target; ++nb)
        if (!(na == c.inc_a && nb == c.inc_b)) {
          EXPECT_LE(ca * na + cb * nb, rhs + 1e-9);
        }
  }
}

}  // namespace
