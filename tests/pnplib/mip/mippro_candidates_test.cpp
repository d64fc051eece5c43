// Which columns probing takes and in what order, and where a probe splits a
// column's range.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// The int32 extremes stand for a missing bound, not for values a split may reach.
constexpr int32_t kInf = INT_MAX, kMinusInf = INT_MIN;

// A split down | up cuts [lo, hi] into [lo, down] and [up, hi] with no integer lost or shared
// between the two.
struct SplitCase {
  const char* name;
  int32_t lo, hi;
  int binary;
  // s is the step width and goes both ways: a width the range cannot hold, such as 16 on [0, 10],
  // comes back as 1 in s_after.
  int32_t round, s;
  bool second;  // the probe at the other end of the range
  // Expected (a split of 0 | 0 with ok false: none).
  bool ok;
  int32_t down, up, s_after;
};

TEST(ProbeSplit, Table) {
  // With finite bounds and a round above 0, the width counts from one end: from below up = lo + s
  // (0 + 4 gives 3 | 4), from above down = hi - s (10 - 4 gives 6 | 7). The first probe starts
  // from below in odd rounds and from above in even ones; the second takes the other end.
  const std::vector<SplitCase> cases = {
      {"a binary splits at 0 | 1", 0, 1, 1, 3, 5, false, true, 0, 1, 5},
      {"round 0 halves [0, 10]", 0, 10, 0, 0, 1, false, true, 4, 5, 1},
      {"after it the other end of [0, 10]", 0, 10, 0, 0, 1, true, true, 9, 10, 1},
      {"an odd round steps up by the width", 0, 10, 0, 1, 4, false, true, 3, 4, 4},
      {"a width beyond the range falls back to 1", 0, 10, 0, 1, 16, false, true, 0, 1, 1},
      {"an even round steps down by the width", 0, 10, 0, 2, 4, false, true, 6, 7, 4},
      {"an even round's width beyond the range: the top", 0, 10, 0, 2, 16, false, true, 9, 10,
       1},
      {"the second probe of an even round steps up", 0, 10, 0, 2, 4, true, true, 3, 4, 4},
      {"the second probe of an odd round steps down", 0, 10, 0, 1, 4, true, true, 6, 7, 4},
      {"range 2 rounds its half up to 1", 3, 5, 0, 0, 1, false, true, 3, 4, 1},
      {"no upper bound: just above the lower bound", 3, kInf, 0, 0, 1, false, true, 3, 4, 1},
      {"no upper bound, second probe: at 10000", 3, kInf, 0, 0, 1, true, true, 9999, 10000, 1},
      {"a lower bound beyond 10000 is never crossed outward", 20000, kInf, 0, 0, 1, true, true,
       20000, 20001, 1},
      {"a lower bound of 10000 is never crossed outward", 10000, kInf, 0, 1, 1, true, true,
       10000, 10001, 1},
      {"no lower bound: just below the upper bound", kMinusInf, 5, 0, 0, 2, false, true, 3, 4,
       2},
      {"no lower bound: no second probe", kMinusInf, 5, 0, 0, 1, true, false, 0, 0, 1},
      {"free: 0 | 1", kMinusInf, kInf, 0, 0, 1, false, true, 0, 1, 1},
      {"a fixed column has no split", 5, 5, 0, 0, 1, false, false, 0, 0, 1},
      {"a split into the infinite range is none", 2147483644, kInf, 0, 0, 1, false, false, 0,
       0, 1},
      {"a range beyond 32 bits halves without overflow", -2000000000, 2000000000, 0, 0, 1,
       false, true, -1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t s = c.s, down = 0, up = 0;
    const int ok = c.second ? probe_second_split(c.lo, c.hi, c.round, &s, &down, &up)
                            : probe_first_split(c.lo, c.hi, c.binary, c.round, &s, &down, &up);
    ASSERT_EQ(ok != 0, c.ok);
    // Checked before the skip below, so the width is pinned for ranges without a split too.
    EXPECT_EQ(s, c.s_after);
    if (!c.ok) continue;
    EXPECT_EQ(down, c.down);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(up, down + 1);
  }
}

TEST(ProbeSplit, RangeIsSixtyFourBitWithInfinities) {
  // These bounds lie just inside the int32 limits, yet the range counts as infinite: INT64_MAX,
  // not the difference 4294967292. In the split table, likewise, 2147483644 without an upper bound
  // gets no split, as up would be 2147483645.
  EXPECT_EQ(probe_int_range(kMinusInf + 1, kInf - 2), INT64_MAX);
  EXPECT_EQ(probe_int_range(-2000000000, 2000000000), 4000000000LL);
  EXPECT_EQ(probe_int_range(3, 3), 0);
}

// Rows: 0 equality over x0, x1, x2; 1 less-or-equal over x0, x2, x3;
// 2 less-or-equal over x5 alone. x0, x1, x4 binaries (x4 in no row), x2 in
// [0, 5], x3 in [0, 2000], x5 in [0, +inf).
WorkLp candidate_lp() {
  // Rows times range is 2 * 5 = 10 for x2 and 1 * 2000 for x3, while x5 has no real upper bound,
  // hence the order 2, 3, 5 after the binaries.
  return WorkLp{1,
                "ELL",
                {1, 10, 7},
                {Col{0, 0, 1, {{0, 1}, {1, 1}}}, Col{0, 0, 1, {{0, 1}}},
                 Col{0, 0, 5, {{0, 1}, {1, 1}}}, Col{0, 0, 2000, {{1, 1}}}, Col{0, 0, 1, {}},
                 Col{0, 0, 1e30, {{2, 1}}}}};
}

struct CandidateCase {
  const char* name;
  std::vector<int32_t> ints;
  int restricted;
  std::vector<int32_t> flagged;  // columns counted as binary
  int32_t dropped_row;           // -1 none
  int32_t huge_col;              // its row count set to 3 000 000; -1 none
  std::vector<int32_t> columns;  // expected order
};

TEST(ProbeCandidates, Table) {
  const std::vector<CandidateCase> cases = {
      {"binaries by row weight, then integers by rows times range", {0, 1, 2, 3, 4, 5}, 0, {},
       -1, -1, {1, 0, 2, 3, 5}},
      {"only binaries: weighed and sorted all the same", {0, 1, 4}, 0, {}, -1, -1, {1, 0}},
      {"a removed row does not weigh; equal weights by index", {0, 1, 2, 3, 4, 5}, 0, {}, 1,
       -1, {0, 1, 2, 3, 5}},
      {"restricted: columns counted as binary stay out", {0, 1, 2, 3, 4, 5}, 1, {0}, -1, -1,
       {1, 2, 3, 5}},
      {"a key past 32 bits stays last", {0, 1, 2, 3, 4, 5}, 0, {}, -1, 3, {1, 0, 2, 5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(candidate_lp(), c.ints);
    for (int32_t j : c.flagged) m.w.col_flag[j] = 1;
    // Only the flag is set and the row's entries stay in the matrix, so the weighing has to test
    // the flag itself.
    if (c.dropped_row >= 0) m.pw.lp_.row_flags[c.dropped_row] |= BB_ROW_DROPPED;
    // 3 000 000 rows times the range 2000 is 6e9; cut to 32 bits the key would drop to 1705032704.
    // The count no longer matches the matrix, so this copy serves for the candidate call alone.
    if (c.huge_col >= 0) m.w.col_nrows[c.huge_col] = 3000000;
    // Sized for the case that each integer column is taken: two numbers per column in pairs, one
    // in list.
    std::vector<int32_t> pairs(2 * c.ints.size()), list(c.ints.size());
    const int32_t n = probe_candidates(&m.w, c.restricted, pairs.data(), list.data());
    std::vector<int32_t> got;
    // The routine returns positions in int_list, which must be mapped to columns before comparing.
    for (int32_t i = 0; i < n; ++i) got.push_back(m.w.intdata->int_list[list[i]]);
    EXPECT_EQ(got, c.columns);
  }
}

}  // namespace
