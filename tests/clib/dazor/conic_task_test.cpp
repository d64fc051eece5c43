// The kit's quadratic and cone tasks, straight through the task calls:
// hand-worked optima with their duals, certificates of infeasible and
// unbounded tasks, and the convexity test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/dazor/msk_task.h"

namespace {

constexpr double kInf = 1e30;

struct Term {
  int k, i, j;  // k: row (-1 for the objective)
  double v;
};

struct ConeSpec {
  int type;
  std::vector<int> members;
};

// A task by rows: each row its key, bounds and dense coefficients.
struct TaskSpec {
  const char* name;
  int sense;  // 0 minimise, 1 maximise
  std::vector<double> c;
  std::vector<int> colKey;
  std::vector<double> colLo, colUp;
  std::vector<std::vector<double>> rows;
  std::vector<int> rowKey;
  std::vector<double> rowLo, rowUp;
  std::vector<Term> terms;
  std::vector<ConeSpec> cones;
};

struct Answer {
  int rc = -1;
  int prosta = -1, solsta = -1;
  std::vector<double> x, y, slx, sux, snx, xc;
  double pobj = 0.0, dobj = 0.0;
  double factorNonzeros = 0.0;
  int iter = 0;
};

Answer run(const TaskSpec& s) {
  Answer a;
  KitEnv* env = nullptr;
  EXPECT_EQ(MSK_makeenv(&env, nullptr, nullptr, nullptr, nullptr), MSK_RES_OK);
  KitTask* t = nullptr;
  const int m = static_cast<int>(s.rows.size());
  const int n = static_cast<int>(s.c.size());
  EXPECT_EQ(MSK_maketask(env, m, n, &t), MSK_RES_OK);
  std::vector<int> ptrb, ptre, sub;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    ptrb.push_back(static_cast<int>(sub.size()));
    for (int i = 0; i < m; ++i)
      if (s.rows[i][j] != 0.0) {
        sub.push_back(i);
        val.push_back(s.rows[i][j]);
      }
    ptre.push_back(static_cast<int>(sub.size()));
  }
  EXPECT_EQ(MSK_inputdata(t, m, n, m, n, s.c.data(), 0.0, ptrb.data(), ptre.data(), sub.data(),
                          val.data(), s.rowKey.data(), s.rowLo.data(), s.rowUp.data(),
                          s.colKey.data(), s.colLo.data(), s.colUp.data()),
            MSK_RES_OK);
  std::vector<int> oi, oj, ck, ci, cj;
  std::vector<double> ov, cv;
  for (const Term& q : s.terms) {
    if (q.k < 0) {
      oi.push_back(q.i);
      oj.push_back(q.j);
      ov.push_back(q.v);
    } else {
      ck.push_back(q.k);
      ci.push_back(q.i);
      cj.push_back(q.j);
      cv.push_back(q.v);
    }
  }
  if (!ov.empty()) {
    EXPECT_EQ(MSK_putqobj(t, static_cast<int>(ov.size()), oi.data(), oj.data(), ov.data()), 0);
  }
  if (!cv.empty()) {
    EXPECT_EQ(MSK_putqcon(t, static_cast<int>(cv.size()), ck.data(), ci.data(), cj.data(),
                          cv.data()),
              0);
  }
  for (const ConeSpec& c : s.cones)
    EXPECT_EQ(MSK_appendcone(t, c.type, 0.0, static_cast<int>(c.members.size()),
                             c.members.data()),
              0);
  EXPECT_EQ(MSK_putnaintparam(t, "MSK_IPAR_OBJECTIVE_SENSE", s.sense), 0);
  a.rc = MSK_optimize(t);
  if (a.rc == MSK_RES_OK) {
    a.x.resize(n);
    a.slx.resize(n);
    a.sux.resize(n);
    a.snx.resize(n);
    a.y.resize(m);
    a.xc.resize(m);
    EXPECT_EQ(MSK_getsolution(t, KIT_SOL_ITR, &a.prosta, &a.solsta, nullptr, nullptr, nullptr,
                              a.xc.data(), a.x.data(), a.y.data(), nullptr, nullptr,
                              a.slx.data(), a.sux.data(), a.snx.data()),
              0);
    MSK_getprimalobj(t, KIT_SOL_ITR, &a.pobj);
    MSK_getdualobj(t, KIT_SOL_ITR, &a.dobj);
    int32_t it = 0;
    MSK_getnaintinf(t, "MSK_IINF_INTPNT_ITER", &it);
    a.iter = it;
    MSK_getnadouinf(t, "MSK_DINF_INTPNT_FACTOR_NUM_NZ", &a.factorNonzeros);
  }
  MSK_deletetask(&t);
  MSK_deleteenv(&env);
  return a;
}

