// The rounding heuristic on search states: a set-cover point that rounding
// to the nearest integer breaks is turned into a cover that passes the
// incumbent gate, with the row-wise matrix as it was; the refusals and the
// tests that keep a point from being offered.
#include "bnb/heur/bnbheu_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb_state_fixture.h"
#include "clib/base/lmatrix.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

constexpr int kCols = 30;
constexpr int kRows = 20;

// Twenty rows x_a + x_b + x_c >= 1 over thirty binaries with costs 1 to 3;
// at x = 1/3 every row holds with equality.
Lp set_cover() {
  Lp lp;
  for (int j = 0; j < kCols; ++j) lp.cols.push_back(Col{0, 1, 1.0 + j % 3, 'I'});
  for (int i = 0; i < kRows; ++i)
    lp.rows.push_back(Row{'G', 1, {{i, 1}, {(i + 7) % kCols, 1}, {(i + 13) % kCols, 1}}});
  return lp;
}

bool covers(const Lp& lp, const double* x) {
  for (const Row& r : lp.rows) {
    double a = 0;
    for (const auto& e : r.entries) a += e.second * x[e.first];
    if (a < r.rhs - 1e-9) return false;
  }
  return true;
}

struct RowMatrixCopy {
  std::vector<int32_t> start, index;
  std::vector<double> value;
  explicit RowMatrixCopy(const LMatrix* m)
      : start(m->start, m->start + m->nvec + 1),
        index(m->index, m->index + m->start[m->nvec]),
        value(m->value, m->value + m->start[m->nvec]) {}
  bool operator==(const RowMatrixCopy& o) const {
    return start == o.start && index == o.index && value == o.value;
  }
};

struct CoverState {
  Lp lp = set_cover();
  bnbtest::StateFixture f{lp, false};
  explicit CoverState(double value, bool other_class) {
    EXPECT_EQ(bandb_classify_constraints(&f.s), 0);
    for (int j = 0; j < kCols; ++j) {
      f.s.snapshot.x[j] = value;
      f.s.snapshot.reduced_costs[j] = 0.0;
      // A class that neither direction keeps every row: the columns are
      // rounded by the rows and the fill, not by the one-sided passes.
      if (other_class) f.s.lp.col_class[j] = 6;
    }
  }
  double cost_of(const double* x) const {
    double v = 0;
    for (int j = 0; j < kCols; ++j) v += lp.cols[j].cost * x[j];
    return v;
  }
};

// No column of the cover can go: each has a row it alone covers.
bool minimal(const Lp& lp, std::vector<double> x) {
  for (int j = 0; j < kCols; ++j) {
    if (x[j] == 0.0) continue;
    x[j] = 0.0;
    if (covers(lp, x.data())) return false;
    x[j] = 1.0;
  }
  return true;
}

TEST(RoundingHeuristic, SetCoverPointBecomesAnIncumbent) {
  // Rounding x = 1/3 to the nearest integer uncovers every row.
  const std::vector<double> nearest(kCols, 0.0);
  ASSERT_FALSE(covers(set_cover(), nearest.data()));
  enum Want { kCover, kMinimal, kFirstTwenty };
  struct Case {
    const char* name;
    double value;
    bool other_class;
    bool rc_first_twenty;  // reduced costs -0.5 on columns 0..19, +0.5 on the rest
    Want want;
  } cases[] = {
      // The fill rounds by the reduced costs: up where negative, down where
      // positive, and columns 0..19 cover every row.
      {"fill follows the reduced costs", 1.0 / 3.0, true, true, kFirstTwenty},
      {"fill follows the reduced costs from 0.45", 0.45, true, true, kFirstTwenty},
      // Without reduced costs the fill rounds down and the repair passes
      // cover the rows again.
      {"repair after the fill", 1.0 / 3.0, true, false, kCover},
      {"integral point repaired", 0.0, true, false, kCover},
      // One-sided columns go up and the objective push drops what it can.
      {"one-sided columns pushed", 1.0 / 3.0, false, false, kMinimal},
  };
  for (const Case& c : cases) {
    CoverState t(c.value, c.other_class);
    if (c.rc_first_twenty) {
      for (int j = 0; j < kCols; ++j) t.f.s.snapshot.reduced_costs[j] = j < kRows ? -0.5 : 0.5;
    }
    const RowMatrixCopy before(t.f.s.lp.row_matrix);
    ASSERT_EQ(bnbheu_rounding_heuristic(&t.f.s, 1e-7), 1) << c.name;
    const double* x = t.f.s.snapshot.x;
    for (int j = 0; j < kCols; ++j) EXPECT_TRUE(x[j] == 0.0 || x[j] == 1.0) << c.name << j;
    EXPECT_TRUE(covers(t.lp, x)) << c.name;
    if (c.want == kMinimal) {
      EXPECT_TRUE(minimal(t.lp, std::vector<double>(x, x + kCols))) << c.name;
    }
    if (c.want == kFirstTwenty) {
      for (int j = 0; j < kCols; ++j) EXPECT_EQ(x[j], j < kRows ? 1.0 : 0.0) << c.name << j;
    }
    // The point passed the gate and is the incumbent.
    EXPECT_EQ(t.f.s.status, BNB_HAS_INCUMBENT) << c.name;
    EXPECT_EQ(t.f.s.refused_points, 0) << c.name;
    EXPECT_DOUBLE_EQ(t.f.s.incumbent_obj, t.cost_of(x)) << c.name;
    EXPECT_TRUE(RowMatrixCopy(t.f.s.lp.row_matrix) == before) << c.name;
  }
}

