// Bound propagation of the search: implied column bounds with their size
// guards and the recheck against drifted sums, the fix-point propagation's
// round cap, the row pass, reduced-cost tightening at a node, the deadline
// of a short re-solve, the basis statuses it loads, and the restore of saved
// integer bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A search state on a loaded model. A search needs an integer column: a
// binary outside every row is appended to the model.
Lp with_binary(Lp lp) {
  lp.cols.push_back(Col{0, 1, 0, 'B'});
  return lp;
}

struct State : bnbtest::StateFixture {
  explicit State(const Lp& lp) : StateFixture(with_binary(lp), false) {}
  // Implied bounds of column j from row r alone with coefficient a.
  ImpliedBounds from_row(int32_t j, int32_t r, double a) {
    ImpliedBounds b{};
    const int32_t rows[] = {r};
    const double values[] = {a};
    bandb_row_implied_bounds(&s, 0, 0.0, 0.0, s.col_lower, s.col_upper, nullptr, 1, rows,
                             values, 1, 1, s.col_lower[j], s.col_upper[j], &b);
    return b;
  }
};

// ---------------------------------------------------------------------------
// Implied bounds.

TEST(ColumnImpliedBounds, SmallCoefficientsAndProductsImplyNothing) {
  struct Case {
    double a;       // coefficient of x in a*x + y <= 1
    double y_low;   // y in [y_low, 1]
    bool found;
    double ub;
  };
  const Case cases[] = {
      {1e-9, 1 - 1e-5, false, 0},    // |a| <= 1e-8: skipped
      {2e-8, 1 - 1e-5, true, 500},   // |a * ub| = 1e-5: kept
      {1e-7, 1 - 5e-8, false, 0},    // ub 0.5, |a * ub| = 5e-8: ignored
      {1e-6, 1 - 5e-7, true, 0.5},   // |a| reaches 1e-6: kept
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1000, 0, 'C'}, Col{c.y_low, 1, 0, 'C'}};
    lp.rows = {Row{'L', 1, {{0, c.a}, {1, 1}}}};
    State t(lp);
    const ImpliedBounds b = t.from_row(0, 0, c.a);
    EXPECT_EQ(b.up_found, c.found ? 1 : 0) << c.a;
    if (c.found) {
      EXPECT_NEAR(b.ub, c.ub, 1e-3 * c.ub) << c.a;
    }
    if (!c.found) {
      EXPECT_EQ(b.ub, 1000.0) << c.a;
    }
  }
}

TEST(ColumnImpliedBounds, FirstBoundOfASideMustBeBelowHundredMillion) {
  // x + y <= 2e8 and x + y <= 5 with y >= 0, in both orders: the 2e8 bound is
  // never kept, the 5 always.
  for (bool big_first : {true, false}) {
    Lp lp;
    lp.cols = {Col{0, 1e30, 0, 'C'}, Col{0, 1e30, 0, 'C'}};
    const Row big{'L', 2e8, {{0, 1}, {1, 1}}}, small{'L', 5, {{0, 1}, {1, 1}}};
    lp.rows = big_first ? std::vector<Row>{big, small} : std::vector<Row>{small, big};
    State t(lp);
    ImpliedBounds only_big = t.from_row(0, big_first ? 0 : 1, 1.0);
    ImpliedBounds b{};
    const int32_t rows[] = {0, 1};
    const double values[] = {1.0, 1.0};
    bandb_row_implied_bounds(&t.s, 0, 0.0, 0.0, t.s.col_lower, t.s.col_upper, nullptr, 2, rows,
                             values, 1, 0, 0.0, 1e30, &b);
    EXPECT_EQ(b.up_found, 1);
    EXPECT_EQ(b.ub, 5.0);
    EXPECT_EQ(b.up_row, big_first ? 1 : 0);
    // A column with no upper bound and only the big row: nothing kept.
    b = ImpliedBounds{};
    const int32_t big_row[] = {big_first ? 0 : 1};
    bandb_row_implied_bounds(&t.s, 0, 0.0, 0.0, t.s.col_lower, t.s.col_upper, nullptr, 1,
                             big_row, values, 1, 0, 0.0, 1e30, &b);
    EXPECT_EQ(b.up_found, 0);
    (void)only_big;
  }
}

