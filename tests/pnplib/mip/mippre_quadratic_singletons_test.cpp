// The quadratic-row step of the MIP presolve on small copies: which
// continuous column of one equality and one bilinear objective term is
// substituted, the objective it leaves (costs, constant and added terms
// equal to the old objective on every point of the row), the columns it
// refuses (a wrong sign, its own square, a partner taken, a term in a
// quadratic constraint row), and the grouping of the added terms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "column_lp.h"
#include "late_copy.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "quorv.h"

namespace {

using presolvetest::Col;
using presolvetest::LateCopy;
using presolvetest::Term;

constexpr double kInf = presolvetest::kLateInf;

struct QuadCase {
  const char* name;
  const char* types;
  std::vector<double> b;
  std::vector<Col> cols;
  std::vector<Term> terms;
  std::vector<int32_t> ints;
  int result;
  std::vector<int32_t> substituted;
};

// Objective of x: linear costs, constant and terms ((c, c, q) is q/2 x^2).
double objective(const std::vector<double>& cost, double constant,
                 const std::vector<std::pair<std::pair<int, int>, double>>& terms,
                 const std::vector<double>& x) {
  double f = constant;
  for (size_t j = 0; j < cost.size(); ++j) f += cost[j] * x[j];
  for (const auto& [p, q] : terms)
    f += p.first == p.second ? 0.5 * q * x[p.first] * x[p.first] : q * x[p.first] * x[p.second];
  return f;
}

TEST(MipQuadraticSingletons, SubstitutionsAndRefusals) {
  // x (column 0) free and continuous with cost 2; y, z in [0, 10].
  const std::vector<Col> plus = {{2, -kInf, kInf, {{0, 1}}}, {0, 0, 10, {{0, 1}}},
                                 {0, 0, 10, {{0, -1}}}};
  const std::vector<Col> minus = {{2, -kInf, kInf, {{0, 1}}}, {0, 0, 10, {{0, -1}}},
                                  {0, 0, 10, {{0, -1}}}};
  const QuadCase cases[] = {
      {"3xy with x + y - z = 4: the square of y would have the wrong sign", "E", {4}, plus,
       {{-1, 0, 1, 3}}, {}, 0, {}},
      {"3xy with x - y - z = 4", "E", {4}, minus, {{-1, 0, 1, 3}}, {}, 1, {0}},
      {"x's only term is its own square", "E", {4}, minus, {{-1, 0, 0, 3}}, {}, 0, {}},
      {"x also in a quadratic constraint row", "EL", {4, 50},
       {{2, -kInf, kInf, {{0, 1}}}, {0, 0, 10, {{0, -1}, {1, 1}}}, {0, 0, 10, {{0, -1}}}},
       {{-1, 0, 1, 3}, {1, 0, 0, 1}}, {}, 0, {}},
      {"x integer", "E", {4}, minus, {{-1, 0, 1, 3}}, {0}, 0, {}},
      {"x in [-5, 5] binds in its row", "E", {4},
       {{2, -5, 5, {{0, 1}}}, {0, 0, 10, {{0, -1}}}, {0, 0, 10, {{0, -1}}}}, {{-1, 0, 1, 3}}, {},
       0, {}},
      {"x in [-100, 100]: the row implies its bounds", "E", {4},
       {{2, -100, 100, {{0, 1}}}, {0, 0, 10, {{0, -1}}}, {0, 0, 10, {{0, -1}}}},
       {{-1, 0, 1, 3}}, {}, 1, {0}},
      {"two terms on x", "E", {4}, minus, {{-1, 0, 1, 3}, {-1, 0, 2, 1}}, {}, 0, {}},
      // x0 - x1 - z = 1 with x0 and x1 both free and the term 2 x0 x1: x0
      // goes first, and x1, its partner, stays.
      {"a partner taken by an earlier substitution", "E", {1},
       {{0, -kInf, kInf, {{0, 1}}}, {0, -kInf, kInf, {{0, -1}}}, {0, 0, 10, {{0, -1}}}},
       {{-1, 0, 1, 2}}, {}, 1, {0}},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.cols.size());
    const std::vector<Term> terms = c.terms;
    std::string classes(c.b.size(), static_cast<char>(RC_CONT));
    LateCopy s(1, c.types, c.b, c.cols, c.ints, n, 0,
               std::vector<uint8_t>(classes.begin(), classes.end()),
               [terms](QuorvModel* m) { EXPECT_EQ(presolvetest::load_terms(m, terms), 0); });
    // The objective before, over points of the rows (x from its row).
    const std::vector<double> cost0(s.cost_.begin(), s.cost_.begin() + n);
    const double const0 = s.lp_.obj_const;
    std::vector<std::pair<std::pair<int, int>, double>> terms0;
    for (const Term& t : c.terms)
      if (t.row < 0) terms0.push_back({{t.c1, t.c2}, t.q});
    ObjectiveQuadAdditions add;
    std::vector<int32_t> iscratch(3 * n + 3);
    std::vector<double> dscratch(3 * n + 3);
    EXPECT_EQ(mippre_substitute_quadratic_singletons(&s.w, s.model(), &s.stats, &s.record_,
                                                     iscratch.data(), dscratch.data(), &s.params,
                                                     &add),
              c.result);
    for (int32_t j = 0; j < n; ++j) {
      bool sub = false;
      for (int32_t k : c.substituted) sub = sub || k == j;
      EXPECT_EQ(s.nrows_[j] < 0, sub) << j;
      if (sub) {
        EXPECT_EQ(add.col_drop[j], 1) << j;
      }
    }
    if (c.result == 1) {
      // Every point of the rows: the new objective (x's terms dropped, the
      // added terms in) equals the old one.
      std::vector<std::pair<std::pair<int, int>, double>> terms1;
      for (const auto& t : terms0)
        if (add.col_drop[t.first.first] != 1 && add.col_drop[t.first.second] != 1)
          terms1.push_back(t);
      for (int32_t t = 0; t < add.count; ++t) terms1.push_back({{add.col1[t], add.col2[t]}, add.coef[t]});
      // A substituted column leaves the model with its cost.
      std::vector<double> cost1(s.cost_.begin(), s.cost_.begin() + n);
      for (int32_t j : c.substituted) cost1[j] = 0.0;
      for (double y = 0; y <= 10; y += 2.5) {
        for (double z = 0; z <= 10; z += 2.5) {
          std::vector<double> x(n, 0.0);
          x[n - 1] = z;
          // The row (x0 with coefficient 1) gives x0 back.
          x[1] = y;
          x[0] = c.b[0] - c.cols[1].e[0].second * y - c.cols[2].e[0].second * z;
          EXPECT_NEAR(objective(cost0, const0, terms0, x),
                      objective(cost1, s.lp_.obj_const, terms1, x), 1e-9)
              << "y " << y << " z " << z;
        }
      }
    }
    mippre_free_quad_additions(&add);
  }
}

