// The implied-bound step on small copies: which continuous columns take the
// bounds their rows imply (linked ones, within the size limits), which only
// report them, fixing at crossing-free implied bounds, infeasible implied
// bounds, and fixed integers leaving the copy. After every step that
// succeeds the row sums kept incrementally must equal a fresh computation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kInf = 1e30;
constexpr int16_t kProbed = 0x1000;

using presolvetest::MipWork;
using presolvetest::WorkLp;

struct ImpliedCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  std::function<void(MipWork&)> setup;  // may be null
  int expected;
  int32_t report;
  std::function<void(MipWork&)> check;  // may be null
};

// x (continuous, bounds [l, u], cost 0) + y (integer in [10, 19]) in row 0
// of types "LL" or "GL" with right-hand side b, y alone in row 1: y <= cap.
// The row implies x <= b - 10 (L) or x >= b - 19 (G) and nothing for y.
WorkLp with_integer(const char* types, double b, double l, double u, double cap = 19) {
  return {1, types, {b, cap}, {{0, l, u, {{0, 1}}}, {0, 10, 19, {{0, 1}, {1, 1}}}}};
}

void probed(MipWork& m) { m.pw.lp_.col_flags[0] |= kProbed; }

// x in [0, 10] alone in x >= lo and x <= up.
WorkLp squeezed(double lo, double up) {
  return {1, "GL", {lo, up}, {{0, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 1, {}}}};
}

TEST(MipImpliedBounds, EdgeCases) {
  const std::vector<ImpliedCase> cases = {
      {"a column in continuous-only rows is never tightened",
       with_integer("LL", 60, 0, kInf), {1},
       [](MipWork& m) { m.pw.lp_.row_type[0] = RC_CONT; }, 0, 0,
       [](MipWork& m) { EXPECT_EQ(m.w.col_upper[0], kInf); }},
      {"an unlinked column only reports its implied bound", with_integer("LL", 60, 0, kInf),
       {1}, nullptr, 0, 1, [](MipWork& m) { EXPECT_EQ(m.w.col_upper[0], kInf); }},
      {"linked: implied upper bound 5e4 replaces no bound", with_integer("LL", 5e4 + 10, 0, kInf), {1},
       probed, 1, 0, [](MipWork& m) { EXPECT_NEAR(m.w.col_upper[0], 5e4, 1e-9); }},
      {"linked: implied upper bound 2e5 is too large to replace no bound",
       with_integer("LL", 2e5 + 10, 0, kInf), {1}, probed, 0, 0,
       [](MipWork& m) { EXPECT_EQ(m.w.col_upper[0], kInf); }},
      {"linked: implied lower bound -5e7 replaces no bound",
       with_integer("GL", -5e7 + 19, -kInf, kInf), {1}, probed, 1, 0,
       [](MipWork& m) { EXPECT_NEAR(m.w.col_lower[0], -5e7, 1e-6); }},
      {"linked: 9.9999 is too close to the bound 10", with_integer("LL", 19.9999, 0, 10), {1},
       probed, 0, 0, [](MipWork& m) { EXPECT_EQ(m.w.col_upper[0], 10); }},
      {"linked: 9.99 is taken", with_integer("LL", 19.99, 0, 10), {1}, probed, 1, 0,
       [](MipWork& m) { EXPECT_NEAR(m.w.col_upper[0], 9.99, 1e-12); }},
      {"implied bounds 3 and 3 + 1e-11 fix the column at their midpoint",
       squeezed(3, 3 + 1e-11), {}, nullptr, 1, 0,
       [](MipWork& m) {
         EXPECT_LT(m.w.col_nrows[0], 0);
         EXPECT_EQ(m.w.col_lower[0], (3 + (3 + 1e-11)) / 2);
       }},
      {"implied bounds 5 and 4 cross", squeezed(5, 4), {}, nullptr, -1, 0, nullptr},
      {"an integer fixed by its row leaves", with_integer("LL", 60, 0, kInf, 10), {1},
       [](MipWork& m) { m.pw.lp_.row_type[0] = RC_CONT; }, 1, 0,
       [](MipWork& m) { EXPECT_LT(m.w.col_nrows[1], 0); }},
  };
  for (const ImpliedCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    if (c.setup) c.setup(m);
    std::vector<int32_t> scratch(64);
    int32_t report = -7;
    const int r = mippre_implied_bound_step(&m.w, &m.params_, &m.pw.record_, &m.counts, nullptr,
                                            scratch.data(), &report);
    EXPECT_EQ(r, c.expected);
    if (r >= 0) {
      EXPECT_EQ(report, c.report);
      m.pw.expect_sums_fresh();
    }
    if (c.check) c.check(m);
  }
}

}  // namespace
