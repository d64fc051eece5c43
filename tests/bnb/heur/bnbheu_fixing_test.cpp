// The tree heuristic's fixing primitives and steps on small models whose
// row classes are set by hand: propagation through GUB, plant-location and
// GLB rows, the row check, undo and release, the exclusion row of a fixing
// pattern and its reduction, and the integral-binary and ordered
// reduced-cost steps. Every case also checks that the activity sums kept
// incrementally equal sums computed afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

Col bin(double cost = 0.0) { return Col{0, 1, cost, 'I'}; }

struct Dive {
  StateFixture fx;
  std::vector<int32_t> ol, ou;  // integer bounds at the start of the dive
  std::vector<int32_t> work;
  Dive(const Lp& lp, std::vector<uint8_t> classes) : fx(lp, false) {
    for (size_t i = 0; i < classes.size(); ++i) fx.s.lp.row_type[i] = classes[i];
    ol.assign(fx.s.ip.int_lower, fx.s.ip.int_lower + fx.s.ip.nint);
    ou.assign(fx.s.ip.int_upper, fx.s.ip.int_upper + fx.s.ip.nint);
    work.assign(4 * (lp.cols.size() + lp.rows.size()) + 8, 0);
  }
  BnbState* s() { return &fx.s; }
  BnbheuWork w() { return BnbheuWork{work.data(), static_cast<int32_t>(work.size())}; }
  int32_t lo(int32_t j) { return fx.s.ip.int_lower[fx.k(j)]; }
  int32_t up(int32_t j) { return fx.s.ip.int_upper[fx.k(j)]; }
  // -1 free, else the fixed value.
  int32_t state_of(int32_t j) { return lo(j) == up(j) ? lo(j) : -1; }
  void fix(int32_t j, int32_t v) { bnbheu_fix_column(s(), j, v); }
  // The incrementally kept sums equal a fresh computation on every row.
  void expect_sums_fresh() {
    BnbState& st = fx.s;
    for (int32_t i = 0; i < st.lp.nrows; ++i) {
      int32_t terms = 0, maxf = 0, minf = 0;
      double rmax = 0, rmin = 0, ex = 0;
      bblpdata_row_activity_sums(&st.lp, st.model->rhs, st.col_lower, st.col_upper,
                                 st.ip.col_to_int, st.ip.int_lower, st.ip.int_upper, i, nullptr,
                                 -1, &terms, &maxf, &minf, &rmax, &rmin, &ex);
      if (st.lp.row_flags[i] & (BB_ROW_STALE | BB_ROW_DROPPED)) continue;
      EXPECT_EQ(st.lp.min_finite[i], minf) << "row " << i;
      EXPECT_EQ(st.lp.max_finite[i], maxf) << "row " << i;
      EXPECT_NEAR(st.lp.rhs_minus_min[i], rmin, 1e-9) << "row " << i;
      EXPECT_NEAR(st.lp.rhs_minus_max[i], rmax, 1e-9) << "row " << i;
    }
  }
};

// One row of the given class: fixes a neighbour first (prefix_col >= 0), then
// the column, propagates that fixing and checks its result, the states of the
// first n columns afterwards and the activity sums.
void check_propagation(const Lp& lp, uint8_t cls, int32_t column, int32_t value,
                       int32_t prefix_col, int32_t prefix_val, int32_t result,
                       const int32_t* after, int n) {
  Dive d(lp, {cls});
  if (prefix_col >= 0) d.fix(prefix_col, prefix_val);
  d.fix(column, value);
  EXPECT_EQ(bnbheu_propagate_fixing(d.s(), column, d.ol.data(), d.ou.data(), d.w()), result);
  for (int j = 0; j < n; ++j) EXPECT_EQ(d.state_of(j), after[j]) << "x" << j;
  d.expect_sums_fresh();
}

// x0 + x1 - x2 + x3 <= 1 read as a GUB row (sign +1), and x4 outside it.
Lp gub_model() {
  Lp lp;
  for (int j = 0; j < 5; ++j) lp.cols.push_back(bin());
  lp.cols.push_back(Col{0, 1, 0, 'C'});
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, -1}, {3, 1}, {5, 1}}}};
  return lp;
}

