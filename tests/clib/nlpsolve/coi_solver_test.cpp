// The local solver instance a model keeps: made by its first local solve,
// kept across its later ones while other models solve in between, released
// by QVfreeSolverMemory and with the model, and never a cause of a
// different answer.
#include "clib/nlpsolve/coi_solver.h"

#include <gtest/gtest.h>

#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/nlpsolve/coi_layer.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int SQR = EP_SQR;

// Where one local solve ended.
struct Ending {
  std::vector<double> x;
  int32_t iterations = 0, status = 0;
  bool operator==(const Ending&) const = default;
};

class CoiSolverTest : public LoadFixture {
 protected:
  // min (x0 - 1)^2 + (x1 - 2)^2 (x0 x1)^2 over [-3, 3]^2, one row
  // x0 + x1 <= 4.
  void load_a(QuorvModel* m) {
    Lists l;
    l.numbers = {1.0, 2.0, 4.0};
    l.objective(1, {V, 0, N, 0, SUB, SQR, V, 1, N, 1, SUB, SQR, V, 0, V, 1, MUL, SQR, MUL, ADD});
    l.row('L', {V, 0, V, 1, ADD, N, 2, SUB});
    const double start[] = {-1.5, 0.5};
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, 0), 0);
    ASSERT_EQ(l.load(m, 2, {-3, -3}, {3, 3}, nullptr, start), 0);
  }
  // A shape of its own: min (x - 3)^2 over [-5, 5] with one row.
  void load_b(QuorvModel* m) {
    Lists l;
    l.numbers = {3.0, 10.0};
    l.objective(1, {V, 0, N, 0, SUB, SQR});
    l.row('L', {V, 0, N, 1, SUB});
    const double start[] = {-4.0};
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(l.load(m, 1, {-5}, {5}, nullptr, start), 0);
  }
  Ending solve(QuorvModel* m, int n) {
    int status = -1;
    EXPECT_EQ(QVoptimize(m, 0, &status), 0);
    const LpSolution* sol = m->sol;
    return {std::vector<double>(sol->x, sol->x + n), sol->nlpIter, sol->model_status};
  }
};

TEST_F(CoiSolverTest, EachModelKeepsItsInstanceAcrossInterleavedSolves) {
  QuorvModel* a = model_;
  QuorvModel* b = fresh_model();
  load_a(a);
  load_b(b);
  EXPECT_EQ(a->localSolver, nullptr);
  const Ending first = solve(a, 2);
  ASSERT_EQ(first.status, QV_STATUS_LOCAL_OPTIMUM);
  CoiSolver* own = a->localSolver;
  ASSERT_NE(own, nullptr);
  const Ending other = solve(b, 1);
  ASSERT_NE(b->localSolver, nullptr);
  EXPECT_NE(b->localSolver, own);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(solve(a, 2), first);
    EXPECT_EQ(a->localSolver, own);
    EXPECT_EQ(solve(b, 1), other);
  }

  // Released on request; the next solve makes another and ends the same.
  EXPECT_EQ(QVfreeSolverMemory(a), 0);
  EXPECT_EQ(a->localSolver, nullptr);
  EXPECT_EQ(solve(a, 2), first);
  EXPECT_NE(a->localSolver, nullptr);
  // A model deleted with its instance, another one's left alone.
  EXPECT_EQ(QVdeleteModel(&b), 0);
  EXPECT_EQ(solve(a, 2), first);
}

// A callback of a running solve may release instances, its own among them:
// another model's goes at once, the running one when its run ends, and
// neither waits for the solver lock that the run holds.
struct Releaser {
  QuorvModel* other = nullptr;
  bool done = false;
};

int release_during_the_run(QuorvModel* m, int location, void* data) {
  auto* r = static_cast<Releaser*>(data);
  if (r->done || location != 4 || m->localSolver == nullptr) return 0;
  r->done = true;
  EXPECT_EQ(QVfreeSolverMemory(r->other), 0);
  EXPECT_EQ(r->other->localSolver, nullptr);
  coi_solver_release(&m->localSolver);
  return 0;
}

TEST_F(CoiSolverTest, CallbacksReleaseInstancesWithoutWaiting) {
  QuorvModel* a = model_;
  QuorvModel* b = fresh_model();
  load_a(a);
  load_b(b);
  const Ending first = solve(a, 2);
  (void)solve(b, 1);
  ASSERT_NE(b->localSolver, nullptr);
  Releaser r;
  r.other = b;
  ASSERT_EQ(QVsetCallback(a, release_during_the_run, &r), 0);
  EXPECT_EQ(solve(a, 2), first);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(a->localSolver, nullptr);
  ASSERT_EQ(QVsetCallback(a, nullptr, nullptr), 0);
  EXPECT_EQ(solve(a, 2), first);
}

// A slot given to a vector that COIDEF_INI never prepared is refused.
TEST(CoiSolverSlot, UnpreparedVectorIsRefused) {
  std::vector<int> vector(static_cast<size_t>(COIDEF_SIZE()), 0);
  CoiSolver* slot = nullptr;
  EXPECT_NE(coi_define_solver(vector.data(), &slot), 0);
  ASSERT_EQ(COIDEF_INI(vector.data()), 0);
  EXPECT_EQ(coi_define_solver(vector.data(), &slot), 0);
  EXPECT_NE(coi_define_solver(vector.data(), nullptr), 0);
  coi_solver_release(&slot);  // none made: nothing to do
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
