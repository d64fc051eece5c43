// A set row beside knapsack rows over the same binaries in one pattern
// group: which row leaves, is tightened or becomes an equality, which
// binaries are fixed, and, over every 0/1 point, that the rows and fixings
// left admit exactly the points the group admitted before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdrp.h"
#include "test_lcg.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::live_row;

int run_pass(MipWork& m) {
  const BbLpData& lp = m.pw.lp_;
  std::vector<int32_t> links(2 * lp.nrows + 1, 7);
  std::vector<int32_t> mixed(mipdub_duplicate_rows_scratch(lp.ncols, lp.nrows), 7);
  return mipdub_find_duplicate_rows(&m.w, &m.params_, &m.counts, links.data(), mixed.data(),
                                    &m.pw.record_);
}

bool classify(MipWork& m) {
  const int32_t n = m.pw.lp_.ncols;
  std::vector<int32_t> ci(n + 1);
  std::vector<double> cd(2 * n + 2);
  int32_t status = 0;
  mippresl_classify_rows(&m.w, &m.params_, ci.data(), cd.data(), &status);
  return status >= 0;
}

// Binaries x_0 .. x_(n-1), then k. The first rows are the rows under test
// over all of x; then one filler row x_t + k <= 5 per binary, each in a
// pattern of its own, never binding.
struct Group {
  std::string types;
  std::vector<double> b;
  std::vector<std::vector<double>> a;
};

WorkLp group_model(const Group& g, std::string* types) {
  const int n = static_cast<int>(g.a[0].size());
  const int nr = static_cast<int>(g.a.size());
  *types = g.types + std::string(n, 'L');
  std::vector<double> b = g.b;
  b.insert(b.end(), n, 5.0);
  WorkLp lp{1, types->c_str(), b, {}};
  for (int j = 0; j < n; ++j) {
    Col c{0, 0, 1, {}};
    for (int r = 0; r < nr; ++r)
      if (g.a[r][j] != 0) c.e.push_back({r, g.a[r][j]});
    c.e.push_back({nr + j, 1});
    lp.cols.push_back(c);
  }
  Col k{0, 0, 1, {}};
  for (int j = 0; j < n; ++j) k.e.push_back({nr + j, 1});
  lp.cols.push_back(k);
  return lp;
}

std::vector<int32_t> all_columns(int n) {
  std::vector<int32_t> v;
  for (int j = 0; j <= n; ++j) v.push_back(j);
  return v;
}

// The verdict on every 0/1 point of x (k = 0): removed columns must sit at
// the value they were fixed at, and every live row must hold.
std::vector<bool> point_set(const MipWork& m, int n) {
  const BbLpData& lp = m.pw.lp_;
  std::vector<bool> in;
  for (int mask = 0; mask < (1 << n); ++mask) {
    std::vector<double> x(lp.ncols, 0.0);
    bool ok = true;
    for (int j = 0; j < n; ++j) {
      x[j] = (mask >> j) & 1;
      if (m.w.col_nrows[j] < 0 && x[j] != m.w.col_lower[j]) ok = false;
    }
    for (int32_t i = 0; i < lp.nrows && ok; ++i) {
      if (lp.row_flags[i] & BB_ROW_DROPPED) continue;
      const std::vector<double> a = live_row(m, i);
      double act = 0;
      for (int32_t j = 0; j < lp.ncols; ++j) act += a[j] * x[j];
      const double b = m.w.row_rhs[i];
      const int32_t s = lp.row_sense[i];
      if ((s == BB_SENSE_L || s == BB_SENSE_E) && act > b + 1e-9) ok = false;
      if ((s == BB_SENSE_G || s == BB_SENSE_E) && act < b - 1e-9) ok = false;
    }
    in.push_back(ok);
  }
  return in;
}

