// The Lagrangian's Hessian of instruction lists whose second derivatives are
// the library's own (QV_IPARAM_NLP_AUTOHESS): registered with the control
// vector, its pattern only the pairs the rows' terms join, its values the
// multipliers' sum of the rows' Hessians as the directional routine gives
// them column by column.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/nlpsolve/coi_control.h"
#include "clib/nlpsolve/conopt3_model.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int kCols = 6;

// min sum 100 (x(i+1) - x(i)^2)^2 + (1 - x(i))^2 over six columns, with
//   x0 x1 - x2 x3 + exp(x4) >= 0          (a term subtracted)
//   -(x0 + x5)^2 - x1 <= 0                (a negated term of two columns)
//   x0 - 2 x3 <= 4                         (linear)
//   x2 / (1 + x4^2) + x5^3 = 1             (a quotient of two columns)
Lists model_lists() {
  Lists l;
  l.numbers = {100, 2, 1, 4, 3};
  Words obj;
  for (int i = 0; i + 1 < kCols; ++i) {
    obj.insert(obj.end(), {N, 0, V, i + 1, V, i, N, 1, POW, SUB, N, 1, POW, MUL});
    obj.insert(obj.end(), {N, 2, V, i, SUB, N, 1, POW, ADD});
    if (i > 0) obj.push_back(ADD);
  }
  l.objective(1, obj);
  l.row('G', {V, 0, V, 1, MUL, V, 2, V, 3, MUL, SUB, V, 4, EP_EXP, ADD});
  l.row('L', {V, 0, V, 5, ADD, N, 1, POW, NEG, V, 1, SUB});
  l.row('L', {V, 0, N, 1, V, 3, MUL, SUB, N, 3, SUB});
  l.row('E', {V, 2, N, 2, V, 4, N, 1, POW, ADD, DIV, V, 5, N, 4, POW, ADD, N, 2, SUB});
  return l;
}

class Lagrangian : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    m_ = QVcreateModel(env_, &code);
    ASSERT_EQ(QVsetModelIntParameter(m_, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m_, QV_IPARAM_NLP_AUTOHESS, 1), 0);
    const std::vector<double> lo(kCols, -10.0), up(kCols, 10.0);
    ASSERT_EQ(model_lists().load(m_, kCols, lo, up), 0);
  }
  void TearDown() override {
    QVdeleteModel(&m_);
    QVdeleteEnv(&env_);
  }
  // The rows' Hessians (0 the objective, r + 1 row r) by the directional
  // routine along unit directions, lower triangle.
  std::map<std::pair<int, int>, double> by_directions(const std::vector<double>& x,
                                                      const std::vector<double>& u) {
    std::map<std::pair<int, int>, double> h;
    std::vector<int> cols(kCols);
    for (int j = 0; j < kCols; ++j) cols[j] = j;
    for (int r = 0; r <= m_->numRows; ++r) {
      for (int b = 0; b < kCols; ++b) {
        std::vector<double> d(kCols, 0.0), out(kCols, 0.0), px = x;
        d[b] = 1.0;
        EXPECT_EQ(m_->hessFunc(m_, m_->hessData, r - 1, px.data(), d.data(), nullptr, nullptr, 1,
                               kCols, cols.data(), out.data()),
                  0);
        for (int a = b; a < kCols; ++a)
          if (out[a] != 0.0) h[{a, b}] += u[r] * out[a];
      }
    }
    return h;
  }
  QuorvEnv* env_ = nullptr;
  QuorvModel* m_ = nullptr;
};

TEST_F(Lagrangian, TermsGiveTheRowsSecondDerivativesWithTheirSparsity) {
  int* vector = nullptr;
  ASSERT_EQ(conopt3_build_control_vector(m_, &vector), 0);
  const CoiControl c = coi_load(vector);
  mem_free(vector);
  ASSERT_NE(c.lagr2d, nullptr);
  ASSERT_GT(c.num2d, 0);
  const int n = kCols, rows = m_->numRows + 1;
  int count = c.num2d, nodrv = 0;
  std::vector<int> hr(count), hc(count);
  ASSERT_EQ(c.lagr2d(nullptr, nullptr, hr.data(), hc.data(), nullptr, &nodrv, n, rows, &count, 2,
                     c.usrmem),
            0);
  ASSERT_EQ(nodrv, 0);
  std::map<std::pair<int, int>, int> slot;
  for (int k = 0; k < count; ++k) {
    const int a = std::max(hr[k], hc[k]), b = std::min(hr[k], hc[k]);
    EXPECT_TRUE(slot.emplace(std::make_pair(a, b), k).second) << a << "," << b;
  }
  // The objective's chain joins neighbours only; no row joins x1 with x4.
  EXPECT_EQ(slot.count({3, 0}), 0u);
  EXPECT_EQ(slot.count({4, 1}), 0u);
  EXPECT_EQ(slot.count({5, 0}), 1u);  // the negated square
  EXPECT_EQ(slot.count({4, 2}), 1u);  // the quotient

  const std::vector<std::vector<double>> points = {
      {-1.2, 1, -1.2, 1, -1.2, 1}, {0.3, -0.7, 2.1, 0.5, -1.4, 0.9}, {1, 1, 1, 1, 1, 1}};
  const std::vector<std::vector<double>> multipliers = {
      {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 1}, {0.5, -2, 3, 7, -1.5}};
  for (const auto& x : points) {
    for (const auto& u : multipliers) {
      std::vector<double> values(count, 0.0);
      ASSERT_EQ(c.lagr2d(x.data(), u.data(), hr.data(), hc.data(), values.data(), &nodrv, n, rows,
                         &count, 3, c.usrmem),
                0);
      ASSERT_EQ(nodrv, 0);
      const auto want = by_directions(x, u);
      for (const auto& [rc, v] : want) {
        const auto it = slot.find(rc);
        ASSERT_NE(it, slot.end()) << rc.first << "," << rc.second;
        EXPECT_NEAR(values[it->second], v, 1e-9 * (1 + std::fabs(v)))
            << rc.first << "," << rc.second;
      }
      for (const auto& [rc, k] : slot)
        if (want.count(rc) == 0) {
          EXPECT_NEAR(values[k], 0.0, 1e-12) << rc.first << "," << rc.second;
        }
    }
  }
}

}  // namespace
