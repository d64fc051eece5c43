// The fixed-variable solver on plain functions of one variable: rounding,
// the root search and its uniqueness probes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/analyze/secslv.h"

namespace telvar {
namespace {

TEST(Rounding, TableOfValues) {
  struct Case {
    double x, up, down, nearest;
  };
  const Case cases[] = {
      {2.0, 2.0, 2.0, 2.0},
      {-2.5, -2.0, -3.0, -3.0},
      {2.5, 3.0, 2.0, 3.0},
      {1e12, 2147483640.0, 2147483640.0, 2147483640.0},
      {-1e12, -2147483640.0, -2147483640.0, -2147483640.0},
      {2147483640.5, 2147483640.0, 2147483640.0, 2147483640.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(ROUNDUP(c.x), c.up);
    EXPECT_EQ(ROUNDDOWN(c.x), c.down);
    EXPECT_EQ(NEARESTINT(c.x), c.nearest);
  }
}

TEST(Secslv, TolerancesAreTheWidenedSinglePrecisionValues) {
  EXPECT_EQ(kSolveTiny, 9.99999983775159e-18);
  EXPECT_EQ(kSolveSmall, 9.9999998245167e-15);
  EXPECT_EQ(kRowTolerance, 9.999999960041972e-13);
  EXPECT_EQ(kSolveSeparation, 1e-11);
  EXPECT_EQ(kSolveNudge, 0.009999999776482582);
  EXPECT_EQ(kSolveStretch, 1.100000023841858);
  EXPECT_EQ(kSolveAuxStep, 9.999999974752427e-07);
}

// A row of one variable with every evaluation point recorded. A function
// that returns NaN stands for an evaluation that fails (status 5).
struct Row {
  explicit Row(std::function<double(double)> fn) : f(std::move(fn)) {}
  std::function<double(double)> f;
  std::vector<double> points;
  std::vector<std::string> lines;

  SecslvOutput solve(SecslvInput in) {
    RowEvaluator eval = [this](double x, double &value, double &aux) -> int32_t {
      points.push_back(x);
      const double v = f(x);
      if (std::isnan(v)) {
        value = 0.0;
        return 5;
      }
      value = v;
      aux = v;
      return 0;
    };
    return secslvSolve(in, eval, [this](const std::string &s) { lines.push_back(s); });
  }
};

SecslvInput freeVariable(double start) {
  SecslvInput in;
  in.lower = 0.0;
  in.upper = -1e307;  // the pair that marks a free variable
  in.value = start;
  return in;
}

TEST(Secslv, SolvesRowsAndJudgesUniqueness) {
  struct Case {
    const char *what;
    std::function<double(double)> f;
    double start;
    bool integer;
    int32_t result;
    double root;  // NaN: any root with |f| within the row tolerance
  };
  const double any = std::nan("");
  const Case cases[] = {
      {"X*X = 4 gives one of +-2, unique nearby", [](double x) { return x * x - 4; }, 1.0, false, 0, any},
      {"a row satisfied for every X", [](double) { return 0.0; }, 1.0, false, -1, 1.0},
      {"the same for an integer variable", [](double) { return 0.0; }, 3.0, true, -1, 3.0},
      {"a monotone cubic from the far side", [](double x) { return x * x * x + x - 10; }, 0.0, false, 0, any},
      {"X = 5 through the root search", [](double x) { return x - 5; }, 0.0, false, 0, 5.0},
      {"5 = X through the direct trial", [](double x) { return 5 - x; }, 0.0, false, 0, 5.0},
      {"an integer variable with root 2.5", [](double x) { return 2 * x - 5; }, 0.0, true, 1, any},
      {"an integer variable with root 3", [](double x) { return 2 * x - 6; }, 0.0, true, 0, 3.0},
      // No double makes 0.6 * X - 2.4 exactly 0 (4.4e-16 at X = 4): the
      // row holds there within the row tolerance, which ends the search.
      {"0.6*X = 2.4 from the engine's start value", [](double x) { return 0.6 * x - 2.4; },
       1.23456788, false, 0, 4.0},
      {"the same for an integer variable", [](double x) { return 0.6 * x - 2.4; }, 0.0, true, 0, 4.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Row row{c.f};
    SecslvInput in = freeVariable(c.start);
    in.integer = c.integer;
    const SecslvOutput out = row.solve(in);
    EXPECT_EQ(out.result, c.result);
    EXPECT_TRUE(out.evaluated);
    EXPECT_EQ(out.evalErrors, 0);
    if (c.result != 1) {
      EXPECT_LE(std::fabs(out.f), kRowTolerance);
      EXPECT_EQ(out.f, c.f(out.x));
      if (!std::isnan(c.root)) {
        EXPECT_NEAR(out.x, c.root, 1e-12);
      }
    }
  }
}

TEST(Secslv, DirectTrialSolvesAnExplicitDefinitionAtOnce) {
  // 5 = X compiles to 5 - X: at X = 0 the row gives 5, which solves it.
  // X = 5 compiles to X - 5: the trial point -5 fails and the root search
  // takes over.
  Row given{[](double x) { return 5 - x; }};
  ASSERT_EQ(given.solve(freeVariable(0.0)).result, 0);
  ASSERT_GE(given.points.size(), 3u);
  EXPECT_EQ((std::vector<double>{given.points[0], given.points[1], given.points[2]}),
            (std::vector<double>{0.0, 0.0, 5.0}));
  // Then the uniqueness probes at 5.5 and 5 / 1.1, of which the first decides.
  EXPECT_EQ(given.points.size(), 4u);

  Row defined{[](double x) { return x - 5; }};
  const SecslvOutput out = defined.solve(freeVariable(0.0));
  EXPECT_EQ(out.result, 0);
  EXPECT_GT(defined.points.size(), 4u);
  EXPECT_EQ(defined.points[2], -5.0);
}

TEST(Secslv, BoundsThatCrossAfterRoundingRunNothing) {
  Row row{[](double x) { return x - 0.6; }};
  SecslvInput in;
  in.lower = 0.5;
  in.upper = 0.7;
  in.integer = true;
  in.value = 0.6;
  in.rowValue = 42.0;
  const SecslvOutput out = row.solve(in);
  EXPECT_EQ(out.result, 1);
  EXPECT_FALSE(out.evaluated);
  EXPECT_TRUE(row.points.empty());
  EXPECT_EQ(out.x, 0.6);
  EXPECT_EQ(out.f, 42.0);
}

TEST(Secslv, StaysWithinBoundsAndCountsFailedEvaluations) {
  // log(X) = 1 from X = 1: the direct trial at 0 meets the undefined
  // logarithm, which is counted; the search then finds e inside the bounds.
  Row row{[](double x) { return x > 0 ? std::log(x) - 1 : std::nan(""); }};
  SecslvInput in;
  in.lower = 0.0;
  in.upper = 100.0;
  in.value = 1.0;
  const SecslvOutput out = row.solve(in);
  EXPECT_EQ(out.result, 0);
  EXPECT_NEAR(out.x, std::exp(1.0), 1e-9);
  EXPECT_EQ(out.evalErrors, 1);  // only the direct trial at 0 fails
}

// A root on a bound: the steps beyond the bound are invalid points, around
// which the finder would circle until its steps ran out; the first step past
// a bound tries the bound itself.
TEST(Secslv, FindsARootOnEitherBound) {
  struct Case {
    const char *what;
    std::function<double(double)> f;
    double root;
  };
  const Case cases[] = {
      {"6*X = 6 on the lower bound", [](double x) { return 6 * x - 6; }, 1.0},
      {"6*X = 12 on the upper bound", [](double x) { return 6 * x - 12; }, 2.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Row row{c.f};
    SecslvInput in;
    in.lower = 1.0;
    in.upper = 2.0;
    in.value = 1.23456788;
    const SecslvOutput out = row.solve(in);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.x, c.root);
  }
}

TEST(Secslv, RowWithoutRootGivesUpAfterTheSteps) {
  Row row{[](double x) { return x * x + 1; }};
  const SecslvOutput out = row.solve(freeVariable(1.0));
  EXPECT_EQ(out.result, 1);
  EXPECT_LE(row.points.size(), size_t(4 + kRooterSteps));
  EXPECT_EQ(row.points.back(), out.x);
}

TEST(Secslv, TraceLinesAtLevelThree) {
  Row row{[](double x) { return x - 5; }};
  SecslvInput in = freeVariable(0.0);
  in.traceLevel = 3;
  ASSERT_EQ(row.solve(in).result, 0);
  ASSERT_GE(row.lines.size(), 4u);
  EXPECT_EQ(row.lines[0], " AFTER ROOTER, I, X, F( X), ISFZ:");
  EXPECT_EQ(row.lines[1].substr(0, 4), "   1");
  EXPECT_EQ(row.lines[1].size(), 4u + 20 + 20 + 4);
  EXPECT_EQ(row.lines[row.lines.size() - 2], " EXIT SECSLV, NOSOLN, X, F(X):");
  EXPECT_EQ(row.lines.back().substr(0, 3), "  0");

  Row quiet{[](double x) { return x - 5; }};
  in.traceLevel = 2;
  quiet.solve(in);
  EXPECT_TRUE(quiet.lines.empty());
}

}  // namespace
}  // namespace telvar

namespace telvar {
namespace {

TEST(Secslv, OppositeSignsAtTheFirstTwoPointsBracketTheRoot) {
  // f(0) < 0 and f(0.01) > 0: the search brackets (mode 4) and converges.
  Row row{[](double x) { return std::exp(x) - 1.005; }};
  SecslvInput in = freeVariable(0.0);
  in.traceLevel = 3;
  const SecslvOutput out = row.solve(in);
  EXPECT_EQ(out.result, 0);
  EXPECT_NEAR(out.x, std::log(1.005), 1e-12);
  ASSERT_GE(row.lines.size(), 4u);
  EXPECT_EQ(row.lines[1].substr(row.lines[1].size() - 4), "   4");
}

TEST(Secslv, FailedEvaluationsAtTheStartLeadBackIntoTheValidRegion) {
  // sqrt(X) = 2 from X = -3: the start, the trial at 0 and the second point
  // cannot be evaluated; the pseudo values move the search to X = 4.
  Row row{[](double x) { return x >= 0 ? std::sqrt(x) - 2 : std::nan(""); }};
  const SecslvOutput out = row.solve(freeVariable(-3.0));
  EXPECT_EQ(out.result, 0);
  EXPECT_NEAR(out.x, 4.0, 1e-9);
  EXPECT_GE(out.evalErrors, 2);
}

}  // namespace
}  // namespace telvar
