// The infeasibility proof from row weights: weights that prove a row
// combination out of reach stand, also when the solves left rounding-size
// weights of the wrong sign on rows with an unbounded logical; no weights
// ever prove an LP that has a point, within the feasibility tolerance or
// exactly on its bound. The far bounds of a big-M column do not widen the
// end of the range that proves the gap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"
#include "tests/support/tiny_lp.h"

namespace {

// r0: x0 + x1 >= top, r1: x0 - x1 <= 10, x0 and x1 in [0, 1]. The weight on
// r0 alone proves the LP infeasible once top passes 2 by more than the
// tolerance; r1 is slack everywhere, and a weight on it only opens a side
// of the box (its logical is unbounded one way).
class RowWeightProof : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_SCALE, 0), 0);
  }
  void TearDown() override {
    spx_free_work(work_);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  SimplexWork* build(double top) {
    spx_free_work(work_);
    TinyLp lp;
    lp.row('G', top).row('L', 10);
    lp.col(0, 0, 1, {{0, 1}, {1, 1}}).col(0, 0, 1, {{0, 1}, {1, -1}});
    work_ = tiny_lp_work(model_, lp);
    return work_;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  SimplexWork* work_ = nullptr;
};

// Weights (1, e) on r0 and r1, both signs of e. A rounding-size e of the
// wrong sign is set aside and the weight on r0 proves the LP infeasible;
// an e as large as a real weight is not, and only the right sign proves.
TEST_F(RowWeightProof, RoundingSizeWeightsDoNotHideAProof) {
  const struct {
    double top;
    double e;
    bool bothSigns;  // else exactly one sign proves
  } cases[] = {
      {4.0, 0.0, true},        {4.0, 1e-13, true},  {4.0, 1e-10, true},
      {2.0 + 1e-5, 1e-13, true}, {4.0, 1e-6, false}, {4.0, 1e-3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << ", e " << c.e);
    SimplexWork* w = build(c.top);
    ASSERT_NE(w, nullptr);
    int proofs = 0;
    for (double sign : {1.0, -1.0}) {
      const double y[2] = {1.0, sign * c.e};
      w->proofHeld = 0;
      const bool asGiven = spx_rows_prove_infeasible(w, y);
      if (!spx_rows_certify_infeasible(w, y)) continue;
      ++proofs;
      ASSERT_EQ(w->proofHeld, 1);
      ASSERT_NE(w->proofWeights, nullptr);
      EXPECT_EQ(w->proofWeights[0], 1.0);
      // The weights kept are the ones that passed the check.
      EXPECT_EQ(w->proofWeights[1], asGiven ? y[1] : 0.0);
      EXPECT_TRUE(spx_rows_prove_infeasible(w, w->proofWeights));
    }
    EXPECT_EQ(proofs, c.bothSigns ? 2 : 1);
  }
}

// r0 met exactly (top 2) or within the feasibility tolerance: the LP has
// a point, and no weights prove otherwise, cleaned or not.
TEST_F(RowWeightProof, NoWeightsProveAnLpWithAPoint) {
  for (double top : {2.0, 2.0 + 0.5e-7, 1.0}) {
    SimplexWork* w = build(top);
    ASSERT_NE(w, nullptr);
    for (double e : {0.0, 1e-13, 1e-10, 1e-6, 1.0}) {
      for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(testing::Message() << "top " << top << ", e " << sign * e);
        const double y[2] = {1.0, sign * e};
        w->proofHeld = 0;
        EXPECT_FALSE(spx_rows_certify_infeasible(w, y));
        EXPECT_EQ(w->proofHeld, 0);
      }
    }
  }
}

// r0: x0 + x1 + x2 >= top with x0, x1 in [0, 1] and x2 in [-M, 0]: the
// weight 1 on r0 bounds the row's sum by 2 from above, and M enters only
// the lower end, which the proof does not use. Over M up to 1e10 the gap
// 1e-5 is proved; within the tolerance (or with a point) nothing is.
TEST_F(RowWeightProof, FarBoundsOnTheOtherSideLeaveTheGapProved) {
  for (double far : {1e4, 1e6, 1e10}) {
    for (double top : {2.0 + 1e-5, 2.0 + 0.5e-7, 2.0}) {
      SCOPED_TRACE(testing::Message() << "M " << far << ", top " << top);
      spx_free_work(work_);
      TinyLp lp;
      lp.row('G', top);
      lp.col(0, 0, 1, {{0, 1}}).col(0, 0, 1, {{0, 1}}).col(0, -far, 0, {{0, 1}});
      work_ = tiny_lp_work(model_, lp);
      ASSERT_NE(work_, nullptr);
      const double y[1] = {1.0};
      EXPECT_EQ(spx_rows_prove_infeasible(work_, y), top > 2.0 + 1e-6);
    }
  }
}

// The |x| rows a linearized model carries, with their 1e10 big-M, under an
// objective cap just below the optimum 0.5: min z = s + a, s >= 0.5 - x,
// a = p with p <= 1e10 b (b a switch), x = p, a >= 1, z <= cap. Above the
// cap the optimum is 0.5; below it the LP is infeasible by 1e-5, which both
// simplex methods must say, with and without presolve, where they gave up
// with a numerical error.
TEST(BigMInfeasibility, SimplexMethodsProveTheCapInfeasible) {
  const double bigM = 1e10;
  for (double cap : {0.49999, 0.5 + 1e-9, 1.0}) {
    for (int method : {1, 2}) {
      for (int preLevel : {0, -1}) {
        SCOPED_TRACE(testing::Message() << "cap " << cap << ", method " << method << ", presolve "
                                        << preLevel);
        int code = -1;
        QuorvEnv* env = QVcreateEnv(&code, nullptr);
        ASSERT_NE(env, nullptr);
        QuorvModel* model = QVcreateModel(env, &code);
        ASSERT_NE(model, nullptr);
        // Columns x, s, z, a, b, p; rows r0..r4.
        TinyLp lp;
        lp.row('G', 0.5).row('E', 0).row('E', 0).row('L', 0).row('E', 0);
        lp.col(0, 0, bigM, {{0, 1}, {4, 1}})
            .col(0, -bigM, 0.49999999, {{0, 1}, {1, 1}})
            .col(1, -bigM, cap, {{1, -1}})
            .col(0, 1, bigM, {{1, 1}, {2, 1}})
            .col(0, 0, 1, {{3, -bigM}})
            .col(0, 0, bigM, {{2, -1}, {3, 1}, {4, -1}});
        ASSERT_EQ(tiny_lp_load(model, lp), 0);
        if (preLevel >= 0) {
          ASSERT_EQ(QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0), 0);
        }
        int status = -1;
        EXPECT_EQ(QVoptimize(model, method, &status), 0);
        if (cap < 0.5) {
          EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
        } else {
          EXPECT_EQ(status, QV_STATUS_OPTIMUM);
          double obj = 0.0;
          EXPECT_EQ(QVgetInfo(model, QV_DINFO_POBJ, &obj), 0);
          EXPECT_NEAR(obj, 0.5, 1e-7);
        }
        EXPECT_EQ(QVdeleteEnv(&env), 0);
      }
    }
  }
}

}  // namespace
