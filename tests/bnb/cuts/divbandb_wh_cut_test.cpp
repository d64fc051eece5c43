// Objective-driven dominance cuts ("WH") in whole solves: every cut keeps
// every optimal point of seeded small models (feasible points that are not
// optimal may go), and the optimum is the same under every root cut level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/cuts/divbandb_wh_cut.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_lp.h"
#include "clib/base/model.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutTestState;
using bnbtest::pushed_model;
using bnbtest::Lp;
using bnbtest::Row;

// The audit's points: the optimal points only, so that a cut filed with no
// incumbent in force is a fault exactly when it removes one of them (with
// an incumbent, a point no better than it may go).
double keep_optimal(bnbtest::PointAudit* audit) {
  double best = 0.0;
  for (size_t i = 0; i < audit->points.size(); ++i)
    if (i == 0 || audit->objective[i] < best) best = audit->objective[i];
  bnbtest::PointAudit kept;
  for (size_t i = 0; i < audit->points.size(); ++i)
    if (audit->objective[i] <= best + 1e-9) {
      kept.points.push_back(audit->points[i]);
      kept.objective.push_back(audit->objective[i]);
    }
  audit->points = kept.points;
  audit->objective = kept.objective;
  return best;
}

TEST(WhCuts, EveryOptimalPointKeptUnderEveryCutLevel) {
  int wh = 0, models = 0;
  // Level 0x2 alone once lost the optimum of seed 351 (-36 against -37): an
  // implication cut read a conflict edge learnt while x1 lay in [0, 1] over
  // x1's whole range [-1, 1].
  for (int level : {0, 0x2, 0x10, 0x20, 0x3c, 22526})
    for (int heu : {0, 1})
      for (uint32_t seed = 1; seed <= 400; ++seed) {
        const Lp lp = pushed_model(seed);
        bnbtest::PointAudit audit;
        bnbtest::enumerate_feasible(lp, &audit);
        SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level) +
                     " heuristics " + std::to_string(heu));
        if (audit.points.empty()) continue;
        const double best = keep_optimal(&audit);
        double obj = 0.0;
        const int st = bnbtest::audited_solve(lp, &audit, level, heu != 0, &obj);
        ++models;
        ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
        EXPECT_NEAR(obj, best, 1e-6);
        // Bounds derived with an incumbent in force may hold only for better
        // points, which the bound audit cannot judge; cuts are judged always.
        if (heu == 0 || audit.fault.find(" cut ") != std::string::npos) {
          EXPECT_EQ(audit.fault, "");
        }
        wh += audit.filed["WH"];
      }
  EXPECT_GT(models, 1000);
  EXPECT_GT(wh, 0);
}

struct FiledCut {
  int32_t sense;
  double rhs;
  std::vector<int32_t> index;
  std::vector<double> value;
};

void keep_wh(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
             const int32_t* index, const double* value) {
  EXPECT_STREQ(tag, "WH");
  static_cast<std::vector<FiledCut>*>(user)->push_back(
      {sense, rhs, {index, index + nnz}, {value, value + nnz}});
}

