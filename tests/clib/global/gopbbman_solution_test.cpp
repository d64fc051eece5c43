// Solution records: conversion and copies between LP, MIP and global
// records, the incumbent save, the start point as a solution, and the
// comparison of objective values.
#include <gtest/gtest.h>

#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_solution.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

class GopSolutionRecords : public GopModelTest {
 protected:
  // min x0 * x1 + x2 subject to x0 + x1 >= 1, x in [0, 4]^3.
  QuorvModel* model(const std::vector<double>& x0 = {}) {
    Lists l;
    const int one = num(l, 1);
    l.objective(1, {V, 0, V, 1, MUL, V, 2, ADD});
    l.row('G', {V, 0, V, 1, ADD, N, one, SUB});
    return load(l, {0, 0, 0}, {4, 4, 4}, nullptr, x0);
  }
};

TEST(GopSolutionConvert, LpStatusBecomesMipStatus) {
  const int32_t cases[][2] = {{2, 1}, {1, 1}, {8, 8}, {3, 3}};
  for (const auto& c : cases) {
    LpSolution* lp = nullptr;
    ASSERT_EQ(gopbbman_ensure_lpsol(&lp, 2, 3), 0);
    lp->model_status = c[0];
    lp->pobj = 4.5;
    lp->x[0] = 1;
    lp->x[2] = 3;
    MipSolution* mip = nullptr;
    ASSERT_EQ(gopbbman_lpsol_to_mipsol(lp, &mip, 3, 2), 0);  // target with fewer columns
    EXPECT_EQ(mip->MIPstatus, c[1]) << c[0];
    EXPECT_EQ(mip->MIPobjval, 4.5);
    EXPECT_EQ(mip->bestbound, 4.5);
    EXPECT_EQ(mip->x[0], 1);
    EXPECT_EQ(mip->newIpSol, 1);
    EXPECT_EQ(mip->lastLpType, 5);
    GopSolution* gop = nullptr;
    ASSERT_EQ(gopbbman_gopsol_from_mip(mip, &gop, 2), 0);
    EXPECT_EQ(gop->GOPstatus, c[1]);
    EXPECT_EQ(gop->bestobj, 4.5);
    EXPECT_EQ(gop->x[0], 1);
    mem_free(gop->x);
    mem_free(gop);
    mem_free(mip->x);
    mem_free(mip);
    model_lpsol_free(lp);
  }
}

TEST(GopSolutionConvert, ComparisonNeedsMoreThanHalfTheTolerance) {
  GopParamBlock p{};
  p.optTol = 1e-6;
  p.fltTol = 1e-10;
  p.optChkMd = 2;
  QuorvModel m{};
  m.GOPPam = &p;
  EXPECT_EQ(gopbbman_is_better(&m, 10, 10 - 1e-4), 1);
  EXPECT_EQ(gopbbman_is_better(&m, 10, 10 - 1e-6), 0);  // 1e-7 relative
  EXPECT_EQ(gopbbman_is_better(&m, 0, -1e-6), 1);
  EXPECT_EQ(gopbbman_is_better(&m, 0, -4e-7), 0);
  EXPECT_EQ(gopbbman_is_better(&m, -5, -4), 0);  // higher is never better
}

TEST_F(GopSolutionRecords, IncumbentSaveWithoutObjectiveVariable) {
  QuorvModel* s = model();
  QuorvModel* t = model();
  ASSERT_EQ(model_ensure_solution(s), 0);
  s->sol->x[0] = 1;
  s->sol->x[1] = 2;
  s->sol->x[2] = 3;
  s->sol->pobj = 99;  // left as copied
  s->sol->model_status = 8;
  EXPECT_EQ(gopbbman_save_incumbent(s, t, 0, -1), 0);
  EXPECT_EQ(t->sol->pobj, 99);
  EXPECT_EQ(t->sol->x[2], 3);
  EXPECT_EQ(t->sol->model_status, 8);
  // Into the MIP record, with the objective evaluated into column 2.
  EXPECT_EQ(gopbbman_save_incumbent(s, t, 1, 2), 0);
  EXPECT_EQ(t->mipsol->MIPobjval, 5);  // 1 * 2 + 3
  EXPECT_EQ(t->mipsol->x[2], 5);
  QuorvModel* bare = model();
  EXPECT_EQ(gopbbman_save_incumbent(bare, t, 1, -1), QVERR_INTERNAL);
}

