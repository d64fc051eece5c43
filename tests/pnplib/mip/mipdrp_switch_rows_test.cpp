// Switching rows in one pattern group (a binary y that holds other columns
// at 0): which row leaves or takes the other's switch, and, by walking every
// point of a grid, that the rows left admit exactly the points the group
// admitted before.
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

// The rows' classes; false when the sums already prove a row empty.
bool classify(MipWork& m) {
  const int32_t n = m.pw.lp_.ncols;
  std::vector<int32_t> ci(n + 1);
  std::vector<double> cd(2 * n + 2);
  int32_t status = 0;
  mippresl_classify_rows(&m.w, &m.params_, ci.data(), cd.data(), &status);
  return status >= 0;
}

// Columns x, w, y (binary), then k in every filler row. Rows 0 and 1 are
// the rows under test over x, w, y; rows 2-4 give x, w and y a second row
// each, in patterns of their own, loose enough never to bind.
WorkLp switch_model(const char* types, std::vector<double> b,
                    const std::vector<std::vector<double>>& a, double ux) {
  static std::string t;
  t = std::string(types) + "LLL";
  b.insert(b.end(), {100, 100, 100});
  WorkLp lp{1, t.c_str(), b, {}};
  for (int j = 0; j < 3; ++j) {
    Col c{0, 0, j < 2 ? ux : 1.0, {}};
    for (int r = 0; r < 2; ++r)
      if (a[r][j] != 0) c.e.push_back({r, a[r][j]});
    c.e.push_back({2 + j, 1});
    lp.cols.push_back(c);
  }
  lp.cols.push_back(Col{0, 0, 1, {{2, 1}, {3, 1}, {4, 1}}});
  return lp;
}

// Whether (x, w, y) with k = 0 satisfies every live row of m.
bool admits(const MipWork& m, double x, double w, double y) {
  const BbLpData& lp = m.pw.lp_;
  const double pt[4] = {x, w, y, 0};
  for (int32_t i = 0; i < lp.nrows; ++i) {
    if (lp.row_flags[i] & BB_ROW_DROPPED) continue;
    const std::vector<double> a = live_row(m, i);
    double act = 0;
    for (int j = 0; j < 4; ++j) act += a[j] * pt[j];
    const double b = m.w.row_rhs[i];
    const int32_t s = lp.row_sense[i];
    if ((s == BB_SENSE_L || s == BB_SENSE_E) && act > b + 1e-9) return false;
    if ((s == BB_SENSE_G || s == BB_SENSE_E) && act < b - 1e-9) return false;
  }
  return true;
}

// Every grid point of the box (step `step`) with y in {0, 1}.
std::vector<bool> point_set(const MipWork& m, double ux, double step) {
  std::vector<bool> in;
  for (double x = 0; x <= ux + 1e-12; x += step)
    for (double w = 0; w <= ux + 1e-12; w += step)
      for (int y = 0; y <= 1; ++y) in.push_back(admits(m, x, w, y));
  return in;
}