// The separator on its own, at the root or below it. Below the root the cut
// must come from the bounds recorded when the tree search began, whatever
// the node has narrowed since; without a record no cut is filed.
TEST(WhCuts, BelowTheRootTheRecordedBoundsDecide) {
  // min x0 - 2 x1 - 3 x2 over x0 in [0, 3] and binaries x1, x2, with the
  // single row 2 x1 + 3 x2 - x0 <= 1 holding x0 up (its only down-lock).
  Lp lp;
  lp.cols = {Col{0, 3, 1, 'I'}, Col{0, 1, -2, 'B'}, Col{0, 1, -3, 'B'}};
  lp.rows = {Row{'L', 1, {{1, 2}, {2, 3}, {0, -1}}}};
  bnbtest::PointAudit audit;
  bnbtest::enumerate_feasible(lp, &audit);
  EXPECT_EQ(keep_optimal(&audit), -1.0);
  ASSERT_EQ(audit.points.size(), 2u);  // (1, 1, 0) and (2, 0, 1)
  // A point with x0 = 2 that uses none of it: the cut asks more of S.
  const std::vector<double> x = {2.0, 0.0, 0.0};
  struct Case {
    const char* what;
    int32_t depth;
    bool record;
    bool narrow;  // the node's bounds narrowed to x0 in [2, 3], x1 = 0
  } cases[] = {
      {"root", 0, false, false},
      {"below the root, recorded bounds", 1, true, true},
      {"below the root, no record", 1, false, true},
  };
  std::vector<FiledCut> root_cuts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(bandb_classify_root_rows(&t.s), 0);
    ASSERT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
    // The column classification marks x0 as one to examine.
    t.s.lp.col_flags[0] |= BB_COL_SINGLE_LOCK;
    if (c.record) {
      ASSERT_EQ(divbandb_record_tree_cut_bounds(&t.s), 0);
    }
    if (c.narrow) {
      t.s.col_lower[0] = 2.0;
      t.s.col_upper[1] = 0.0;
    }
    int32_t gub = 0, knap = 0;
    ASSERT_EQ(divbandb_prepare_workspace(&t.s, &t.ws, x.data(), &gub, &knap), 0);
    t.s.cuts.node_depth = c.depth;
    std::vector<FiledCut> cuts;
    CutAuditHook hook{keep_wh, nullptr, &cuts};
    divbandb_set_audit_hook(&hook);
    CutPassContext ctx{};
    int32_t added = 0;
    ctx.ws = &t.ws;
    ctx.x = x.data();
    ctx.threshold = 1e-4;
    ctx.limit = 10;
    ctx.added = &added;
    int32_t found = -1;
    EXPECT_EQ(divbandb_separate_wh(&t.s, &ctx, &found), 0);
    divbandb_set_audit_hook(nullptr);
    divbandb_free_tree_cut_bounds(&t.s);
    EXPECT_EQ(found, static_cast<int32_t>(cuts.size()));
    if (c.depth == 0) {
      // Room R' = 1 at x0 = 0: -x0 + 2 x1 + 3 x2 >= -2, strengthened on the
      // whole row to -2 x0 + 2 x1 + 3 x2 >= -2.
      ASSERT_EQ(cuts.size(), 1u);
      EXPECT_EQ(cuts[0].index, (std::vector<int32_t>{0, 1, 2}));
      EXPECT_EQ(cuts[0].value, (std::vector<double>{-2, 2, 3}));
      EXPECT_DOUBLE_EQ(cuts[0].rhs, -2.0);
      root_cuts = cuts;
    } else if (!c.record) {
      EXPECT_TRUE(cuts.empty());
      continue;
    } else {
      // The same cut as at the root: the node's x0 >= 2 and x1 = 0 are
      // not read.
      ASSERT_EQ(cuts.size(), 1u);
      EXPECT_EQ(cuts[0].index, root_cuts[0].index);
      EXPECT_EQ(cuts[0].value, root_cuts[0].value);
      EXPECT_DOUBLE_EQ(cuts[0].rhs, root_cuts[0].rhs);
    }
    // Every optimal point keeps it; the LP point does not.
    for (const FiledCut& k : cuts) {
      EXPECT_LT(k.sense, 0);
      for (const auto& p : audit.points) {
        double act = 0.0;
        for (size_t e = 0; e < k.index.size(); ++e) act += k.value[e] * p[k.index[e]];
        EXPECT_GE(act, k.rhs - 1e-9);
      }
      double at_x = 0.0;
      for (size_t e = 0; e < k.index.size(); ++e) at_x += k.value[e] * x[k.index[e]];
      EXPECT_LT(at_x, k.rhs);
    }
  }
}

// The same models under a light search (no root cuts, no strong branching,
// no node presolve) with and without the tree's cuts: the tree's reordering
// and folding of single children run often here, and a folded change once
// turned into a wrong fixing and lost the optimum of four of these seeds.
TEST(WhCuts, LightSearchesKeepTheOptimum) {
  int models = 0;
  for (int tree_level : {0, 20478})
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
      const Lp lp = pushed_model(seed);
      bnbtest::PointAudit audit;
      const double best = bnbtest::enumerate_feasible(lp, &audit);
      if (audit.points.empty()) continue;
      SCOPED_TRACE("seed " + std::to_string(seed) + " tree level " + std::to_string(tree_level));
      double obj = 0.0;
      const int st = bnbtest::audited_solve_with(lp, &audit, 0, false,
                                                 {{QV_IPARAM_MIP_STRONGBRANCHLEVEL, 0},
                                                  {QV_IPARAM_MIP_PRELEVEL_TREE, 0},
                                                  {QV_IPARAM_MIP_CUTLEVEL_TREE, tree_level}},
                                                 {}, &obj);
      ++models;
      ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
      EXPECT_NEAR(obj, best, 1e-6);
    }
  EXPECT_GT(models, 5000);
}

}  // namespace
