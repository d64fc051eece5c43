// The quadratic load (QV_IPARAM_NLP_QUADCHK): the linear and quadratic data
// it leaves evaluate as the lists do, duplicate pairs are merged, integer
// columns switch the MIP root to the quadratic optimizer, and the objective
// substitution takes over only defining equalities.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/nlp_params.h"
#include "loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr double kInf = 1e30;

class LoadQuad : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_QUADCHK, 1), 0);
  }
};

// Numbers: 0: 3, 1: 2, 2: 5, 3: 4, 4: 1, 5: -0.5.
Lists quadratic_model() {
  Lists l;
  l.numbers = {3.0, 2.0, 5.0, 4.0, 1.0, -0.5};
  // x0·x0 + 3·x0·x1 - 2·x0 + 5
  l.objective(1, {V, 0, V, 0, MUL, N, 0, V, 0, MUL, V, 1, MUL, ADD, N, 1, V, 0, MUL, SUB, N, 2,
                  ADD});
  // x0·x1 + x2 - 4
  l.row('L', {V, 0, V, 1, MUL, V, 2, ADD, N, 3, SUB});
  // (x0 + 1)·(x1 - 2) + 3
  l.row('E', {V, 0, N, 4, ADD, V, 1, N, 1, SUB, MUL, N, 0, ADD});
  // x0 + x1 + x2 - 1 (linear)
  l.row('G', {V, 0, V, 1, ADD, V, 2, ADD, N, 4, SUB});
  // 2·(x0 - x1)·(x1 + 3) - 0.5·x2·x2
  l.row('L', {N, 1, V, 0, V, 1, SUB, MUL, V, 1, N, 0, ADD, MUL, N, 5, V, 2, MUL, V, 2, MUL,
              ADD});
  // x0·x1 + x1·x0 (a pair in both orders)
  l.row('L', {V, 0, V, 1, MUL, V, 1, V, 0, MUL, ADD});
  return l;
}

TEST_F(LoadQuad, LoadedDataEvaluateAsTheLists) {
  const Lists l = quadratic_model();
  const std::vector<double> lo(3, -10.0), up(3, 10.0);
  ASSERT_EQ(l.load(model_, 3, lo, up), 0);
  EXPECT_GT(model_->numQcNonzeros, 0);
  EXPECT_EQ(model_->numNlpNonzeros, 0);
  EXPECT_EQ(model_->numNlpObjNonzeros, 0);
  EXPECT_EQ(model_->instrLoaded, 1);

  const std::vector<std::vector<double>> points = {
      {0.0, 0.0, 0.0}, {1.0, 2.0, 3.0}, {-1.5, 0.25, 4.0}, {7.0, -3.0, -2.0}, {0.1, 0.2, 0.3}};
  for (const auto& x : points) {
    for (int row = -1; row < l.rows(); ++row) {
      double fromList = 0.0;
      ASSERT_EQ(list_value(model_, row, x, &fromList), 0);
      EXPECT_NEAR(data_value(model_, row, x), fromList, 1e-12)
          << "row " << row << " at (" << x[0] << ", " << x[1] << ", " << x[2] << ")";
    }
  }

  // The pair given in both orders is one term of the last row.
  const auto q = qc_data(model_);
  EXPECT_EQ(q.at({4, 0, 1}), 2.0);
  // The linear row keeps its coefficients; the product rows their linear
  // parts only where the form has them.
  const LpData d = lp_data(model_);
  EXPECT_EQ(d.a.at({2, 2}), 1.0);
  EXPECT_EQ(d.a.count({4, 0}), 0u);
  EXPECT_EQ(d.b[0], 4.0);
}

TEST_F(LoadQuad, IntegerColumnsSetTheRootOptimizer) {
  for (const char* types : {"CCC", "BCC", "CIC"}) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_QUADCHK, 1), 0);
    // Small models with integer columns would go to linearization first.
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    const std::vector<double> lo(3, 0.0), up(3, 1.0);
    ASSERT_EQ(quadratic_model().load(m, 3, lo, up, types), 0) << types;
    int topOpt = -1;
    ASSERT_EQ(QVgetModelIntParameter(m, QV_IPARAM_MIP_TOPOPT, &topOpt), 0);
    if (std::string(types) == "CCC")
      EXPECT_NE(topOpt, 3) << types;
    else
      EXPECT_EQ(topOpt, 3) << types;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