TEST(BnbheuPropagate, GubRowTable) {
  struct Case {
    const char* name;
    int32_t column, value;
    int32_t prefix_col, prefix_val;  // a neighbour fixed first (-1 none)
    int32_t result;
    int32_t after[5];  // states of x0..x4 afterwards
  };
  const Case cases[] = {
      {"fixed at 1 closes the row", 0, 1, -1, 0, 3, {1, 0, 1, 0, -1}},
      {"fixed at 0 leaves the row", 0, 0, -1, 0, 0, {0, -1, -1, -1, -1}},
      {"neighbour at 1 conflicts, earlier fixings stay", 0, 1, 3, 1, -1, {1, 0, 1, 1, -1}},
      {"negative neighbour at 0 conflicts", 0, 1, 2, 0, -1, {1, 0, 0, -1, -1}},
      {"negative coefficient at 0 is active", 2, 0, -1, 0, 3, {0, 0, 0, 0, -1}},
      {"column outside the row", 4, 1, -1, 0, 0, {-1, -1, -1, -1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check_propagation(gub_model(), RC_GUB, c.column, c.value, c.prefix_col, c.prefix_val,
                      c.result, c.after, 5);
  }
}

TEST(BnbheuPropagate, NothingForFreeContinuousOrNonBinaryColumns) {
  Dive d(gub_model(), {RC_GUB});
  // Not fixed.
  EXPECT_EQ(bnbheu_propagate_fixing(d.s(), 0, d.ol.data(), d.ou.data(), d.w()), 0);
  // Continuous.
  EXPECT_EQ(bnbheu_propagate_fixing(d.s(), 5, d.ol.data(), d.ou.data(), d.w()), 0);
  // Fixed now but not 0/1 at the start of the dive.
  d.fix(0, 1);
  d.ou[d.fx.k(0)] = 2;
  EXPECT_EQ(bnbheu_propagate_fixing(d.s(), 0, d.ol.data(), d.ou.data(), d.w()), 0);
  for (int j = 1; j < 5; ++j) EXPECT_EQ(d.state_of(j), -1);
  // Without starting bounds it propagates.
  EXPECT_EQ(bnbheu_propagate_fixing(d.s(), 0, nullptr, d.ou.data(), d.w()), 3);
}

// Plant y (x0) with customers x1..x3: 3 y - x1 - x2 - x3 >= 0 (sign -1).
Lp plant_model() {
  Lp lp;
  for (int j = 0; j < 4; ++j) lp.cols.push_back(bin());
  lp.rows = {Row{'G', 0, {{0, 3}, {1, -1}, {2, -1}, {3, -1}}}};
  return lp;
}

TEST(BnbheuPropagate, PlantRowTable) {
  struct Case {
    const char* name;
    int32_t column, value;
    int32_t prefix_col, prefix_val;
    int32_t result;
    int32_t after[4];
  };
  const Case cases[] = {
      {"plant closed closes its customers", 0, 0, -1, 0, 3, {0, 0, 0, 0}},
      {"plant open forces nothing", 0, 1, -1, 0, 0, {1, -1, -1, -1}},
      {"served customer opens the plant", 2, 1, -1, 0, 1, {1, -1, 1, -1}},
      {"unserved customer forces nothing", 2, 0, -1, 0, 0, {-1, -1, 0, -1}},
      {"served customer of a closed plant", 1, 1, 0, 0, -1, {0, 1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check_propagation(plant_model(), RC_PLANTLOC, c.column, c.value, c.prefix_col, c.prefix_val,
                      c.result, c.after, 4);
  }
}

// x0 + x1 + x2 >= 1 read as a GLB row.
TEST(BnbheuPropagate, GlbRowFixesItsLastFreeColumnOnlyAtRangeOne) {
  Lp lp;
  for (int j = 0; j < 3; ++j) lp.cols.push_back(bin());
  lp.rows = {Row{'G', 1, {{0, 1}, {1, 1}, {2, 1}}}};
  {
    Dive d(lp, {RC_GLB});
    d.fix(0, 0);  // range 2 left
    EXPECT_EQ(bnbheu_propagate_fixing(d.s(), 0, d.ol.data(), d.ou.data(), d.w()), 0);
    EXPECT_EQ(d.state_of(1), -1);
    d.fix(1, 0);  // range 1: x2 must cover the row
    EXPECT_EQ(bnbheu_propagate_fixing(d.s(), 1, d.ol.data(), d.ou.data(), d.w()), 1);
    EXPECT_EQ(d.state_of(2), 1);
    d.expect_sums_fresh();
  }
}

// The row check on the activity sums.
TEST(BnbheuCheckRows, Table) {
  struct Case {
    const char* name;
    char type;
    double rhs;
    int16_t flags;
    int32_t fix0, fix1;  // values of x0, x1 (-1 free)
    int32_t result;      // for x1's rows: row 1 is the tested row
  };
  const Case cases[] = {
      {"L row kept", 'L', 1, 0, 1, 0, 0},
      {"L row broken", 'L', 1, 0, 1, 1, -2},
      {"L row broken but nonlinear", 'L', 1, BB_ROW_NONLINEAR, 1, 1, 0},
      {"L row broken but dropped", 'L', 1, BB_ROW_DROPPED, 1, 1, 0},
      {"G row kept with a free column", 'G', 2, 0, 1, -1, 0},
      {"G row out of reach", 'G', 2, 0, 0, -1, -2},
      {"E row met", 'E', 1, 0, 0, 1, 0},
      {"E row missed", 'E', 1, 0, 1, 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {bin(), bin()};
    lp.rows = {Row{'L', 5, {{1, 1}}}, Row{c.type, c.rhs, {{0, 1}, {1, 1}}}};
    Dive d(lp, {RC_UNCLASSIFIED, RC_UNCLASSIFIED});
    d.fx.s.lp.row_flags[1] |= c.flags;
    if (c.fix0 >= 0) d.fix(0, c.fix0);
    if (c.fix1 >= 0) d.fix(1, c.fix1);
    EXPECT_EQ(bnbheu_check_column_rows(d.s(), 1), c.result);
    d.expect_sums_fresh();
  }
}

TEST(BnbheuUndo, ReleasesRowNeighboursButNotOthers) {
  Dive d(gub_model(), {RC_GUB});
  d.fix(4, 1);  // fixed apart from the row: stays
  d.fix(0, 1);
  ASSERT_EQ(bnbheu_propagate_fixing(d.s(), 0, d.ol.data(), d.ou.data(), d.w()), 3);
  bnbheu_undo_fixing(d.s(), 0, d.ol.data(), d.ou.data());
  for (int j = 0; j < 4; ++j) EXPECT_EQ(d.state_of(j), -1) << "x" << j;
  EXPECT_EQ(d.state_of(4), 1);
  d.expect_sums_fresh();
  // A neighbour without a range at the start is never released.
  Dive e(gub_model(), {RC_GUB});
  e.fix(1, 0);
  e.ol = std::vector<int32_t>(e.fx.s.ip.int_lower, e.fx.s.ip.int_lower + e.fx.s.ip.nint);
  e.ou = std::vector<int32_t>(e.fx.s.ip.int_upper, e.fx.s.ip.int_upper + e.fx.s.ip.nint);
  e.fix(0, 1);
  ASSERT_EQ(bnbheu_propagate_fixing(e.s(), 0, e.ol.data(), e.ou.data(), e.w()), 2);
  bnbheu_restore_column(e.s(), 0, e.ol.data(), e.ou.data());
  EXPECT_EQ(bnbheu_release_row_neighbours(e.s(), 0, 1, e.ol.data(), e.ou.data()), 2);
  EXPECT_EQ(e.state_of(1), 0);
  EXPECT_EQ(e.state_of(2), -1);
  EXPECT_EQ(e.state_of(3), -1);
  e.expect_sums_fresh();
}

// The exclusion row of a fixing pattern.
struct Nogood {
  int32_t count = 0;
  double rhs = 0;
  std::vector<double> coef;
  std::vector<int32_t> index;
  double lhs(const std::vector<int>& x) const {
    double v = 0;
    for (int32_t t = 0; t < count; ++t) v += coef[t] * x[index[t]];
    return v;
  }
};

Nogood build_row(Dive& d, const BnbheuRowSections& sec) {
  const int32_t n = d.fx.s.lp.ncols;
  Nogood g;
  g.coef.assign(n, 0.0);
  g.index.assign(n, 0);
  bnbheu_build_nogood_row(d.s(), sec, &g.rhs, d.fx.s.ip.int_lower, d.fx.s.ip.int_upper,
                          d.ol.data(), d.ou.data(), &g.count, g.coef.data(), g.index.data());
  return g;
}

TEST(BnbheuNogood, ThreeOnesTwoZerosCutOffOnlyTheirPattern) {
  Lp lp;
  for (int j = 0; j < 6; ++j) lp.cols.push_back(bin());
  lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}}};
  Dive d(lp, {RC_UNCLASSIFIED});
  const int pattern[5] = {1, 0, 1, 1, 0};  // x5 stays free
  for (int j = 0; j < 5; ++j) d.fix(j, pattern[j]);
  const Nogood g = build_row(d, BnbheuRowSections{});
  ASSERT_EQ(g.count, 5);
  EXPECT_EQ(g.rhs, -2.0);
  for (int32_t t = 0; t < 5; ++t) {
    EXPECT_EQ(g.index[t], t);
    EXPECT_EQ(g.coef[t], pattern[t] == 1 ? -1.0 : 1.0);
  }
  // Every 0/1 point keeps the row except those of the pattern.
  for (int bits = 0; bits < 64; ++bits) {
    std::vector<int> x(6);
    bool in_pattern = true;
    for (int j = 0; j < 6; ++j) {
      x[j] = (bits >> j) & 1;
      if (j < 5 && x[j] != pattern[j]) in_pattern = false;
    }
    EXPECT_EQ(g.lhs(x) >= g.rhs, !in_pattern) << bits;
  }
}

TEST(BnbheuNogood, GubImpliedZerosLeftOutAndStillValid) {
  // x0 + x1 + x2 <= 1 is a GUB row; x3 and x4 lie outside it.
  Lp lp;
  for (int j = 0; j < 5; ++j) lp.cols.push_back(bin());
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 10, {{3, 1}, {4, 1}}}};
  Dive d(lp, {RC_GUB, RC_UNCLASSIFIED});
  const int pattern[5] = {1, 0, 0, 1, 0};
  for (int j = 0; j < 5; ++j) d.fix(j, pattern[j]);
  const int32_t rows[1] = {0};
  BnbheuRowSections sec;
  sec.rows = rows;
  sec.n_gub = 1;
  const Nogood g = build_row(d, sec);
  ASSERT_EQ(g.count, 3);
  EXPECT_EQ(g.index[0], 0);
  EXPECT_EQ(g.index[1], 3);
  EXPECT_EQ(g.index[2], 4);
  EXPECT_EQ(g.rhs, -1.0);
  // Among the points that keep the GUB row, only the pattern breaks it.
  for (int bits = 0; bits < 32; ++bits) {
    std::vector<int> x(5);
    for (int j = 0; j < 5; ++j) x[j] = (bits >> j) & 1;
    if (x[0] + x[1] + x[2] > 1) continue;
    bool in_pattern = true;
    for (int j = 0; j < 5; ++j) in_pattern = in_pattern && x[j] == pattern[j];
    EXPECT_EQ(g.lhs(x) >= g.rhs, !in_pattern) << bits;
  }
}

