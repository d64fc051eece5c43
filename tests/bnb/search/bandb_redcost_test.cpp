// Root reduced-cost records (first record, merges over re-solves, binaries
// strengthened through switching pairs and switching rows, the early end
// under an objective cut) and the structure analysis that numbers the set
// rows and counts the row classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

// A state on a loaded model whose snapshot the test fills by hand.
struct RcState {
  ModelHolder h;
  BnbState s{};
  explicit RcState(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.start_time = timer_now();
  }
  ~RcState() {
    s.semicont.pairs = nullptr;  // the tests' pairs live on their stacks
    s.semicont.count = 0;
    bandb_state_free(&s);
  }
  // One root LP: objective, reduced costs, point (at the lower bounds).
  void root(double objective, std::vector<double> rc) {
    s.snapshot.objective = objective;
    for (size_t j = 0; j < rc.size(); ++j) {
      s.snapshot.reduced_costs[j] = rc[j];
      s.snapshot.x[j] = s.col_lower[j];
    }
    bandb_reduced_cost_fixing(&s, 0);
  }
};

// y binary, g general integer in [0, 9], x continuous in [0, 50].
Lp mixed(int sense = 1) {
  Lp lp;
  lp.sense = sense;
  lp.cols = {BIN, Col{0, 9, 1, 'I'}, Col{0, 50, 1, 'C'}};
  lp.rows = {Row{'L', 30, {{0, 1}, {1, 1}, {2, 1}}}};
  return lp;
}

TEST(RootRedcosts, FirstRecordSplitsBySense) {
  struct Case {
    int sense;
    float up, down;
  } cases[] = {{1, 3.0f, 0.0f}, {-1, 0.0f, -3.0f}};
  for (const Case& c : cases) {
    RcState t(mixed(c.sense));
    t.root(10.0, {0.0, 3.0, 0.0});
    EXPECT_EQ(t.s.root_rc_saved, 1);
    EXPECT_FLOAT_EQ(t.s.root_rc_up[1], c.up) << "sense " << c.sense;
    EXPECT_FLOAT_EQ(t.s.root_rc_down[1], c.down) << "sense " << c.sense;
    EXPECT_DOUBLE_EQ(t.s.root_lp_obj, 10.0);
    EXPECT_DOUBLE_EQ(t.s.root_rc_value[1], 3.0);
    // The general integer got its record with its bounds.
    ASSERT_EQ(t.s.gen_count, 1);
    EXPECT_EQ(t.s.gen_int_block[0], 1);
  }
}

TEST(RootRedcosts, MergeKeepsTheStrongerRise) {
  RcState t(mixed());
  t.root(10.0, {4.0, 0.0, 5.0});
  // The objective rose by 2: the first LP still proves a rise of 4 + 10 - 12
  // for y; the new reduced cost 1 is weaker. x is continuous: it takes the
  // new reduced cost as it is.
  t.root(12.0, {1.0, 0.0, 1.0});
  EXPECT_FLOAT_EQ(t.s.root_rc_up[0], 2.0f);
  EXPECT_FLOAT_EQ(t.s.root_rc_up[2], 1.0f);
  // A new reduced cost above the implied rise wins.
  t.root(12.0, {6.0, 0.0, 0.0});
  EXPECT_FLOAT_EQ(t.s.root_rc_up[0], 6.0f);
  // The objective rose past the old rise: nothing of it is left.
  t.root(20.0, {0.0, 0.0, 0.0});
  EXPECT_FLOAT_EQ(t.s.root_rc_up[0], 0.0f);
}

TEST(RootRedcosts, FixedColumnHasNoRise) {
  RcState t(mixed());
  t.root(10.0, {4.0, -2.0, 5.0});
  t.s.col_lower[1] = t.s.col_upper[1] = 3.0;
  t.s.col_lower[2] = t.s.col_upper[2] = 0.0;
  t.root(10.0, {4.0, -2.0, 5.0});
  for (int j : {1, 2}) {
    EXPECT_FLOAT_EQ(t.s.root_rc_up[j], 0.0f);
    EXPECT_FLOAT_EQ(t.s.root_rc_down[j], 0.0f);
  }
}

TEST(RootRedcosts, SwitchingPairCarriesColumnReach) {
  struct Case {
    double x_upper;
    float want_down;
  } cases[] = {{50.0, -100.0f}, {1e8, 0.0f}};
  for (const Case& c : cases) {
    Lp lp = mixed();
    lp.cols[2].upper = c.x_upper;
    RcState t(lp);
    SemicontPair pair{0, 2, -1, -1, 5.0};
    t.s.semicont.pairs = &pair;
    t.s.semicont.count = 1;
    t.root(10.0, {0.0, 0.0, -2.0});
    EXPECT_FLOAT_EQ(t.s.root_rc_down[0], c.want_down) << c.x_upper;
    // A positive reduced cost of x lifts y's up rise by threshold times it.
    t.root(10.0, {0.0, 0.0, 3.0});
    EXPECT_FLOAT_EQ(t.s.root_rc_up[0], 15.0f) << c.x_upper;
  }
}

