// Implied-integer conversion: which marked continuous columns become
// integer, over which integral range, and the shift that makes a converted
// column start at 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::MipWork;
using presolvetest::WorkLp;

// Runs the pass once per table entry on a two-column copy: x0 is integer in [0, 5], x1 is the
// continuous candidate, and both sit in one row. The table varies x1's bounds, the row type and
// the free slots. The check then reads the integer maps, the count and the undo record together,
// because a conversion must change them in step and a refusal must leave them alone.
struct ConvertCase {
  std::string name;
  const char* rowType;  // of the row x0 + x1 = 3 (or <=)
  double lo, up;        // of the marked continuous x1
  int32_t spare;        // free integer slots
  int expected;
  std::function<void(MipWork&)> check;
};

TEST(MipImpliedIntegers, ConversionTable) {
  // The bounds given here are those after the shift, so [3, 4] is checked as 0 and 1.
  auto converted = [](double lo, double up, bool binary) {
    return [=](MipWork& m) {
      EXPECT_EQ(m.w.intdata->col_to_int[1], 1);
      EXPECT_EQ(m.w.intdata->int_list[1], 1);
      EXPECT_EQ(m.w.intdata->nint, 2);
      EXPECT_EQ(m.w.col_lower[1], lo);
      EXPECT_EQ(m.w.col_upper[1], up);
      EXPECT_EQ(m.counts.int_cols, 2);
      EXPECT_EQ(m.counts.bin_cols, binary ? 1 : 0);
      EXPECT_EQ(m.w.col_flag[1], binary ? 1 : 0);
    };
  };
  auto unchanged = [](MipWork& m) {
    EXPECT_EQ(m.w.intdata->col_to_int[1], -1);
    EXPECT_EQ(m.w.intdata->nint, 1);
    EXPECT_EQ(m.pw.record_.int_count, 0);
  };
  // Substituting x1 = by + x1' takes the constant to the right-hand side: by = 3 turns 3 into 0.
  // The ASSERT keeps the index below from becoming -1.
  auto shifted = [](double by) {
    return [by](MipWork& m) {
      ASSERT_GT(m.pw.record_.int_count, 0);
      EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_SCALE_SHIFT);
      EXPECT_EQ(m.w.row_rhs[0], 3 - by);
    };
  };
  const std::vector<ConvertCase> cases = {
      {"[0, 1] beside integers in an equality becomes binary", "E", 0, 1, 1, 1,
       converted(0, 1, true)},
      // Binary only by the later recount: at conversion its bounds were 3, 4.
      {"[3, 4] becomes integer and is shifted by 3", "E", 3, 4, 1, 1,
       [&](MipWork& m) {
         converted(0, 1, false)(m);
         shifted(3)(m);
       }},
      {"a fractional lower bound rounds up: [0.3, 1.2] is fixed at 1, shifted", "E", 0.3, 1.2, 1,
       1,
       [&](MipWork& m) {
         // Rounding inwards gives ceil(0.3) = 1 and floor(1.2) = 1; the shift by 1 then leaves [0,
         // 0].
         converted(0, 0, false)(m);
         shifted(1)(m);
       }},
      {"[0.3, 0.8] holds no integer and stays", "E", 0.3, 0.8, 1, 0, unchanged},
      {"a range of 2 stays", "E", 0, 2, 1, 0, unchanged},
      {"a negative lower bound stays", "E", -0.5, 0.5, 1, 0, unchanged},
      {"only in an inequality row it stays", "L", 0, 1, 1, 0, unchanged},
      {"no free integer slot: it stays", "E", 0, 1, 0, 0, unchanged},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1, c.rowType, {3}, {{1, 0, 5, {{0, 1}}}, {1, c.lo, c.up, {{0, 1}}}}};
    MipWork m(lp, {0});
    m.counts.int_cols = 1;
    // Slot 0 holds x0; slot 1 is the room for a converted x1.
    std::vector<int32_t> intList{0, -1};
    m.w.intdata->int_list = intList.data();
    m.w.intdata->int_spare = c.spare;
    const std::vector<uint8_t> marks{1, 1};
    // Preset to -9 so that the 1 expected below, also after a refusal, must come from the pass.
    std::vector<int32_t> rowCount(1, -9);
    const int r = mippre_convert_implied_integers(&m.w, &m.params_, &m.counts, &m.pw.record_,
                                                  marks.data(), rowCount.data());
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(rowCount[0], 1);
    m.pw.expect_sums_fresh();
    c.check(m);
  }
}

}  // namespace