TEST(BnbheuNogood, NoRowForATighteningThatIsNoFixing) {
  Lp lp;
  lp.cols = {bin(), Col{0, 5, 0, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}}}};
  Dive d(lp, {RC_UNCLASSIFIED});
  d.fix(0, 1);
  const int32_t k = d.fx.k(1);
  bblpdata_change_int_lower(&d.fx.s.lp, 1, 0, 1);
  d.fx.s.ip.int_lower[k] = 1;
  EXPECT_EQ(build_row(d, BnbheuRowSections{}).count, 0);
}

// x0 binary, y integer in [0, 5], 4 x0 + y <= 5: x0 = 1 implies y <= 1.
struct ReduceCase {
  const char* name;
  int32_t fix_x0;     // -1: x0 left free
  int32_t y_lower;    // y's tightened bounds
  int32_t y_upper;
  int32_t result;
  int32_t y_upper_after;
};

TEST(BnbheuReducePattern, Table) {
  const ReduceCase cases[] = {
      {"fixing implies the tightening", 1, 0, 1, 1, 5},
      {"tightening beyond what the fixing implies", 1, 1, 1, 0, 1},
      {"no fixing at all", -1, 0, 3, 0, 5},
  };
  for (const ReduceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {bin(), Col{0, 5, 0, 'I'}};
    lp.rows = {Row{'L', 5, {{0, 4}, {1, 1}}}};
    Dive d(lp, {RC_UNCLASSIFIED});
    BnbState* s = d.s();
    auto tighten_y = [&](int32_t l, int32_t v) {
      const int32_t k = d.fx.k(1);
      const int32_t col = 1;
      bblpdata_change_int_upper(&s->lp, 1, s->ip.int_upper[k], v);
      s->ip.int_upper[k] = v;
      const double dv = v;
      bnb_modify_upper_bounds(s, 1, &col, &dv);
      bblpdata_change_int_lower(&s->lp, 1, s->ip.int_lower[k], l);
      s->ip.int_lower[k] = l;
      const double dl = l;
      bnb_modify_lower_bounds(s, 1, &col, &dl);
    };
    if (c.fix_x0 >= 0) {
      d.fix(0, c.fix_x0);
      const int32_t col = 0;
      const double dv = c.fix_x0;
      bnb_modify_lower_bounds(s, 1, &col, &dv);
    }
    tighten_y(c.y_lower, c.y_upper);
    std::vector<int32_t> sl(s->ip.nint), su(s->ip.nint);
    std::vector<double> scratch(64);
    EXPECT_EQ(bnbheu_reduce_fixing_pattern(s, s->ip.int_lower, s->ip.int_upper, d.ol.data(),
                                           d.ou.data(), sl.data(), su.data(), scratch.data()),
              c.result);
    EXPECT_EQ(d.up(1), c.y_upper_after);
    EXPECT_EQ(s->model->upper[1], double(c.y_upper_after));
    EXPECT_EQ(d.lo(1), 0);
    EXPECT_EQ(s->model->lower[1], 0.0);
    EXPECT_EQ(sl[d.fx.k(1)], c.y_lower);
    EXPECT_EQ(su[d.fx.k(1)], c.y_upper);
    if (c.fix_x0 >= 0) {
      EXPECT_EQ(d.state_of(0), c.fix_x0);
    }
    d.expect_sums_fresh();
    if (c.result == 1) {
      const Nogood g = build_row(d, BnbheuRowSections{});
      ASSERT_EQ(g.count, 1);
      EXPECT_EQ(g.index[0], 0);
      EXPECT_EQ(g.coef[0], -1.0);
      EXPECT_EQ(g.rhs, 0.0);
      // Every feasible point the row cuts off lies in the box that was
      // explored: x0 = 1 with y within its tightened bounds.
      for (int x0 = 0; x0 <= 1; ++x0)
        for (int y = 0; y <= 5; ++y) {
          if (4 * x0 + y > 5 || g.lhs({x0, y}) >= g.rhs) continue;
          EXPECT_EQ(x0, c.fix_x0);
          EXPECT_GE(y, c.y_lower);
          EXPECT_LE(y, c.y_upper);
        }
    }
  }
}