TEST(RootRedcosts, SwitchingRowStrengthensBinary) {
  // x - 50 y <= 0: y = 0 forces x to 0, so y's down rise carries x's.
  Lp lp;
  lp.cols = {BIN, Col{0, 40, -1, 'C'}};
  lp.rows = {Row{'L', 0, {{0, -50}, {1, 1}}}};
  RcState t(lp);
  t.s.lp.row_type[0] = RC_SWITCH;
  t.root(-40.0, {0.0, -2.0});
  EXPECT_FLOAT_EQ(t.s.root_rc_down[0], -80.0f);
  // As a variable-bound row the same holds.
  RcState v(lp);
  v.s.lp.row_type[0] = RC_DISAGG;
  v.root(-40.0, {0.0, -2.0});
  EXPECT_FLOAT_EQ(v.s.root_rc_down[0], -80.0f);
}

TEST(RootRedcosts, ObjectiveCutEndsRefreshAtOnce) {
  RcState t(mixed());
  t.root(10.0, {4.0, 0.0, 0.0});
  t.s.cuts.objcut_flags = 2;
  t.s.cuts.objcut_bound = 10.0;
  t.s.snapshot.objective = 11.0;
  t.s.snapshot.reduced_costs[0] = 9.0;
  bandb_reduced_cost_fixing(&t.s, 1);
  EXPECT_DOUBLE_EQ(t.s.root_lp_obj, 10.0);
  EXPECT_FLOAT_EQ(t.s.root_rc_up[0], 4.0f);
  // Without the refresh flag the record is merged as usual.
  bandb_reduced_cost_fixing(&t.s, 0);
  EXPECT_DOUBLE_EQ(t.s.root_lp_obj, 11.0);
  EXPECT_FLOAT_EQ(t.s.root_rc_up[0], 9.0f);
}

TEST(RootRedcosts, EstimateAndNorm) {
  RcState t(mixed());
  t.s.snapshot.x[0] = 0.2;  // cost 0 (rounds with int_tol)
  t.s.snapshot.x[1] = 2.2;  // cost 1 > 0: rounds up from .2 + .9
  t.s.snapshot.x[2] = 4.5;
  t.s.snapshot.objective = 6.7;
  bandb_reduced_cost_fixing(&t.s, 1);
  EXPECT_DOUBLE_EQ(t.s.obj_norm, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(t.s.tree.dive_limit, 3.0 + 5.0);
  // The refresh raised the best bound to the root objective.
  EXPECT_DOUBLE_EQ(t.s.best_bound, 6.7);
}

// ---------------------------------------------------------------------------
// Structure analysis.

TEST(ClassifyConstraints, SetRowsAndCounts) {
  // Two GUB rows over binaries (the second longer), a knapsack row and a
  // continuous row.
  Lp lp;
  lp.cols = {BIN, BIN, BIN, BIN, Col{0, 10, 1, 'C'}, Col{0, 10, 1, 'C'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}, Row{'L', 1, {{1, 1}, {2, 1}, {3, 1}}},
             Row{'L', 7, {{0, 3}, {2, 4}, {3, 5}}}, Row{'L', 9, {{4, 1}, {5, 2}}}};
  RcState t(lp);
  ASSERT_NE(t.h.get()->mipsol, nullptr);
  ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
  const int32_t n = 6;
  EXPECT_EQ(t.s.tree.set_count, 2);
  EXPECT_EQ(t.s.tree.set_map[n + 0], 1);
  EXPECT_EQ(t.s.tree.set_map[n + 1], 2);
  EXPECT_EQ(t.s.tree.set_map[n + 2], 0);
  ASSERT_NE(t.s.tree.set_pc_up, nullptr);
  EXPECT_EQ(t.s.tree.set_pc_up[1], 0.0f);
  EXPECT_EQ(t.s.tree.set_pc_down[0], 0.0f);
  EXPECT_EQ(t.s.tree.set_pc_flags[1], 0);
  // Column 1 sits in both GUB rows: the longer one is its set row.
  // Packed binaries name their set row; the others none.
  const int32_t want[4] = {1, 2, 2, 2};
  for (int32_t j = 0; j < 4; ++j)
    EXPECT_EQ(t.s.tree.set_map[j], (t.s.lp.col_flags[j] & BB_COL_IN_PACKING) ? want[j] : 0) << j;
  EXPECT_EQ(t.s.tree.set_map[1], 2);
  EXPECT_EQ(t.s.tree.set_map[4], 0);
  int gub = -1, cont = -1;
  QVgetInfo(t.h.get(), QV_IINFO_MIP_GUB_CONS, &gub);
  QVgetInfo(t.h.get(), QV_IINFO_MIP_CONT_CONS, &cont);
  EXPECT_EQ(gub, 2);
  EXPECT_EQ(cont, 1);
  // Every column got a class; the column copy was not kept.
  EXPECT_EQ(t.s.lp.col_matrix, nullptr);
}

TEST(ClassifyConstraints, InnerSearchWritesNoCounts) {
  Lp lp;
  lp.cols = {BIN, BIN};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}};
  RcState t(lp);
  t.s.inner_depth = 1;
  t.h.get()->mipsol->rowClassCounts[0] = 77;
  ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
  EXPECT_EQ(t.h.get()->mipsol->rowClassCounts[0], 77);
  EXPECT_EQ(t.s.tree.set_count, 1);
}

