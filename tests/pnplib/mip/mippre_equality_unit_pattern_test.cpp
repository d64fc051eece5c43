// The tolerant ceiling, and the unit-pattern rule of equality rows: when
// the pattern holds, which columns it fixes at 0; when it fails, that it
// changes nothing. Every integer point of the row before the rule must
// keep the fixed columns at their fixed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

TEST(MipCeilTolerant, Table) {
  struct Case {
    double x, d, s, t, value, diff;
  } cases[] = {
      {2.3, 1, 1, 1e-5, 3, 0.7},
      {2.000005, 1, 1, 1e-5, 2, -0.000005},  // within eps above 2
      {-2.5, 1, 1, 1e-5, -2, 0.5},
      {-2.000005, 1, 1, 1e-5, -2, 0.000005},
      {3e8, 1, 1, 1e-5, 3e8, 0},             // no rounding from 1e8 on
      {7, 2, 1, 1e-5, 4, 0.5},               // x / d
      {2.0005, 1, 1000, 1e-5, 2, -0.0005},   // eps capped at 0.001
      {2.002, 1, 1000, 1e-5, 3, 0.998},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    double v = -1;
    const double diff = mippre_ceil_tolerant(&v, c.x, c.d, c.s, c.t);
    EXPECT_EQ(v, c.value);
    EXPECT_NEAR(diff, c.diff, 1e-12);
  }
}

// The equality sum a_j x_j = b over integer columns in [0, u_j], handed to
// the rule complemented: columns with a negative coefficient read as
// y = u - x.
struct PatternCase {
  std::string name;
  std::vector<double> a;
  std::vector<double> u;
  double b;
  int expected;
  std::vector<int32_t> fixed;  // columns the rule removes
};

// Every integer point of the box on the row (within 1e-9).
std::vector<std::vector<int>> points(const PatternCase& c) {
  std::vector<std::vector<int>> out;
  std::vector<int> x(c.a.size(), 0);
  while (true) {
    double act = 0;
    for (size_t j = 0; j < x.size(); ++j) act += c.a[j] * x[j];
    if (std::fabs(act - c.b) <= 1e-9) out.push_back(x);
    size_t j = 0;
    while (j < x.size() && x[j] >= c.u[j]) x[j] = 0, ++j;
    if (j == x.size()) break;
    ++x[j];
  }
  return out;
}

TEST(MipEqualityUnitPattern, Table) {
  const std::vector<PatternCase> cases = {
      {"smallest coefficient 1 leaves the row", {1, 2}, {1, 1}, 2, 0, {}},
      {"3y1 + 4y2 = 12: 4 is no whole count of units both ways", {3, 4}, {4, 3}, 12, 0, {}},
      {"2y1 + 2y2 + 2y3 + 2.5y4 = 6: y4 overshoots", {2, 2, 2, 2.5}, {1, 1, 1, 1}, 6, 1, {3}},
      {"the same with y4 complemented: x4 stays at its upper bound", {2, 2, 2, -2.5},
       {1, 1, 1, 1}, 3.5, 1, {3}},
      {"2.5y1 + 2.5y2 = 6: no column can be used", {2.5, 2.5}, {1, 1}, 6, -1, {0, 1}},
      {"2y1 + 3.9y2 + 20y3 = 20: the small ones cannot make 10 units", {2, 3.9, 20}, {1, 1, 1},
       20, 1, {0, 1}},
      {"2y1 + 3.9y2 + 19.999y3 + 20y4 = 20: 19.999 fills no row alone", {2, 3.9, 19.999, 20},
       {1, 1, 1, 1}, 20, 1, {0, 1, 2}},
      {"2y1 + 3.9y2 + 20y3 = 20 with y1 up to 10: ten twos make 20", {2, 3.9, 20}, {10, 1, 1},
       20, 0, {}},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.a.size());
    std::vector<Col> cols;
    std::vector<int32_t> ints, idx;
    std::vector<double> val;
    double beta = c.b;
    for (int32_t j = 0; j < n; ++j) {
      cols.push_back({0, 0, c.u[j], {{0, c.a[j]}}});
      ints.push_back(j);
      idx.push_back(c.a[j] > 0 ? j : -1 - j);
      val.push_back(std::fabs(c.a[j]));
      if (c.a[j] < 0) beta -= c.a[j] * c.u[j];
    }
    MipWork m(WorkLp{1, "E", {c.b}, cols}, ints);
    std::vector<double> scratch(2 * n);
    const int r = mippre_equality_unit_pattern(&m.w, &m.params_, &m.counts, beta,
                                               &m.pw.record_, n, idx.data(), val.data(),
                                               scratch.data());
    EXPECT_EQ(r, c.expected);
    std::vector<bool> isFixed(n, false);
    for (int32_t j : c.fixed) isFixed[j] = true;
    for (int32_t j = 0; j < n; ++j) {
      SCOPED_TRACE(j);
      const double keep = c.a[j] > 0 ? 0 : c.u[j];  // the value y = 0 stands for
      if (isFixed[j]) {
        EXPECT_LT(m.w.col_nrows[j], 0);
        EXPECT_EQ(m.w.col_lower[j], keep);
        EXPECT_EQ(m.w.col_upper[j], keep);
        EXPECT_EQ(m.int_lower(j), keep);
        EXPECT_EQ(m.int_upper(j), keep);
      } else {
        EXPECT_GE(m.w.col_nrows[j], 0);
        EXPECT_EQ(m.w.col_lower[j], 0);
        EXPECT_EQ(m.w.col_upper[j], c.u[j]);
      }
    }
    // No point of the row is lost.
    for (const std::vector<int>& x : points(c))
      for (int32_t j : c.fixed) EXPECT_EQ(x[j], c.a[j] > 0 ? 0 : c.u[j]) << "column " << j;
  }
}

}  // namespace