// b binary, x and y integers unbounded below with upper bound 10:
// x - y >= 1 and y - x + 2 b >= 1. With b fixed at 0 no point is left, yet
// no bound crosses: each round of propagation only lowers the upper bounds
// of x and y by a step, down to the end of the 32-bit store. The reduction
// still ends in a few rounds and decides on what those rounds derived.
TEST(BnbheuReducePattern, BoundsThatCreepWithoutEndStopTheRounds) {
  struct Case {
    const char* name;
    int32_t x_upper;  // x's tightening, which is no fixing
    int32_t result;
  };
  const Case cases[] = {
      {"the first rounds imply the tightening", 5, 1},
      {"a tightening beyond the rounds' reach", -1000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {bin(), Col{-1e30, 10, 0, 'I'}, Col{-1e30, 10, 0, 'I'}};
    lp.rows = {Row{'G', 1, {{1, 1}, {2, -1}}}, Row{'G', 1, {{0, 2}, {1, -1}, {2, 1}}}};
    Dive d(lp, {RC_UNCLASSIFIED, RC_UNCLASSIFIED});
    BnbState* s = d.s();
    d.fix(0, 0);
    const int32_t col_b = 0, col_x = 1, kx = d.fx.k(1);
    const double zero = 0.0, xu = c.x_upper;
    bnb_modify_upper_bounds(s, 1, &col_b, &zero);
    bblpdata_change_int_upper(&s->lp, 1, s->ip.int_upper[kx], c.x_upper);
    s->ip.int_upper[kx] = c.x_upper;
    bnb_modify_upper_bounds(s, 1, &col_x, &xu);
    std::vector<int32_t> sl(s->ip.nint), su(s->ip.nint);
    std::vector<double> scratch(64);
    EXPECT_EQ(bnbheu_reduce_fixing_pattern(s, s->ip.int_lower, s->ip.int_upper, d.ol.data(),
                                           d.ou.data(), sl.data(), su.data(), scratch.data()),
              c.result);
    EXPECT_EQ(su[kx], c.x_upper);
    EXPECT_EQ(d.state_of(0), 0);
    d.expect_sums_fresh();
    if (c.result != 1) continue;
    // Only the fixing stands, and the row over it keeps every point: none
    // has b = 0.
    EXPECT_EQ(d.up(1), 10);
    EXPECT_EQ(d.up(2), 10);
    EXPECT_EQ(s->model->upper[1], 10.0);
    EXPECT_EQ(s->model->upper[2], 10.0);
    const Nogood g = build_row(d, BnbheuRowSections{});
    ASSERT_EQ(g.count, 1);
    EXPECT_EQ(g.index[0], 0);
    EXPECT_EQ(g.coef[0], 1.0);
    EXPECT_EQ(g.rhs, 1.0);
  }
}

// Binaries x0..x2 with continuous z0..z3: x0 in a disaggregation row
// z0 <= 5 x0; x1 in two that disagree (z1 <= 5 x1 holds it at 1, x1 + z2 <= 1
// lets it go down); x2 in a switch row z3 <= 4 x2.
TEST(BnbheuIntegralBinaries, Table) {
  struct Case {
    const char* name;
    bool small;  // without the disagreeing row: as many rows as integers
    double x[3];
    double score[3];
    int32_t limit;
    int32_t result;
    int32_t after[3];
  };
  const Case cases[] = {
      {"held columns fixed, disagreeing one not", false, {1, 1, 1}, {1, 1, 1}, 10, 2, {1, -1, 1}},
      {"nearly integral value is not integral", false, {0.9999, 1, 1}, {1, 1, 1}, 10, 1,
       {-1, -1, 1}},
      {"free-to-move needs a positive score", false, {0, 1, 0}, {2, 1, 0}, 10, 1, {0, -1, -1}},
      {"held column fixed even with zero score", false, {1, 0, 0}, {0, 1, 3}, 10, 2, {1, -1, 0}},
      {"limit takes the largest score first", false, {1, 1, 1}, {1, 1, 3}, 1, 1, {-1, -1, 1}},
      {"too few rows", true, {1, 1, 1}, {1, 1, 1}, 10, 0, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {bin(), bin(), bin()};
    for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 10, 0, 'C'});
    lp.rows = {Row{'L', 0, {{3, 1}, {0, -5}}}, Row{'L', 0, {{4, 1}, {1, -5}}},
               Row{'L', 0, {{6, 1}, {2, -4}}}};
    std::vector<uint8_t> classes = {RC_DISAGG, RC_DISAGG, RC_SWITCH};
    if (!c.small) {
      lp.rows.push_back(Row{'L', 1, {{1, 1}, {5, 1}}});
      classes.push_back(RC_DISAGG_LOOSE);
    }
    Dive d(lp, classes);
    std::vector<double> x(7, 0.0), score(7, 0.0);
    for (int j = 0; j < 3; ++j) {
      x[j] = c.x[j];
      score[j] = c.score[j];
    }
    EXPECT_EQ(bnbheu_fix_integral_binaries(d.s(), x.data(), score.data(), c.limit), c.result);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(d.state_of(j), c.after[j]) << "x" << j;
    d.expect_sums_fresh();
  }
}