TEST(ClassifyConstraints, PureLpOnlyTakesTheCutoff) {
  Lp lp;
  lp.cols = {Col{0, 10, 1, 'C'}};
  lp.rows = {Row{'G', 1, {{0, 1}}}};
  RcState t(lp);
  t.h.get()->mipsol->rowClassCounts[0] = 5;
  t.s.use_cutoff_obj = 1;
  t.s.cutoff_obj = 4.0;
  ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
  EXPECT_EQ(t.h.get()->mipsol->rowClassCounts[0], 5);
  EXPECT_DOUBLE_EQ(t.s.cutoff, 4.0);
  EXPECT_EQ(t.s.tree.set_count, 0);
}

}  // namespace

namespace {

// The extra cut room read from the state's own copy of the model equals the
// one read from a copy made for the purpose.
TEST(ExtraCutRoom, StateCopyAndFreshCopyAgree) {
  // Two plants with capacity 10 y_i serving three customers: bound rows with
  // four entries each, beside the demand rows.
  Lp lp;
  for (int i = 0; i < 2; ++i) lp.cols.push_back(Col{0, 1, 5, 'B'});
  for (int k = 0; k < 6; ++k) lp.cols.push_back(Col{0, 10, 1, 'C'});
  for (int i = 0; i < 2; ++i)
    lp.rows.push_back(
        Row{'L', 0, {{i, -10}, {2 + 3 * i, 1}, {3 + 3 * i, 1}, {4 + 3 * i, 1}}});
  for (int k = 0; k < 3; ++k) lp.rows.push_back(Row{'G', 3, {{2 + k, 1}, {5 + k, 1}}});
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k)
      lp.rows.push_back(Row{'L', 0, {{i, -10}, {2 + 3 * i + k, 1}}});
  RcState t(lp);
  const int32_t from_state = bandb_estimate_extra_cuts(&t.s, t.h.get());
  BnbState fresh{};
  fresh.zero_tol = t.s.zero_tol;
  fresh.feas_tol = t.s.feas_tol;
  fresh.int_tol = t.s.int_tol;
  const int32_t from_fresh = bandb_estimate_extra_cuts(&fresh, t.h.get());
  EXPECT_EQ(from_state, from_fresh);
  EXPECT_GT(from_fresh, 0);
  // The state's row types were left alone.
  ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
}

TEST(ClassifyConstraints, PrioritySources) {
  // Binaries in a packing row with a general integer beside them.
  Lp lp;
  lp.cols = {BIN, BIN, BIN, Col{0, 5, 2, 'I'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 7, {{0, 2}, {3, 1}}}};
  const std::vector<int> own{5, 0, 0, 9};
  struct Case {
    const char* what;
    int32_t mode;
    bool model_priorities;
  };
  const Case cases[] = {{"mode 2, own priorities", 2, true},
                        {"mode 2, none", 2, false},
                        {"mode 0, own priorities", 0, true},
                        {"mode 0, none", 0, false},
                        {"mode 4, own priorities", 4, true}};
  for (const Case& c : cases) {
    RcState t(lp);
    if (c.model_priorities) {
      ASSERT_EQ(QVloadVarPriorities(t.h.get(), own.data()), 0);
    }
    t.s.tree.branch_prio = c.mode;
    ASSERT_EQ(bandb_classify_constraints(&t.s), 0) << c.what;
    const int32_t* model_prio = t.h.get()->priorities;
    if (c.mode == 2 || t.s.tree.col_priority_owned == 0) {
      // Borrowed: the model's own priorities (none without them).
      EXPECT_EQ(t.s.tree.col_priority, model_prio) << c.what;
      EXPECT_EQ(t.s.tree.col_priority_owned, 0) << c.what;
      continue;
    }
    ASSERT_NE(t.s.tree.col_priority, nullptr) << c.what;
    // Derived labels start at 0; the model's own priorities are added.
    std::vector<int32_t> derived(4);
    for (int32_t j = 0; j < 4; ++j)
      derived[j] = t.s.tree.col_priority[j] - (model_prio != nullptr ? model_prio[j] : 0);
    EXPECT_EQ(*std::min_element(derived.begin(), derived.end()), 0) << c.what;
    // The packing row's binaries 1 and 2 are grouped below binary 0 and the
    // general integer; mode 4 raises the binaries by one over the general
    // integer's label.
    const std::vector<int32_t> want =
        c.mode == 4 ? std::vector<int32_t>{1, 0, 0, 0} : std::vector<int32_t>{1, 0, 0, 1};
    EXPECT_EQ(derived, want) << c.what;
  }
}