TEST(MipSwitchRows, GroupsKeepTheirPoints) {
  struct Case {
    std::string name;
    const char* types;
    std::vector<double> b;
    std::vector<std::vector<double>> a;  // rows 0 and 1 over x, w, y
    int expected;
    int removed;                         // row removed: 0, 1 or -1 for none
    std::vector<double> kept;            // the other row over x, w, y afterwards
    double kept_rhs;
  };
  const std::vector<Case> cases = {
      {"the same switch twice", "LL", {0, 0}, {{1, 1, -10}, {1, 1, -10}}, 1, 1, {1, 1, -10}, 0},
      {"a looser coefficient says the same", "LL", {0, 0}, {{1, 1, -10}, {2, 1, -30}}, 1, 1,
       {1, 1, -10}, 0},
      {"a switch folded into a row below it", "LL", {0, 3}, {{1, 1, -10}, {1, 2, -1}}, 1, 0,
       {1, 2, -4}, 0},
      {"folded from the other side", "GG", {0, -3}, {{-1, -1, 10}, {-1, -2, 1}}, 1, 0,
       {-1, -2, 4}, 0},
      {"switched off at y = 1", "LL", {10, 4}, {{1, 1, 10}, {1, 2, 1}}, 1, 0, {1, 2, 4}, 4},
      // The fold would drop J at y = 0, where J has no point: J, which
      // excludes y = 0, makes the switch redundant instead.
      {"the other row excludes the switched-off point", "LL", {0, -1}, {{1, 1, -10}, {1, 2, -5}},
       1, 0, {1, 2, -5}, -1},
      {"a row that excludes y = 0 outright", "LL", {0, -1}, {{1, 1, -10}, {1, 1, -10}}, 1, 0,
       {1, 1, -10}, -1},
      {"a switch that binds at y = 1 is kept", "LL", {0, 3}, {{1, 1, -4}, {1, 2, -1}}, 0, -1,
       {1, 2, -1}, 3},
      {"signs that differ leave both", "LL", {0, 3}, {{1, 1, -10}, {1, -2, -1}}, 0, -1,
       {1, -2, -1}, 3},
      {"an equality is not folded into", "LE", {0, 3}, {{1, 1, -10}, {1, 2, -1}}, 0, -1,
       {1, 2, -1}, 3},
  };
  const double ux = 5;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    WorkLp lp = switch_model(tc.types, tc.b, tc.a, ux);
    MipWork m(lp, {2});
    ASSERT_TRUE(classify(m));
    const std::vector<bool> before = point_set(m, ux, 0.5);
    EXPECT_EQ(run_pass(m), tc.expected);
    const BbLpData& l = m.pw.lp_;
    for (int r = 0; r < 2; ++r)
      EXPECT_EQ((l.row_flags[r] & BB_ROW_DROPPED) != 0, r == tc.removed) << "row " << r;
    const int kept = tc.removed == 0 ? 1 : 0;
    const std::vector<double> row = live_row(m, tc.removed < 0 ? 1 : kept);
    EXPECT_EQ(std::vector<double>(row.begin(), row.begin() + 3), tc.kept);
    EXPECT_DOUBLE_EQ(m.w.row_rhs[tc.removed < 0 ? 1 : kept], tc.kept_rhs);
    EXPECT_EQ(point_set(m, ux, 0.5), before);
  }
}

// Seeded groups of two or three rows over integer x, w in [0, 3] and a
// binary y, mostly switching rows of either direction with right-hand
// sides near the switched-off point: the pass may only drop or rewrite
// rows in ways that keep every integer point's verdict.
TEST(MipSwitchRows, SeededGroupsKeepTheirIntegerPoints) {
  int reduced = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testlcg::Lcg g{seed};
    const int nrows = g.in(2, 3);
    std::string types;
    std::vector<double> b;
    std::vector<std::vector<double>> a;
    for (int r = 0; r < nrows; ++r) {
      const bool off1 = g.chance(30);
      const double f = g.chance(25) ? -1 : 1;  // written as a greater-or-equal row
      const double cx = g.chance(10) ? -1 : g.in(1, 2), cw = g.in(1, 3);
      const double big = g.in(1, 10);
      double cy = off1 ? big : -big;
      double rhs = (off1 ? big : 0) + g.in(-1, 1) * (g.chance(50) ? 1 : 0) + (g.chance(30) ? g.in(0, 4) : 0);
      if (g.chance(10)) cy = off1 ? -1 : 1;
      types += f < 0 ? 'G' : (g.chance(8) ? 'E' : 'L');
      b.push_back(f * rhs);
      a.push_back({f * cx, f * cw, f * cy});
    }
    types += "LLL";
    b.insert(b.end(), {100, 100, 100});
    WorkLp lp{1, types.c_str(), b, {}};
    for (int j = 0; j < 3; ++j) {
      Col c{0, 0, j < 2 ? 3.0 : 1.0, {}};
      for (int r = 0; r < nrows; ++r) c.e.push_back({r, a[r][j]});
      c.e.push_back({nrows + j, 1});
      lp.cols.push_back(c);
    }
    lp.cols.push_back(Col{0, 0, 1, {{nrows, 1}, {nrows + 1, 1}, {nrows + 2, 1}}});
    MipWork m(lp, {0, 1, 2});
    if (!classify(m)) continue;
    const std::vector<bool> before = point_set(m, 3, 1);
    if (run_pass(m) > 0) ++reduced;
    ASSERT_EQ(point_set(m, 3, 1), before);
  }
  EXPECT_GT(reduced, 40);
}

}  // namespace
