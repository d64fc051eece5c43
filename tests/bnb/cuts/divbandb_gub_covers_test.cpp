// GUB cover cuts: the membership lists, the row sides worth trying, the
// cuts of small knapsack rows over GUB groups, and every cut of seeded
// knapsack-and-GUB models checked against every feasible point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_gub_covers.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/divbandb_gub_incidence.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

struct Cut {
  double rhs;
  std::vector<int32_t> index;
  std::vector<double> value;
};

void keep_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
              const int32_t* index, const double* value) {
  EXPECT_STREQ(tag, "GUB");
  EXPECT_GT(sense, 0);
  static_cast<std::vector<Cut>*>(user)->push_back({rhs, {index, index + nnz}, {value, value + nnz}});
}

// A state with its row classes and right-hand sides as the cut loop
// prepares them.
struct GubState {
  CutTestState t;
  std::vector<Cut> cuts;
  explicit GubState(const Lp& lp) : t(lp) {
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(bandb_classify_root_rows(&t.s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
  }
  int32_t gub_rows() const {
    int32_t k = 0;
    for (int32_t i = 0; i < t.s.lp.nrows; ++i)
      k += t.s.lp.row_type[i] == RC_GUB || t.s.lp.row_type[i] == RC_GUB_REV ? 1 : 0;
    return k;
  }
  int32_t run(const std::vector<double>& x, int32_t group_limit = 20, int32_t length_limit = 50,
              double min_violation = 1e-4) {
    int32_t gub = 0, knap = 0;
    EXPECT_EQ(divbandb_prepare_workspace(&t.s, &t.ws, x.data(), &gub, &knap), 0);
    for (int32_t i = 0; i < t.s.lp.nrows; ++i) t.ws.row_rhs[i] = t.h.get()->rhs[i];
    CutAuditHook hook{keep_cut, nullptr, &cuts};
    divbandb_set_audit_hook(&hook);
    int32_t filed = 0;
    const int32_t got = divbandb_gub_cover_cuts(&t.s, &t.ws, x.data(), min_violation, 1000,
                                                group_limit, length_limit, &filed, gub_rows());
    divbandb_set_audit_hook(nullptr);
    if (got >= 0) {
      EXPECT_EQ(filed, got);
    }
    return got;
  }
};

double activity(const Cut& c, const std::vector<double>& x) {
  double a = 0.0;
  for (size_t k = 0; k < c.index.size(); ++k) a += c.value[k] * x[static_cast<size_t>(c.index[k])];
  return a;
}

TEST(GubCovers, MembershipListsAndIncidence) {
  // Row 0 a GUB row over x0, x1; row 1 a GUB row read negated (its -1
  // entries are the columns) over x1, x2 and the fixed x3; row 2 a
  // knapsack; row 3 a plant-location row with capacity binary x5.
  Lp lp;
  lp.cols = {BIN, BIN, BIN, {0, 0, 0, 'I'}, BIN, BIN};
  lp.rows = {{'L', 1, {{0, 1}, {1, 1}}},
             {'G', -1, {{1, -1}, {2, -1}, {3, -1}}},
             {'L', 7, {{0, 3}, {1, 4}, {2, 5}, {4, 2}}},
             {'L', 0, {{0, 1}, {4, 1}, {5, -2}}}};
  GubState st(lp);
  const BbLpData& l = st.t.s.lp;
  ASSERT_EQ(l.row_type[0], RC_GUB);
  ASSERT_EQ(l.row_type[1], RC_GUB_REV);
  ASSERT_EQ(l.row_type[3], RC_PLANTLOC);
  struct Case {
    const char* what;
    int32_t pairs;
    std::vector<int32_t> list;
    std::vector<std::vector<int32_t>> per_column;  // list indices of each column
  };
  const Case cases[] = {
      {"GUB rows only", 0, {0, 1}, {{0}, {0, 1}, {1}, {}, {}, {}}},
      {"with plant-location pairs", 1, {0, 1, -4, -4}, {{0, 2}, {0, 1}, {1}, {}, {3}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> list(8, 99), start(7, 99), inc(16, 99);
    int32_t total = -1;
    const int32_t entries = divbandb_count_gub_memberships(
        &l, &st.t.s.ip, &total, list.data(), start.data(), l.row_type, st.t.s.col_lower,
        st.t.s.col_upper, c.pairs);
    ASSERT_EQ(entries, static_cast<int32_t>(c.list.size()));
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + entries), c.list);
    divbandb_build_gub_incidence(&l, &st.t.s.ip, entries, inc.data(), list.data(), start.data(),
                                 st.t.s.col_lower, st.t.s.col_upper);
    int32_t expected_total = 0;
    for (size_t j = 0; j < c.per_column.size(); ++j) {
      std::vector<int32_t> got(inc.begin() + start[j], inc.begin() + start[j + 1]);
      EXPECT_EQ(got, c.per_column[j]) << "column " << j;
      expected_total += static_cast<int32_t>(c.per_column[j].size());
    }
    EXPECT_EQ(total, expected_total);
  }
}

// Knapsack 3x0 + 3x1 + 2x2 + 2x3 <= 4 with x0 + x1 <= 1 and x2 + x3 <= 1.
Lp grouped_knapsack(char sense, double rhs) {
  Lp lp;
  lp.cols.assign(4, BIN);
  lp.rows = {{sense, rhs, {{0, 3}, {1, 3}, {2, 2}, {3, 2}}},
             {'L', 1, {{0, 1}, {1, 1}}},
             {'L', 1, {{2, 1}, {3, 1}}}};
  return lp;
}

TEST(GubCovers, CutsOfGroupedKnapsacks) {
  struct Case {
    const char* what;
    Lp lp;
    std::vector<double> x;
    int32_t group_limit;
    int32_t length_limit;
    std::vector<Cut> cuts;
  };
  const Cut all_four{1, {0, 1, 2, 3}, {1, 1, 1, 1}};
  // No member of one group fits beside a member of the other (3 + 2 > 4):
  // the cut is x0 + x1 + x2 + x3 <= 1. A row a unit below its capacity at
  // the point is not tried.
  const Case cases[] = {
      {"cover over both groups", grouped_knapsack('L', 4), {0.75, 0.0, 0.875, 0.0}, 20, 50,
       {all_four}},
      // The same row read from its >= form.
      {"a >= knapsack", [] {
         Lp lp = grouped_knapsack('G', -4);
         for (auto& e : lp.rows[0].entries) e.second = -e.second;
         return lp;
       }(),
       {0.75, 0.0, 0.875, 0.0}, 20, 50, {all_four}},
      {"row far below its capacity", grouped_knapsack('L', 4), {0.5, 0.0, 0.75, 0.0}, 20, 50, {}},
      {"two groups over a limit of one", grouped_knapsack('L', 4), {0.75, 0.0, 0.875, 0.0}, 1, 50,
       {}},
      // The row has 4 entries: a limit of 3 keeps it out.
      {"row longer than the limit", grouped_knapsack('L', 4), {0.75, 0.0, 0.875, 0.0}, 20, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GubState st(c.lp);
    ASSERT_EQ(st.t.s.lp.row_type[0], RC_KNAP);
    EXPECT_EQ(st.run(c.x, c.group_limit, c.length_limit), static_cast<int32_t>(c.cuts.size()));
    ASSERT_EQ(st.cuts.size(), c.cuts.size());
    for (size_t k = 0; k < c.cuts.size(); ++k) {
      EXPECT_EQ(st.cuts[k].rhs, c.cuts[k].rhs);
      EXPECT_EQ(st.cuts[k].index, c.cuts[k].index);
      EXPECT_EQ(st.cuts[k].value, c.cuts[k].value);
    }
  }
}

TEST(GubCovers, NoGubRowsNoSharedGroupsAndTheRowFlag) {
  // Without GUB rows the separator does nothing.
  Lp plain;
  plain.cols.assign(3, BIN);
  plain.rows = {{'L', 4, {{0, 3}, {1, 3}, {2, 2}}}};
  GubState none(plain);
  EXPECT_EQ(none.run({0.5, 0.5, 0.5}), -1);
  EXPECT_TRUE(none.cuts.empty());

  // A GUB row that holds only one of the knapsack's columns: no cut and no
  // flag, on every call.
  Lp apart = plain;
  apart.cols.push_back(BIN);
  apart.rows.push_back({'L', 1, {{2, 1}, {3, 1}}});
  GubState one(apart);
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(one.run({0.5, 0.5, 0.5, 0.0}), 0);
    EXPECT_EQ(one.t.s.lp.row_flags[0] & BB_ROW_GUB_SHARED, 0);
  }

  GubState shared(grouped_knapsack('L', 4));
  EXPECT_EQ(shared.run({0.75, 0.0, 0.875, 0.0}), 1);
  EXPECT_NE(shared.t.s.lp.row_flags[0] & BB_ROW_GUB_SHARED, 0);
  EXPECT_EQ(shared.t.s.lp.row_flags[1] & BB_ROW_GUB_SHARED, 0);
}

TEST(GubCovers, StageEntryFilesAgainstTheRoomAndCounts) {
  // The stage's second tolerance is the least violation; the room left
  // bounds the cuts; the family counter gets what was filed.
  struct Case {
    const char* what;
    double second_tol;
    int32_t limit;
    int32_t found;
  };
  const Case cases[] = {
      {"filed and counted", 1e-3, 10, 1},
      {"violation 0.625 below the tolerance", 0.7, 10, 0},
      {"no room left", 1e-3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GubState st(grouped_knapsack('L', 4));
    const std::vector<double> x = {0.75, 0.0, 0.875, 0.0};
    int32_t gub = 0, knap = 0;
    ASSERT_EQ(divbandb_prepare_workspace(&st.t.s, &st.t.ws, x.data(), &gub, &knap), 0);
    for (int32_t i = 0; i < st.t.s.lp.nrows; ++i) st.t.ws.row_rhs[i] = st.t.h.get()->rhs[i];
    CutFamilyCounts counts{};
    int32_t added = 0;
    CutPassContext ctx{};
    ctx.ws = &st.t.ws;
    ctx.counts = &counts;
    ctx.x = x.data();
    ctx.second_tol = c.second_tol;
    ctx.limit = c.limit;
    ctx.added = &added;
    int32_t found = -1;
    EXPECT_EQ(divbandb_separate_gub_covers(&st.t.s, &ctx, &found), 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(counts.count[CUTF_GUB], c.found);
  }
}

TEST(GubCovers, EqualityRowGivesBothSides) {
  // 3x0 + 3x1 + 2x2 + 2x3 + x4 + x5 = 4 with GUB rows over (x0, x1), (x2,
  // x3) and (x4, x5).
  Lp lp;
  lp.cols.assign(6, BIN);
  lp.rows = {{'E', 4, {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {5, 1}}},
             {'L', 1, {{0, 1}, {1, 1}}},
             {'L', 1, {{2, 1}, {3, 1}}},
             {'L', 1, {{4, 1}, {5, 1}}}};
  bnbtest::PointAudit audit;
  bnbtest::enumerate_feasible(lp, &audit);
  const std::vector<double> x = {0.75, 0.0, 0.875, 0.0, 0.0, 0.0};
  struct Case {
    const char* what;
    int32_t length_limit;
    std::vector<Cut> cuts;
  };
  // The <= side first: no two groups fit together; then the >= side: one
  // group alone cannot reach 4. The >= side needs a row shorter than the
  // limit, the <= side one no longer than it.
  const Cut le{1, {0, 1, 2, 3}, {1, 1, 1, 1}};
  const Cut ge{-2, {0, 1, 2, 3, 4, 5}, {-1, -1, -1, -1, -1, -1}};
  const Case cases[] = {{"both sides", 7, {le, ge}}, {"the <= side only", 6, {le}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GubState st(lp);
    ASSERT_EQ(st.t.s.lp.row_type[0], RC_KNAP);
    st.run(x, 20, c.length_limit);
    ASSERT_EQ(st.cuts.size(), c.cuts.size());
    for (size_t k = 0; k < c.cuts.size(); ++k) {
      EXPECT_EQ(st.cuts[k].rhs, c.cuts[k].rhs);
      EXPECT_EQ(st.cuts[k].index, c.cuts[k].index);
      EXPECT_EQ(st.cuts[k].value, c.cuts[k].value);
      EXPECT_GT(activity(st.cuts[k], x) - st.cuts[k].rhs, 1e-4);
      for (const auto& p : audit.points) EXPECT_LE(activity(st.cuts[k], p), st.cuts[k].rhs + 1e-9);
    }
  }
}

// Seeded models: binaries in GUB rows (some through a complemented member)
// and knapsack rows of every sense, with costs that favour many ones.
Lp gub_model(CutLcg* g) {
  const int n = 6 + g->next(4);
  Lp lp;
  lp.cols.assign(static_cast<size_t>(n), BIN);
  for (Col& c : lp.cols) c.cost = -1.0 - g->next(9);
  int j = 0;
  while (j + 1 < n) {
    const int size = 2 + g->next(2);
    if (j + size > n) break;
    Row r{'L', 1, {}};
    for (int k = 0; k < size; ++k) r.entries.push_back({j + k, 1.0});
    if (g->next(3) == 0) {  // x_a - x_b <= 0: the complement of x_b joins
      r.entries.back().second = -1.0;
      r.rhs = 0;
    }
    lp.rows.push_back(r);
    j += size + g->next(2);
  }
  const int knaps = 1 + g->next(2);
  for (int q = 0; q < knaps; ++q) {
    Row r{"LGE"[g->next(3)], 0, {}};
    double sum = 0.0;
    for (int c = 0; c < n; ++c) {
      if (g->next(4) == 0) continue;
      const double a = (1 + g->next(9)) * (g->next(5) == 0 ? -1.0 : 1.0);
      r.entries.push_back({c, a});
      sum += std::fabs(a);
    }
    r.rhs = std::floor(sum * (0.2 + 0.1 * g->next(4)));
    if (r.type == 'G') {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
    }
    lp.rows.push_back(r);
  }
  return lp;
}

// Every cut at several points checked against every feasible point.
TEST(GubCovers, SeededModelsKeepEveryFeasiblePoint) {
  int32_t total = 0, big = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    CutLcg g{seed};
    const Lp lp = gub_model(&g);
    const int n = static_cast<int>(lp.cols.size());
    bnbtest::PointAudit audit;
    bnbtest::enumerate_feasible(lp, &audit);
    if (audit.points.empty()) continue;
    for (int pt = 0; pt < 6; ++pt) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " point " << pt);
      std::vector<double> x(static_cast<size_t>(n));
      for (double& v : x) {
        const int k = g.next(6);
        v = k == 0 ? 0.0 : (k == 1 ? 1.0 : 0.05 * g.next(21));
      }
      GubState st(lp);
      const int32_t got = st.run(x, 20, 50, 1e-3);
      if (got > 0) total += got;
      for (const Cut& cut : st.cuts) {
        EXPECT_EQ(cut.rhs, std::round(cut.rhs));
        for (double v : cut.value) EXPECT_EQ(v, std::round(v));
        for (double v : cut.value) big += std::fabs(v) > 1 ? 1 : 0;
        for (const auto& p : audit.points) {
          ASSERT_LE(activity(cut, p), cut.rhs + 1e-9);
        }
      }
    }
  }
  // The seeds reach the lifting stages, not only plain covers.
  EXPECT_GT(total, 500);
  EXPECT_GT(big, 50);
}

// Whole solves with only the GUB covers and cliques on: every filed cut and
// bound keeps every feasible point and the optimum is the enumerated one.
TEST(GubCovers, SeededSolvesMatchEnumeration) {
  int models = 0, gub = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    CutLcg g{seed};
    const Lp lp = gub_model(&g);
    bnbtest::PointAudit audit;
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    if (audit.points.empty()) continue;
    ++models;
    SCOPED_TRACE("seed " + std::to_string(seed));
    double obj = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, 0x2, false, &obj), QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, best, 1e-6 * (1.0 + std::fabs(best)));
    EXPECT_EQ(audit.fault, "");
    gub += audit.filed["GUB"];
  }
  EXPECT_GT(models, 40);
  EXPECT_GT(gub, 0);
}

}  // namespace
