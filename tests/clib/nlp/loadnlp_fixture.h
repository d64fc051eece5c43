// Shared fragments of the load tests: a builder of whole models given as
// instruction lists, and readers of the LP and quadratic data a load leaves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "quorv.h"

namespace loadtest {

using Words = std::vector<int>;

constexpr int V = EP_PUSH_VAR;
constexpr int N = EP_PUSH_NUM;
constexpr int ADD = EP_PLUS;
constexpr int SUB = EP_MINUS;
constexpr int MUL = EP_MULTIPLY;
constexpr int DIV = EP_DIVIDE;
constexpr int NEG = EP_NEGATE;
constexpr int POW = EP_POWER;

// A whole model as lists: the objective's words first, then the rows'.
struct Lists {
  int sense = 1;
  Words code;
  std::vector<int> objBeg, objLen, conBeg, conLen;
  std::string conTypes;
  std::vector<double> numbers;

  Lists& objective(int s, const Words& w) {
    sense = s;
    objBeg.push_back(static_cast<int>(code.size()));
    objLen.push_back(static_cast<int>(w.size()));
    code.insert(code.end(), w.begin(), w.end());
    return *this;
  }
  Lists& row(char type, const Words& w) {
    conTypes.push_back(type);
    conBeg.push_back(static_cast<int>(code.size()));
    conLen.push_back(static_cast<int>(w.size()));
    code.insert(code.end(), w.begin(), w.end());
    return *this;
  }
  int rows() const { return static_cast<int>(conTypes.size()); }

  int load(QuorvModel* m, int n, const std::vector<double>& lo, const std::vector<double>& up,
           const char* types = nullptr, const double* x0 = nullptr) const {
    const int senses[] = {sense};
    return QVloadNLPCode(m, rows(), 1, n, static_cast<int>(numbers.size()), senses,
                         conTypes.c_str(), types, code.data(), static_cast<int>(code.size()),
                         nullptr, numbers.empty() ? nullptr : numbers.data(), x0, objBeg.data(),
                         objLen.data(), conBeg.data(), conLen.data(), lo.data(), up.data());
  }
};

// The loaded LP data with the matrix as a map (row, column) -> value.
struct LpData {
  int sense = 0;
  double objConst = 0.0;
  std::vector<double> c, b, lower, upper;
  std::string rowTypes;
  std::map<std::pair<int, int>, double> a;

  bool operator==(const LpData&) const = default;
};

inline LpData lp_data(QuorvModel* model) {
  LpData d;
  int m = 0, n = 0, nnz = 0;
  EXPECT_EQ(QVgetDimensions(model, &n, &m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            0);
  d.c.resize(n);
  d.b.resize(m);
  d.lower.resize(n);
  d.upper.resize(n);
  d.rowTypes.assign(m, ' ');
  std::vector<int> starts(n + 1), rows(nnz + 1);
  std::vector<double> values(nnz + 1);
  EXPECT_EQ(QVgetLPData(model, &d.sense, &d.objConst, d.c.data(), d.b.data(), d.rowTypes.data(),
                        starts.data(), nullptr, values.data(), rows.data(), d.lower.data(),
                        d.upper.data()),
            0);
  for (int j = 0; j < n; ++j)
    for (int k = starts[j]; k < starts[j + 1]; ++k)
      if (values[k] != 0.0) d.a[{rows[k], j}] += values[k];
  return d;
}

// Quadratic terms (row, smaller column, larger column) -> coefficient.
inline std::map<std::tuple<int, int, int>, double> qc_data(QuorvModel* model) {
  std::map<std::tuple<int, int, int>, double> q;
  const int count = model->numQcNonzeros;
  if (count == 0) return q;
  std::vector<int> rows(count), c1(count), c2(count);
  std::vector<double> v(count);
  EXPECT_EQ(QVgetQCData(model, rows.data(), c1.data(), c2.data(), v.data()), 0);
  for (int k = 0; k < count; ++k)
    q[{rows[k], std::min(c1[k], c2[k]), std::max(c1[k], c2[k])}] += v[k];
  return q;
}

// The value of row `row` (-1 the objective) of the loaded data at x, in the
// library's conventions: a row is its coefficients times x minus its
// right-hand side; a quadratic term (i, j, c) adds c·xi·xj, or c·xi²/2 when
// i = j.
inline double data_value(QuorvModel* model, int row, const std::vector<double>& x) {
  const LpData d = lp_data(model);
  double value = 0.0;
  if (row < 0) {
    value = d.objConst;
    for (size_t j = 0; j < x.size(); ++j) value += d.c[j] * x[j];
  } else {
    for (const auto& [rc, a] : d.a)
      if (rc.first == row) value += a * x[rc.second];
    value -= d.b[row];
  }
  for (const auto& [key, c] : qc_data(model)) {
    const auto [r, i, j] = key;
    if (r != row) continue;
    value += i == j ? 0.5 * c * x[i] * x[i] : c * x[i] * x[j];
  }
  return value;
}

// The value of a row's list at x through the interpreter.
inline int list_value(QuorvModel* model, int row, const std::vector<double>& x, double* value) {
  return QVexecuteInstruct(model, 1, row < 0 ? 0 : 1, row < 0 ? 0 : row, 0, 0, 0, x.data(),
                           nullptr, nullptr, value, nullptr, nullptr, nullptr);
}

class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvModel* fresh_model() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_NE(m, nullptr);
    return m;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

}  // namespace loadtest