TEST(RoundingHeuristic, PointNotOfferedWhenItDoesNotImprove) {
  struct Case {
    const char* name;
    int32_t status;
    double incumbent;
    int32_t use_cutoff;
    double cutoff;
    bool offered;
  } cases[] = {
      {"incumbent better", BNB_HAS_INCUMBENT, 1.0, 0, 0.0, false},
      {"incumbent equal", BNB_HAS_INCUMBENT, -1.0, 0, 0.0, false},  // set below
      {"cutoff below", BNB_NOTHING_KNOWN, 0.0, 1, 1.0, false},
      {"cutoff above", BNB_NOTHING_KNOWN, 0.0, 1, 1000.0, true},
  };
  // The cover the heuristic finds from x = 1/3 with two-sided columns.
  CoverState probe(1.0 / 3.0, true);
  ASSERT_EQ(bnbheu_rounding_heuristic(&probe.f.s, 1e-7), 1);
  const double found = probe.cost_of(probe.f.s.snapshot.x);
  for (Case c : cases) {
    if (c.incumbent < 0) c.incumbent = found;
    CoverState t(1.0 / 3.0, true);
    t.f.s.status = c.status;
    t.f.s.incumbent_obj = c.incumbent;
    t.f.s.use_cutoff_obj = c.use_cutoff;
    t.f.s.cutoff_obj = c.cutoff;
    EXPECT_EQ(bnbheu_rounding_heuristic(&t.f.s, 1e-7), 1) << c.name;
    EXPECT_DOUBLE_EQ(t.f.s.incumbent_obj, c.offered ? found : c.incumbent) << c.name;
  }
}

TEST(RoundingHeuristic, NonlinearRowsAreRefusedUntouched) {
  for (const bool quadratic : {false, true}) {
    CoverState t(1.0 / 3.0, false);
    if (quadratic)
      t.f.s.lp.qc_rows = 1;
    else
      t.f.s.lp.row_flags[3] |= BB_ROW_NONLINEAR;
    const RowMatrixCopy before(t.f.s.lp.row_matrix);
    EXPECT_EQ(bnbheu_rounding_heuristic(&t.f.s, 1e-7), 0);
    for (int j = 0; j < kCols; ++j) EXPECT_EQ(t.f.s.snapshot.x[j], 1.0 / 3.0);
    EXPECT_EQ(t.f.s.status, BNB_NOTHING_KNOWN);
    EXPECT_TRUE(RowMatrixCopy(t.f.s.lp.row_matrix) == before);
  }
}

TEST(RoundingHeuristic, RepairPassesEndWithOrWithoutAPoint) {
  // x0 integer in [0, 1] at 0.5, and a continuous y in [0, 2] at 1 where
  // the row has one.
  struct Case {
    const char* name;
    bool with_continuous;
    double rhs;
    int result;
  } cases[] = {
      // 2 x0 = 1 holds for no integer x0: the passes give up.
      {"no column can mend the row", false, 1.0, 0},
      // x0 + y = 1.5: rounding x0 either way leaves y to mend the row.
      {"the continuous column mends the row", true, 1.5, 1},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols.push_back(Col{0, 1, 1.0, 'I'});
    Row r{'E', c.rhs, {{0, c.with_continuous ? 1.0 : 2.0}}};
    if (c.with_continuous) {
      lp.cols.push_back(Col{0, 2, 1.0, 'C'});
      r.entries.push_back({1, 1.0});
    }
    lp.rows.push_back(r);
    bnbtest::StateFixture f{lp, false};
    EXPECT_EQ(bandb_classify_constraints(&f.s), 0);
    f.s.snapshot.x[0] = 0.5;
    f.s.snapshot.reduced_costs[0] = 0.0;
    if (c.with_continuous) {
      f.s.snapshot.x[1] = 1.0;
      f.s.snapshot.reduced_costs[1] = 0.0;
    }
    const RowMatrixCopy before(f.s.lp.row_matrix);
    EXPECT_EQ(bnbheu_rounding_heuristic(&f.s, 1e-7), c.result) << c.name;
    EXPECT_TRUE(RowMatrixCopy(f.s.lp.row_matrix) == before) << c.name;
    EXPECT_EQ(f.s.status, c.result == 1 ? BNB_HAS_INCUMBENT : BNB_NOTHING_KNOWN) << c.name;
    if (c.result == 1) {
      const double* x = f.s.snapshot.x;
      EXPECT_TRUE(x[0] == 0.0 || x[0] == 1.0) << c.name;
      EXPECT_NEAR(x[0] + x[1], c.rhs, 2e-7) << c.name;  // within the row tolerance
      EXPECT_EQ(f.s.refused_points, 0) << c.name;
    }
  }
}