// Four binaries in a row with room for all, scored 4, -3, 2, 0 (minimising):
// x0 and x2 point down, x1 up, x3 has no score.
TEST(BnbheuOrderedFixing, Table) {
  struct Case {
    const char* name;
    int32_t basis_mode;
    int32_t status[4];  // >= 0 basic
    double x[4];
    bool with_incumbent;
    double inc[4];
    int32_t budget;
    int32_t after[4];
    int32_t wanted;  // restricted_wanted afterwards
  };
  const Case cases[] = {
      {"nonbasic columns at a bound go where the score points", 1, {-1, -1, -1, -1},
       {0, 1, 0, 0}, false, {}, 10, {0, 1, 0, 0}, -1},
      {"basic columns are never fixed", 1, {0, -1, 0, -1}, {0, 1, 0, 0}, false, {}, 10,
       {-1, 1, -1, 0}, -1},
      {"a value between the bounds is passed over", 1, {-1, -1, -1, -1}, {0.5, 1, 0, 0}, false,
       {}, 10, {-1, 1, 0, 0}, -1},
      {"far from the incumbent is passed over", 1, {-1, -1, -1, -1}, {0, 1, 0, 0}, true,
       {1, 1, 0, 0}, 10, {-1, 1, 0, 0}, -1},
      {"budget stops after a positive score", 1, {-1, -1, -1, -1}, {0, 1, 0, 0}, false, {}, 1,
       {0, -1, -1, -1}, 1},
      {"without a basis zero scores stay in front", 0, {}, {0, 1, 0, 0}, false, {}, 10,
       {0, 1, 0, -1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    for (int j = 0; j < 4; ++j) lp.cols.push_back(bin());
    lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}};
    Dive d(lp, {RC_UNCLASSIFIED});
    const double score[4] = {4, -3, 2, 0};
    std::vector<int32_t> order(4);
    BnbheuOrderedFixing in;
    in.score = score;
    in.orig_lower = d.ol.data();
    in.orig_upper = d.ou.data();
    in.col_status = c.status;
    in.basis_mode = c.basis_mode;
    in.x = c.x;
    in.inc_x = c.with_incumbent ? c.inc : nullptr;
    in.budget = c.budget;
    int32_t wanted = -1, implied = 0;
    bnbheu_rc_ordered_fixing(d.s(), in, &wanted, &implied, order.data(), d.w());
    for (int j = 0; j < 4; ++j) EXPECT_EQ(d.state_of(j), c.after[j]) << "x" << j;
    EXPECT_EQ(wanted, c.wanted);
    EXPECT_EQ(implied, 0);
    d.expect_sums_fresh();
  }
}

