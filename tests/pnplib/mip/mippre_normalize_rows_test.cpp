// The integer-row pass: right-hand sides rounded to the gcd of integral
// rows, equalities without an integer point, and the divisions of the
// closing call (both matrix copies, the activity sums).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// Each case builds a one-row model over x and y, runs the pass once, and compares the return
// value, the row's mark, both matrix copies and the right-hand side with the expected ones. Cases
// that expect no change list the input values again, so an unwanted rewrite fails too.
TEST(MipIntegerRowPass, RoundingAndDivision) {
  struct Case {
    std::string name;
    const char* type;
    double rhs;
    std::vector<double> a;  // coefficients of x and y
    std::vector<int32_t> ints;
    // flagA alone stands for a call during the rounds, flagB alone for the closing call; only the
    // latter divides rows here.
    int flagA, flagB;
    // -1 reports infeasibility: 2x + 4y = 7 has an even left side. Dividing 2x + 4y <= 8 by 2
    // still returns 0.
    int expected;
    std::vector<double> row;
    double newRhs;
    // 1 when the row arrives with integer columns and integral coefficients; 0.5x + 0.25y gives 0
    // although it leaves as 2x + y <= 4.
    int mark;
  };
  const std::vector<Case> cases = {
      {"<= rounds down to a multiple of the gcd", "L", 7, {2, 4}, {0, 1}, 1, 0, 1, {2, 4}, 6, 1},
      {"the rounding ends the row's work in the closing call too", "L", 7, {2, 4}, {0, 1}, 0, 1,
       1, {2, 4}, 6, 1},
      {">= rounds up", "G", 7, {2, 4}, {0, 1}, 1, 0, 1, {2, 4}, 8, 1},
      {"a negative right-hand side rounds the right way", "L", -7, {2, 4}, {0, 1}, 1, 0, 1,
       {2, 4}, -8, 1},
      {"an equality without an integer point", "E", 7, {2, 4}, {0, 1}, 1, 0, -1, {2, 4}, 7, 1},
      {"the closing call divides by the gcd without counting it", "L", 8, {2, 4}, {0, 1}, 0, 1,
       0, {1, 2}, 4, 1},
      {"the rounds leave the division out", "L", 8, {2, 4}, {0, 1}, 1, 0, 0, {2, 4}, 8, 1},
      {"a real divisor makes a fractional row integral", "L", 1, {0.5, 0.25}, {0, 1}, 0, 1, 1,
       {2, 1}, 4, 0},
      {"a continuous column is no integer row", "L", 7, {2, 4}, {0}, 1, 0, 0, {2, 4}, 7, 0},
      {"a right-hand side beyond 1e8 units is not rounded", "L", 2e8 + 1, {2, 4}, {0, 1}, 1, 0, 0,
       {2, 4}, 2e8 + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m({1, c.type, {c.rhs}, {Col{0, 0, 5, {{0, c.a[0]}}}, Col{0, 0, 5, {{0, c.a[1]}}}}},
              c.ints);
    // Preset to 7, neither expected mark, so a pass that leaves the entry unwritten fails.
    std::vector<int32_t> marks(1, 7);
    EXPECT_EQ(mippre_normalize_rows(&m.w, marks.data(), &m.params_, c.flagA, c.flagB), c.expected);
    EXPECT_EQ(marks[0], c.mark);
    const BbLpData& lp = m.pw.lp_;
    for (int32_t j = 0; j < 2; ++j) {
      EXPECT_EQ(lp.row_matrix->value[lp.row_matrix->start[0] + j], c.row[j]) << "column " << j;
      // Each column has a single entry, so its start is the entry of row 0.
      EXPECT_EQ(lp.col_matrix->value[lp.col_matrix->start[j]], c.row[j]) << "column " << j;
    }
    EXPECT_EQ(m.w.row_rhs[0], c.newRhs);
    if (c.expected >= 0) {
      m.pw.expect_sums_fresh();
    }
  }
}

}  // namespace
