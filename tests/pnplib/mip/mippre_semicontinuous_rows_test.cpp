// The switching-pair step of the coefficient stage: a column x that its
// binary y holds at 0 or within [L, U] (rows x <= U*y and x >= L*y) gets
// smaller coefficients in its other rows, and y takes up a row's slack.
// Each rule on a small row, and seeded models whose integer points must
// stay exactly the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::live_row;

// Columns: y (binary, 0), x (1), z (2); rows 0 and 1 link x to y with
// x <= 10y and x >= 2y; row 2 is the row under test.
struct Pair {
  SemicontPair pair{0, 1, 1, 0, 2.0};
  SemicontList list{&pair, nullptr, 1, 1};
};

WorkLp linked(const char* types, double b, double ax, double ay, Col z, double xu = 10) {
  std::vector<std::pair<int, double>> ye{{0, -10}, {1, -2}}, xe{{0, 1}, {1, 1}};
  if (ay != 0) ye.push_back({2, ay});
  if (ax != 0) xe.push_back({2, ax});
  return WorkLp{1, types, {0, 0, b}, {Col{0, 0, 1, ye}, Col{0, 0, xu, xe}, z}};
}

void expect_copies_agree(const MipWork& m) {
  const BbLpData& lp = m.pw.lp_;
  const LMatrix* cm = lp.col_matrix;
  for (int32_t j = 0; j < lp.ncols; ++j) {
    if (m.w.col_nrows[j] < 0) continue;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
      EXPECT_EQ(cm->value[p], live_row(m, cm->index[p])[j]) << "row " << cm->index[p];
  }
}