// A model of binaries given row by row, every row read with the class
// given, and the row sections listing the rows in order.
struct Rows {
  Lp lp;
  std::vector<uint8_t> classes;
  std::vector<int32_t> list;
  BnbheuRowSections sec;
  Rows(int n, double cost = 0.0) {
    for (int j = 0; j < n; ++j) lp.cols.push_back(bin(cost));
  }
  void add(char type, double rhs, std::vector<std::pair<int, double>> e, uint8_t cls) {
    lp.rows.push_back(Row{type, rhs, std::move(e)});
    classes.push_back(cls);
  }
  const BnbheuRowSections& sections(int32_t allint, int32_t gub_eq, int32_t gub, int32_t glb,
                                    int32_t plant) {
    list.clear();
    for (size_t i = 0; i < lp.rows.size(); ++i) list.push_back(static_cast<int32_t>(i));
    sec.rows = list.data();
    sec.n_allint = allint;
    sec.n_gub_eq = gub_eq;
    sec.n_gub = gub;
    sec.n_glb = glb;
    sec.n_plant = plant;
    return sec;
  }
};

TEST(BnbheuRowRounding, GubTable) {
  struct Case {
    const char* name;
    int variant;  // 0: two equality GUB rows; 1: an inequality GUB row among others; 2: short rows
    int32_t limit;
    int32_t result;
    int32_t fixed;
    int32_t after[6];
  };
  const Case cases[] = {
      {"decided row rounded, weak row stops after many fixings", 0, 100, 2, 3,
       {1, 0, 0, -1, -1, -1}},
      {"limit reached after the first row", 0, 3, 1, 3, {1, 0, 0, -1, -1, -1}},
      {"inequality rows not scanned when GUB rows are few", 1, 100, 1, 3,
       {-1, -1, -1, 0, 1, 0}},
      {"rows of two entries are no candidates", 2, 100, 0, 0, {-1, -1, -1, -1, -1, -1}},
  };
  const double x[6] = {0.9, 0.1, 0.0, 0.2, 0.55, 0.25};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows r(6);
    if (c.variant == 0) {
      r.add('E', 1, {{0, 1}, {1, 1}, {2, 1}}, RC_GUB);
      r.add('E', 1, {{3, 1}, {4, 1}, {5, 1}}, RC_GUB);
      r.sections(0, 2, 0, 0, 0);
    } else if (c.variant == 1) {
      r.add('E', 1, {{3, 1}, {4, 1}, {5, 1}}, RC_GUB);
      r.add('L', 1, {{0, 1}, {1, 1}, {2, 1}}, RC_GUB);
      r.add('L', 5, {{0, 1}, {5, 1}}, RC_UNCLASSIFIED);
      r.sections(0, 1, 1, 0, 0);
    } else {
      r.add('E', 1, {{0, 1}, {1, 1}}, RC_GUB);
      r.add('E', 1, {{3, 1}, {4, 1}}, RC_GUB);
      r.sections(0, 2, 0, 0, 0);
    }
    Dive d(r.lp, r.classes);
    int32_t fixed = 0;
    EXPECT_EQ(bnbheu_round_gub_rows(d.s(), x, r.sec, &fixed, d.ol.data(), d.ou.data(), c.limit,
                                    d.w()),
              c.result);
    EXPECT_EQ(fixed, c.fixed);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(d.state_of(j), c.after[j]) << "x" << j;
    d.expect_sums_fresh();
  }
}

