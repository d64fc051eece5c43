// Integer equality tightening: which rows are read, the two-term
// divisibility case and the general rounding case, and the reversed reading.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::MipWork;
using presolvetest::WorkLp;

struct EqCase {
  std::string name;
  double a, c, b;  // row a*x + c*y = b, x and y in [0, 10]
  std::vector<int32_t> ints;
  double direction;
  std::function<void(MipWork&)> setup;
  int expected;
  std::vector<double> bounds;  // x lower, x upper, y lower, y upper after the pass
};

TEST(MipIntegerEqualities, Table) {
  const std::vector<double> untouched = {0, 10, 0, 10};
  const std::vector<EqCase> cases = {
      {"3x + 5y = 8: nothing to conclude", 3, 5, 8, {0, 1}, 1, nullptr, 0, untouched},
      {"5x + 6y = 10: y cannot be positive", 5, 6, 10, {0, 1}, 1, nullptr, 1, {0, 10, 0, 0}},
      {"4x + 5y = 5: y is fixed at 1", 4, 5, 5, {0, 1}, 1, nullptr, 1, {0, 10, 1, 1}},
      {"-5x - 6y = -10 read reversed", -5, -6, -10, {0, 1}, -1, nullptr, 1, {0, 10, 0, 0}},
      {"5x + 6y = 10 read reversed: all terms complemented, nothing", 5, 6, 10, {0, 1}, -1,
       nullptr, 0, untouched},
      {"a continuous column", 5, 6, 10, {0}, 1, nullptr, 0, untouched},
      {"a fractional coefficient", 5, 2.5, 10, {0, 1}, 1, nullptr, 0, untouched},
      {"a fractional right-hand side", 5, 6, 10.5, {0, 1}, 1, nullptr, 0, untouched},
      {"a knapsack-class row", 5, 6, 10, {0, 1}, 1,
       [](MipWork& m) { m.pw.lp_.row_type[0] = RC_GUB; }, 0, untouched},
      {"right-hand side beyond 2^31", 5, 6, 3e9, {0, 1}, 1, nullptr, 0, untouched},
  };
  for (const EqCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1, "E", {c.b}, {{1, 0, 10, {{0, c.a}}}, {1, 0, 10, {{0, c.c}}}}};
    MipWork m(lp, c.ints);
    m.pw.lp_.row_type[0] = RC_UNCLASSIFIED;
    if (c.setup) c.setup(m);
    std::vector<MippreEqualityTerm> terms(4);
    EXPECT_EQ(mippre_tighten_integer_equalities(&m.w, &m.params_, c.direction, terms.data()),
              c.expected);
    EXPECT_EQ((std::vector<double>{m.w.col_lower[0], m.w.col_upper[0], m.w.col_lower[1],
                                   m.w.col_upper[1]}),
              c.bounds);
    for (int32_t j : c.ints) {
      EXPECT_EQ(m.int_lower(j), m.w.col_lower[j]);
      EXPECT_EQ(m.int_upper(j), m.w.col_upper[j]);
    }
  }
}

// Every bound the pass keeps leaves every integer solution of the row: the
// solutions of a*x + c*y = b over [0, 6]^2 are enumerated before and after.
TEST(MipIntegerEqualities, KeepsEveryIntegerSolution) {
  for (int a = 2; a <= 9; ++a)
    for (int c = 2; c <= 9; ++c)
      for (int b = 1; b <= 40; ++b)
        for (double dir : {1.0, -1.0}) {
          const WorkLp lp{1, "E", {double(b)},
                          {{1, 0, 6, {{0, double(a)}}}, {1, 0, 6, {{0, double(c)}}}}};
          MipWork m(lp, {0, 1});
          m.pw.lp_.row_type[0] = RC_UNCLASSIFIED;
          std::vector<MippreEqualityTerm> terms(4);
          mippre_tighten_integer_equalities(&m.w, &m.params_, dir, terms.data());
          for (int x = 0; x <= 6; ++x)
            for (int y = 0; y <= 6; ++y) {
              if (a * x + c * y != b) continue;
              EXPECT_TRUE(x >= m.w.col_lower[0] && x <= m.w.col_upper[0] &&
                          y >= m.w.col_lower[1] && y <= m.w.col_upper[1])
                  << a << "x + " << c << "y = " << b << " loses (" << x << ", " << y << ")";
            }
        }
}

}  // namespace
