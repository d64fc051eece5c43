// Coefficient tightening: one change per row, new entries placed in column
// order by one pass over the row copy, vanishing entries removed, changes
// too small ignored, free rows given a sense, the working model changed in
// step, and the row copy always equal to the model's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Five rows over five binaries: row i holds x_i (0.5 in row 0) and x_(i+2)
// when that exists; row 2 is free.
Lp five_rows() {
  Lp lp;
  for (int j = 0; j < 5; ++j) lp.cols.push_back(Col{0, 1, 1, 'B'});
  for (int i = 0; i < 5; ++i) {
    Row r{i == 2 ? 'N' : 'L', 3, {{i, i == 0 ? 0.5 : 1.0 + i}}};
    if (i + 2 < 5) r.entries.push_back({i + 2, 2.0});
    lp.rows.push_back(r);
  }
  return lp;
}

struct Coefs : bnbtest::StateFixture {
  std::vector<int32_t> row_marks, col_marks;
  Coefs() : StateFixture(five_rows(), false) {
    s.feas_tol = 1e-7;
    s.zero_tol = 1e-9;
    row_marks.assign(s.lp.nrows, 7);
    col_marks.assign(s.lp.ncols, 7);
  }
  int32_t run(std::vector<CoefChange> recs) {
    return bandb_tighten_coefficients(&s, static_cast<int32_t>(recs.size()), recs.data(),
                                      row_marks.data(), col_marks.data());
  }
  // Row i of the row copy as column -> value, in order; fails when out of order.
  std::map<int32_t, double> copy_row(int32_t i) const {
    std::map<int32_t, double> out;
    const LMatrix* R = s.lp.row_matrix;
    int32_t last = -1;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t j = R->index[q] < 0 ? ~R->index[q] : R->index[q];
      EXPECT_GT(j, last) << "row " << i;
      last = j;
      out[j] = R->value[q];
    }
    return out;
  }
  std::map<int32_t, double> model_row(int32_t i) const {
    std::map<int32_t, double> out;
    const QuorvModel* m = h.get();
    for (int32_t j = 0; j < s.lp.ncols; ++j) {
      const int32_t b = m->colStart[j];
      const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
      for (int32_t q = b; q < b + len; ++q)
        if (m->rowIndex[q] == i) out[j] = m->aValues[q];
    }
    return out;
  }
  void expect_copy_is_model() {
    for (int32_t i = 0; i < s.lp.nrows; ++i) EXPECT_EQ(copy_row(i), model_row(i)) << "row " << i;
  }
};

TEST(CoefficientTightening, RecordsTakenAndIgnored) {
  struct Case {
    const char* what;
    std::vector<CoefChange> recs;
    int32_t result;
    std::map<int32_t, double> row0;  // row 0 afterwards
    double rhs0;
    int32_t coef_changes, row_changes;
  };
  const std::map<int32_t, double> orig{{0, 0.5}, {2, 2.0}};
  const Case cases[] = {
      {"0.5 - 0.5 removes the entry", {{0, 0, -0.5, 0}}, 1, {{2, 2.0}}, 3, 1, 1},
      {"0.5 - 0.49995 leaves 5e-5: nothing, the row stays open",
       {{0, 0, -0.49995, 0}, {2, 0, 1.0, 0.5}}, 1, {{0, 0.5}, {2, 3.0}}, 3.5, 0, 1},
      {"a second record of the row is ignored", {{2, 0, 1.0, 0}, {0, 0, 1.0, 1.0}}, 1,
       {{0, 0.5}, {2, 3.0}}, 3, 0, 1},
      {"d_a 5e-5 is ignored with its rhs change", {{2, 0, 5e-5, 1.0}}, 0, orig, 3, 0, 0},
      {"rhs only, 2e-7 above feas_tol", {{2, 0, 0.0, 2e-7}}, 1, orig, 3 + 2e-7, 0, 0},
      {"rhs only, 1e-7 not above feas_tol", {{2, 0, 0.0, 1e-7}}, 0, orig, 3, 0, 0},
  };
  for (const Case& c : cases) {
    Coefs t;
    EXPECT_EQ(t.run(c.recs), c.result) << c.what;
    EXPECT_EQ(t.copy_row(0), c.row0) << c.what;
    EXPECT_DOUBLE_EQ(t.h.get()->rhs[0], c.rhs0) << c.what;
    EXPECT_EQ(t.s.coef_change_count, c.coef_changes) << c.what;
    EXPECT_EQ(t.s.row_change_count, c.row_changes) << c.what;
    t.expect_copy_is_model();
  }
}

TEST(CoefficientTightening, NewEntriesLandInColumnOrder) {
  Coefs t;
  // Rows 1, 3 and 4 take new entries, given out of row order.
  EXPECT_EQ(t.run({{4, 3, 1.5, 0}, {0, 1, -2.0, 0}, {1, 4, 0.25, 1.0}}), 1);
  EXPECT_EQ(t.copy_row(1), (std::map<int32_t, double>{{0, -2.0}, {1, 2.0}, {3, 2.0}}));
  EXPECT_EQ(t.copy_row(3), (std::map<int32_t, double>{{3, 4.0}, {4, 1.5}}));
  EXPECT_EQ(t.copy_row(4), (std::map<int32_t, double>{{1, 0.25}, {4, 5.0}}));
  EXPECT_DOUBLE_EQ(t.h.get()->rhs[4], 4.0);
  EXPECT_EQ(t.s.row_change_count, 3);
  t.expect_copy_is_model();
}

TEST(CoefficientTightening, FreeRowsSwitchingRowsAndTheEmptyList) {
  {
    Coefs t;
    EXPECT_EQ(t.run({}), 0);
    EXPECT_EQ(t.row_marks[0], 7);  // untouched
    EXPECT_EQ(t.col_marks[0], 7);
  }
  {
    Coefs t;
    ASSERT_EQ(t.h.get()->rowTypes[2], 'N');
    EXPECT_EQ(t.run({{2, 2, 1.0, 0}}), 1);
    EXPECT_EQ(t.h.get()->rowTypes[2], t.s.lp.row_sense[2] == 1 ? 'L' : 'G');
    t.expect_copy_is_model();
  }
  {
    Coefs t;
    t.s.lp.row_type[1] = RC_SWITCH;
    EXPECT_EQ(t.run({{1, 1, 1.0, 0}, {1, 1, 0.0, 1.0}}), 1);
    EXPECT_EQ(t.copy_row(1).at(1), 2.0);  // the coefficient change is refused
    EXPECT_DOUBLE_EQ(t.h.get()->rhs[1], 4.0);  // a pure rhs change is not
  }
}

}  // namespace
