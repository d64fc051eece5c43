// Row strengthening: coefficients tightened from the rows' activity bounds
// in the row copy, its sums, the right-hand sides and the working model,
// for integer columns on either bound and for switched columns; the rows
// it must leave alone and the changes too small or too large to make.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

struct State : bnbtest::StateFixture {
  std::vector<double> rhs;
  explicit State(const Lp& lp) : StateFixture(lp, false) {
    rhs.assign(s.lp.nrows, 0.0);
    QVgetLPData(h.get(), nullptr, nullptr, nullptr, rhs.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
  }
  int32_t strengthen() { return bandb_strengthen_rows(&s, s.col_lower, s.col_upper, rhs.data()); }
  // Column j's coefficient in row i of the row copy; NaN when absent.
  double row_copy(int32_t i, int32_t j) const {
    const LMatrix* R = s.lp.row_matrix;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q)
      if ((R->index[q] < 0 ? ~R->index[q] : R->index[q]) == j) return R->value[q];
    return NAN;
  }
  // The same in the working model.
  double model_coef(int32_t i, int32_t j) const {
    const QuorvModel* m = h.get();
    const int32_t b = m->colStart[j];
    const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
    for (int32_t q = b; q < b + len; ++q)
      if (m->rowIndex[q] == i) return m->aValues[q];
    return NAN;
  }
  // Every row's kept sums against a recomputation.
  void expect_sums_exact() {
    for (int32_t i = 0; i < s.lp.nrows; ++i) {
      if (s.lp.row_flags[i] & BB_ROW_STALE) continue;
      int32_t t, xf, nf;
      double mx, mn, coef;
      bblpdata_row_activity_sums(&s.lp, rhs.data(), s.col_lower, s.col_upper, s.ip.col_to_int,
                                 s.ip.int_lower, s.ip.int_upper, i, nullptr, -1, &t, &xf, &nf,
                                 &mx, &mn, &coef);
      EXPECT_EQ(s.lp.row_nnz[i], t) << "row " << i;
      EXPECT_EQ(s.lp.min_finite[i], nf) << "row " << i;
      EXPECT_EQ(s.lp.max_finite[i], xf) << "row " << i;
      EXPECT_NEAR(s.lp.rhs_minus_min[i], mn, 1e-9) << "row " << i;
      EXPECT_NEAR(s.lp.rhs_minus_max[i], mx, 1e-9) << "row " << i;
    }
  }
};

// One row a*x + y (sense) b with x binary and y continuous in [0, 4].
TEST(StrengthenRows, IntegerColumnOnItsBounds) {
  struct Case {
    const char* what;
    char type;
    double a;
    double b;
    double want_a;  // NaN: the entry is removed
    double want_b;
    int32_t result;
  };
  const Case cases[] = {
      {"L, e = -2: -5 becomes -2", 'L', -5, 2, -2, 2, 1},
      {"L, e = 3: -5 goes", 'L', -5, 7, NAN, 7, 2},
      {"G, lower side: 5 becomes 2", 'G', 5, 2, 2, 2, 1},
      {"L, upper side: 5x + y <= 7 becomes 2x + y <= 4", 'L', 5, 7, 2, 4, 1},
      {"G, upper side: -5x + y >= -3 becomes -2x + y >= 0", 'G', -5, -3, -2, 0, 1},
      // -5x + y <= b is a switching row (class 12): changes above
      // 100 t (D + 1) are made there, not only those above 1000 t (D + 1).
      {"change 1e-4 in a switching row: made", 'L', -5, 4 - 4.9999, -4.9999, 4 - 4.9999, 1},
      {"change 1e-5 in a switching row: kept", 'L', -5, 4 - 4.99999, -5, 4 - 4.99999, 0},
      {"tight row: kept", 'L', -5, -1, -5, -1, 0},
      {"E row: kept", 'E', -5, 2, -5, 2, 0},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 4, 1, 'C'}};
    lp.rows = {Row{c.type, c.b, {{0, c.a}, {1, 1}}}};
    State t(lp);
    t.s.feas_tol = 1e-7;
    if (std::string(c.what).find("switching") != std::string::npos) {
      ASSERT_EQ(t.s.lp.row_type[0], RC_SWITCH) << c.what;
    }
    const int32_t changes = t.s.row_change_count;
    EXPECT_EQ(t.strengthen(), c.result) << c.what;
    if (std::isnan(c.want_a)) {
      EXPECT_TRUE(std::isnan(t.row_copy(0, 0))) << c.what;
      EXPECT_TRUE(std::isnan(t.model_coef(0, 0))) << c.what;
      EXPECT_EQ(t.s.coef_change_count, 1) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(t.row_copy(0, 0), c.want_a) << c.what;
      EXPECT_DOUBLE_EQ(t.model_coef(0, 0), c.want_a) << c.what;
    }
    EXPECT_DOUBLE_EQ(t.rhs[0], c.want_b) << c.what;
    EXPECT_DOUBLE_EQ(t.h.get()->rhs[0], c.want_b) << c.what;
    EXPECT_EQ(t.s.row_change_count - changes, c.result != 0 ? 1 : 0) << c.what;
    t.expect_sums_exact();
  }
}