TEST(ClassifyConstraints, AllZeroLabelsKeepTheModelsPriorities) {
  // Two binaries in a knapsack row only: the row classes leave every label
  // at 0.
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 5, {{0, 3}, {1, 4}}}};
  RcState t(lp);
  const std::vector<int> own{2, 1};
  ASSERT_EQ(QVloadVarPriorities(t.h.get(), own.data()), 0);
  ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
  EXPECT_EQ(t.s.tree.col_priority, t.h.get()->priorities);
  EXPECT_EQ(t.s.tree.col_priority_owned, 0);
}

TEST(ClassifyConstraints, TightRowsBecomeEqualitiesOnlyWhereReachable) {
  // Columns without cost and without other rows can be moved up against
  // the L row.
  struct Case {
    const char* what;
    Row row;
    char type;
  };
  const Case cases[] = {
      {"integral right-hand side", Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}, 'E'},
      {"fractional right-hand side", Row{'L', 1.5, {{0, 1}, {1, 1}, {2, 1}}}, 'L'},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {BIN, BIN, BIN};
    lp.rows = {c.row};
    RcState t(lp);
    ASSERT_EQ(bandb_classify_constraints(&t.s), 0) << c.what;
    EXPECT_EQ(t.h.get()->rowTypes[0], c.type) << c.what;
    bandb_restore_model(&t.s);
    EXPECT_EQ(t.h.get()->rowTypes[0], 'L') << c.what;
  }
}

TEST(ClassifyConstraints, SwitchingPairsAreCountedAndPrinted) {
  // x <= 10 y and x >= 2 y: one switching pair.
  Lp lp;
  lp.cols = {Col{0, 10, -1, 'C'}, Col{0, 1, 3, 'B'}, BIN};
  lp.rows = {Row{'L', 0, {{0, 1}, {1, -10}}}, Row{'G', 0, {{0, 1}, {1, -2}}},
             Row{'L', 1, {{1, 1}, {2, 1}}}};
  for (int32_t inner : {0, 1}) {
    RcState t(lp);
    std::string log;
    QVsetModelLogfunc(t.h.get(), bnbtest::collect, &log);
    t.s.print_level = 3;
    t.s.inner_depth = inner;
    ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
    EXPECT_EQ(t.s.semicont.count, 1) << inner;
    EXPECT_EQ(t.h.get()->mipsol->semicontCount, 1) << inner;
    if (inner == 0) {
      EXPECT_NE(log.find("\n Semicont vars             :1\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "") << "an inner search prints nothing";
    }
    bblpdata_free_semicontinuous(&t.s.semicont);
  }
}

TEST(ClassifyConstraints, IntegralContinuousPartTightensTheIntegralityTolerance) {
  // A slack-like continuous column of one entry with unit coefficient.
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 5, 1, 'I'}, Col{0, 10, 0, 'C'}};
  lp.rows = {Row{'E', 4, {{0, 1}, {1, 2}, {2, 1}}}};
  for (int32_t use : {0, 1}) {
    RcState t(lp);
    t.s.use_int_zero_tol = use;
    const double before = t.s.int_tol;
    ASSERT_EQ(bandb_classify_constraints(&t.s), 0);
    double param = 0;
    QVgetModelDouParameter(t.h.get(), QV_DPARAM_MIP_INTTOL, &param);
    if (use == 0) {
      EXPECT_EQ(t.s.int_tol, before);
    } else {
      EXPECT_EQ(t.s.int_tol, 1e-9);
      EXPECT_EQ(t.s.rel_int_tol, 1e-9);
      EXPECT_EQ(param, 1e-9);
    }
  }
}

}  // namespace
