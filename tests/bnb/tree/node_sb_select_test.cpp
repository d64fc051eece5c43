// The strong-branching selection at a root on small solved models.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// Eight alike pairs: min sum(-x_i + 0.6 y_i) with 2 x_i - y_i <= 1, x
// binary, y in [0, 1]. Every x_i sits at 0.5 (-0.5 each, -4 in all); down
// (x_i = 0) gives -3.5, up (x_i = 1, y_i = 1) -3.9.
Lp alike_pairs() {
  Lp lp;
  for (int i = 0; i < 8; ++i) lp.cols.push_back(Col{0, 1, -1, 'B'});
  for (int i = 0; i < 8; ++i) lp.cols.push_back(Col{0, 1, 0.6});
  for (int i = 0; i < 8; ++i) lp.rows.push_back(Row{'L', 1, {{i, 2}, {8 + i, -1}}});
  return lp;
}

// min x0 + y with x0 - y >= 0.3, x0 binary, y in [0, 1]: x0 = 0.3; its
// down side (x0 = 0) is infeasible.
Lp closed_down() {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1}};
  lp.rows = {Row{'G', 0.3, {{0, 1}, {1, -1}}}};
  return lp;
}

struct Root {
  StateFixture f;
  std::vector<int32_t> cols, floors;
  std::vector<double> fracs;
  StrongBranchResult results{};
  ChosenChildBounds chosen{};
  explicit Root(const Lp& lp) : f(lp, true) {
    BnbState& s = f.s;
    int status = 0;
    EXPECT_EQ(QVoptimize(f.h.get(), 0, &status), 0);
    EXPECT_EQ(lp_snapshot_take(&s.snapshot, f.h.get(), 1, nullptr), 0);
    s.status = BNB_NOTHING_KNOWN;
    s.use_cutoff_obj = 0;
    s.cutoff = 1e30;
    s.root_rc_saved = 0;
    s.time_limit = -1;
    s.start_time = timer_now();
    s.tree.branch_rule = 3;  // no penalty pick: every choice comes from trials
    s.tree.pseudocost_rule = 1;
    s.tree.pc_weight_a = s.tree.pc_weight_b = 1.0;
    s.best_bound = 0.0;  // no candidate's weaker child lies above it
    for (int32_t q = 0; q < s.ip.nint; ++q) {
      const int32_t j = s.ip.int_list[q];
      const double x = s.snapshot.x[j];
      if (std::fabs(x - std::round(x)) < 1e-6) continue;
      cols.push_back(j);
      floors.push_back(static_cast<int32_t>(std::trunc(x)));
      fracs.push_back(x - std::trunc(x));
    }
  }
  int32_t select(int32_t sb_limit, int32_t* k, int* resolve) {
    int32_t node = -1, permission = 1;
    int err = 0;
    *k = static_cast<int32_t>(cols.size());
    const int32_t pos = node_sb_select(&f.s, k, cols.data(), fracs.data(), floors.data(),
                                       f.s.work_i32, f.s.work_f64, sb_limit, &node, &err,
                                       &permission, f.s.work_i32_len, f.s.work_f64_len, resolve,
                                       &chosen, &results, *k);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(node, -1);
    return pos;
  }
};

TEST(StrongBranchSelect, TheVisitFloorOutlastsTheBudget) {
  struct Case {
    int32_t donum;
    int32_t visited;
  };
  // A budget of one candidate; the floor is twice the do-number below 5.
  const Case cases[] = {{3, 6}, {1, 2}, {0, 1}, {5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.donum);
    Root r(alike_pairs());
    ASSERT_EQ(r.cols.size(), 8u);
    r.f.s.tree.strong_branch_donum = c.donum;
    int32_t k = 0;
    int resolve = 0;
    const int32_t pos = r.select(1, &k, &resolve);
    EXPECT_EQ(resolve, 0);
    EXPECT_EQ(r.results.count, c.visited);
    EXPECT_EQ(k, 8);
    ASSERT_GE(pos, 0);
    // Every candidate scores the same: the first one tried keeps the record.
    EXPECT_EQ(r.cols[pos], r.results.records[0].column);
    EXPECT_EQ(r.chosen.down_done, 1);
    EXPECT_EQ(r.chosen.up_done, 1);
    EXPECT_NEAR(r.chosen.down_obj, -3.5, 1e-9);
    EXPECT_NEAR(r.chosen.up_obj, -3.9, 1e-9);
  }
}

TEST(StrongBranchSelect, AnInfeasibleDownSideFixesTheColumnUpForGood) {
  Root r(closed_down());
  ASSERT_EQ(r.cols.size(), 1u);
  r.f.s.tree.strong_branch_donum = 3;
  const int32_t q = r.f.k(0);
  int32_t k = 0;
  int resolve = 0;
  EXPECT_EQ(r.select(12, &k, &resolve), -1);
  // x0 is fixed at 1 in the search's bounds and in the model.
  EXPECT_EQ(r.f.s.ip.int_lower[q], 1);
  EXPECT_EQ(r.f.s.ip.int_upper[q], 1);
  EXPECT_EQ(r.f.s.col_lower[0], 1.0);
  EXPECT_EQ(r.f.h.get()->lower[0], 1.0);
  // Its up side was never solved, and no candidate is left.
  bool x0_recorded = false;
  for (int32_t i = 0; i < r.results.count; ++i)
    if (r.results.records[i].column == 0) {
      x0_recorded = true;
      EXPECT_EQ(r.results.records[i].up_done, 0);
      EXPECT_EQ(r.results.records[i].down_done, 0);
    }
  EXPECT_TRUE(x0_recorded);
  EXPECT_EQ(k, 0);
}

}  // namespace