TEST(ColumnImpliedBounds, CutoffRowBoundsAColumnThroughTheObjective) {
  // min 2x + y, x, y in [0, 10]: against the cutoff 6, x <= 3.
  Lp lp;
  lp.cols = {Col{0, 10, 2, 'C'}, Col{0, 10, 1, 'C'}};
  lp.rows = {Row{'L', 100, {{0, 1}, {1, 1}}}};
  State t(lp);
  ImpliedBounds b{};
  const int32_t rows[] = {0};
  const double values[] = {1.0};
  bandb_row_implied_bounds(&t.s, -1, 6.0, 2.0, t.s.col_lower, t.s.col_upper, nullptr, 1, rows,
                           values, 1, 1, 0.0, 10.0, &b);
  EXPECT_EQ(b.up_found, 1);
  EXPECT_EQ(b.up_row, BB_CUTOFF_ROW);
  EXPECT_DOUBLE_EQ(b.ub, 3.0);
  // Without an objective grid nothing bounds the objective from below.
  EXPECT_EQ(b.lo_found, 0);
}

// A row of `len` continuous columns summing to at most 100, each in [0, 10].
Lp long_row(int len) {
  Lp lp;
  Row r{'L', 100, {}};
  for (int j = 0; j < len; ++j) {
    lp.cols.push_back(Col{0, 10, 0, 'C'});
    r.entries.push_back({j, 1.0});
  }
  lp.rows = {r};
  return lp;
}

TEST(ColumnImpliedBounds, RecheckOfCrossingShortAndDoubtfulRows) {
  struct Case {
    int len;
    double lb, ub;
    bool doubtful;
    bool checked;
  };
  const Case cases[] = {
      {60, 5, 3, false, true},   // crossing bounds from a long row
      {60, 1, 3, false, false},  // a long clean row is trusted
      {60, 1, 3, true, true},    // a doubtful one is not
      {49, 1, 3, false, true},   // nor a short one
  };
  for (const Case& c : cases) {
    State t(long_row(c.len));
    if (c.doubtful) t.s.lp.row_flags[0] |= BB_ROW_DOUBTFUL;
    ImpliedBounds b{1, 1, 0, 0, c.lb, c.ub, 0, 0, 0};
    bandb_recheck_implied_bounds(&t.s, t.s.col_lower, t.s.col_upper, 0.0, 10.0, 0.0, 0.0,
                                 nullptr, 0, 1, 1, &b);
    EXPECT_EQ(b.lo_checked, c.checked ? 1 : 0) << c.len << " " << c.lb;
    EXPECT_EQ(b.up_checked, c.checked ? 1 : 0) << c.len << " " << c.lb;
    if (c.checked) {
      // The exact row implies no lower bound and an upper bound of 100 >= 10.
      EXPECT_EQ(b.lo_found, 0);
      EXPECT_EQ(b.lb, 0.0);
      EXPECT_EQ(b.up_found, 0);
      EXPECT_EQ(b.ub, 10.0);
    } else {
      EXPECT_EQ(b.lb, c.lb);
      EXPECT_EQ(b.ub, c.ub);
    }
  }
}