TEST(BnbheuRowRounding, PlantTable) {
  struct Case {
    const char* name;
    double x_plant;
    int32_t plant_fixed;  // -1 free
    int32_t result;
    int32_t after[4];
  };
  const Case cases[] = {
      {"nearly closed plant is closed with its customers", 0.1, -1, 1, {0, 0, 0, 0}},
      {"undecided plant stops the step", 0.5, -1, 1, {-1, -1, -1, -1}},
      {"fixed plant is no candidate", 0.1, 1, 0, {1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows r(4);
    r.add('G', 0, {{0, 3}, {1, -1}, {2, -1}, {3, -1}}, RC_PLANTLOC);
    r.sections(0, 0, 0, 0, 1);
    Dive d(r.lp, r.classes);
    if (c.plant_fixed >= 0) d.fix(0, c.plant_fixed);
    const double x[4] = {c.x_plant, 0.1, 0.1, 0.1};
    int32_t fixed = 0;
    EXPECT_EQ(bnbheu_round_plant_rows(d.s(), x, r.sec, &fixed, d.ol.data(), d.ou.data(), 100,
                                      d.w()),
              c.result);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(d.state_of(j), c.after[j]) << "x" << j;
    d.expect_sums_fresh();
  }
}

// c0 meets three GLB rows c0 + ci >= 1 (i = 1..3).
TEST(BnbheuCoverRows, GlbTable) {
  struct Case {
    const char* name;
    double x0;
    double cost0;
    int32_t prefix_c1;  // c1 fixed first (-1 free)
    int32_t covered;
    int32_t c0_after;
  };
  const Case cases[] = {
      {"column over three rows leaning up covers them", 0.6, 1, -1, 3, 1},
      {"free of cost it covers whatever its value", 0.4, 0, -1, 3, 1},
      {"costly and leaning down it is not taken", 0.4, 5, -1, 0, -1},
      {"satisfied row not counted; two rows need 0.9", 0.6, 1, 1, 0, -1},
      {"two rows at 0.95", 0.95, 1, 1, 2, 1},
      {"value zero gives no record", 0.0, 0, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows r(4);
    r.lp.cols[0].cost = c.cost0;
    for (int i = 1; i <= 3; ++i) r.add('G', 1, {{0, 1}, {i, 1}}, RC_GLB);
    r.sections(0, 0, 0, 3, 0);
    Dive d(r.lp, r.classes);
    if (c.prefix_c1 >= 0) d.fix(1, c.prefix_c1);
    const double x[4] = {c.x0, 0.3, 0.3, 0.3};
    int32_t fixed = 0;
    EXPECT_EQ(bnbheu_cover_glb_rows(d.s(), x, r.sec, &fixed, d.ol.data(), d.ou.data(), d.w()),
              c.covered);
    EXPECT_EQ(d.state_of(0), c.c0_after);
    d.expect_sums_fresh();
  }
}

// One IKNAP row over all six binaries.
TEST(BnbheuCoverRows, AllintTable) {
  struct Case {
    const char* name;
    char type;
    double rhs;
    double x[6];
    double score[6];
    int32_t round_first;
    int32_t result, stop;
    int32_t after[6];
  };
  const Case cases[] = {
      {"two at one, a quarter of four allows one: the cheaper", 'E', 4, {1, 1, 0.5, 0.5, 0.5, 0.5},
       {0, 0, 0, 0, 0, 0}, 0, 1, 1, {-1, 1, -1, -1, -1, -1}},
      {"0.999 is not one", 'E', 4, {0.999, 0.999, 0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0, 0, 0}, 0, 0,
       0, {-1, -1, -1, -1, -1, -1}},
      {"large scores at integral values", 'L', 4, {1, 0, 1, 0.5, 0, 1}, {5, 5, 0.1, 5, 0.1, 5},
       0, 1, 0, {1, 0, -1, -1, -1, 1}},
      {"scores not asked after the structured steps", 'L', 4, {1, 0, 1, 0.5, 0, 1},
       {5, 5, 0.1, 5, 0.1, 5}, 1, 1, 0, {1, 0, 1, -1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows r(6);
    for (int j = 0; j < 6; ++j) r.lp.cols[j].cost = 1.0 + (j == 1 ? -0.5 : 0.0);
    r.add(c.type, c.rhs, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, RC_IKNAP);
    r.sections(1, 0, 0, 0, 0);
    Dive d(r.lp, r.classes);
    BnbheuAllintInput in;
    in.sections = &r.sec;
    in.x = c.x;
    in.score = c.score;
    in.gap_allowance = 1.0;
    in.round_first = c.round_first;
    in.budget = 100;
    int32_t fixed = 0, stop = -1;
    EXPECT_EQ(bnbheu_fix_allint_rows(d.s(), in, &fixed, &stop), c.result);
    EXPECT_EQ(stop, c.stop);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(d.state_of(j), c.after[j]) << "x" << j;
    d.expect_sums_fresh();
  }
}

// The threshold step's input over the dive's starting bounds with the
// settings every case here shares.
BnbheuThresholdFixing threshold_input(Dive& d, const double* x, const double* score) {
  BnbheuThresholdFixing in;
  in.x = x;
  in.score = score;
  in.orig_lower = d.ol.data();
  in.orig_upper = d.ou.data();
  in.gap_allowance = 1.0;
  in.search_limit = 100;
  in.rounding_level = -1;
  in.budget = 100;
  return in;
}

// Four binaries in a loose row, free of cost, under the threshold step.
TEST(BnbheuThresholdFixing, Table) {
  struct Case {
    const char* name;
    double max_score;
    int32_t ref_is_cutoff;
    int16_t cls[4];
    double x[4];
    double score[4];
    int32_t bigm;       // column marked big-M (-1 none)
    int32_t ipm_off;    // column whose reference value is off by 0.5 (-1 none)
    int32_t after[4];
  };
  const Case cases[] = {
      {"without scores only one-sided columns are rounded", 0, 0, {3, 4, 0, 0},
       {0.3, 0.7, 0, 1}, {1, 1, 5, -5}, -1, -1, {0, 1, -1, -1}},
      {"large scores fixed, small ones kept, no rounding after", 5, 1, {3, 0, 0, 0},
       {0.3, 0, 0.6, 1}, {0.01, 0, 5, -5}, -1, -1, {-1, -1, 0, 1}},
      {"up needs the value at the upper bound", 5, 0, {0, 0, 0, 0}, {0, 0, 0.6, 0.4},
       {0, 0, -5, 5}, -1, -1, {-1, -1, -1, 0}},
      {"big-M column never fixed at one", 5, 0, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 5, -5}, 3, -1,
       {-1, -1, 0, -1}},
      {"value off the reference point not fixed", 5, 0, {0, 0, 0, 0}, {0, 0, 0, 1},
       {0, 0, 5, -5}, -1, 2, {-1, -1, -1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    for (int j = 0; j < 4; ++j) lp.cols.push_back(bin());
    lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}};
    Dive d(lp, {RC_UNCLASSIFIED});
    BnbState* s = d.s();
    for (int j = 0; j < 4; ++j) s->lp.col_class[j] = c.cls[j];
    if (c.bigm >= 0) s->lp.col_flags[c.bigm] |= BB_COL_BIGM;
    std::vector<double> ipm(c.x, c.x + 4);
    if (c.ipm_off >= 0) ipm[c.ipm_off] += 0.5;
    BnbheuThresholdFixing in = threshold_input(d, c.x, c.score);
    in.ipm_x = c.ipm_off >= 0 ? ipm.data() : nullptr;
    in.max_score = c.max_score;
    in.ref = 0.0;
    in.optol = 0.1;
    in.ref_is_cutoff = c.ref_is_cutoff;
    std::vector<int32_t> order(4);
    int32_t infeasible = 0, fixed_count = -1, implied = 0;
    bnbheu_rc_threshold_fixing(s, in, &infeasible, &fixed_count, &implied, order.data(), d.w());
    EXPECT_EQ(infeasible, 0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(d.state_of(j), c.after[j]) << "x" << j;
    d.expect_sums_fresh();
  }
}

// One-sided columns without the bound on their side and an LP value beyond
// the integer range are left free rather than fixed at an infinite bound.
TEST(BnbheuThresholdFixing, NoFixingBeyondTheIntegerRange) {
  Lp lp;
  lp.cols = {Col{0, 1e30, 0, 'I'}, Col{0, 1e30, 0, 'I'}, bin()};
  lp.rows = {Row{'G', 0, {{0, 1}, {1, 1}, {2, 1}}}};
  Dive d(lp, {RC_UNCLASSIFIED});
  BnbState* s = d.s();
  s->lp.col_class[0] = 3;
  s->lp.col_class[1] = 4;
  s->lp.col_class[2] = 3;
  const double x[3] = {1e10, 3e9, 0.2};
  const double score[3] = {1, 1, 1};
  BnbheuThresholdFixing in = threshold_input(d, x, score);
  std::vector<int32_t> order(3);
  int32_t infeasible = 0, fixed_count = -1, implied = 0;
  bnbheu_rc_threshold_fixing(s, in, &infeasible, &fixed_count, &implied, order.data(), d.w());
  EXPECT_EQ(d.state_of(0), -1);
  EXPECT_EQ(d.state_of(1), -1);
  EXPECT_EQ(d.state_of(2), 0);
  d.expect_sums_fresh();
}

// A fixing that the rows forbid is found by the tightening after the pass.
TEST(BnbheuThresholdFixing, InfeasibleTighteningIsReported) {
  Lp lp;
  for (int j = 0; j < 3; ++j) lp.cols.push_back(bin());
  lp.rows = {Row{'G', 2, {{0, 1}, {1, 1}, {2, 1}}}};
  Dive d(lp, {RC_UNCLASSIFIED});
  const double x[3] = {0, 0, 1};
  const double score[3] = {5, 5, 0};
  BnbheuThresholdFixing in = threshold_input(d, x, score);
  in.max_score = 5;
  in.ref = 1e9;
  std::vector<int32_t> order(3);
  int32_t infeasible = 0, fixed_count = -1, implied = 0;
  bnbheu_rc_threshold_fixing(d.s(), in, &infeasible, &fixed_count, &implied, order.data(),
                             d.w());
  EXPECT_EQ(infeasible, 1);
  EXPECT_EQ(fixed_count, 2);
}

}  // namespace