TEST(MipSwitchedColumnStep, Rules) {
  const Col z1{0, 0, 1, {{2, 1}}};
  struct Case {
    std::string name;
    WorkLp lp;
    int expected;
    std::vector<double> row;  // y, x, z in row 2 afterwards
    double rhs;
  };
  const std::vector<Case> cases = {
      {"S1: 5x + z >= 3 becomes 1.5x + z >= 3", linked("LGG", 3, 5, 0, z1), 1, {0, 1.5, 1}, 3},
      {"S1 with an unbounded x", linked("LGG", 3, 5, 0, z1, 1e30), 1, {0, 1.5, 1}, 3},
      {"S1 clamps at 0: x + z >= 0 drops x", linked("LGG", 0, 1, 0, z1), 2, {0, 0, 1}, 0},
      {"S2, y below 0: x - y + z >= -3 becomes x + z >= -2", linked("LGG", -3, 1, -1, z1), 2,
       {0, 1, 1}, -2},
      {"S2, y above 0: x + 2y + z >= -1 becomes x + 3y + z >= 0", linked("LGG", -1, 1, 2, z1), 1,
       {3, 1, 1}, 0},
      {"S3: -5x + z <= -3 becomes -2x + z <= -3", linked("LGL", -3, -5, 0, z1), 1, {0, -2, 1},
       -3},
      {"S4, y above 0: x + y + z <= 20 becomes x + z <= 19", linked("LGL", 20, 1, 1, z1), 2,
       {0, 1, 1}, 19},
      {"S4, y below 0: x - y + z <= 3 becomes x - 3y + z <= 1", linked("LGL", 3, 1, -1, z1), 1,
       {-3, 1, 1}, 1},
      {"a coefficient already below MINo / L stays", linked("LGG", 30, 2, -1, z1), 0,
       {-1, 2, 1}, 30},
      {"an equality is left", linked("LGE", 3, 5, 0, z1), 0, {0, 5, 1}, 3},
      {"an unbounded other term leaves the row", linked("LGG", 3, 5, 0, Col{0, -1e30, 1, {{2, 1}}}),
       0, {0, 5, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, {0});
    Pair p;
    m.w.semicont = &p.list;
    EXPECT_EQ(mippre_tighten_semicontinuous_rows(&m.w, &m.params_, &m.counts), c.expected);
    const std::vector<double> a = live_row(m, 2);
    for (size_t j = 0; j < c.row.size(); ++j) EXPECT_NEAR(a[j], c.row[j], 1e-12) << "column " << j;
    EXPECT_NEAR(m.w.row_rhs[2], c.rhs, 1e-12);
    expect_copies_agree(m);
    m.pw.expect_sums_fresh();
  }
}

TEST(MipSwitchedColumnStep, PairsThatNoLongerLink) {
  const Col z1{0, 0, 1, {{2, 1}}};
  {
    SCOPED_TRACE("no pair list");
    MipWork m(linked("LGG", 3, 5, 0, z1), {0});
    EXPECT_EQ(mippre_tighten_semicontinuous_rows(&m.w, &m.params_, &m.counts), 0);
  }
  {
    // x >= 2y lost x (its entry is 0): x may sit in (0, 2), so 5x + z >= 3
    // must keep its coefficient (x = 0.5, z = 1 meets it, 1.5x + z >= 3 not).
    SCOPED_TRACE("a link row whose x entry became 0");
    MipWork m(linked("LGG", 3, 5, 0, z1), {0});
    Pair p;
    m.w.semicont = &p.list;
    LMatrix* rm = m.pw.lp_.row_matrix;
    for (int32_t k = rm->start[1]; k < rm->start[2]; ++k)
      if (rm->index[k] == 1) rm->value[k] = 0.0;
    EXPECT_EQ(mippre_tighten_semicontinuous_rows(&m.w, &m.params_, &m.counts), 0);
    EXPECT_EQ(live_row(m, 2)[1], 5);
  }
  {
    SCOPED_TRACE("y no longer binary");
    MipWork m(linked("LGG", 3, 5, 0, z1), {0});
    Pair p;
    m.w.semicont = &p.list;
    m.w.col_upper[0] = 2;
    EXPECT_EQ(mippre_tighten_semicontinuous_rows(&m.w, &m.params_, &m.counts), 0);
  }
}

// ---------------------------------------------------------------------------
// Seeded models: y binary, x integer in [0, U] linked by x <= U*y and
// x >= L*y, and one or two rows over x, y and further integer columns.

struct Lcg {
  uint32_t s;
  int next(int k) {
    s = s * 214013u + 2531011u;
    return static_cast<int>((s >> 16) & 0x7fff) % k;
  }
};

bool row_holds(int sense, double act, double rhs) {
  const double tol = 1e-9 * (1 + std::fabs(rhs));
  if (sense == 1) return act <= rhs + tol;
  if (sense == -1) return act >= rhs - tol;
  return std::fabs(act - rhs) <= tol;
}

TEST(MipSwitchedColumnStep, SeededModelsKeepEveryIntegerPoint) {
  int changed = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Lcg g{seed};
    const int U = 3 + g.next(4), L = 1 + g.next(U - 1);
    const int extra = 1 + g.next(2), rows = 1 + g.next(2);
    std::string types = "LG";
    std::vector<double> b{0, 0};
    std::vector<Col> cols{Col{0, 0, 1, {{0, -static_cast<double>(U)}, {1, -static_cast<double>(L)}}},
                          Col{0, 0, static_cast<double>(U), {{0, 1}, {1, 1}}}};
    for (int k = 0; k < extra; ++k) {
      const double lo = g.next(3) == 0 ? -1 : 0;
      cols.push_back(Col{0, lo, lo + 1 + g.next(2), {}});
    }
    for (int i = 2; i < 2 + rows; ++i) {
      types += g.next(2) == 0 ? 'L' : 'G';
      double sum = 0;
      for (size_t j = 0; j < cols.size(); ++j) {
        if (j != 1 && g.next(3) == 0) continue;
        double a = 1 + g.next(8);
        if (g.next(3) == 0) a += 0.5;
        if (g.next(2) == 0) a = -a;
        cols[j].e.push_back({i, a});
        sum += std::fabs(a) * std::fmax(std::fabs(cols[j].l), std::fabs(cols[j].u));
      }
      double v = g.next(static_cast<int>(sum) + 2);
      if (g.next(3) == 0) v += 0.5;
      if (g.next(2) == 0) v = -v;
      b.push_back(v);
    }
    const int n = static_cast<int>(cols.size()), m = static_cast<int>(types.size());
    std::vector<int32_t> ints;
    for (int j = 0; j < n; ++j) ints.push_back(j);
    const WorkLp lp{1, types.c_str(), b, cols};
    MipWork w(lp, ints);
    SemicontPair pair{0, 1, 1, 0, static_cast<double>(L)};
    SemicontList list{&pair, nullptr, 1, 1};
    w.w.semicont = &list;
    const int r = mippre_tighten_semicontinuous_rows(&w.w, &w.params_, &w.counts);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 2);
    changed += r > 0;
    expect_copies_agree(w);
    std::vector<std::vector<double>> after;
    for (int i = 0; i < m; ++i) after.push_back(live_row(w, i));
    std::vector<int> x(n);
    for (int j = 0; j < n; ++j) x[j] = static_cast<int>(cols[j].l);
    while (true) {
      bool before = true, now = true;
      for (int i = 0; i < m; ++i) {
        double act0 = 0, act1 = 0;
        for (int j = 0; j < n; ++j) {
          for (auto [rr, a] : cols[j].e)
            if (rr == i) act0 += a * x[j];
          act1 += after[i][j] * x[j];
        }
        const int sense = types[i] == 'L' ? 1 : -1;
        before = before && row_holds(sense, act0, b[i]);
        now = now && row_holds(w.pw.lp_.row_sense[i], act1, w.w.row_rhs[i]);
      }
      ASSERT_EQ(before, now) << "point " << ::testing::PrintToString(x);
      int j = 0;
      while (j < n && x[j] == static_cast<int>(cols[j].u)) x[j] = static_cast<int>(cols[j].l), ++j;
      if (j == n) break;
      ++x[j];
    }
  }
  // The seeds reach the rules.
  EXPECT_GT(changed, 200);
}

}  // namespace
