// Continuous columns that every feasible point gives a whole value: which
// columns the structure analysis flags, how their bounds and integer index
// change, which row slacks become integral, and seeded mixed models where
// every flagged column is checked at every feasible point of a half grid and
// whole solves with every filed cut audited agree with that enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "cut_audit.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"
#include "test_lcg.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

constexpr int16_t kImpliedInteger = 0x08;

struct Analysed {
  ModelHolder h;
  BnbState s{};
  int rc = -1;
  explicit Analysed(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.start_time = timer_now();
    rc = bandb_classify_constraints(&s);
  }
  ~Analysed() { bandb_state_free(&s); }
  bool flagged(int j) const { return (s.lp.col_flags[j] & kImpliedInteger) != 0; }
};

Col C(double l, double u) { return {l, u, 0.0, 'C'}; }
Col I(double l, double u) { return {l, u, 0.0, 'I'}; }

struct FlagCase {
  const char* name;
  std::vector<Col> cols;
  std::vector<Row> rows;
  std::vector<int> index;  // per column: its integer index after (-2/-3 flagged)
  std::vector<double> lower, upper;  // bounds after (empty: unchanged)
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class ImpliedIntegerFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ImpliedIntegerFlags, FlagsIndexAndBounds) {
  const FlagCase& c = GetParam();
  Lp lp;
  lp.cols = c.cols;
  lp.rows = c.rows;
  Analysed a(lp);
  ASSERT_EQ(a.rc, 0) << c.name;
  for (size_t j = 0; j < c.cols.size(); ++j) {
    const int want = c.index[j];
    const int got = a.s.ip.col_to_int[j];
    if (want >= 0) {
      EXPECT_GE(got, 0) << c.name << " column " << j;
      continue;
    }
    EXPECT_EQ(got, want) << c.name << " column " << j;
    EXPECT_EQ(a.flagged(static_cast<int>(j)), want < -1) << c.name << " column " << j;
    const double lo = c.lower.empty() ? c.cols[j].lower : c.lower[j];
    const double up = c.upper.empty() ? c.cols[j].upper : c.upper[j];
    EXPECT_EQ(a.s.col_lower[j], lo) << c.name << " column " << j;
    EXPECT_EQ(a.s.col_upper[j], up) << c.name << " column " << j;
    // The working model carries the same bounds as the search.
    EXPECT_EQ(a.s.model->lower[j], lo) << c.name << " column " << j;
    EXPECT_EQ(a.s.model->upper[j], up) << c.name << " column " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ImpliedIntegerFlags,
    ::testing::Values(
        // x = (8 - 4y - 6z)/2 is whole whenever y and z are.
        FlagCase{"equality_multiples",
                 {C(0, 10), I(0, 5), I(0, 5)},
                 {{'E', 8, {{0, 2}, {1, 4}, {2, 6}}}},
                 {-2, 0, 0}, {}, {}},
        FlagCase{"equality_rhs_off_the_multiples",
                 {C(0, 10), I(0, 5), I(0, 5)},
                 {{'E', 7, {{0, 2}, {1, 4}, {2, 6}}}},
                 {-1, 0, 0}, {}, {}},
        // u = 1 - y/3 takes thirds.
        FlagCase{"integer_coefficient_not_a_multiple",
                 {C(0, 10), I(0, 5)},
                 {{'E', 3, {{0, 3}, {1, 1}}}},
                 {-1, 0}, {}, {}},
        FlagCase{"half_coefficient",
                 {C(0, 10), I(0, 5)},
                 {{'E', 1, {{0, 0.5}, {1, 1}}}},
                 {-2, 0}, {}, {}},
        // u1 from the first row; then u2 is the only continuous term of
        // the second.
        FlagCase{"chain",
                 {C(0, 9), C(-9, 9), I(0, 3)},
                 {{'E', 1, {{1, 1}, {0, -2}, {2, 1}}}, {'E', 3, {{0, 1}, {2, 2}}}},
                 {-2, -2, 0}, {}, {}},
        // x + u <= 3 leaves u = 0.5 feasible: a column that may be given a
        // whole value is not one that must take it.
        FlagCase{"inequality_singleton_is_not_flagged",
                 {C(0, 5), I(0, 3)},
                 {{'L', 3, {{0, 1}, {1, 1}}}},
                 {-1, 0}, {}, {}},
        // u + v = 1 leaves u = v = 0.5 feasible.
        FlagCase{"two_unit_columns_are_not_flagged",
                 {C(0, 1), C(0, 1), I(0, 1)},
                 {{'E', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}},
                 {-1, -1, 0}, {}, {}},
        FlagCase{"fixed_column_at_a_half",
                 {C(0, 9), C(0.5, 0.5), I(0, 3)},
                 {{'E', 3, {{0, 1}, {1, 1}, {2, 1}}}},
                 {-1, -1, 0}, {}, {}},
        FlagCase{"fixed_column_at_a_whole_value",
                 {C(0, 9), C(1, 1), I(0, 3)},
                 {{'E', 3, {{0, 1}, {1, 1}, {2, 1}}}},
                 {-2, -1, 0}, {}, {}},
        // A term of 1e-12 on a column of range 1e10 moves u by 0.01.
        FlagCase{"tiny_term_of_another_column",
                 {C(0, 9), C(0, 1e10), I(0, 3)},
                 {{'E', 3, {{0, 1}, {1, 1e-12}, {2, 1}}}},
                 {-1, -1, 0}, {}, {}},
        FlagCase{"bounds_rounded_inward",
                 {C(0.5, 3.5), I(0, 5)},
                 {{'E', 0, {{0, 1}, {1, -1}}}},
                 {-2, 0}, {1, 0}, {3, 5}},
        // Within the integrality tolerance the bounds round outward.
        FlagCase{"unit_box_within_the_tolerance",
                 {C(0.0000001, 0.9999999), I(0, 1)},
                 {{'E', 0, {{0, 1}, {1, -1}}}},
                 {-3, 0}, {0, 0}, {1, 1}}));

// Rows over integer and flagged columns with whole data get an integral
// slack; a fractional right-hand side or coefficient keeps it continuous.
TEST(ImpliedIntegerSlacks, WholeRowsOverFlaggedColumns) {
  struct Case {
    const char* name;
    Row row;
    bool integral;
  };
  const Case cases[] = {
      {"whole", {'L', 4, {{0, 1}, {1, 2}}}, true},
      {"greater", {'G', -1, {{0, -1}, {1, 3}}}, true},
      {"fractional_rhs", {'L', 4.5, {{0, 1}, {1, 2}}}, false},
      {"fractional_coefficient", {'L', 4, {{0, 1.5}, {1, 2}}}, false},
      {"plain_continuous_column", {'L', 4, {{0, 1}, {2, 1}}}, false},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {C(0, 9), I(0, 9), C(0, 9)};
    lp.rows = {{'E', 0, {{0, 1}, {1, -1}}}, c.row};
    Analysed a(lp);
    ASSERT_EQ(a.rc, 0) << c.name;
    ASSERT_TRUE(a.flagged(0)) << c.name;
    EXPECT_EQ(a.s.ip.col_to_int[3 + 1] >= 0, c.integral) << c.name;
  }
}

// A mixed row whose single continuous column is shown integral counts as a
// general integer knapsack row afterwards; other rows keep their class.
TEST(ImpliedIntegerSlacks, MixedRowBecomesGeneralKnapsack) {
  Lp lp;
  lp.cols = {C(0, 9), I(0, 9), I(0, 9), C(0, 9)};
  lp.rows = {{'E', 2, {{0, 1}, {1, 1}, {2, 3}}}, {'L', 20, {{1, 2}, {3, 1.5}}}};
  Analysed a(lp);
  ASSERT_EQ(a.rc, 0);
  ASSERT_TRUE(a.flagged(0));
  EXPECT_EQ(a.s.lp.row_type[0], RC_GKNAP);
  EXPECT_NE(a.s.lp.row_type[1], RC_GKNAP);
}

// ---- Seeded mixed models ----

// Integer columns (binaries and [0, 3]); continuous columns defined by
// equality rows whose data are whole multiples of the defining coefficient
// (or, now and then, half a multiple off, so that the column takes halves);
// continuous columns of unit coefficient that sit in one inequality row each;
// a few inequality rows over the integer and defined columns. Every data item
// is a multiple of one half, so every vertex and the optimum lie on the half
// grid.
struct MixedModel {
  Lp lp;
  std::vector<std::pair<int, int>> defined;  // (column, its row), in order
  std::vector<int> clean;  // defined over integer columns alone with whole data
};

MixedModel mixed_model(uint32_t seed) {
  testlcg::Lcg g{seed * 2654435761u + 12345u};
  MixedModel mm;
  Lp& lp = mm.lp;
  const int ni = 3 + g.in(0, 1), nd = 1 + g.in(0, 2), nf = g.in(0, 2);
  for (int j = 0; j < ni; ++j)
    lp.cols.push_back({0, g.chance(50) ? 1.0 : 3.0, static_cast<double>(g.in(-6, 6)), 'I'});
  const double ds[] = {1, 2, 0.5, -1};
  for (int k = 0; k < nd; ++k) {
    const int u = static_cast<int>(lp.cols.size());
    lp.cols.push_back({-4, 4, 0.5 * g.in(-6, 6), 'C'});
    const double d = ds[g.in(0, 3)];
    Row r{'E', d * g.in(-2, 2), {{u, d}}};
    bool only_integers = true;
    for (int j = 0; j < ni; ++j)
      if (g.chance(70)) r.entries.push_back({j, d * g.in(-2, 2)});
    // An earlier defined column may enter with a whole multiple as well.
    if (k > 0 && g.chance(40)) {
      r.entries.push_back({u - 1, d * g.in(-1, 1)});
      only_integers = false;
    }
    const bool off = g.chance(30);
    if (off) r.rhs += 0.5 * d;
    if (!off && only_integers) mm.clean.push_back(u);
    mm.defined.push_back({u, static_cast<int>(lp.rows.size())});
    lp.rows.push_back(r);
  }
  for (int k = 0; k < nf; ++k) {
    const int v = static_cast<int>(lp.cols.size());
    lp.cols.push_back({0, 3, 0.5 * g.in(-3, 3), 'C'});
    Row r{'L', static_cast<double>(g.in(1, 4)), {{v, g.chance(50) ? 1.0 : -1.0}}};
    if (r.entries[0].second < 0) r.rhs = -r.rhs + 3;
    for (int j = 0; j < ni; ++j)
      if (g.chance(60)) r.entries.push_back({j, static_cast<double>(g.in(-2, 3))});
    lp.rows.push_back(r);
  }
  const int nrows = 2 + g.in(0, 1);
  for (int k = 0; k < nrows; ++k) {
    Row r{g.chance(50) ? 'L' : 'G', 0, {}};
    double mid = 0;
    for (int j = 0; j < ni + nd; ++j) {
      if (!g.chance(70)) continue;
      const double a = 0.5 * g.in(-9, 9);
      if (a == 0) continue;
      r.entries.push_back({j, a});
      if (j < ni) mid += a * 0.5 * lp.cols[j].upper;
    }
    r.rhs = std::floor(mid) + (r.type == 'L' ? 1 : -1) * 0.5 * g.in(-1, 3);
    if (!r.entries.empty()) lp.rows.push_back(r);
  }
  return mm;
}

// Every feasible point whose free columns lie on the half grid (the integer
// columns whole, the defined columns computed from their rows); the least
// objective, or NaN when there is none.
double enumerate_half_grid(const MixedModel& mm, std::vector<std::vector<double>>* points) {
  const Lp& lp = mm.lp;
  const size_t n = lp.cols.size();
  std::vector<char> is_defined(n, 0);
  for (const auto& d : mm.defined) is_defined[d.first] = 1;
  std::vector<size_t> walk;
  for (size_t j = 0; j < n; ++j)
    if (!is_defined[j]) walk.push_back(j);
  auto step = [&](size_t j) { return lp.cols[j].type == 'C' ? 0.5 : 1.0; };
  std::vector<double> p(n, 0.0);
  for (size_t j : walk) p[j] = lp.cols[j].lower;
  double best = std::nan("");
  for (;;) {
    bool ok = true;
    for (const auto& d : mm.defined) {
      const Row& r = lp.rows[d.second];
      double rest = r.rhs, a = 0;
      for (const auto& e : r.entries)
        if (e.first == d.first)
          a = e.second;
        else
          rest -= e.second * p[e.first];
      p[d.first] = rest / a;
      ok = ok && p[d.first] >= lp.cols[d.first].lower && p[d.first] <= lp.cols[d.first].upper;
    }
    for (const Row& r : lp.rows) {
      double act = 0;
      for (const auto& e : r.entries) act += e.second * p[e.first];
      ok = ok && (r.type == 'E' ? std::fabs(act - r.rhs) <= 1e-9
                                : (r.type == 'L' ? act <= r.rhs + 1e-9 : act >= r.rhs - 1e-9));
    }
    if (ok) {
      double obj = 0;
      for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * p[j];
      if (std::isnan(best) || obj < best) best = obj;
      points->push_back(p);
    }
    size_t k = 0;
    while (k < walk.size()) {
      const size_t j = walk[k];
      p[j] += step(j);
      if (p[j] <= lp.cols[j].upper + 1e-12) break;
      p[j] = lp.cols[j].lower;
      ++k;
    }
    if (k == walk.size()) break;
  }
  return best;
}

TEST(ImpliedIntegerSeeded, FlaggedColumnsAreWholeAtEveryFeasiblePoint) {
  int flagged = 0, halves_seen = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    const MixedModel mm = mixed_model(seed);
    const Lp& lp = mm.lp;
    std::vector<std::vector<double>> points;
    enumerate_half_grid(mm, &points);
    Analysed a(lp);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_EQ(a.rc, 0);
    for (size_t j = 0; j < lp.cols.size(); ++j) {
      if (lp.cols[j].type != 'C') continue;
      bool half = false;
      for (const auto& p : points) half = half || p[j] != std::floor(p[j]);
      halves_seen += half ? 1 : 0;
      if (!a.flagged(static_cast<int>(j))) continue;
      ++flagged;
      EXPECT_FALSE(half) << "column " << j << " is flagged but takes a half";
    }
    // A defined column over integer columns alone with whole data is found.
    for (int u : mm.clean) EXPECT_TRUE(a.flagged(u)) << "column " << u;
  }
  EXPECT_GT(flagged, 200);
  EXPECT_GT(halves_seen, 100);
}