TEST(ColumnImpliedBounds, DriftBetweenKeptAndExactValuesFlagsTheRow) {
  // x + y + z >= 2 with y, z in [0, 0.5]: x >= 1 exactly.
  struct Case {
    double drift;
    bool stale;
    bool doubtful_after;
  };
  const Case cases[] = {{1e-8, true, true}, {1e-12, false, true}, {0.0, false, false}};
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 10, 0, 'C'}, Col{0, 0.5, 0, 'C'}, Col{0, 0.5, 0, 'C'}};
    lp.rows = {Row{'G', 2, {{0, 1}, {1, 1}, {2, 1}}}};
    State t(lp);
    t.s.lp.row_flags[0] = static_cast<int16_t>(t.s.lp.row_flags[0] & ~BB_ROW_STALE);
    t.s.lp.row_flags[0] |= BB_ROW_DOUBTFUL;
    ImpliedBounds b{1, 0, 0, -1, 1.0 + c.drift, 10.0, 0, 0, 0};
    bandb_recheck_implied_bounds(&t.s, t.s.col_lower, t.s.col_upper, 0.0, 10.0, 0.0, 0.0,
                                 nullptr, 0, 1, 1, &b);
    EXPECT_EQ(b.lo_checked, 1);
    EXPECT_EQ(b.lo_found, 1);
    EXPECT_DOUBLE_EQ(b.lb, 1.0);
    EXPECT_EQ((t.s.lp.row_flags[0] & BB_ROW_STALE) != 0, c.stale) << c.drift;
    EXPECT_EQ((t.s.lp.row_flags[0] & BB_ROW_DOUBTFUL) != 0, c.doubtful_after) << c.drift;
  }
}

TEST(ColumnImpliedBounds, PropagateChangeRoundsWithTolerance) {
  // 2x <= b with x integer in [0, 10]: the implied upper bound b/2 rounds
  // down unless it lies within the tolerance below an integer.
  struct Case {
    double b;
    int result;
    int32_t upper;
  };
  const Case cases[] = {
      {9.99999, 3, 4},   // 4.999995 gives 5
      {9.8, 3, 4},       // 4.9 gives 4
      {0.0, 1, 0},       // fixed at its lower side
      {-1.0, -1, 0},     // no value left
      {40.0, 0, 10},     // nothing beyond the bounds
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 10, 0, 'I'}};
    lp.rows = {Row{'L', c.b, {{0, 2}}}};
    State t(lp);
    t.s.prelevel_tree |= 0x2;
    int32_t lo = 0, up = 0, gub = 0;
    const int r = bandb_propagate_change(&t.s, 0, 0, &lo, &up, &gub);
    EXPECT_EQ(r, c.result) << c.b;
    if (r >= 0) {
      EXPECT_EQ(up, c.result == 3 ? (c.b > 9.9 ? 5 : 4) : c.upper) << c.b;
    }
    t.s.prelevel_tree &= ~0x2;
    EXPECT_EQ(bandb_propagate_change(&t.s, 0, 0, &lo, &up, &gub), 0) << "propagation off";
  }
}

// ---------------------------------------------------------------------------
// Fix-point propagation and the row pass.

// x_k >= x_{k+1} + 1 for k = 0 .. len-2, integers in [0, 100]: every round
// raises the lower bounds by one more step up the chain.
Lp descending_chain(int len) {
  Lp lp;
  for (int j = 0; j < len; ++j) lp.cols.push_back(Col{0, 100, 0, 'I'});
  for (int j = 0; j + 1 < len; ++j) lp.rows.push_back(Row{'G', 1, {{j, 1}, {j + 1, -1}}});
  return lp;
}

TEST(FixAndPropagate, StopsAfterElevenRounds) {
  State t(descending_chain(15));
  int32_t count = 0;
  std::vector<int32_t> work(t.s.ip.nint + t.s.lp.ncols);
  const int r = bandb_fix_and_propagate(&t.s, &count, work.data(),
                                        static_cast<int32_t>(work.size()), -1, nullptr, nullptr,
                                        t.s.col_lower, t.s.col_upper);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(t.s.ip.int_lower[t.k(0)], 11);  // eleven rounds, one step each
  EXPECT_EQ(t.s.ip.int_lower[t.k(13)], 1);
  // The working model and the double bounds are untouched.
  EXPECT_EQ(t.h.get()->lower[0], 0.0);
  EXPECT_EQ(t.s.col_lower[0], 0.0);
}