// A row that is not a product of two linear forms leaves the model to the
// nonlinear structure.
TEST_F(LoadQuad, NonQuadraticRowsGiveTheNonlinearStructure) {
  Lists l;
  l.objective(1, {V, 0, V, 1, MUL});
  l.row('L', {V, 0, V, 1, MUL, V, 2, MUL});
  const std::vector<double> lo(3, 0.0), up(3, 1.0);
  ASSERT_EQ(l.load(model_, 3, lo, up), 0);
  EXPECT_EQ(model_->numQcNonzeros, 0);
  EXPECT_GT(model_->numNlpNonzeros, 0);
}

// QV_IPARAM_NLP_QUADCHK -1 (set by the library's own callers) also moves the
// quadratic part of a defining equality into the objective.
class ObjectiveSubstitution : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    model_->NLPPam->NLP_QUADCHK = -1;
  }
};

// min z subject to z - x·x = 0 (z column 0, x column 1) loads as min x·x.
TEST_F(ObjectiveSubstitution, DefiningEqualityMovesIntoTheObjective) {
  Lists l;
  l.objective(1, {V, 0});
  l.row('E', {V, 0, V, 1, V, 1, MUL, SUB});
  ASSERT_EQ(l.load(model_, 2, {-kInf, -5.0}, {kInf, 5.0}), 0);
  const LpData d = lp_data(model_);
  EXPECT_EQ(d.c, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(d.rowTypes, "E");
  EXPECT_TRUE(d.a.empty());
  EXPECT_EQ(d.b[0], 0.0);
  // x·x with the library's square convention (c·x²/2).
  EXPECT_EQ(qc_data(model_), (std::map<std::tuple<int, int, int>, double>{{{-1, 1, 1}, 2.0}}));
  // On the feasible set (z = x²) the objective is the list's.
  for (double x : {-2.0, 0.5, 3.0})
    EXPECT_DOUBLE_EQ(data_value(model_, -1, {x * x, x}), x * x);
}

// min -z, z - x·x = 0, z + w <= 10, w >= 8 (z, x, w columns 0, 1, 2): z is
// bounded by the third row, so the equality must stay: substituting it would
// lose z <= 2 and give -25 instead of -2.
TEST_F(ObjectiveSubstitution, ColumnsWithOtherRowsOrBoundsStay) {
  struct Case {
    const char* what;
    std::vector<double> lo, up;
    bool withRow;
    const char* types;
  };
  const std::vector<Case> cases = {
      {"z in another row", {-kInf, -5.0, 8.0}, {kInf, 5.0, kInf}, true, "CCC"},
      {"z bounded", {-kInf, -5.0, 8.0}, {2.0, 5.0, kInf}, false, "CCC"},
      {"z integer", {-kInf, -5.0, 8.0}, {kInf, 5.0, kInf}, false, "ICC"},
  };
  for (const Case& c : cases) {
    QuorvModel* m = fresh_model();
    m->NLPPam->NLP_QUADCHK = -1;
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists l;
    l.numbers = {10.0};
    l.objective(1, {V, 0, NEG});
    l.row('E', {V, 0, V, 1, V, 1, MUL, SUB});
    if (c.withRow) l.row('L', {V, 0, V, 2, ADD, N, 0, SUB});
    ASSERT_EQ(l.load(m, 3, c.lo, c.up, c.types), 0) << c.what;
    const LpData d = lp_data(m);
    EXPECT_EQ(d.c[0], -1.0) << c.what;
    EXPECT_EQ(d.a.at({0, 0}), 1.0) << c.what;
    EXPECT_EQ(qc_data(m), (std::map<std::tuple<int, int, int>, double>{{{0, 1, 1}, -2.0}}))
        << c.what;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

}  // namespace