const int LO = KIT_BK_LO, UP = KIT_BK_UP, FX = KIT_BK_FX, FR = KIT_BK_FR;

struct OptimumCase {
  TaskSpec task;
  std::vector<double> x;
  double obj;
  std::vector<double> y;  // empty: not checked
};

TEST(ConicTask, HandWorkedOptimaWithDuals) {
  const OptimumCase cases[] = {
      // min x0² + x1², x0 + x1 ≥ 1: 0.5 at (0.5, 0.5), row dual 1.
      {{"least squares", 0, {0, 0}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{1, 1}}, {LO}, {1}, {kInf}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}}, {}},
       {0.5, 0.5}, 0.5, {1.0}},
      // Its twin: max −x0² − x1².
      {{"maximised twin", 1, {0, 0}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{1, 1}}, {LO}, {1}, {kInf}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}, {}},
       {0.5, 0.5}, -0.5, {-1.0}},
      // min t, (t, x0, x1) in a cone, x0 + x1 = 2: √2 at (1, 1).
      {{"cone", 0, {1, 0, 0}, {FR, FR, FR}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf},
        {{0, 1, 1}}, {FX}, {2}, {2}, {}, {{KIT_CT_QUAD, {0, 1, 2}}}},
       {std::sqrt(2.0), 1, 1}, std::sqrt(2.0), {}},
      // 2·x0·x1 ≥ x2², x0 = 1/2 fixed by a row, max x2 with x1 ≤ 4: x2 = 2.
      {{"rotated cone", 1, {0, 0, 1}, {LO, UP, FR}, {0, -kInf, -kInf}, {kInf, 4, kInf},
        {{1, 0, 0}}, {FX}, {0.5}, {0.5}, {}, {{KIT_CT_RQUAD, {0, 1, 2}}}},
       {0.5, 4, 2}, 2.0, {}},
      // min −x0 − x1 with x0² + x1² ≤ 2: −2 at (1, 1), row dual −1/2.
      {{"active quadratic row", 0, {-1, -1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{0, 0}}, {UP}, {-kInf}, {2}, {{0, 0, 0, 2}, {0, 1, 1, 2}}, {}},
       {1, 1}, -2.0, {-0.5}},
      // The same row as −x0² − x1² ≥ −2.
      {{"concave row from below", 0, {-1, -1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{0, 0}}, {LO}, {-2}, {kInf}, {{0, 0, 0, -2}, {0, 1, 1, -2}}, {}},
       {1, 1}, -2.0, {0.5}},
      // A singular semidefinite objective: (x0 − x1)² with x0 + x1 = 2, x0 ≤ 3.
      {{"singular objective", 0, {0, 0}, {UP, FR}, {-kInf, -kInf}, {3, kInf},
        {{1, 1}}, {FX}, {2}, {2}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 0, 1, -2}}, {}},
       {1, 1}, 0.0, {}},
  };
  for (const OptimumCase& c : cases) {
    SCOPED_TRACE(c.task.name);
    const Answer a = run(c.task);
    ASSERT_EQ(a.rc, MSK_RES_OK);
    EXPECT_EQ(a.solsta, KIT_SOLSTA_OPTIMAL);
    EXPECT_GT(a.iter, 0);
    for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(a.x[j], c.x[j], 1e-5) << j;
    EXPECT_NEAR(a.pobj, c.obj, 1e-6);
    EXPECT_NEAR(a.dobj, c.obj, 1e-6);
    for (size_t i = 0; i < c.y.size(); ++i) EXPECT_NEAR(a.y[i], c.y[i], 1e-5) << i;
  }
}

