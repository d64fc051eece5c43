// The MIP point measures: the rounding rule, row violations by row type,
// the rounded point's measure and the cone measure (a negative head is a
// violation even where the squares balance).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "column_lp.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

using presolvetest::Col;

// One environment and model loaded from columns, with optional type letters.
class Model {
 public:
  Model(const char* rowTypes, std::vector<double> b, std::vector<Col> cols,
        const char* colTypes = nullptr) {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    model = QVcreateModel(env_, &code);
    EXPECT_EQ(presolvetest::load_columns(model, 1, rowTypes, b, cols), 0);
    if (colTypes != nullptr) {
      EXPECT_EQ(QVloadVarType(model, colTypes), 0);
    }
  }
  ~Model() {
    QVdeleteModel(&model);
    QVdeleteEnv(&env_);
  }
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  QuorvModel* model = nullptr;

 private:
  QuorvEnv* env_ = nullptr;
};

TEST(MipPointMeasures, RoundingRule) {
  const std::vector<std::pair<double, double>> cases = {
      {2.5, 3}, {-2.5, -2}, {-2.6, -3}, {2.49, 2}, {-0.4, 0}, {1e8 + 0.5, 1e8 + 0.5},
      {-3e8 - 0.7, -3e8 - 0.7}};
  for (auto [x, r] : cases) EXPECT_EQ(mippre_round_value(x), r) << x;
}

TEST(MipPointMeasures, RowViolationsByRowType) {
  // Rows L, G, N, E; slacks -0.3, 0.2, -50 (free: never counts), 0.1.
  Model m("LGNE", {1, 1, 1, 2}, {{0, 0, 10, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}});
  const std::vector<double> slacks = {-0.3, 0.2, -50, 0.1};
  EXPECT_DOUBLE_EQ(mippre_max_row_violation_model(m.model, slacks.data()), 0.3);
  double norm = -1;
  EXPECT_DOUBLE_EQ(mippre_max_row_violation_norms(m.model, slacks.data(), &norm), 0.3);
  EXPECT_DOUBLE_EQ(norm, std::sqrt(0.09 + 0.04 + 0.01) / (std::sqrt(1.0 + 1 + 1 + 4) + 1));
  const std::vector<double> fine = {0.5, -0.5, 7, 0};
  EXPECT_EQ(mippre_max_row_violation_norms(m.model, fine.data(), &norm), 0.0);
  EXPECT_EQ(norm, 0.0);
}

// A row is evaluated in doubles: a violation within a few units in the
// last place of its terms is no violation, anything beyond is measured in
// full, and small rows keep their exact measure.
TEST(MipPointMeasures, RowsWithinTheirOwnRoundingHold) {
  // w - a q >= b with b = -a q: a tangent of q^2 at 2.48e7 met at q = 1.24e7.
  const double a = 49636363.636363633, q = 12409090.90909091, b = -(a * q);
  struct Case {
    const char* name;
    const char* types;
    std::vector<double> rhs;
    std::vector<Col> cols;
    std::vector<double> x;
    double violation;
  };
  const std::vector<Case> cases = {
      {"huge row, one unit in the last place", "G", {b},
       {{0, -1, 1, {{0, 1}}}, {0, 0, 2.5e7, {{0, -a}}}}, {-0.125, q}, 0.0},
      {"huge row, broken by 10", "G", {b},
       {{0, -20, 1, {{0, 1}}}, {0, 0, 2.5e7, {{0, -a}}}}, {-10, q}, 10.0},
      {"huge equality, one unit in the last place", "E", {b},
       {{0, -1, 1, {{0, 1}}}, {0, 0, 2.5e7, {{0, -a}}}}, {0.125, q}, 0.0},
      {"small row, broken by 1e-9", "G", {1},
       {{0, 0, 1, {{0, 1}}}, {0, 0, 1, {{0, 1}}}}, {0.5, 0.5 - 1e-9}, 1e-9},
  };
  for (const Case& c : cases) {
    Model m(c.types, c.rhs, c.cols);
    double pfeas = -1, intfeas = -1;
    std::vector<double> x = c.x;
    ASSERT_EQ(mippre_solution_infeasibilities(m.model, x.data(), &pfeas, &intfeas, nullptr), 0)
        << c.name;
    EXPECT_NEAR(pfeas, c.violation, 1e-3 * c.violation) << c.name;
    double viol = -1;
    ASSERT_EQ(mippre_round_point_and_measure(m.model, c.x.data(), nullptr, &viol, nullptr,
                                             nullptr),
              1)
        << c.name;
    EXPECT_NEAR(viol, c.violation, 1e-3 * c.violation) << c.name;
  }
}

