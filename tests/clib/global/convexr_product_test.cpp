// The relaxation of products: every row holds at every point of the box
// (integer factors at whole values), the relaxed range at the box's centre
// is narrower than the product's interval, and the McCormick rows are
// exact at the corners.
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

struct Factor {
  double lo, hi;
  char type;
};

class ConvexProduct : public loadtest::LoadFixture {
 protected:
  QuorvModel* load(const Factor& x, const Factor& y, int sense = 1) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {x.hi};
    lists.objective(sense, {V, 0, V, 1, EP_MULTIPLY});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const char types[] = {x.type, y.type, '\0'};
    const double start[] = {0.5 * (x.lo + x.hi), 0.5 * (y.lo + y.hi)};
    EXPECT_EQ(lists.load(m, 2, {x.lo, y.lo}, {x.hi, y.hi}, types, start), 0);
    return m;
  }
  static int product_column(QuorvModel* m) {
    const CodeBuffer& o = m->instr->objective;
    if (o.words[o.start[0]] != EP_PUSH_VAR) return -1;
    return o.words[o.start[0] + 1];
  }
};

const std::pair<Factor, Factor> kBoxes[] = {
    {{-1, 2, 'C'}, {-3, 1, 'C'}}, {{1, 4, 'C'}, {2, 5, 'C'}},    {{-4, -1, 'C'}, {2, 5, 'C'}},
    {{-4, -1, 'C'}, {-5, -2, 'C'}}, {{0, 3, 'C'}, {-2, 2, 'C'}}, {{0, 1, 'B'}, {-2, 3, 'C'}},
    {{0, 5, 'I'}, {-2, 3, 'C'}},  {{-3, 4, 'I'}, {1, 6, 'I'}},   {{2, 9, 'I'}, {0, 1, 'B'}},
    {{1e11, 2e11, 'C'}, {1, 3, 'C'}},
    // Integer ranges of a power of two need one digit more than their
    // logarithm: the top value must stay reachable.
    {{0, 4, 'I'}, {-2, 3, 'C'}},  {{-4.5, -1.5, 'C'}, {2, 4, 'I'}}, {{-6, 2, 'I'}, {-6, 1, 'C'}},
    {{0, 2, 'I'}, {0, 4, 'I'}},
};

std::string describe(const Factor& x, const Factor& y) {
  return std::string("x ") + x.type + " [" + std::to_string(x.lo) + ", " + std::to_string(x.hi) +
         "], y " + y.type + " [" + std::to_string(y.lo) + ", " + std::to_string(y.hi) + "]";
}

std::vector<double> samples(const Factor& f) {
  std::vector<double> v;
  for (int i = 0; i <= 4; ++i) {
    const double t = f.lo + (f.hi - f.lo) * i / 4;
    v.push_back(f.type == 'C' ? t : std::round(t));
  }
  return v;
}

TEST_F(ConvexProduct, RowsHoldAtEveryPointOfTheBox) {
  for (const auto& [x, y] : kBoxes) {
    for (const double a : samples(x)) {
      for (const double b : samples(y)) {
        QuorvModel* m = load(x, y);
        const int w = product_column(m);
        ASSERT_GE(w, 2) << describe(x, y);
        EXPECT_FALSE(solve_fixed(m, {{0, a}, {1, b}, {w, a * b}}).empty())
            << describe(x, y) << " at (" << a << ", " << b << ")";
        QVdeleteModel(&m);
      }
    }
  }
}

