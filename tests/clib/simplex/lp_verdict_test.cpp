// Infeasibility verdicts of the simplex methods on seeded models with big-M
// and tiny coefficients side by side. Each model has a point strictly
// inside every row (slack at least 0.5), so "infeasible" is always wrong;
// its twin gets a row that contradicts a copy of its first row, so anything
// but "infeasible" is wrong there. With the objective's part of a reduced
// cost outweighing the bigM-scaled infeasibility part, the primal method
// used to stop on a basis that could still lower the infeasibility.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "quorv.h"

namespace {

constexpr double INF = QV_INFINITY;

// The SplitMix64 generator: a fixed step on a 64-bit state, then a mix of that state. A seed
// therefore fixes its model without relying on a standard library's distributions, and a failing
// seed can be solved again alone.
class Draw {
 public:
  explicit Draw(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The top 53 bits times 2^-53 give a fraction in [0, 1) that a double holds exactly, which is
  // then stretched to the range from a to b.
  double real(double a, double b) { return a + (b - a) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Both ends are included and a <= b is required: whole(3, 14) takes the remainder by 12 and
  // yields 3 to 14.
  int whole(int a, int b) { return a + static_cast<int>(next() % static_cast<uint64_t>(b - a + 1)); }

 private:
  uint64_t s_;
};

// Rows are dense here, one vector of n entries each; solve() turns them into sparse columns.
struct Model {
  int m = 0, n = 0;
  std::vector<double> c, b, lower, upper;
  std::string types;
  std::vector<std::vector<double>> rows;
};

// Picks the point x first and then places each right-hand side around the row's activity at x, so
// x stays feasible by construction. The contradict branch draws nothing, so both calls with one
// seed share the same columns and differ only in the first row and the one appended.
Model big_m_model(uint64_t seed, bool contradict) {
  Draw d(seed);
  Model md;
  md.n = d.whole(3, 14);
  md.m = d.whole(2, 16);
  std::vector<double> x(md.n);
  for (int j = 0; j < md.n; ++j) {
    switch (d.whole(0, 3)) {
      case 0:  // a switch: 0, 1 or between
        md.lower.push_back(0), md.upper.push_back(1);
        x[j] = d.whole(0, 2) == 0 ? d.real(0, 1) : d.whole(0, 1);
        break;
      case 1:
        md.lower.push_back(-d.real(0, 10)), md.upper.push_back(d.real(0, 10));
        x[j] = d.real(md.lower[j], md.upper[j]);
        break;
      case 2:
        md.lower.push_back(0), md.upper.push_back(INF);
        x[j] = d.whole(0, 1) == 0 ? 0 : d.real(0, 20);
        break;
      default:
        md.lower.push_back(-INF), md.upper.push_back(INF);
        x[j] = d.real(-5, 5);
        break;
    }
    md.c.push_back(d.whole(0, 4) == 0 ? 0 : d.real(-10, 10));
  }
  const double big = std::pow(10.0, d.whole(3, 7)), tiny = std::pow(10.0, -d.whole(4, 7));
  for (int i = 0; i < md.m; ++i) {
    std::vector<double> a(md.n, 0.0);
    double act = 0;
    for (int j = 0; j < md.n; ++j) {
      // About two entries in three stay zero. Of the rest, one in six is big, one in six tiny, and
      // the others are integers from -5 to 5, where a rounded 0 is dropped later by solve().
      if (d.whole(0, 2) != 0) continue;
      const int k = d.whole(0, 5);
      const double sign = d.whole(0, 1) == 0 ? 1 : -1;
      a[j] = k == 0 ? sign * big : k == 1 ? sign * tiny : std::round(d.real(-5, 5));
      act += a[j] * x[j];
    }
    const char type = d.whole(0, 1) == 0 ? 'L' : 'G';
    const double slack = d.real(0.5, 3);
    md.rows.push_back(a);
    md.types.push_back(type);
    // The slack goes on the side the row type allows: with act = 4 and slack = 1, an L row gets 5
    // and a G row 3.
    md.b.push_back(type == 'L' ? act + slack : act - slack);
  }
  if (contradict) {
    std::vector<double>& first = md.rows[0];
    bool any = false;
    for (double a : first) any = any || a != 0;
    // An empty row would contradict itself as 0 >= 1.5; one entry makes it a conflict between two
    // rows. The activity is summed afresh below because this entry can change it.
    if (!any) first[0] = 1;
    double act = 0;
    for (int j = 0; j < md.n; ++j) act += first[j] * x[j];
    md.types[0] = 'L';
    // x still meets this row, but the copy below asks for at least act + 1.5, which leaves a gap
    // of 1 that no point can bridge.
    md.b[0] = act + 0.5;
    // The push may reallocate rows and leave first dangling, so nothing after it may use first.
    md.rows.push_back(first);
    md.types.push_back('G');
    md.b.push_back(act + 1.5);
    ++md.m;
  }
  return md;
}

// Solves with the given method; the model status, or -rc on an error.
int solve(const Model& md, int method) {
  // Column j's entries lie from begin[j] up to begin[j + 1], so begin starts with a 0 and ends
  // with n + 1 values; an empty column repeats the previous offset.
  std::vector<int> begin(1, 0), index;
  std::vector<double> value;
  for (int j = 0; j < md.n; ++j) {
    for (int i = 0; i < md.m; ++i) {
      if (md.rows[i][j] == 0) continue;
      index.push_back(i);
      value.push_back(md.rows[i][j]);
    }
    begin.push_back(static_cast<int>(index.size()));
  }
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  int rc = QVloadLPData(model, md.m, md.n, 1, 0.0, md.c.data(), md.b.data(), md.types.data(),
                        static_cast<int>(value.size()), begin.data(), nullptr, value.data(),
                        index.data(), md.lower.data(), md.upper.data());
  int status = 0;
  // No parameter is set before this call, so presolve and scaling run at the library's defaults.
  if (rc == 0) rc = QVoptimize(model, method, &status);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return rc != 0 ? -rc : status;
}

struct MethodCase {
  const char* name;
  int method;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class InfeasibilityVerdict : public ::testing::TestWithParam<MethodCase> {};

TEST_P(InfeasibilityVerdict, OnlyModelsWithoutPointsAreCalledInfeasible) {
  // Seeds are collected rather than asserted one by one, so a failure reports both the first bad
  // seed and how many there are.
  std::vector<uint64_t> wrong, missed;
  for (uint64_t seed = 1; seed <= 6000; ++seed) {
    const int feasible = solve(big_m_model(seed, false), GetParam().method);
    if (feasible == QV_STATUS_INFEASIBLE) wrong.push_back(seed);
    const int contradicted = solve(big_m_model(seed, true), GetParam().method);
    // The combined verdict is accepted too, since it does not claim that the model has a point.
    if (contradicted != QV_STATUS_INFEASIBLE && contradicted != QV_STATUS_INFEASIBLE_OR_UNBOUNDED)
      missed.push_back(seed);
  }
  EXPECT_TRUE(wrong.empty()) << "feasible models called infeasible, first seed "
                             << (wrong.empty() ? 0 : wrong[0]) << " of " << wrong.size();
  EXPECT_TRUE(missed.empty()) << "contradicted models not called infeasible, first seed "
                              << (missed.empty() ? 0 : missed[0]) << " of " << missed.size();
}

INSTANTIATE_TEST_SUITE_P(Methods, InfeasibilityVerdict,
                         ::testing::Values(MethodCase{"primal", 1}, MethodCase{"dual", 2},
                                           MethodCase{"choice", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