TEST(FixAndPropagate, NothingToTightenAndInfeasibleChain) {
  State quiet(descending_chain(1));
  int32_t count = 7;
  EXPECT_EQ(bandb_fix_and_propagate(&quiet.s, &count, nullptr, 0, -1, nullptr, nullptr,
                                    quiet.s.col_lower, quiet.s.col_upper),
            0);
  EXPECT_EQ(count, 0);
  // A chain longer than the range has no integer point.
  Lp lp = descending_chain(4);
  for (Col& c : lp.cols) c.upper = 2;
  State t(lp);
  EXPECT_LT(bandb_fix_and_propagate(&t.s, &count, nullptr, 0, -1, nullptr, nullptr,
                                    t.s.col_lower, t.s.col_upper),
            0);
}

TEST(PropagateRows, OnlyStaleRowsAreReadAndInfeasibleOnesNamed) {
  // Row 1: x0 + x1 <= 3 tightens x0 once x1 >= 2; row 2 stays unread.
  Lp lp;
  lp.cols = {Col{0, 10, 0, 'I'}, Col{0, 10, 0, 'I'}, Col{0, 10, 0, 'I'}};
  lp.rows = {Row{'L', 30, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 3, {{0, 1}, {1, 1}}},
             Row{'L', 4, {{1, 1}, {2, 1}}}};
  State t(lp);
  for (int32_t i = 0; i < 3; ++i)
    t.s.lp.row_flags[i] = static_cast<int16_t>(t.s.lp.row_flags[i] & ~BB_ROW_STALE);
  EXPECT_EQ(bandb_propagate_rows(&t.s, &t.s.lp, 1e-7, 1e-10, 0, t.s.col_lower, t.s.col_upper), 0);
  // The lower bound of x1 moves to 2 without the sums being told.
  t.s.ip.int_lower[t.k(1)] = 2;
  t.s.lp.row_flags[1] |= BB_ROW_STALE;
  const int r = bandb_propagate_rows(&t.s, &t.s.lp, 1e-7, 1e-10, 0, t.s.col_lower, t.s.col_upper);
  EXPECT_GE(r, 1);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 1);
  EXPECT_EQ(t.h.get()->upper[0], 10.0);  // the working model is not written
  // x1 >= 4 leaves row 1 without a point: -1 - 1.
  t.s.ip.int_lower[t.k(1)] = 4;
  t.s.lp.row_flags[1] |= BB_ROW_STALE;
  EXPECT_EQ(bandb_propagate_rows(&t.s, &t.s.lp, 1e-7, 1e-10, 0, t.s.col_lower, t.s.col_upper),
            -2);
}

// ---------------------------------------------------------------------------
// Reduced-cost tightening, the deadline and the solve from a basis.

TEST(NodeRedcostTightening, GapAgainstReducedCost) {
  struct Case {
    double rc;
    double cutoff;  // the incumbent's cutoff, minimisation form
    int32_t result;
    int32_t lower, upper;  // of the binary afterwards
  };
  const Case cases[] = {
      {5, 3, 1, 0, 0},          // 3 + 3e-5 < 0.99 * 5: fixed at 0
      {-5, 3, 1, 1, 1},         // at its upper bound: fixed at 1
      {5, 5, 0, 0, 1},          // gap 5 is more than 4.95
      {5, -0.00005, 0, 0, 1},   // slightly negative gap: nothing
      {5, -0.001, -1, 0, 1},    // the bound passes the cutoff
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 4, 1, 'C'}};
    lp.rows = {Row{'L', 4, {{0, 1}, {1, 1}}}};
    State t(lp);
    t.s.status = BNB_HAS_INCUMBENT;
    t.s.cutoff = c.cutoff;
    t.s.redcostfix_cutoff = 0.99;
    t.s.obj_norm = 0;
    // z puts the relaxation's bound at 0 after the reduced-cost terms.
    const double z = c.rc < 0 ? 5.0 : 0.0;
    const double rc[] = {c.rc, 0.0, 0.0};
    const int32_t r = bandb_node_redcost_tightening(&t.s, rc, t.s.ip.int_lower, z,
                                                    t.s.ip.int_upper, t.s.col_lower,
                                                    t.s.col_upper);
    EXPECT_EQ(r, c.result) << c.rc << " " << c.cutoff;
    EXPECT_EQ(t.s.ip.int_lower[t.k(0)], c.lower) << c.rc << " " << c.cutoff;
    EXPECT_EQ(t.s.ip.int_upper[t.k(0)], c.upper) << c.rc << " " << c.cutoff;
  }
}