TEST(ConicTask, InfeasibleAndUnboundedEndWithCertificates) {
  struct Case {
    TaskSpec task;
    int prosta, solsta;
  };
  const int PI = KIT_PROSTA_PRIM_INFEAS, DI = KIT_PROSTA_DUAL_INFEAS;
  const int PC = KIT_SOLSTA_PRIM_INFEAS_CER, DC = KIT_SOLSTA_DUAL_INFEAS_CER;
  const Case cases[] = {
      // x0² + x1² ≤ 1 with x0 + x1 ≥ 3.
      {{"quadratic row too tight", 0, {1, 1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{0, 0}, {1, 1}}, {UP, LO}, {-kInf, 3}, {1, kInf}, {{0, 0, 0, 2}, {0, 1, 1, 2}}, {}},
       PI, PC},
      // min x0² − x1 with x1 free above.
      {{"quadratic objective unbounded", 0, {0, -1}, {FR, LO}, {-kInf, 0}, {kInf, kInf},
        {{1, 0}}, {LO}, {-1}, {kInf}, {{-1, 0, 0, 2}}, {}},
       DI, DC},
      // x0 ≥ ‖x1‖ with x0 ≤ 1 and x1 ≥ 2.
      {{"cone infeasible", 0, {0, 0}, {UP, LO}, {-kInf, 2}, {1, kInf},
        {{1, 1}}, {FR}, {-kInf}, {kInf}, {}, {{KIT_CT_QUAD, {0, 1}}}},
       PI, PC},
      // min −x1 with x0 ≥ ‖x1‖, x0 unbounded.
      {{"cone unbounded", 0, {0, -1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{1, 0}}, {FR}, {-kInf}, {kInf}, {}, {{KIT_CT_QUAD, {0, 1}}}},
       DI, DC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task.name);
    const Answer a = run(c.task);
    ASSERT_EQ(a.rc, MSK_RES_OK);
    EXPECT_EQ(a.prosta, c.prosta);
    EXPECT_EQ(a.solsta, c.solsta);
  }
}

TEST(ConicTask, FormsThatAreNotConvexEndBeforeAnyIteration) {
  struct Case {
    TaskSpec task;
    int response;
  };
  const Case cases[] = {
      {{"concave objective minimised", 0, {0, 0}, {LO, LO}, {0, 0}, {1, 1},
        {{1, 1}}, {UP}, {-kInf}, {1}, {{-1, 0, 0, -2}}, {}},
       MSK_RES_ERR_OBJ_Q_NOT_PSD},
      {{"convex objective maximised", 1, {0, 0}, {LO, LO}, {0, 0}, {1, 1},
        {{1, 1}}, {UP}, {-kInf}, {1}, {{-1, 0, 0, 2}}, {}},
       MSK_RES_ERR_OBJ_Q_NOT_PSD},
      {{"indefinite product", 0, {0, 0}, {LO, LO}, {0, 0}, {1, 1},
        {{1, 1}}, {UP}, {-kInf}, {1}, {{-1, 0, 1, 1}}, {}},
       MSK_RES_ERR_OBJ_Q_NOT_PSD},
      {{"convex form bounded below", 0, {1, 1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{1, 0}}, {LO}, {1}, {kInf}, {{0, 0, 0, 2}, {0, 1, 1, 2}}, {}},
       MSK_RES_ERR_CON_Q_NOT_NSD},
      {{"concave form bounded above", 0, {1, 1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{1, 0}}, {UP}, {-kInf}, {1}, {{0, 0, 0, -2}}, {}},
       MSK_RES_ERR_CON_Q_NOT_PSD},
      {{"terms in an equation", 0, {1, 1}, {FR, FR}, {-kInf, -kInf}, {kInf, kInf},
        {{1, 0}}, {FX}, {1}, {1}, {{0, 0, 0, 2}}, {}},
       MSK_RES_ERR_CON_Q_NOT_PSD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task.name);
    EXPECT_EQ(run(c.task).rc, c.response);
  }
}

