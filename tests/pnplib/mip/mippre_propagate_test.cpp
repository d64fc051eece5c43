// The bound pass on small copies: which tightened bounds of a continuous
// column are kept (the sign of a free column, huge entry bounds, a lower
// bound of exactly 0, integral columns) and which are given back, columns
// whose bounds meet leaving with their undo record, and the coefficient
// phase's gate. After every pass that succeeds the row sums kept
// incrementally must equal a fresh computation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::MipWork;
using presolvetest::WorkLp;

struct PropagateCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  int coe;
  std::function<void(MipWork&)> setup;  // may be null
  int expected;
  int32_t relaxed;
  std::function<void(MipWork&, int32_t coe_ran)> check;  // may be null
};

// A continuous x in [l, u] and an integer y in [0, 3] (no costs) in the rows
// x + s1 y (type t1) b1 and x + s2 y (type t2) b2.
WorkLp pair(const char* types, double b1, double b2, double s1, double s2, double l, double u) {
  return {1, types, {b1, b2}, {{0, l, u, {{0, 1}, {1, 1}}}, {0, 0, 3, {{0, s1}, {1, s2}}}}};
}

// Whether the MIP undo stack holds a fixing record of column j.
bool has_fix_record(const PresolveRecord& rec, int32_t j) {
  int32_t ic = rec.int_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(&rec, ic - 1, 0, &ni, &nr) == 0) return false;
    if (rec.int_stack[ic - 1] == POSTSOLVE_FIX_VALUE && rec.int_stack[ic - ni] == j) return true;
    ic -= ni;
  }
  return false;
}

void expect_bounds(MipWork& m, int32_t j, double lo, double up) {
  EXPECT_EQ(m.w.col_lower[j], lo);
  EXPECT_EQ(m.w.col_upper[j], up);
}

TEST(MipPropagate, KeptAndGivenBackBounds) {
  const std::vector<PropagateCase> cases = {
      {"a free column implied in [2, 5] keeps its sign only",
       pair("GL", 2, 5, -1, 1, -kInf, kInf), {1}, 0, nullptr, 1, 1,
       [](MipWork& m, int32_t) { expect_bounds(m, 0, 0, kInf); }},
      {"a free column implied in [-5, -2] keeps its sign only",
       pair("LG", -2, -5, 1, -1, -kInf, kInf), {1}, 0, nullptr, 1, 1,
       [](MipWork& m, int32_t) { expect_bounds(m, 0, -kInf, 0); }},
      {"a huge entry upper bound 1e9 is replaced by the implied 50",
       pair("LG", 50, 1, 1, -1, 0, 1e9), {1}, 0, nullptr, 1, 1,
       [](MipWork& m, int32_t) { expect_bounds(m, 0, 0, 50); }},
      {"an entry upper bound 1e7 is given back", pair("LG", 50, 1, 1, -1, 0, 1e7), {1}, 0,
       nullptr, 0, 1, [](MipWork& m, int32_t) { expect_bounds(m, 0, 0, 1e7); }},
      {"an implied lower bound of exactly 0 stays", pair("GL", 0, 10, -1, 1, -5, 10), {1}, 0,
       nullptr, 0, 1, [](MipWork& m, int32_t) { expect_bounds(m, 0, 0, 10); }},
      {"an implied lower bound of 0.5 is given back", pair("GL", 0.5, 10, -1, 1, -5, 10), {1}, 0,
       nullptr, 0, 1, [](MipWork& m, int32_t) { expect_bounds(m, 0, -5, 10); }},
      {"an integral continuous column keeps its implied bound",
       pair("GL", 0.5, 10, -1, 1, -5, 10), {1}, 0,
       [](MipWork& m) {
         static uint8_t marks[2] = {1, 1};
         m.w.col_mark = marks;
       },
       1, 0, [](MipWork& m, int32_t) { expect_bounds(m, 0, 0.5, 10); }},
      {"implied bounds that meet remove the column with its value",
       pair("LG", 2, 2, 1, -1, -kInf, kInf), {1}, 0, nullptr, 1, 0,
       [](MipWork& m, int32_t) {
         EXPECT_LT(m.w.col_nrows[0], 0);
         EXPECT_EQ(m.w.col_lower[0], 2);
         EXPECT_TRUE(has_fix_record(m.pw.record_, 0));
       }},
      {"coefficient phase: the dispatch runs when no column is fixed",
       pair("GL", 2, 5, -1, 1, -kInf, kInf), {1}, 1, nullptr, 1, 1,
       [](MipWork&, int32_t ran) { EXPECT_EQ(ran, 1); }},
      {"coefficient phase: a fixed column left in the copy stops the dispatch",
       {1,
        "GL",
        {5, 5},
        {{0, -kInf, kInf, {{0, 1}, {1, 1}}}, {0, 0, 3, {{0, -1}, {1, 1}}}, {0, 3, 3, {{0, 1}}}}},
       {1, 2}, 1, nullptr, 1, 1,
       [](MipWork& m, int32_t ran) {
         EXPECT_EQ(ran, 0);
         expect_bounds(m, 0, 0, kInf);
         EXPECT_LT(m.w.col_nrows[2], 0);
       }},
  };
  for (const PropagateCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    if (c.setup) c.setup(m);
    const size_t n = c.lp.cols.size();
    std::vector<double> dscratch(4 * n + 8);
    std::vector<int32_t> iscratch(64);
    int32_t relaxed = -7, ran = -7;
    const int r = mippre_propagate_bounds(&m.w, 0, &m.params_, dscratch.data(), &m.pw.record_, 0,
                                          &m.counts, iscratch.data(), c.coe, &relaxed, &ran, 0);
    EXPECT_EQ(r, c.expected);
    if (r >= 0) {
      EXPECT_EQ(relaxed, c.relaxed);
      m.pw.expect_sums_fresh();
    }
    if (c.check) c.check(m, ran);
  }
}

}  // namespace
