// The Lagrangian's sparse second derivatives over instruction lists: the
// plan's pattern and the values added into it, against central differences
// of the lists' own values, also when whole-row Taylor evaluations run in
// between and at several points in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/devhescal_sparse.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int SQR = EP_SQR;
constexpr int EXP = EP_EXP;

struct Model {
  const char* name;
  std::function<Lists()> lists;
  int columns;
  std::vector<std::vector<double>> points;
};

// 100 (x1 - x0^2)^2 + (1 - x0)^2 + (x2 - x1^2)^2 + 3 x3, one slack row
// (numbers 100, 1, 3, 50).
Lists chained() {
  Lists l;
  l.numbers = {100.0, 1.0, 3.0, 50.0};
  l.objective(1, {N, 0, V, 1, V, 0, SQR, SUB, SQR, MUL, N, 1, V, 0, SUB, SQR, ADD,
                  V, 2, V, 1, SQR, SUB, SQR, ADD, N, 2, V, 3, MUL, ADD});
  l.row('L', {V, 0, V, 1, ADD, V, 2, ADD, V, 3, ADD, N, 3, SUB});
  return l;
}

// Rows whose terms share columns: min x0 x1 + exp(x1 x2) subject to
// x0 / x2 - x1^3 + 2 x3 >= -50 and x0 x1 x2 - x3^2 <= 50 (numbers 2, 3, 50).
Lists shared_columns() {
  Lists l;
  l.numbers = {2.0, 3.0, 50.0};
  l.objective(1, {V, 0, V, 1, MUL, V, 1, V, 2, MUL, EXP, ADD});
  l.row('G', {V, 0, V, 2, DIV, V, 1, N, 1, POW, SUB, N, 0, V, 3, MUL, ADD, N, 2, ADD});
  l.row('L', {V, 0, V, 1, MUL, V, 2, MUL, V, 3, SQR, SUB, N, 2, SUB});
  return l;
}

void PrintTo(const Model& c, std::ostream* os) { *os << c.name; }

class SparseHessian : public LoadFixture, public ::testing::WithParamInterface<Model> {
 protected:
  // The Lagrangian u[0] f + sum u[r + 1] g_r at x by the lists' values.
  double lagrangian(const std::vector<double>& x, const std::vector<double>& u) {
    double sum = 0.0;
    for (int r = -1; r < model_->numRows; ++r) {
      double v = 0.0;
      EXPECT_EQ(list_value(model_, r, x, &v), 0);
      sum += u[static_cast<size_t>(r + 1)] * v;
    }
    return sum;
  }
  // Central differences of the Lagrangian's values.
  double difference(std::vector<double> x, const std::vector<double>& u, int i, int j) {
    const double h = 1e-3;
    double s = 0.0;
    for (int a : {1, -1})
      for (int b : {1, -1}) {
        std::vector<double> y = x;
        y[static_cast<size_t>(i)] += a * h;
        y[static_cast<size_t>(j)] += b * h;
        s += a * b * lagrangian(y, u);
      }
    return s / (4 * h * h);
  }
};

TEST_P(SparseHessian, PatternAndValuesMatchDifferencesAtEveryPoint) {
  const Model& c = GetParam();
  const Lists l = c.lists();
  const std::vector<double> lo(static_cast<size_t>(c.columns), -10.0);
  const std::vector<double> up(static_cast<size_t>(c.columns), 10.0);
  ASSERT_EQ(l.load(model_, c.columns, lo, up), 0);
  std::vector<int32_t> plan;
  ASSERT_EQ(devhescal_sparse_plan(model_, &plan), 0);
  const int32_t entries = devhescal_sparse_entries(plan.data());
  ASSERT_GT(entries, 0);
  std::map<std::pair<int, int>, int> slot;
  for (int k = 0; k < entries; ++k) {
    const int r = plan[static_cast<size_t>(2 + 2 * k)], s = plan[static_cast<size_t>(3 + 2 * k)];
    ASSERT_GE(r, s);
    slot[{r, s}] = k;
  }
  // Multipliers that change from point to point, one of them zero.
  int round = 0;
  for (const std::vector<double>& x : c.points) {
    SCOPED_TRACE(round);
    std::vector<double> u(static_cast<size_t>(model_->numRows) + 1);
    for (size_t k = 0; k < u.size(); ++k) u[k] = (k + round) % 3 == 2 ? 0.0 : 1.0 + 0.5 * k - round;
    ++round;
    // A whole-row second-order evaluation before the sums: the row's own
    // column numbering must not carry over into the terms' evaluations.
    ASSERT_EQ(QVexecuteInstruct(model_, 4, 0, 0, 2, 0, 0, x.data(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              0);
    std::vector<double> values(static_cast<size_t>(entries), 0.0);
    ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), values.data()), 0);
    for (int i = 0; i < c.columns; ++i)
      for (int j = 0; j <= i; ++j) {
        const double expected = difference(x, u, i, j);
        const auto it = slot.find({i, j});
        const double got = it == slot.end() ? 0.0 : values[static_cast<size_t>(it->second)];
        EXPECT_NEAR(got, expected, 1e-4 * std::max(1.0, std::fabs(expected)))
            << "entry (" << i << ", " << j << ")";
      }
    // And a whole-row evaluation after them still numbers its own columns:
    // the objective's value and Hessian agree with the differences.
    ASSERT_EQ(QVexecuteInstruct(model_, 4, 0, 0, 2, 0, 0, x.data(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              0);
    const InstructionData* d = model_->instr;
    const int32_t local = d->rowVars.count;
    const std::vector<double> objectiveOnly = [&] {
      std::vector<double> w(u.size(), 0.0);
      w[0] = 1.0;
      return w;
    }();
    for (int32_t a = 0; a < local; ++a)
      for (int32_t b = 0; b <= a; ++b) {
        const int i = d->rowVars.items[a], j = d->rowVars.items[b];
        const double h = d->tensorResult.items[dstore_hess_place(local, a, b)];
        const double expected = difference(x, objectiveOnly, std::max(i, j), std::min(i, j));
        EXPECT_NEAR(h, expected, 1e-4 * std::max(1.0, std::fabs(expected)))
            << "objective entry (" << i << ", " << j << ")";
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, SparseHessian,
    ::testing::Values(Model{"chained", chained, 4, {{-1.2, 1.0, -1.2, 0.5}, {0.3, -0.7, 2.0, 1.0},
                                                    {1.5, 2.0, -0.5, -3.0}}},
                      Model{"shared columns", shared_columns, 4,
                            {{1.0, 0.5, 2.0, -1.0}, {-0.5, 1.2, 0.8, 2.0}, {2.0, -0.3, -1.5, 0.5}}}),
    [](const ::testing::TestParamInfo<Model>& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

}  // namespace