TEST(MipSetKnapsackRows, GroupsKeepTheirPoints) {
  struct Case {
    std::string name;
    Group g;
    int removed;                 // row removed, -1 for none
    std::vector<double> fixed;   // per binary: -1 live, else its fixed value
    int32_t sense0;              // the set row's sense afterwards
    std::vector<double> row0;    // the set row afterwards (when kept)
    double rhs0;
  };
  const std::vector<double> live3 = {-1, -1, -1}, live4 = {-1, -1, -1, -1};
  const std::vector<Case> cases = {
      {"a knapsack that the set row makes redundant",
       {"LL", {1, 4}, {{1, 1, 1}, {3, 3, 3}}}, 1, live3, BB_SENSE_L, {1, 1, 1}, 1},
      {"a set row that the knapsack makes redundant",
       {"LL", {1, 2}, {{1, 1, 1}, {3, 3, 3}}}, 0, live3, BB_SENSE_L, {}, 0},
      {"a covering row that the knapsack implies",
       {"LL", {2, 9}, {{1, 1, 1}, {5, 5, 5}}}, 0, live3, BB_SENSE_L, {}, 0},
      {"a covering row tightened to the knapsack's count",
       {"LL", {3, 5}, {{1, 1, 1, 1}, {2, 2, 2, 2}}}, -1, live4, BB_SENSE_L, {1, 1, 1, 1}, 2},
      {"a binary that cannot reach the knapsack's weight",
       {"LG", {1, 3}, {{1, 1, 1}, {2, 3, 4}}}, -1, {0, -1, -1}, BB_SENSE_L, {0, 1, 1}, 1},
      {"an equality knapsack that the set row cannot beat",
       {"LE", {1, 2}, {{1, 1, 1}, {2, 2, 2}}}, 0, live3, BB_SENSE_L, {}, 0},
      {"a set row that must be tight",
       {"LE", {2, 8}, {{1, 1, 1, 1}, {1, 1, 4, 4}}}, -1, live4, BB_SENSE_E, {1, 1, 1, 1}, 2},
      {"an equality knapsack that allows at most the set row's count",
       {"LE", {2, 4}, {{1, 1, 1}, {2, 2, 2}}}, 0, live3, BB_SENSE_L, {}, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const int n = static_cast<int>(tc.g.a[0].size());
    std::string types;
    WorkLp lp = group_model(tc.g, &types);
    MipWork m(lp, all_columns(n));
    m.counts.int_cols = 2 * n + 1;
    ASSERT_TRUE(classify(m));
    const std::vector<bool> before = point_set(m, n);
    EXPECT_GT(run_pass(m), 0);
    const BbLpData& l = m.pw.lp_;
    for (int r = 0; r < 2; ++r)
      EXPECT_EQ((l.row_flags[r] & BB_ROW_DROPPED) != 0, r == tc.removed) << "row " << r;
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(m.w.col_nrows[j] < 0, tc.fixed[j] >= 0) << "column " << j;
      if (tc.fixed[j] >= 0) {
        EXPECT_EQ(m.w.col_lower[j], tc.fixed[j]) << "column " << j;
      }
    }
    if (tc.removed != 0) {
      EXPECT_EQ(l.row_sense[0], tc.sense0);
      const std::vector<double> row = live_row(m, 0);
      EXPECT_EQ(std::vector<double>(row.begin(), row.begin() + n), tc.row0);
      EXPECT_DOUBLE_EQ(m.w.row_rhs[0], tc.rhs0);
    }
    EXPECT_EQ(point_set(m, n), before);
  }
}

// Seeded groups over three to five binaries: a unit row of any signs and
// sense and one or two weighted rows over the same binaries (signs all
// agreeing or all opposed, now and then a plant-location form). Every 0/1
// point keeps its verdict.
TEST(MipSetKnapsackRows, SeededGroupsKeepTheirPoints) {
  int reduced = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testlcg::Lcg g{seed};
    const int n = g.in(3, 5);
    Group grp;
    std::vector<double> sg(n);
    std::vector<double> set(n);
    for (int j = 0; j < n; ++j) set[j] = sg[j] = g.chance(20) ? -1 : 1;
    const char senses[] = {'L', 'G', 'E'};
    grp.types += senses[g.in(0, 9) < 5 ? 0 : (g.chance(70) ? 1 : 2)];
    double neg = 0;
    for (double c : set) neg += c < 0 ? 1 : 0;
    grp.b.push_back(g.in(0, n - 1) - neg);
    grp.a.push_back(set);
    const int nk = g.in(1, 2);
    for (int t = 0; t < nk; ++t) {
      const double agree = g.chance(70) ? 1 : -1;
      std::vector<double> row(n);
      double total = 0;
      const bool plant = g.chance(15);
      for (int j = 0; j < n; ++j) {
        const double w = plant ? (j == n - 1 ? g.in(2, n) : 1) : g.in(1, 5);
        row[j] = agree * sg[j] * w;
        total += w;
      }
      grp.types += senses[g.in(0, 2)];
      grp.b.push_back(agree * (g.in(0, static_cast<int>(total)) - (neg > 0 ? g.in(0, 2) : 0)));
      grp.a.push_back(row);
    }
    std::string types;
    WorkLp lp = group_model(grp, &types);
    MipWork m(lp, all_columns(n));
    if (g.chance(50)) m.counts.int_cols = 2 * n + 1;
    if (!classify(m)) continue;
    const std::vector<bool> before = point_set(m, n);
    if (run_pass(m) > 0) ++reduced;
    ASSERT_EQ(point_set(m, n), before) << grp.types;
  }
  EXPECT_GT(reduced, 200);
}

}  // namespace