// The worked case in numbers: y's cost grows by 12 (and by 2 from x's own
// cost), the square of y gets 6, the pair (y, z) 3, and x's row leaves.
TEST(MipQuadraticSingletons, WorkedCase) {
  const std::vector<Term> terms = {{-1, 0, 1, 3}};
  LateCopy s(1, "E", {4},
             {{2, -kInf, kInf, {{0, 1}}}, {0, 0, 10, {{0, -1}}}, {0, 0, 10, {{0, -1}}}}, {}, 3, 0,
             {RC_CONT}, [terms](QuorvModel* m) { presolvetest::load_terms(m, terms); });
  ObjectiveQuadAdditions add;
  std::vector<int32_t> iscratch(12);
  std::vector<double> dscratch(12);
  const double const0 = s.lp_.obj_const;
  ASSERT_EQ(mippre_substitute_quadratic_singletons(&s.w, s.model(), &s.stats, &s.record_,
                                                   iscratch.data(), dscratch.data(), &s.params,
                                                   &add),
            1);
  EXPECT_DOUBLE_EQ(s.cost_[1], 14);
  EXPECT_DOUBLE_EQ(s.cost_[2], 2);
  EXPECT_DOUBLE_EQ(s.lp_.obj_const - const0, 8);
  ASSERT_EQ(add.count, 2);
  EXPECT_EQ(add.col1[0], 1);
  EXPECT_EQ(add.col2[0], 1);
  EXPECT_DOUBLE_EQ(add.coef[0], 6);
  EXPECT_EQ(add.col1[1], 1);
  EXPECT_EQ(add.col2[1], 2);
  EXPECT_DOUBLE_EQ(add.coef[1], 3);
  EXPECT_NE(s.lp_.row_flags[0] & BB_ROW_DROPPED, 0);
  EXPECT_NE(s.lp_.col_flags[1] & BB_COL_NONLINEAR, 0);
  EXPECT_NE(s.lp_.col_flags[2] & BB_COL_NONLINEAR, 0);
  // Postsolve finds x from the row.
  const auto recs = [&] {
    int32_t ni = 0, nr = 0;
    EXPECT_EQ(mippresl_record_lengths(&s.record_, s.record_.int_count - 1, 0, &ni, &nr), 1);
    return s.record_.int_stack[s.record_.int_count - 1];
  }();
  EXPECT_EQ(recs, POSTSOLVE_SUBSTITUTE);
  mippre_free_quad_additions(&add);
}

TEST(MipQuadraticSingletons, GroupingMergesPairs) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, double>> in, out;
  } cases[] = {
      {"1.5 and -1.5 on one pair vanish", {{1, 2, 1.5}, {0, 1, 1.0}, {1, 2, -1.5}},
       {{1, 2, 0.0}, {0, 1, 1.0}}},
      {"groups in order of first occurrence", {{2, 3, 1}, {0, 1, 2}, {2, 2, 3}, {0, 1, 4}},
       {{2, 3, 1}, {2, 2, 3}, {0, 1, 6}}},
      {"nothing to merge", {{0, 0, 1}}, {{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectiveQuadAdditions add;
    const int32_t k = static_cast<int32_t>(c.in.size());
    add.col1 = new int32_t[k];
    add.col2 = new int32_t[k];
    add.coef = new double[k];
    add.capacity = add.count = k;
    for (int32_t t = 0; t < k; ++t)
      std::tie(add.col1[t], add.col2[t], add.coef[t]) = c.in[t];
    ASSERT_EQ(mippre_group_quad_additions(&add, 4), 1);
    std::vector<std::tuple<int, int, double>> got;
    for (int32_t t = 0; t < add.count; ++t) got.emplace_back(add.col1[t], add.col2[t], add.coef[t]);
    std::vector<std::tuple<int, int, double>> want;
    for (const auto& e : c.out)
      if (std::get<2>(e) != 0.0) want.push_back(e);
    EXPECT_EQ(got, want);
    mippre_free_quad_additions(&add);
  }
}

}  // namespace
