// Loading rows that use the statistical and special functions: the load's
// analysis evaluates them, and the loaded rows evaluate through the
// interpreter. The kinked ones still need the linearization of small
// models unless QV_IPARAM_NLP_LINEARZ says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/nlp/instr_data.h"
#include "loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

class LoadStat : public LoadFixture {};

TEST_F(LoadStat, DistributionRowsLoadAndEvaluate) {
  // min PSN(x0) + x1  s.t.  PPS(x0, x1) <= 0.9,  FPA(0.05, x1) >= 2.
  Lists l;
  l.numbers = {0.9, 0.05, 2.0};
  l.objective(1, {V, 0, EP_PSN, V, 1, ADD})
      .row('L', {V, 0, V, 1, EP_PPS, N, 0, SUB})
      .row('G', {N, 1, V, 1, EP_FPA, N, 2, SUB});
  const std::vector<double> lo = {0.5, 0.0}, up = {20.0, 30.0};
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(l.load(model_, 2, lo, up), 0);

  const double x[] = {2.0, 3.0};
  double v = 0;
  ASSERT_EQ(QVexecuteInstruct(model_, 1, 1, 1, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            0);
  const double annuity3 = (1 - std::pow(1.05, -3.0)) / 0.05;
  EXPECT_NEAR(v, annuity3 - 2.0, 1e-12);
  ASSERT_EQ(QVexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                              nullptr, nullptr),
            0);
  EXPECT_NEAR(v, 0.9772498680518208 + 3.0, 1e-7);
}

TEST_F(LoadStat, KinkedRowsOfSmallModelsAreLinearized) {
  for (int op : {EP_SIGN, EP_FLOOR}) {
    Lists l;
    l.numbers = {1.0};
    l.objective(1, {V, 0, op, V, 1, ADD}).row('G', {V, 0, V, 1, ADD, N, 0, SUB});
    const std::vector<double> lo = {-5.0, 0.0}, up = {5.0, 5.0};
    // A small model is linearized at load: the kink becomes integer columns.
    QuorvModel* m = fresh_model();
    EXPECT_EQ(l.load(m, 2, lo, up), 0) << op;
    EXPECT_GT(m->instr->variables.integerCount, 0) << op;
    EXPECT_EQ(QVdeleteModel(&m), 0);
    m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(l.load(m, 2, lo, up), 0) << op;
    EXPECT_EQ(m->instr->variables.integerCount, 0) << op;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

}  // namespace