TEST(RoundingHeuristic, StepPassNeedsTwoOneSidedColumns) {
  // Three integer columns in [0, 5] with cost 1 in one row x0 + x1 + x2 <= rhs.
  // A stepped column goes up to the next integer where the row allows it.
  struct Case {
    const char* name;
    int16_t cls[3];
    double x[3];
    double slack;
    bool ran;
    double after[3];
  } cases[] = {
      {"two class-3 columns step", {3, 3, 3}, {0.5, 2.0, 1.25}, 5.0, true, {1.0, 2.0, 2.0}},
      {"class 6 ends the collection", {3, 6, 3}, {0.5, 1.5, 1.25}, 5.0, false, {0.5, 1.5, 1.25}},
      {"one record is not enough", {3, 3, 6}, {0.5, 2.0, 3.0}, 5.0, false, {0.5, 2.0, 3.0}},
      // Largest distance first: x0 (0.5) takes the row's room, x2 finds none.
      {"the row stops a step", {3, 3, 3}, {0.5, 2.0, 1.25}, 0.6, true, {1.0, 2.0, 1.25}},
  };
  for (const Case& c : cases) {
    BnbState s{};
    int32_t int_list[3] = {0, 1, 2}, col_to_int[3] = {0, 1, 2};
    int32_t ilo[3] = {0, 0, 0}, iup[3] = {5, 5, 5};
    s.ip.nint = 3;
    s.ip.int_list = int_list;
    s.ip.int_lower = ilo;
    s.ip.int_upper = iup;
    s.int_tol = 1e-6;
    s.rel_int_tol = 1e-9;
    const int32_t col_start[4] = {0, 1, 2, 3};
    const int32_t row_index[3] = {0, 0, 0};
    const double value[3] = {1.0, 1.0, 1.0};
    const double cost[3] = {1.0, 1.0, 1.0};
    const int32_t row_sense[1] = {1};
    double x[3] = {c.x[0], c.x[1], c.x[2]};
    BnbheuRounding w;
    w.state = &s;
    w.n = 3;
    w.m = 1;
    w.tol = 1e-7;
    w.x = x;
    w.cost = cost;
    w.cls = c.cls;
    w.row_sense = row_sense;
    w.col_to_int = col_to_int;
    w.col_start = col_start;
    w.row_index = row_index;
    w.value = value;
    w.S = {c.slack};
    EXPECT_EQ(bnbheu_step_pass(w), c.ran) << c.name;
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(x[j], c.after[j]) << c.name << " column " << j;
  }
}

TEST(RoundingHeuristic, NeedMeasuresChooseTheDirection) {
  // One integer column with coefficient -1 in a G row (row 0) and an L row
  // (row 1). Row 0's measure is 1 - L0/a = 1 + L0, whatever U0 holds; row 1
  // asks for rounding up by U1/a - 1 = -U1 - 1.
  struct Case {
    const char* name;
    double u0, l0, u1;
    int want;
  } cases[] = {
      {"up needed more than down", 0.3, -0.7, -1.8, 1},  // Q 0.8 > P 0.3
      {"infinite upper range", 1e30, -0.7, -1.8, 1},     // U0 plays no part
      {"down needed more", 0.3, -0.1, -1.8, 0},          // P 0.9 > Q 0.8
      {"equal needs round down", 0.3, -0.7, -1.3, 0},    // P = Q = 0.3
      {"no row asks", 0.3, -2.0, 0.0, -1},
  };
  const int32_t col_start[2] = {0, 2};
  const int32_t row_index[2] = {0, 1};
  const double value[2] = {-1.0, -1.0};
  const int32_t row_sense[2] = {-1, 1};
  for (const Case& c : cases) {
    BnbheuRounding w;
    w.n = 1;
    w.m = 2;
    w.tol = 1e-7;
    w.col_start = col_start;
    w.row_index = row_index;
    w.value = value;
    w.row_sense = row_sense;
    w.U = {c.u0, c.u1};
    w.L = {c.l0, -1e30};
    EXPECT_EQ(bnbheu_need_direction(w, 0), c.want) << c.name;
  }
}

}  // namespace
