// Bound changes from the separators: fixings written into the LP, the
// step below which a continuous bound is not moved, merged bounds, and an
// integer fixing that leaves the right-hand sides once.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_tighten_bounds.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"
#include "mipbase/bblpdata.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Columns: x0 continuous [0, 1], x1 binary, x2 continuous [0.299995, 5].
// Row 0: x0 + 2 x1 + x2 <= 9.
TEST(TightenColumnBounds, Proposals) {
  struct TightCase {
    const char* name;
    std::vector<std::pair<int32_t, double>> list;  // (code, value)
    int32_t want;
    std::vector<double> want_lower, want_upper;
    double want_rhs;
  };
  const std::vector<TightCase> cases = {
      {"lower at the upper bound fixes and reaches the LP", {{-1 - 0, 1.0}}, 2, {1, 0, 0.299995},
       {1, 1, 5}, 8},
      {"continuous step below the threshold", {{-1 - 2, 0.3}}, 1, {0, 0, 0.299995}, {1, 1, 5}, 9},
      {"continuous lower in the search's copy only", {{-1 - 0, 0.5}}, 1, {0.5, 0, 0.299995},
       {1, 1, 5}, 9},
      // Within (|v| + 1) times the zero tolerance of the upper bound.
      {"nearly equal bounds merge", {{-1 - 0, 1.0 - 1e-10}}, 2, {1.0 - 5e-11, 0, 0.299995},
       {1.0 - 5e-11, 1, 5}, 8 + 5e-11},
      {"binary fixed at 1, folded once", {{-1 - 1, 1.0}, {-1 - 1, 1.0}}, 2, {0, 1, 0.299995},
       {1, 1, 5}, 7},
      {"binary upper 0", {{1, 0.0}}, 1, {0, 0, 0.299995}, {1, 0, 5}, 9},
  };
  for (const TightCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 1, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0.299995, 5, 0, 'C'}};
    lp.rows = {Row{'L', 9, {{0, 1}, {1, 2}, {2, 1}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BestCutSlot slot{};
    for (auto [code, value] : c.list) {
      slot.bound_code[slot.bound_count] = code;
      slot.bound_value[slot.bound_count++] = value;
    }
    std::vector<double> row_rhs = {9};
    EXPECT_EQ(divbandb_tighten_column_bounds(&t.s, &slot, row_rhs.data()), c.want);
    for (int32_t j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(t.s.col_lower[j], c.want_lower[j]) << j;
      EXPECT_DOUBLE_EQ(t.s.col_upper[j], c.want_upper[j]) << j;
    }
    EXPECT_DOUBLE_EQ(row_rhs[0], c.want_rhs);
  }
}

// An integer column's bound moves the rows' activity sums once: the sums
// after the proposals equal the sums computed afresh from the new bounds
// (they once moved twice, through the change record and again through the
// column's own bound, and a valid bound then pruned the optimum).
TEST(TightenColumnBounds, IntegerBoundsMoveTheActivitySumsOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, double>> list;  // (code, value)
  };
  const std::vector<Case> cases = {
      {"upper bound of a general integer", {{0, 2.0}}},
      {"lower bound of a general integer", {{-1 - 0, 1.0}}},
      {"both bounds, fixing it", {{0, 2.0}, {-1 - 0, 2.0}}},
      {"binary fixed at 1", {{-1 - 1, 1.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 3, -1, 'I'}, Col{0, 1, -1, 'B'}, Col{0, 4, 0, 'C'}};
    lp.rows = {Row{'L', 7, {{0, 2}, {1, 1}, {2, 1}}}, Row{'G', -1, {{0, 1}, {1, -1}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BestCutSlot slot{};
    for (auto [code, value] : c.list) {
      slot.bound_code[slot.bound_count] = code;
      slot.bound_value[slot.bound_count++] = value;
    }
    std::vector<double> row_rhs = {7, -1};
    ASSERT_GE(divbandb_tighten_column_bounds(&t.s, &slot, row_rhs.data()), 0);
    BbLpData& d = t.s.lp;
    for (int32_t r = 0; r < 2; ++r) {
      SCOPED_TRACE(r);
      ASSERT_EQ(d.row_flags[r] & BB_ROW_STALE, 0);
      const double lo = d.rhs_minus_min[r], hi = d.rhs_minus_max[r];
      const int32_t nlo = d.min_finite[r], nhi = d.max_finite[r];
      (void)bblpdata_recompute_row_from_model(t.s.model, &d, t.s.col_lower, t.s.col_upper,
                                              t.s.ip.col_to_int, t.s.ip.int_lower,
                                              t.s.ip.int_upper, r);
      EXPECT_DOUBLE_EQ(lo, d.rhs_minus_min[r]);
      EXPECT_DOUBLE_EQ(hi, d.rhs_minus_max[r]);
      EXPECT_EQ(nlo, d.min_finite[r]);
      EXPECT_EQ(nhi, d.max_finite[r]);
    }
  }
}

}  // namespace
