// The relaxation of powers: x^p over convex and concave parts, c^y, x^y
// as exp(y ln x) and a negative base with whole exponents; every row holds
// at every point of the box, and a negative power over a base range
// around 0 asks for a split at 0 instead of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;

class ConvexPower : public loadtest::LoadFixture {
 protected:
  // min (sense 1) or max of the objective over x0 (and x1), relaxed.
  QuorvModel* load(const Words& objective, const std::vector<double>& numbers,
                   const std::vector<double>& lo, const std::vector<double>& hi,
                   const char* types = nullptr, int sense = 1) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = numbers;
    lists.numbers.push_back(hi[0]);
    lists.objective(sense, objective);
    lists.row('L', {V, 0, N, static_cast<int>(lists.numbers.size()) - 1, EP_MINUS});
    std::vector<double> start;
    for (size_t i = 0; i < lo.size(); ++i) start.push_back(0.5 * (lo[i] + hi[i]));
    EXPECT_EQ(lists.load(m, static_cast<int>(lo.size()), lo, hi, types, start.data()), 0);
    return m;
  }
  static int result_column(QuorvModel* m) {
    const CodeBuffer& o = m->instr->objective;
    return o.words[o.start[0]] == EP_PUSH_VAR ? o.words[o.start[0] + 1] : -1;
  }
  static bool has_power(QuorvModel* m) {
    for (int32_t i = 0; i < m->relaxedOpCount; ++i)
      if (m->relaxedOps[i] == EP_POWER) return true;
    return false;
  }
};

// x^p with a constant exponent over boxes on either side of 0, across it
// and touching it.
TEST_F(ConvexPower, ConstantExponentRowsHoldAndTighten) {
  const struct {
    double p, lo, hi;
    bool tight;
  } cases[] = {
      {3, -2, 2, true},    {3, -2, -1, true},  {3, 1, 2, true},      {0.5, 0, 4, true},
      {0.5, -1, 4, true},  {1.5, 0, 3, true},  {-2, 0.5, 4, true},   {-2, -4, -0.5, true},
      {-3, -3, -0.5, true}, {-1, 0.5, 3, true}, {2.5, 1, 5, true},    {4, -2, 1.5, true},
  };
  for (const auto& c : cases) {
    const std::string what = "x^" + std::to_string(c.p) + " over [" + std::to_string(c.lo) +
                              ", " + std::to_string(c.hi) + "]";
    const Words words = {V, 0, N, 0, EP_POWER};
    for (int k = 0; k <= 8; ++k) {
      const double x = c.lo + (c.hi - c.lo) * k / 8;
      const double z = std::pow(x, c.p);
      if (!std::isfinite(z)) continue;
      QuorvModel* m = load(words, {c.p}, {c.lo}, {c.hi});
      // x^-1 is loaded as a quotient.
      if (c.p != -1.0) {
        EXPECT_TRUE(has_power(m)) << what;
      }
      const int w = result_column(m);
      ASSERT_GE(w, 1) << what;
      EXPECT_FALSE(solve_fixed(m, {{0, x}, {w, z}}).empty()) << what << " at " << x;
      QVdeleteModel(&m);
    }
    if (!c.tight) continue;
    const double lo = std::max(c.lo, std::fmod(c.p, 1.0) != 0.0 ? 0.0 : c.lo);
    const double mid = 0.5 * (lo + c.hi);
    double rl = 0.0, rh = 0.0;
    for (const int sense : {1, -1}) {
      QuorvModel* m = load(words, {c.p}, {c.lo}, {c.hi}, nullptr, sense);
      const int w = result_column(m);
      const std::vector<double> s = solve_fixed(m, {{0, mid}});
      ASSERT_FALSE(s.empty()) << what;
      (sense == 1 ? rl : rh) = s[static_cast<size_t>(w)];
      QVdeleteModel(&m);
    }
    double fl = INFINITY, fh = -INFINITY;
    for (int k = 0; k <= 1000; ++k) {
      const double v = std::pow(lo + (c.hi - lo) * k / 1000, c.p);
      if (!std::isfinite(v)) continue;
      fl = std::min(fl, v);
      fh = std::max(fh, v);
    }
    EXPECT_LE(rl, std::pow(mid, c.p) + 1e-7) << what;
    EXPECT_GE(rh, std::pow(mid, c.p) - 1e-7) << what;
    EXPECT_LT(rh - rl, 0.9 * (fh - fl)) << what;
  }
}

// c^y, x^y with a positive base, and a negative base whose exponent takes
// whole values only.
TEST_F(ConvexPower, VariableExponentRowsHold) {
  const struct {
    const char* what;
    Words words;
    std::vector<double> numbers, lo, hi;
    bool wholeExponent;
  } cases[] = {
      {"2^y", {N, 0, V, 0, EP_POWER}, {2.0}, {0}, {30}, false},
      {"0.5^y", {N, 0, V, 0, EP_POWER}, {0.5}, {-3}, {4}, false},
      {"x^y", {V, 0, V, 1, EP_POWER}, {}, {1, 0}, {3, 2}, false},
      {"(-2)^y", {N, 0, V, 0, EP_POWER}, {-2.0}, {1.2}, {3.5}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<double>> points = {{}};
    for (size_t i = 0; i < c.lo.size(); ++i) {
      std::vector<std::vector<double>> next;
      for (const auto& p : points)
        for (int k = 0; k <= 4; ++k) {
          double v = c.lo[i] + (c.hi[i] - c.lo[i]) * k / 4;
          if (c.wholeExponent) v = std::round(v);
          if (v < c.lo[i] || v > c.hi[i]) continue;
          next.push_back(p);
          next.back().push_back(v);
        }
      points = next;
    }
    for (const auto& p : points) {
      const double z = c.lo.size() == 2 ? std::pow(p[0], p[1]) : std::pow(c.numbers[0], p[0]);
      QuorvModel* m = load(c.words, c.numbers, c.lo, c.hi);
      const int w = result_column(m);
      ASSERT_GE(w, static_cast<int>(c.lo.size())) << c.what;
      std::vector<std::pair<int, double>> fix;
      for (size_t i = 0; i < p.size(); ++i) fix.emplace_back(static_cast<int>(i), p[i]);
      fix.emplace_back(w, z);
      EXPECT_FALSE(solve_fixed(m, fix).empty()) << c.what << " at " << p[0];
      QVdeleteModel(&m);
    }
  }
}

// x^-2 over [-1, 1] gets no rows and asks for x to be split at 0.
TEST_F(ConvexPower, NegativePowerAroundZeroAsksForASplit) {
  QuorvModel* m = load({V, 0, N, 0, EP_POWER}, {-2.0}, {-1}, {1});
  EXPECT_EQ(m->branchHintType, 3);
  EXPECT_EQ(m->branchHintVar, 0);
  EXPECT_EQ(m->branchHintPoint, 0.0);
  QVdeleteModel(&m);
}

}  // namespace