TEST(NodeRedcostTightening, NoIncumbentNoCutoffNoWork) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 1, {{0, 1}}}};
  State t(lp);
  const double rc[] = {100.0, 0.0};
  EXPECT_EQ(bandb_node_redcost_tightening(&t.s, rc, t.s.ip.int_lower, 0.0, t.s.ip.int_upper,
                                          t.s.col_lower, t.s.col_upper),
            0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 1);
}

TEST(Deadline, AllowanceCutToHalfTheLimitAndAtLeastOne) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}};
  State t(lp);
  t.s.start_time = timer_now();
  struct Case {
    int32_t limit, allowance, added;
  };
  const Case cases[] = {{-1, 20, 20}, {10, 20, 5}, {1, 20, 1}, {100, 7, 7}};
  for (const Case& c : cases) {
    // Read the elapsed seconds on both sides, so a second boundary between
    // them cannot decide the answer.
    for (;;) {
      const int32_t before = timer_diff(timer_now(), t.s.start_time).seconds;
      const int32_t d = bandb_deadline(&t.s, c.limit, c.allowance);
      const int32_t after = timer_diff(timer_now(), t.s.start_time).seconds;
      if (before != after) continue;
      EXPECT_EQ(d, before + c.added) << c.limit << " " << c.allowance;
      break;
    }
  }
}

TEST(SolveFromBasis, StatusesAtInfiniteBoundsAreMovedBeforeLoading) {
  // x free, y in [0, 5] with no lower bound on z: min y - z... the LP is
  // bounded by its row.
  Lp lp;
  lp.cols = {Col{-1e30, 1e30, 0, 'C'}, Col{0, 1, 1, 'B'}, Col{-1e30, 3, 0, 'C'},
             Col{-2, 1e30, 0, 'C'}};
  lp.rows = {Row{'E', 1, {{0, 1}, {1, 1}}}, Row{'L', 10, {{2, 1}, {3, 1}}}};
  State t(lp);
  std::vector<int32_t> colstat = {-1, -1, -1, -2};
  std::vector<int32_t> rowstat = {0, 0};
  // The fixture's model may carry columns and rows of its own beyond the
  // four and two above: they get statuses too.
  colstat.resize(static_cast<size_t>(t.s.model->numCols), -1);
  rowstat.resize(static_cast<size_t>(t.s.model->numRows), 0);
  std::vector<double> work(64);
  std::vector<int32_t> list(64);
  int32_t flag = 9, err = 0;
  double obj = 0, part = 7;
  t.s.time_limit = -1;
  bandb_solve_from_basis(&t.s, colstat.data(), rowstat.data(), work.data(), list.data(), &flag,
                         &err, 0, 0, 0, 1e30, &obj, &part);
  EXPECT_EQ(colstat[0], -3);  // both bounds infinite: free
  EXPECT_EQ(colstat[1], -1);  // finite lower bound: unchanged
  EXPECT_EQ(colstat[2], -2);  // no lower bound, finite upper
  EXPECT_EQ(colstat[3], -1);  // no upper bound, finite lower
  EXPECT_EQ(err, 0);
  EXPECT_EQ(part, 0.0);
}

