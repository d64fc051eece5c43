// The two dual steps at the end of the integer duplicate-column step: the
// knapsack bound of a split free integer, and the conflict edges between
// binaries alone in one row and the row's heavier binaries. Neither keeps
// every point; each must keep an optimum, checked against brute force over
// a box wide enough to hold every optimum (with the edges as extra
// constraints).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph_edges.h"
#include "mip_brute.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/mip/mipdub.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::SeededInts;
using presolvetest::brute_optimum;

constexpr double kInf = 1e30;

// Unbounded sides of the box cut at +-limit for the brute force.
std::pair<std::vector<double>, std::vector<double>> box(const double* lo, const double* up,
                                                        size_t n, double limit) {
  std::vector<double> l(n), u(n);
  for (size_t j = 0; j < n; ++j) {
    l[j] = lo[j] <= -kInf ? -limit : lo[j];
    u[j] = up[j] >= kInf ? limit : up[j];
  }
  return {l, u};
}

using presolvetest::edges_of;

void mark_binaries(MipWork& m, const std::vector<int32_t>& bins) {
  m.w.intdata->nbin = static_cast<int32_t>(bins.size());
  for (int32_t j : bins) m.w.col_flag[j] = 1;
  m.counts.bin_cols = static_cast<int32_t>(bins.size());
}

int dcp(MipWork& m, int32_t round) {
  const MipParamBlock p = m.params_;
  return mipdub_find_duplicate_columns(&m.w, &m.pw.record_, &p, &m.counts, round);
}

// Split halves t (column 0) and v (column 1) of a free integer in row r
// (row 0) with items x1, x2 in [0, 3] that row s (row 1) holds.
struct SplitCase {
  std::string name;
  std::string types;
  std::vector<double> b;
  double at, av;           // t's and v's coefficients in row r
  double lv, uv;           // v's bounds
  double ct, cv;           // costs
  std::vector<double> x3;  // a third column only in row s, when given (its cost)
  int32_t round;
  double t_upper;          // t's upper bound afterwards (kInf: untouched, 0 with removed)
  bool t_removed;
};