// Pseudo-costs not yet known are learnt by strong branching when the node
// is not strong-branched; such a call makes no choice.
struct Learning : Root {
  explicit Learning(const Lp& lp) : Root(lp) {
    BnbState& s = f.s;
    s.best_bound = s.snapshot.objective;
    for (int32_t j : cols) {
      s.ip.pc_down[f.k(j)] = s.ip.pc_up[f.k(j)] = 1.0f;
      s.ip.int_flags[f.k(j)] &= static_cast<uint8_t>(~(IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN));
    }
  }
  int32_t select(int32_t* count) {
    int32_t node = -1, permission = 1, stop = 0;
    int err = 0;
    *count = static_cast<int32_t>(cols.size());
    const int32_t pos = node_select_branch_candidate(
        &f.s, count, cols.data(), fracs.data(), floors.data(), f.s.work_i32, f.s.work_f64, &node,
        &err, &permission, f.s.work_i32_len, f.s.work_f64_len, &stop);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(node, -1);
    return pos;
  }
};

TEST(PseudoCostLearning, BothSidesTeachTheirRisePerUnit) {
  // Each x_i at 0.5 (node value -4): down -3.5, up -3.9.
  Learning l(alike_pairs());
  int32_t count = 0;
  EXPECT_EQ(l.select(&count), -1);
  EXPECT_EQ(count, 8);
  for (int32_t j : l.cols) {
    const int32_t q = l.f.k(j);
    EXPECT_NEAR(l.f.s.ip.pc_down[q], 1.0, 1e-6);
    EXPECT_NEAR(l.f.s.ip.pc_up[q], 0.2, 1e-6);
    EXPECT_TRUE(l.f.s.ip.int_flags[q] & IP_FLAG_PC_DOWN_SEEN);
    EXPECT_TRUE(l.f.s.ip.int_flags[q] & IP_FLAG_PC_UP_SEEN);
  }
}

// Two alike pairs off the middle: min sum(-x_i + 0.6 y_i) with
// 5 x_i - 2 y_i <= 2, x binary, y in [0, 3]. Every x_i sits at 0.4 (-0.4
// each); down (x_i = 0) rises by 0.4, up (x_i = 1, y_i = 1.5) by 0.3.
Lp off_middle_pairs() {
  Lp lp;
  for (int i = 0; i < 2; ++i) lp.cols.push_back(Col{0, 1, -1, 'B'});
  for (int i = 0; i < 2; ++i) lp.cols.push_back(Col{0, 3, 0.6});
  for (int i = 0; i < 2; ++i) lp.rows.push_back(Row{'L', 2, {{i, 5}, {2 + i, -2}}});
  return lp;
}

TEST(PseudoCostLearning, TrialsTeachPerUnitOfTheFractionTheChildKeeps) {
  // A child of x = 0.4 keeps 0.4 up and 0.6 down, and the tree divides a
  // settled child's rise by that: both trial drivers must teach the same
  // rates, 0.4 / 0.6 down and 0.3 / 0.4 up, or the tree's later
  // observations blend with values in another unit.
  for (const bool strong : {true, false}) {
    SCOPED_TRACE(strong ? "strong-branching selection" : "pseudo-cost selection");
    Learning l(off_middle_pairs());
    ASSERT_EQ(l.cols.size(), 2u);
    if (strong) {
      int32_t k = 0;
      int resolve = 0;
      l.Root::select(12, &k, &resolve);
      EXPECT_EQ(resolve, 0);
    } else {
      int32_t count = 0;
      EXPECT_EQ(l.select(&count), -1);
    }
    for (int32_t j : {0, 1}) {
      const int32_t q = l.f.k(j);
      EXPECT_NEAR(l.f.s.ip.pc_down[q], 0.4 / 0.6, 1e-6);
      EXPECT_NEAR(l.f.s.ip.pc_up[q], 0.3 / 0.4, 1e-6);
    }
  }
}

TEST(PseudoCostLearning, AClosedSideFixesTheColumnAndRemovesIt) {
  // min x0 + x1 + y0 + y1 with x_i - y_i >= 0.4, x binary, y in [0, 1]:
  // both down sides are infeasible, so both columns are fixed up for good.
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1}, Col{0, 1, 1}};
  lp.rows = {Row{'G', 0.4, {{0, 1}, {2, -1}}}, Row{'G', 0.4, {{1, 1}, {3, -1}}}};
  Learning l(lp);
  ASSERT_EQ(l.cols.size(), 2u);
  int32_t count = 0;
  EXPECT_EQ(l.select(&count), -1);
  EXPECT_EQ(count, 0);
  for (int32_t j : {0, 1}) {
    EXPECT_EQ(l.f.s.ip.int_lower[l.f.k(j)], 1);
    EXPECT_EQ(l.f.s.col_lower[j], 1.0);
    // The up side was never solved: nothing was learnt there.
    EXPECT_FALSE(l.f.s.ip.int_flags[l.f.k(j)] & IP_FLAG_PC_UP_SEEN);
  }
}