TEST_F(GopSolutionRecords, StartPointBecomesTheSolutionWhenFeasibleAndBetter) {
  QuorvModel* m = model({0.5, 1, 1});
  ASSERT_EQ(model_ensure_gop_solution(m), 0);
  EXPECT_EQ(gopbbman_try_start_point(m), 0);
  EXPECT_EQ(m->gopsol->GOPstatus, QV_STATUS_FEASIBLE);
  EXPECT_NEAR(m->gopsol->bestobj, 1.5, 1e-9);
  EXPECT_GE(m->gopsol->bestobj, 1.5);  // the upper end of the enclosure
  // A worse start point leaves the solution as it was.
  m->startPoint[2] = 3;
  EXPECT_EQ(gopbbman_try_start_point(m), 0);
  EXPECT_NEAR(m->gopsol->bestobj, 1.5, 1e-9);
  EXPECT_EQ(m->gopsol->x[2], 1);
  // An infeasible one too.
  m->startPoint[0] = 0;
  m->startPoint[1] = 0;
  m->startPoint[2] = 0;
  EXPECT_EQ(gopbbman_try_start_point(m), 0);
  EXPECT_EQ(m->gopsol->x[0], 0.5);
  int32_t flag = 0;
  EXPECT_EQ(gopbbman_confirm_gop_solution(m, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(m->gopsol->GOPstatus, QV_STATUS_FEASIBLE);
}

TEST_F(GopSolutionRecords, WithoutStartPointTheCurrentPointIsTested) {
  QuorvModel* m = model();
  ASSERT_EQ(model_ensure_gop_solution(m), 0);
  mem_release(&m->startPoint);
  m->gopsol->x[0] = 1;
  m->gopsol->x[1] = 1;
  m->gopsol->x[2] = 0;
  EXPECT_EQ(gopbbman_try_start_point(m), 0);
  EXPECT_EQ(m->gopsol->GOPstatus, QV_STATUS_FEASIBLE);
  EXPECT_NEAR(m->gopsol->bestobj, 1, 1e-9);
}

TEST_F(GopSolutionRecords, CountersAddAndReset) {
  QuorvModel* m = model();
  ASSERT_EQ(model_ensure_solution(m), 0);
  ASSERT_EQ(model_ensure_gop_solution(m), 0);
  LpSolution from{};
  from.simIter = 3;
  from.barIter = 4;
  from.nlpIter = 5;
  m->sol->simIter = 1;
  gopbbman_add_lp_counters(&from, m->sol);
  EXPECT_EQ(m->sol->simIter, 4);
  EXPECT_EQ(m->sol->nlpIter, 5);
  m->gopsol->LP_count = 7;
  m->gopsol->GOPstatus = 5;
  gopbbman_reset_counters(m);
  gopbbman_reset_counters(nullptr);
  EXPECT_EQ(m->sol->simIter, 0);
  EXPECT_EQ(m->sol->errorRow, -2);
  EXPECT_EQ(m->gopsol->LP_count, 0);
  EXPECT_EQ(m->gopsol->GOPstatus, 5);
}

}  // namespace

namespace {

using namespace goptest;

class GopSlp : public GopModelTest {
 protected:
  // min (x0 - 1)^2 + x1 subject to x0 * x1 >= 2, x in [0, 4]^2.
  QuorvModel* model() {
    Lists l;
    const int one = num(l, 1), two = num(l, 2);
    l.objective(1, {V, 0, N, one, SUB, V, 0, N, one, SUB, MUL, V, 1, ADD});
    l.row('G', {V, 0, V, 1, MUL, N, two, SUB});
    return load(l, {0, 0}, {4, 4}, nullptr, {2, 2});
  }
};

TEST_F(GopSlp, LinearizesAtThePointAndResolves) {
  QuorvModel* s = model();
  QuorvModel* w = model();
  ASSERT_EQ(QVoptimize(w, 0, nullptr), 0);
  const double x0 = w->sol->x[0];
  const double x1 = w->sol->x[1];
  int32_t sim = 0, bar = 0, nlp = 0;
  EXPECT_EQ(gopbbman_slp_resolve(w, s, &sim, &bar, &nlp), 0);
  // The objective's nonlinear column takes its partial at the point, the
  // row's nonlinear entries theirs, in both models.
  EXPECT_NEAR(s->objCoef[0], 2 * (x0 - 1), 1e-9);
  ASSERT_NE(w->sol, nullptr);
  EXPECT_GE(sim + bar + nlp, 0);
  bool found = false;
  for (int32_t k = 0; k < s->colLen[0]; ++k)
    if (s->rowIndex[s->colStart[0] + k] == 0) {
      EXPECT_NEAR(s->aValues[s->colStart[0] + k], x1, 1e-9);
      found = true;
    }
  EXPECT_TRUE(found);
  // Models of different sizes are left alone.
  Lists l;
  l.objective(1, {V, 0, V, 0, MUL});
  l.row('L', {V, 0});
  QuorvModel* other = load(l, {0}, {1});
  EXPECT_EQ(gopbbman_slp_resolve(other, s, &sim, &bar, &nlp), 0);
}

}  // namespace