// The final point's rounding: values into their bounds and integer values
// onto their integers replace the point only when no row gets worse than
// the point's own largest violation and the objective gets no worse.
TEST(MipPointMeasures, TheFinalPointTakesItsRoundingWhenNoWorse) {
  struct Case {
    std::string name;
    const char* rows;
    std::vector<double> rhs;
    std::vector<Col> cols;  // x (integer), y (continuous)
    std::vector<double> x, after;
    double intfeas;
  };
  const std::vector<Case> cases = {
      // min -x: 3 is better than 2.9999999 and x <= 3 holds.
      {"2.9999999 becomes 3", "L", {3}, {{-1, 0, 5, {{0, 1}}}, {0, 0, 1, {{0, 1}}}},
       {2.9999999, 0}, {3, 0}, 0.0},
      // y 1e-12 below its bound goes onto it; its cost rises by 1e-12,
      // within the relative tolerance of the objective 3.
      {"a continuous value 1e-12 below 0 becomes 0", "L", {10},
       {{1, 0, 5, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {3, -1e-12}, {3, 0}, 0.0},
      // x + y <= 3 at x = 2.9999999, y = 1e-7 holds; x = 3 breaks it.
      {"a rounding that breaks a row is refused", "L", {3},
       {{-1, 0, 5, {{0, 1}}}, {0, 0, 1, {{0, 1}}}}, {2.9999999, 1e-7}, {2.9999999, 1e-7}, 1e-7},
      // min -x: 2 is worse than 2.0000001 by 1e-7.
      {"a rounding that worsens the objective is refused", "L", {3},
       {{-1, 0, 5, {{0, 1}}}, {0, 0, 1, {{0, 1}}}}, {2.0000001, 0}, {2.0000001, 0}, 1e-7},
      // x in [0.3, 5] has the integer bounds [1, 5]: 0.4 rounds to 1, not
      // to 0, and x costs nothing.
      {"integer values stay within their integer bounds", "L", {10},
       {{0, 0.3, 5, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {0.4, 0.5}, {1, 0.5}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(c.rows, c.rhs, c.cols, "IC");
    std::vector<double> x = c.x;
    double pfeas = -1, intfeas = -1, obj = -99;
    ASSERT_EQ(mippre_solution_infeasibilities(m.model, x.data(), &pfeas, &intfeas, &obj), 0);
    EXPECT_EQ(x, c.after);
    EXPECT_NEAR(intfeas, c.intfeas, 1e-12);
    if (x != c.x) {
      EXPECT_DOUBLE_EQ(obj, c.cols[0].c * c.after[0] + c.cols[1].c * c.after[1]);
      EXPECT_EQ(pfeas, 0.0);
    } else {
      EXPECT_EQ(obj, -99);
    }
  }
}

TEST(MipPointMeasures, RoundedPointStaysInsideBounds) {
  // x0 integer in [0.3, 5], x1 integer in [0, 2.7], x2 continuous; x0 + x1 + x2 <= 4.
  Model m("L", {4}, {{1, 0.3, 5, {{0, 1}}}, {1, 0, 2.7, {{0, 1}}}, {1, 0, 9, {{0, 1}}}}, "IIC");
  const std::vector<double> x = {0.4, 2.6, 0.45};
  std::vector<double> r(3, -1);
  double viol = -1, obj = 0;
  int32_t errors = -1;
  EXPECT_EQ(mippre_round_point_and_measure(m.model, x.data(), r.data(), &viol, &obj, &errors), 1);
  EXPECT_EQ(r, (std::vector<double>{1, 2, 0.45}));
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(obj, 3.45);
  EXPECT_DOUBLE_EQ(viol, 0.0);
  const std::vector<double> over = {4.6, 2.6, 0};
  EXPECT_EQ(mippre_round_point_and_measure(m.model, over.data(), nullptr, &viol, nullptr,
                                           nullptr),
            1);
  EXPECT_DOUBLE_EQ(viol, 3.0);  // 5 + 2 against 4
}

TEST(MipPointMeasures, ConeViolation) {
  struct Case {
    std::string name;
    char type;
    std::vector<double> x;
    double expected;
  };
  const std::vector<Case> cases = {
      {"inside", 'Q', {2, 1, 1}, 0.0},
      {"squares exceed the head's", 'Q', {1, 1, 1}, 1.0},
      {"a negative head is outside although its square is large", 'Q', {-2, 1, 1}, 2.0},
      {"rotated, inside", 'R', {1, 1, 1}, 0.0},
      {"rotated, both heads negative", 'R', {-1, -1, 1}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m("L", {10}, {{0, -10, 10, {{0, 1}}}, {0, -10, 10, {{0, 1}}}, {0, -10, 10, {{0, 1}}}});
    const char types[2] = {c.type, 0};
    const int beg[2] = {0, 3};
    const int cols[3] = {0, 1, 2};
    ASSERT_EQ(QVloadConeData(m.model, 1, types, beg, cols), 0);
    std::vector<int32_t> members(3);
    EXPECT_DOUBLE_EQ(mippre_cone_violation(m.model, c.x.data(), members.data()), c.expected);
  }
}

}  // namespace