// ---------------------------------------------------------------------------
// Restoring integer bounds.

TEST(RestoreIntBounds, SameArraysChangeNothingAndMarkersBecomeInfinite) {
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{-3, 4, 1, 'I'}};
  lp.rows = {Row{'L', 20, {{0, 1}, {1, 2}}}};
  State t(lp);
  const int32_t nint = t.s.ip.nint;
  const std::vector<int32_t> lo(t.s.ip.int_lower, t.s.ip.int_lower + nint);
  const std::vector<int32_t> up(t.s.ip.int_upper, t.s.ip.int_upper + nint);
  const double rmin = t.s.lp.rhs_minus_min[0];
  bandb_restore_int_bounds(&t.s, lo.data(), up.data(), 1);
  EXPECT_EQ(t.h.get()->lower[1], -3.0);
  EXPECT_EQ(t.s.lp.rhs_minus_min[0], rmin);

  std::vector<int32_t> lo2 = lo, up2 = up;
  lo2[t.k(1)] = -2147483646;
  up2[t.k(0)] = 2147483645;
  bandb_restore_int_bounds(&t.s, lo2.data(), up2.data(), 1);
  EXPECT_EQ(t.h.get()->lower[1], -1e30);
  EXPECT_EQ(t.h.get()->upper[0], 1e30);
  EXPECT_EQ(t.s.ip.int_lower[t.k(1)], -2147483646);
  // Back again without writing the model: the sums return exactly.
  bandb_restore_int_bounds(&t.s, lo.data(), up.data(), 0);
  EXPECT_EQ(t.s.lp.rhs_minus_min[0], rmin);
  EXPECT_EQ(t.h.get()->lower[1], -1e30);
  // The heuristics' form writes only what differs from the saved copy.
  tklsknap_restore_integer_bounds(&t.s, lo2.data(), up2.data(), t.s.ip.int_lower,
                                  t.s.ip.int_upper);
  EXPECT_EQ(t.h.get()->lower[1], -3.0);
  EXPECT_EQ(t.h.get()->upper[0], 5.0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The bound-tightening driver and its continuous reduced-cost step.

TEST(RedcostTightenContinuous, GapAgainstTheSavedReducedCost) {
  struct Case {
    int status;       // search status
    double frac;      // QV_DPARAM_MIP_REDCOSTFIX_CUTOFF
    float rc;         // saved reduced cost of x
    double upper;     // x's upper bound afterwards
  };
  // Gap 2, d 4, [0, 10], tolp 1e-5: (2 + 2e-5) / 3.96 = 0.50506.
  const Case cases[] = {
      {BNB_HAS_INCUMBENT, 0.99, 4.0f, (2 + 2e-5) / 3.96},
      {BNB_HAS_INCUMBENT, 0.0, 4.0f, 10.0},    // the fraction 0 switches it off
      {BNB_NOTHING_KNOWN, 0.99, 4.0f, 10.0},   // nothing to compare with
      {BNB_HAS_INCUMBENT, 0.99, 0.1f, 10.0},   // the whole range costs less than the gap
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 10, 1, 'C'}};
    lp.rows = {Row{'L', 100, {{0, 1}}}};
    State t(lp);
    t.s.status = c.status;
    t.s.cutoff = 2.0;
    t.s.root_lp_obj = 0.0;
    t.s.root_rc_saved = 1;
    t.s.redcostfix_cutoff = c.frac;
    t.s.obj_norm = 0;
    for (int32_t j = 0; j < t.s.lp.ncols; ++j) t.s.root_rc_up[j] = t.s.root_rc_down[j] = 0.0f;
    t.s.root_rc_up[0] = c.rc;
    std::vector<double> lo(t.s.col_lower, t.s.col_lower + t.s.lp.ncols);
    std::vector<double> up(t.s.col_upper, t.s.col_upper + t.s.lp.ncols);
    const int32_t r = bandb_redcost_tighten_continuous(&t.s, lo.data(), up.data());
    EXPECT_EQ(r, c.upper < 10.0 ? 1 : 0) << c.status << " " << c.frac << " " << c.rc;
    EXPECT_NEAR(up[0], c.upper, 1e-12);
  }
}