// Every integer point keeps its verdict: each point of the box is tested
// against the row before and after.
TEST(StrengthenRows, GeneralIntegerRowsKeepTheirPoints) {
  struct Case {
    char type;
    double a;
    double b;
  };
  const Case cases[] = {{'L', -7, 3}, {'L', 6, 20}, {'G', 9, 4}, {'G', -4, -10}, {'L', -2, -1}};
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{-1, 3, 1, 'I'}, Col{0, 6, 1, 'C'}};
    lp.rows = {Row{c.type, c.b, {{0, c.a}, {1, 1}}}};
    State t(lp);
    t.strengthen();
    const double na = std::isnan(t.row_copy(0, 0)) ? 0.0 : t.row_copy(0, 0);
    const double nb = t.rhs[0];
    for (int x = -1; x <= 3; ++x)
      for (double y : {0.0, 0.5, 1.0, 2.5, 4.0, 6.0}) {
        const double before = c.a * x + y - c.b, after = na * x + y - nb;
        const bool ok_before = c.type == 'L' ? before <= 1e-9 : before >= -1e-9;
        const bool ok_after = c.type == 'L' ? after <= 1e-9 : after >= -1e-9;
        EXPECT_EQ(ok_before, ok_after) << c.type << " " << c.a << " x=" << x << " y=" << y;
      }
    t.expect_sums_exact();
  }
}

// x is 0 when y is 0 and in [1, 5] when y is 1 (rows 0 and 1: x - y >= 0,
// x - 5y <= 0); row 2 is the row strengthened.
TEST(StrengthenRows, SwitchedColumns) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> row;  // over x 0, y 1, z 2
    char type;
    double b;
    double z_low, z_up;
    double want_x, want_y, want_b;
  };
  const Case cases[] = {
      {"3x + z >= 2: x's coefficient becomes 2", {{0, 3}, {2, 1}}, 'G', 2, 0, 1, 2, NAN, 2},
      {"x + 2y + z >= 1, z in [2, 4]: y's becomes 3, b 2", {{0, 1}, {1, 2}, {2, 1}}, 'G', 1, 2,
       4, 1, 3, 2},
      {"-3x + z <= -2: x's coefficient becomes -2", {{0, -3}, {2, 1}}, 'L', -2, -5, 0, -2, NAN,
       -2},
      {"E row: kept", {{0, 3}, {2, 1}}, 'E', 2, 0, 1, 3, NAN, 2},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 5, 1, 'C'}, Col{0, 1, 1, 'B'}, Col{c.z_low, c.z_up, 1, 'C'}};
    lp.rows = {Row{'G', 0, {{0, 1}, {1, -1}}}, Row{'L', 0, {{0, 1}, {1, -5}}},
               Row{c.type, c.b, c.row}};
    State t(lp);
    SemicontPair pair{1, 0, 0, 1, 1.0};
    t.s.semicont.pairs = &pair;
    t.s.semicont.count = 1;
    const int32_t r =
        bandb_strengthen_switch_rows(&t.s, t.s.col_lower, t.s.col_upper, t.rhs.data());
    t.s.semicont.pairs = nullptr;
    t.s.semicont.count = 0;
    EXPECT_EQ(r, c.type == 'E' ? 0 : 1) << c.what;
    EXPECT_DOUBLE_EQ(t.row_copy(2, 0), c.want_x) << c.what;
    EXPECT_DOUBLE_EQ(t.model_coef(2, 0), c.want_x) << c.what;
    if (!std::isnan(c.want_y)) {
      EXPECT_DOUBLE_EQ(t.model_coef(2, 1), c.want_y) << c.what;
    }
    EXPECT_DOUBLE_EQ(t.h.get()->rhs[2], c.want_b) << c.what;
    t.expect_sums_exact();
  }
}

}  // namespace
