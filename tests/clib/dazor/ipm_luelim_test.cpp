// The sparse elimination's test over the LU factor: the same vectors join,
// in the same order, as by the sparse elimination itself, with dependent
// ones (sums, multiples, empty vectors, slacks of rows already taken) among
// them, through the solves with the factor early and the kept rows of B⁻¹
// late; and the remainder of a coordinate without pivots (the form's
// right-hand side) is the elimination's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "clib/dazor/ipm_luelim.h"
#include "clib/dazor/ipm_elim.h"

namespace {

// The library's generator form, for a fixture that is the same everywhere.
struct Lcg {
  uint32_t state;
  double uniform() {
    state = state * 214013u + 2531011u;
    return static_cast<double>((state >> 16) & 0x7fff) / 32768.0;
  }
  int32_t below(int32_t n) { return static_cast<int32_t>(uniform() * n); }
};

// m rows; `free` random columns of 2 to 6 entries, then for every third of
// them a dependent one: the sum of two earlier columns, twice an earlier
// one, or an empty column.
KitLp fixture(int32_t m, int32_t free, uint32_t seed) {
  KitLp lp;
  lp.numRows = m;
  Lcg r{seed};
  std::vector<std::vector<std::pair<int32_t, double>>> cols;
  for (int32_t j = 0; j < free; ++j) {
    std::vector<std::pair<int32_t, double>> c;
    const int32_t len = 2 + r.below(5);
    while (static_cast<int32_t>(c.size()) < len) {
      const int32_t i = r.below(m);
      if (std::none_of(c.begin(), c.end(), [i](const auto& e) { return e.first == i; }))
        c.emplace_back(i, r.uniform() - 0.5);
    }
    std::sort(c.begin(), c.end());
    cols.push_back(c);
    if (j % 3 != 2) continue;
    const auto& a = cols[r.below(static_cast<int32_t>(cols.size()))];
    const auto& b = cols[r.below(static_cast<int32_t>(cols.size()))];
    std::vector<std::pair<int32_t, double>> d;
    switch (j % 9) {
      case 2: {
        std::vector<double> dense(m, 0.0);
        for (const auto& [i, v] : a) dense[i] += v;
        for (const auto& [i, v] : b) dense[i] += v;
        for (int32_t i = 0; i < m; ++i)
          if (dense[i] != 0.0) d.emplace_back(i, dense[i]);
        break;
      }
      case 5:
        for (const auto& [i, v] : a) d.emplace_back(i, 2.0 * v);
        break;
      default:
        break;
    }
    cols.push_back(d);
  }
  lp.numCols = static_cast<int32_t>(cols.size());
  lp.colBegin.push_back(0);
  for (const auto& c : cols) {
    for (const auto& [i, v] : c) {
      lp.rowIdx.push_back(i);
      lp.val.push_back(v);
    }
    lp.colBegin.push_back(static_cast<int64_t>(lp.rowIdx.size()));
  }
  return lp;
}

TEST(IpmLuElimination, TakesTheColumnsTheEliminationTakes) {
  const struct {
    int32_t m, free;
    uint32_t seed;
  } cases[] = {{12, 20, 3}, {40, 90, 5}, {150, 400, 7}};
  constexpr double kShare = 1e-7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m);
    const KitLp lp = fixture(c.m, c.free, c.seed);
    const int32_t n = lp.numCols, m = lp.numRows;
    // Columns and slacks in a shuffled order, as the scores would give them.
    std::vector<int32_t> order(static_cast<size_t>(n) + m);
    for (int32_t v = 0; v < n + m; ++v) order[v] = v;
    Lcg r{c.seed + 100};
    for (int32_t k = n + m - 1; k > 0; --k) std::swap(order[k], order[r.below(k + 1)]);

    IpmElimination elim(m, m, kShare);
    IpmLuElimination builder(m, m, kShare, n, lp.colBegin.data(), lp.rowIdx.data(),
                             lp.val.data());
    int32_t offers = 0, rejected = 0;
    for (int32_t v : order) {
      if (elim.pivots() == m) break;
      std::vector<int32_t> rows;
      std::vector<double> vals;
      ipm_variable_entries(lp, v, &rows, &vals);
      const bool want = elim.offer(rows, vals);
      const int got = builder.offer(v);
      ASSERT_GE(got, 0);
      EXPECT_EQ(got == 1, want) << "variable " << v << " at offer " << offers;
      ++offers;
      if (!want) ++rejected;
    }
    EXPECT_EQ(builder.pivots(), m);
    EXPECT_GT(rejected, 0);
  }
}

// Equations over the columns with the right-hand side as a last coordinate
// that takes no pivot, as the form offers them: a dependent equation's
// right-hand side remainder tells a consistent one (zero) from one that is
// not.
TEST(IpmLuElimination, KeepsTheRightHandSideRemainder) {
  const struct {
    int32_t m, free;
    uint32_t seed;
  } cases[] = {{15, 10, 11}, {60, 45, 13}};
  constexpr double kShare = 1e-9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m);
    // The fixture's columns serve as equations over c.m columns; each one
    // gets a right-hand side, and the dependent ones the matching
    // combination, every second of them off by one.
    const KitLp lp = fixture(c.m, c.free, c.seed);
    const int32_t n = c.m, count = lp.numCols;
    std::vector<int64_t> begin{0};
    std::vector<int32_t> coords;
    std::vector<double> vals;
    Lcg r{c.seed};
    for (int32_t k = 0; k < count; ++k) {
      for (int64_t e = lp.colBegin[k]; e < lp.colBegin[k + 1]; ++e) {
        coords.push_back(lp.rowIdx[e]);
        vals.push_back(lp.val[e]);
      }
      coords.push_back(n);
      vals.push_back(k % 2 == 0 ? 1.0 + r.uniform() : 0.0);
      begin.push_back(static_cast<int64_t>(coords.size()));
    }
    IpmElimination elim(n + 1, n, kShare);
    IpmLuElimination byLu(n + 1, n, kShare, count, begin.data(), coords.data(), vals.data());
    int32_t dependent = 0, inconsistent = 0;
    for (int32_t k = 0; k < count; ++k) {
      const std::vector<int32_t> ck(coords.begin() + begin[k], coords.begin() + begin[k + 1]);
      const std::vector<double> vk(vals.begin() + begin[k], vals.begin() + begin[k + 1]);
      const bool want = elim.offer(ck, vk);
      const int got = byLu.offer(k);
      ASSERT_GE(got, 0);
      ASSERT_EQ(got == 1, want) << "equation " << k;
      if (want) continue;
      ++dependent;
      const double rest = elim.remainder(n);
      EXPECT_NEAR(byLu.remainder(n), rest, 1e-12 * (1.0 + std::fabs(rest))) << "equation " << k;
      if (std::fabs(rest) > 1e-9) ++inconsistent;
    }
    EXPECT_GT(dependent, inconsistent);
    EXPECT_GT(inconsistent, 0);
  }
}

}  // namespace