TEST(TightenBounds, ImpliedIntegerColumnsAreRoundedWithTolerance) {
  struct Case {
    double lo, up;
    double new_lo, new_up;
  };
  const Case cases[] = {
      {0.3, 4.99999, 1, 4},
      {-2.5, -0.5, -2, -1},
      {0.3, 4.999999999, 1, 4.999999999},  // a hair below 5: the value 5 stays
      {2.0, 3.0, 2, 3},
  };
  for (const Case& c : cases) {
    for (int global : {0, 1}) {
      Lp lp;
      lp.cols = {Col{-10, 10, 0, 'C'}};
      lp.rows = {Row{'L', 100, {{0, 1}}}};
      State t(lp);
      t.s.lp.col_flags[0] |= 0x08;
      std::vector<double> lo(t.s.col_lower, t.s.col_lower + t.s.lp.ncols);
      std::vector<double> up(t.s.col_upper, t.s.col_upper + t.s.lp.ncols);
      bblpdata_change_lower(&t.s.lp, 0, lo[0], c.lo);
      bblpdata_change_upper(&t.s.lp, 0, up[0], c.up);
      lo[0] = c.lo;
      up[0] = c.up;
      const double rmin = t.s.lp.rhs_minus_min[0];
      const bool moved = bandb_round_implied_integers(&t.s, lo.data(), up.data(), global);
      EXPECT_EQ(moved, c.new_lo != c.lo || c.new_up != c.up) << c.lo << " " << c.up;
      EXPECT_EQ(lo[0], c.new_lo) << c.lo;
      EXPECT_EQ(up[0], c.new_up) << c.up;
      // The sums follow the copies.
      EXPECT_DOUBLE_EQ(t.s.lp.rhs_minus_min[0], rmin - (c.new_lo - c.lo));
      // Only the root's rounding reaches the node bounds and the model.
      EXPECT_EQ(t.s.col_lower[0], global && c.new_lo != c.lo ? c.new_lo : -10.0);
      EXPECT_EQ(t.h.get()->upper[0], global && c.new_up != c.up ? c.new_up : 10.0);
    }
  }
}

TEST(TightenBounds, RootResultAndWriteBack) {
  // x + y <= 2.5 with x, y integer in [0, 5]: the root's bounds become [0, 2]
  // in the integer bounds, the search's bounds and the working model.
  Lp lp;
  lp.cols = {Col{0, 5, -1, 'I'}, Col{0, 5, -1, 'I'}};
  lp.rows = {Row{'L', 2.5, {{0, 1}, {1, 1}}}};
  State t(lp);
  t.s.prelevel_tree = 0x2;
  EXPECT_EQ(bandb_tighten_bounds(&t.s, 0), 1);
  for (int32_t j = 0; j < 2; ++j) {
    EXPECT_EQ(t.s.ip.int_upper[t.k(j)], 2);
    EXPECT_EQ(t.s.col_upper[j], 2.0);
    EXPECT_EQ(t.h.get()->upper[j], 2.0);
  }
  EXPECT_EQ(bandb_tighten_bounds(&t.s, 0), 0);
  // x + y >= 11 cannot hold.
  Lp bad = lp;
  bad.rows = {Row{'G', 11, {{0, 1}, {1, 1}}}};
  State u(bad);
  u.s.prelevel_tree = 0x2;
  EXPECT_EQ(bandb_tighten_bounds(&u.s, 0), -1);
}

}  // namespace