// At the corners the relaxation pins w to x y; at the centre of a box of
// continuous factors it allows less than the product's interval, and
// integer factors at whole values are pinned as well.
TEST_F(ConvexProduct, RelaxedRangeAtPoints) {
  for (const auto& [x, y] : kBoxes) {
    if (x.lo >= 1e10) continue;
    std::vector<std::pair<double, double>> points = {
        {x.lo, y.lo}, {x.lo, y.hi}, {x.hi, y.lo}, {x.hi, y.hi}};
    const bool continuous = x.type == 'C' && y.type == 'C';
    if (continuous) points.emplace_back(0.5 * (x.lo + x.hi), 0.5 * (y.lo + y.hi));
    for (const auto& [a, b] : points) {
      double lo = 0.0, hi = 0.0;
      for (const int sense : {1, -1}) {
        QuorvModel* m = load(x, y, sense);
        const int w = product_column(m);
        const std::vector<double> s = solve_fixed(m, {{0, a}, {1, b}});
        ASSERT_FALSE(s.empty()) << describe(x, y);
        (sense == 1 ? lo : hi) = s[static_cast<size_t>(w)];
        QVdeleteModel(&m);
      }
      const bool corner = (a == x.lo || a == x.hi) && (b == y.lo || b == y.hi);
      EXPECT_LE(lo, a * b + 1e-7) << describe(x, y) << " at " << a << ", " << b;
      EXPECT_GE(hi, a * b - 1e-7) << describe(x, y) << " at " << a << ", " << b;
      if (corner || !continuous) {
        EXPECT_NEAR(hi - lo, 0.0, 1e-6) << describe(x, y) << " at " << a << ", " << b;
      } else {
        const double c[] = {x.lo * y.lo, x.lo * y.hi, x.hi * y.lo, x.hi * y.hi};
        const double width = *std::max_element(c, c + 4) - *std::min_element(c, c + 4);
        EXPECT_LT(hi - lo, 0.9 * width) << describe(x, y);
      }
    }
  }
}

// x y on [-1, 2] x [-3, 1] at its centre (0.5, -1): the McCormick rows
// give -3.5 <= w <= 2.5.
TEST_F(ConvexProduct, McCormickAtTheCentre) {
  const struct {
    int sense;
    double expected;
  } cases[] = {{1, -3.5}, {-1, 2.5}};
  for (const auto& c : cases) {
    QuorvModel* m = load({-1, 2, 'C'}, {-3, 1, 'C'}, c.sense);
    const int w = product_column(m);
    const std::vector<double> s = solve_fixed(m, {{0, 0.5}, {1, -1.0}});
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(s[static_cast<size_t>(w)], c.expected, 1e-7);
    QVdeleteModel(&m);
  }
}

// A factor narrower than the box tolerance stands for a number only when
// its width times the other factor's magnitude stays within the
// feasibility tolerance (1e-6): x in [1, 1 + 1e-7] times y in [0, 5] moves
// the product by at most 5e-7 and x goes; times y in [0, 1000] it could
// move it by 1e-4, so x keeps its range and the product its auxiliary,
// and the true product at the far corner stays feasible.
TEST_F(ConvexProduct, NarrowFactorStandsForANumberOnlyWhenHarmless) {
  const struct {
    double yHi;
    int subout;
    bool substituted;
  } cases[] = {{5, 1, true}, {1000, 1, false}, {5, 0, false}};
  const double xHi = 1.0 + 1e-7;
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_SUBOUT_MODE, c.subout), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {c.yHi};
    lists.objective(1, {V, 0, V, 1, EP_MULTIPLY});
    lists.row('L', {V, 1, N, 0, EP_MINUS});
    const double start[] = {1.0, 0.5 * c.yHi};
    ASSERT_EQ(lists.load(m, 2, {1.0, 0.0}, {xHi, c.yHi}, nullptr, start), 0) << c.yHi;
    const int w = product_column(m);
    EXPECT_EQ(w < 0, c.substituted) << c.yHi << " subout " << c.subout;
    if (!c.substituted) {
      ASSERT_GE(w, 2);
      EXPECT_FALSE(solve_fixed(m, {{0, xHi}, {1, c.yHi}, {w, xHi * c.yHi}}).empty()) << c.yHi;
    }
    QVdeleteModel(&m);
  }
}

}  // namespace