// A cone of thousands of members and a quadratic objective with a dense row
// keep the factor sparse: its size grows with the members, not their square.
TEST(ConicTask, LargeConesAndDenseQuadraticRowsKeepTheFactorSparse) {
  constexpr int kMembers = 2000;
  TaskSpec cone{"large cone", 0, std::vector<double>(kMembers + 1, 0.0),
                std::vector<int>(kMembers + 1, FR), std::vector<double>(kMembers + 1, -kInf),
                std::vector<double>(kMembers + 1, kInf), {std::vector<double>(kMembers + 1, 1.0)},
                {FX}, {double(kMembers)}, {double(kMembers)}, {}, {{KIT_CT_QUAD, {}}}};
  cone.c[0] = 1.0;
  cone.rows[0][0] = 0.0;
  for (int j = 0; j <= kMembers; ++j) cone.cones[0].members.push_back(j);
  Answer a = run(cone);
  ASSERT_EQ(a.rc, MSK_RES_OK);
  EXPECT_EQ(a.solsta, KIT_SOLSTA_OPTIMAL);
  EXPECT_NEAR(a.pobj, std::sqrt(double(kMembers)), 1e-5);
  EXPECT_NEAR(a.x[1], 1.0, 1e-5);
  EXPECT_LT(a.factorNonzeros, 20.0 * kMembers);

  // ½xᵀQx with Q = 2I plus a first row and column of 0.01, the sum of x fixed.
  TaskSpec qp{"dense quadratic row", 0, std::vector<double>(kMembers, 0.0),
              std::vector<int>(kMembers, FR), std::vector<double>(kMembers, -kInf),
              std::vector<double>(kMembers, kInf), {std::vector<double>(kMembers, 1.0)},
              {FX}, {double(kMembers)}, {double(kMembers)}, {}, {}};
  for (int j = 0; j < kMembers; ++j) qp.terms.push_back({-1, j, j, 2.0});
  for (int j = 1; j < kMembers; ++j) qp.terms.push_back({-1, 0, j, 0.01});
  a = run(qp);
  ASSERT_EQ(a.rc, MSK_RES_OK);
  // The form's cone lies close to its boundary at this objective: the end
  // game may stop at a near optimum.
  EXPECT_TRUE(a.solsta == KIT_SOLSTA_OPTIMAL || a.solsta == KIT_SOLSTA_NEAR_OPTIMAL) << a.solsta;
  EXPECT_NEAR(a.pobj, a.dobj, 1e-5 * (1.0 + std::fabs(a.pobj)));
  EXPECT_LT(a.factorNonzeros, 20.0 * kMembers);
}

// Two solves of one task agree to the last bit, iterations included.
TEST(ConicTask, TwoSolvesAgreeToTheLastBit) {
  TaskSpec t{"quadratic row and cone", 0, {1, 0, 0, -1}, {FR, FR, FR, UP},
             {-kInf, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, 3},
             {{0, 1, 1, 0}, {0, 0, 0, 1}}, {FX, UP}, {2, -kInf}, {2, 4},
             {{1, 1, 1, 2}, {1, 3, 3, 2}, {-1, 1, 1, 1}, {-1, 2, 2, 1}, {-1, 1, 2, 0.5}},
             {{KIT_CT_QUAD, {0, 1, 2}}}};
  const Answer a = run(t), b = run(t);
  ASSERT_EQ(a.rc, MSK_RES_OK);
  EXPECT_EQ(a.solsta, KIT_SOLSTA_OPTIMAL);
  EXPECT_EQ(a.iter, b.iter);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.snx, b.snx);
}

}  // namespace