// The solve with root cut level `level` (-1: the default), the MIP presolve
// off or at its default, and the audit at the filing door. A presolved
// search files its cuts over the presolved columns, which the points do
// not know, so the audit is installed only without the presolve.
int audited(const Lp& lp, bnbtest::PointAudit* audit, int level, bool presolve, double* obj) {
  ModelHolder h;
  if (bnbtest::load(h.get(), lp) != 0) return -1;
  CutAuditHook hook{bnbtest::cut_audit_cut, bnbtest::cut_audit_bound, audit};
  if (!presolve) divbandb_set_audit_hook(&hook);
  if (!presolve) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
  if (level >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
  int status = -1;
  const int rc = QVsolveMIP(h.get(), &status);
  divbandb_set_audit_hook(nullptr);
  if (rc != 0) return -1;
  std::vector<double> x(lp.cols.size());
  QVgetMIPSolution(h.get(), obj, x.data());
  return status;
}

struct SolveCase {
  int level;
  bool presolve;
};

void PrintTo(const SolveCase& c, std::ostream* os) {
  *os << "level " << c.level << (c.presolve ? " presolved" : "");
}

class ImpliedIntegerSolves : public ::testing::TestWithParam<SolveCase> {};

TEST_P(ImpliedIntegerSolves, AgreeWithEnumerationAndEveryCutHolds) {
  const int level = GetParam().level;
  const bool presolve = GetParam().presolve;
  int solved = 0, cuts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const MixedModel mm = mixed_model(seed);
    const Lp& lp = mm.lp;
    bnbtest::PointAudit audit;
    const double best = enumerate_half_grid(mm, &audit.points);
    // With the objective of each point the audit lets an optimality row (the
    // heuristics' "HEU" rows) remove points no better than the cutoff.
    for (const auto& p : audit.points) {
      double v = 0.0;
      for (size_t j = 0; j < p.size(); ++j) v += lp.cols[j].cost * p[j];
      audit.objective.push_back(lp.sense * v);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    double obj = 0;
    const int st = audited(lp, &audit, level, presolve, &obj);
    if (audit.points.empty()) {
      EXPECT_NE(st, QV_STATUS_GLOBAL_OPTIMUM);
      continue;
    }
    ++solved;
    ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, best, 1e-6);
    EXPECT_EQ(audit.fault, "");
    for (const auto& f : audit.filed) cuts += f.second;
  }
  EXPECT_GT(solved, 150);
  if (level != 0 && !presolve) {
    EXPECT_GT(cuts, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CutLevels, ImpliedIntegerSolves,
                         ::testing::Values(SolveCase{-1, false}, SolveCase{0xffff, false},
                                           SolveCase{0, false}, SolveCase{-1, true}));

// The rounded bounds live in the working model for the search only: the
// caller's model has its own bounds back after the solve.
TEST(ImpliedIntegerSolve, CallersBoundsComeBack) {
  Lp lp;
  lp.cols = {{0.5, 3.5, -1.0, 'C'}, {0, 5, 0.5, 'I'}};
  lp.rows = {{'E', 0, {{0, 1}, {1, -1}}}};
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
  int status = -1;
  ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = 0;
  std::vector<double> x(2);
  QVgetMIPSolution(h.get(), &obj, x.data());
  EXPECT_DOUBLE_EQ(obj, -1.5);
  EXPECT_EQ(h.get()->lower[0], 0.5);
  EXPECT_EQ(h.get()->upper[0], 3.5);
}

}  // namespace