TEST(MipDuplicateColumns, KnapsackBoundOfASplitInteger) {
  // Row r: at t + av v + 2 x1 + 3 x2 (<=) b_r; row s: x1 + x2 >= 2. The
  // items' least term in r is 4 (x1 = 2), so with v at 0 t takes at most
  // (b_r - 4) / at.
  const std::vector<SplitCase> cases = {
      {"unit coefficients: t <= 10 - 4", "LG", {10, 2}, 1, 1, -kInf, 0, -1, -2, {}, 0, 6, false},
      {"coefficients 2: t <= 6 / 2", "LG", {10, 2}, 2, 2, -kInf, 0, -1, -2, {}, 0, 3, false},
      {"no room left: t is 0 at every optimum", "LG", {4, 2}, 1, 1, -kInf, 0, -1, -2, {}, 0, 0,
       true},
      {"the row read as >=", "GG", {-10, 2}, -1, -1, -kInf, 0, -1, -2, {}, 0, 6, false},
      {"row s an equality", "LE", {10, 2}, 1, 1, -kInf, 0, -1, -2, {}, 0, 6, false},
      {"opposite halves (R = -1): t - v", "LG", {10, 2}, 1, -1, 0, kInf, -1, 2, {}, 0, 6, false},
      {"a later round: nothing", "LG", {10, 2}, 1, 1, -kInf, 0, -1, -2, {}, 1, kInf, false},
      // Row s with a column outside row r lets x1 = x2 = 0: no bound.
      {"row s holds another column: nothing", "LG", {10, 2}, 1, 1, -kInf, 0, -1, -2, {0}, 0,
       kInf, false},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The items' coefficients in row r carry t's sign (the row read as
    // >= is the <= row negated).
    const double sgn = c.at < 0 ? -1 : 1;
    std::vector<Col> cols = {Col{c.ct, 0, kInf, {{0, c.at}}}, Col{c.cv, c.lv, c.uv, {{0, c.av}}},
                             Col{1, 0, 3, {{0, 2 * sgn}, {1, 1}}},
                             Col{1, 0, 3, {{0, 3 * sgn}, {1, 1}}}};
    for (double cost : c.x3) cols.push_back(Col{cost, 0, 3, {{1, 1}}});
    const WorkLp lp{1, c.types.c_str(), c.b, cols};
    std::vector<int32_t> ints;
    for (size_t j = 0; j < cols.size(); ++j) ints.push_back(static_cast<int32_t>(j));
    MipWork m(lp, ints);
    const auto before = box(m.w.col_lower, m.w.col_upper, cols.size(), 14);
    const double opt = brute_optimum(lp, before.first, before.second);
    ASSERT_FALSE(std::isnan(opt));
    ASSERT_GE(dcp(m, c.round), 0);
    EXPECT_EQ(m.w.col_nrows[0] < 0, c.t_removed);
    if (!c.t_removed) {
      EXPECT_EQ(m.w.col_upper[0], c.t_upper);
      if (c.t_upper < kInf) {
        EXPECT_EQ(m.int_upper(0), static_cast<int32_t>(c.t_upper));
      }
    }
    // The optimum over what is left (v's bounds as the step left them).
    const auto after = box(m.w.col_lower, m.w.col_upper, cols.size(), 14);
    EXPECT_DOUBLE_EQ(brute_optimum(lp, after.first, after.second), opt);
  }
}

// Seeded split integers with random items, rows and costs: the bounds the
// step leaves keep the optimum of the box.
TEST(MipDuplicateColumns, KnapsackBoundKeepsTheOptimumOnSeededModels) {
  SeededInts rnd{12345u};
  int bounded = 0;
  for (int seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    const bool opposite = rnd(0, 1) == 1;
    const double a = rnd(1, 2) * (rnd(0, 3) == 0 ? -1 : 1);
    const std::string types = std::string(a > 0 ? "L" : "G") + (rnd(0, 1) ? "G" : "E");
    const double ct = rnd(-3, 1);
    // D = ct - R cv > 0.
    const double cv = opposite ? -ct + rnd(1, 3) : ct - rnd(1, 3);
    std::vector<Col> cols = {Col{ct, 0, kInf, {{0, a}}},
                             opposite ? Col{cv, 0, kInf, {{0, -a}}} : Col{cv, -kInf, 0, {{0, a}}}};
    const int nitems = rnd(2, 3);
    double wsum = 0;
    for (int k = 0; k < nitems; ++k) {
      const double p = rnd(-2, 4) * (a > 0 ? 1 : -1), wk = rnd(1, 3);
      wsum += wk * 2;
      cols.push_back(Col{static_cast<double>(rnd(-1, 2)), 0, 2, {{0, p}, {1, wk}}});
    }
    const double br = rnd(0, 12) * (a > 0 ? 1 : -1);
    const WorkLp lp{1, types.c_str(), {br, static_cast<double>(rnd(1, static_cast<int>(wsum)))},
                    cols};
    std::vector<int32_t> ints;
    for (size_t j = 0; j < cols.size(); ++j) ints.push_back(static_cast<int32_t>(j));
    MipWork m(lp, ints);
    const auto before = box(m.w.col_lower, m.w.col_upper, cols.size(), 24);
    const double opt = brute_optimum(lp, before.first, before.second);
    ASSERT_GE(dcp(m, 0), 0);
    if (m.w.col_nrows[0] < 0 || m.w.col_upper[0] < kInf || m.w.col_nrows[1] < 0 ||
        m.w.col_lower[1] > -kInf || m.w.col_upper[1] < kInf)
      ++bounded;
    const auto after = box(m.w.col_lower, m.w.col_upper, cols.size(), 24);
    const double got = brute_optimum(lp, after.first, after.second);
    if (std::isnan(opt)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_DOUBLE_EQ(got, opt);
  }
  EXPECT_GT(bounded, 20);
}

// Binaries x0, x1 alone in row 0; y (column 2) also in row 1.
struct EdgeCase {
  std::string name;
  std::string types;
  std::vector<double> b;
  double ay;               // y's coefficient in row 0
  double ay1;              // y's coefficient in row 1 (y + z <= 1 when 1)
  std::vector<double> c;   // costs of x0, x1, y, z
  uint8_t cls;             // row 0's class
  std::vector<std::pair<int32_t, int32_t>> edges;
};

TEST(MipDuplicateColumns, ConflictEdgesOfSingletonBinaries) {
  // Literals: j column j at 1, j + 4 at 0.
  const std::vector<EdgeCase> cases = {
      // x0 + x1 + 5y <= 6: y at 1 leaves room for one x; x0 costs no more
      // than y saves, so y = 1 goes with x0 = 1 at an optimum.
      {"a heavy binary that every row lets fall", "LL", {6, 1}, 5, 1, {-5, -3, -4, 0}, RC_KNAP,
       {{2, 4}}},
      {"the listed literal costs more than the move saves", "LL", {6, 1}, 5, 1, {-3, -3, -4, 0},
       RC_KNAP, {}},
      // -5y in a <= row: y at 0 is the heavy literal; y + z >= 0 row 1 reads
      // as -y - z <= 0, so y may rise.
      {"a heavy complemented literal that may rise", "LG", {1, 0}, -5, 1, {-5, -3, 4, 0}, RC_BOTH_SIGNS,
       {}},
      {"the same in a knapsack class", "LG", {1, 0}, -5, 1, {-5, -3, 4, 0}, RC_KNAP, {{6, 4}}},
      {"an equality row: no edge", "EL", {6, 1}, 5, 1, {-5, -3, -4, 0}, RC_KNAP, {}},
      {"a redundant row: no edge", "LL", {7, 1}, 5, 1, {-5, -3, -4, 0}, RC_KNAP, {}},
      {"a covering class: no edge", "LL", {6, 1}, 5, 1, {-5, -3, -4, 0}, RC_GLB, {}},
      // y + z >= 1 in row 1 stops y from falling.
      {"a row that stops the heavy binary", "LG", {6, 1}, 5, 1, {-5, -3, -4, 0}, RC_KNAP, {}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1, c.types.c_str(), c.b,
                    {Col{c.c[0], 0, 1, {{0, 1}}}, Col{c.c[1], 0, 1, {{0, 1}}},
                     Col{c.c[2], 0, 1, {{0, c.ay}, {1, c.ay1}}}, Col{c.c[3], 0, 1, {{1, 1}}}}};
    MipWork m(lp, {0, 1, 2, 3});
    mark_binaries(m, {0, 1, 2, 3});
    m.pw.lp_.row_type[0] = c.cls;
    ConflictGraph* g = bnbgraph_create(4, 16);
    ASSERT_NE(g, nullptr);
    m.w.graph = g;
    std::vector<int32_t> list = {0, 1};
    std::vector<MipdubKeyValue> records(2);
    const MipParamBlock p = m.params_;
    EXPECT_EQ(mipdub_reduce_singleton_binaries(&m.w, &m.pw.record_, &p, &m.counts, 2, list.data(),
                                               records.data()),
              0);
    const auto found = edges_of(g);
    std::vector<std::pair<int32_t, int32_t>> want;
    for (auto e : c.edges) want.push_back({std::min(e.first, e.second), std::max(e.first, e.second)});
    EXPECT_EQ(found, want);
    // A second call adds nothing twice.
    mipdub_reduce_singleton_binaries(&m.w, &m.pw.record_, &p, &m.counts, 2, list.data(),
                                     records.data());
    EXPECT_EQ(edges_of(g).size(), found.size());
    const std::vector<double> lo(4, 0.0), up(4, 1.0);
    EXPECT_DOUBLE_EQ(brute_optimum(lp, lo, up, found), brute_optimum(lp, lo, up));
    bnbgraph_free(&g);
  }
}

// Seeded rows of singleton binaries and heavier binaries held by a second
// row: the optimum with the edges as constraints is the optimum without.
TEST(MipDuplicateColumns, SingletonBinaryEdgesKeepTheOptimumOnSeededModels) {
  SeededInts rnd{777u};
  int with_edges = 0;
  for (int seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const int ns = rnd(2, 3), nh = rnd(1, 3);
    const std::string types = std::string(rnd(0, 1) ? "L" : "G") + (rnd(0, 2) ? "L" : "G");
    std::vector<Col> cols;
    for (int k = 0; k < ns; ++k)
      cols.push_back(Col{static_cast<double>(rnd(-6, 2)), 0, 1,
                         {{0, static_cast<double>(rnd(1, 2) * (rnd(0, 4) ? 1 : -1))}}});
    for (int k = 0; k < nh; ++k)
      cols.push_back(Col{static_cast<double>(rnd(-6, 3)), 0, 1,
                         {{0, static_cast<double>(rnd(-7, 7))},
                          {1, static_cast<double>(rnd(1, 3) * (rnd(0, 3) ? 1 : -1))}}});
    const double sigma = types[0] == 'L' ? 1 : -1;
    const WorkLp lp{rnd(0, 3) ? 1 : -1, types.c_str(),
                    {sigma * rnd(1, 7), static_cast<double>(rnd(-1, 3))}, cols};
    const int32_t n = ns + nh;
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) ints.push_back(j);
    MipWork m(lp, ints, 16);
    mark_binaries(m, ints);
    m.pw.lp_.row_type[0] = RC_KNAP;
    ConflictGraph* g = bnbgraph_create(n, 32);
    ASSERT_NE(g, nullptr);
    m.w.graph = g;
    std::vector<int32_t> list(ints.begin(), ints.begin() + ns);
    std::vector<MipdubKeyValue> records(ns);
    const MipParamBlock p = m.params_;
    mipdub_reduce_singleton_binaries(&m.w, &m.pw.record_, &p, &m.counts, ns, list.data(),
                                     records.data());
    const auto found = edges_of(g);
    if (!found.empty()) ++with_edges;
    const std::vector<double> lo(n, 0.0), up(n, 1.0);
    const double opt = brute_optimum(lp, lo, up), got = brute_optimum(lp, lo, up, found);
    if (std::isnan(opt)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_DOUBLE_EQ(got, opt);
    bnbgraph_free(&g);
  }
  EXPECT_GT(with_edges, 20);
}

}  // namespace
