// The re-solve of a box near the current point: its cutoff, its point and
// enclosed objective, its ladder of widths and the effort of its global
// variant.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_reoptimize.h"
#include "clib/global/convexr_submodel.h"
#include "gop_fixture.h"
#include "tests/support/stepping_clock.h"

namespace {

using namespace goptest;

struct Counts {
  int32_t mip = 0, sim = 0, bar = 0, nlp = 0, branch = 0, nlpCount = 0, lpCount = 0;
};

class GopReoptimize : public GopModelTest {
 protected:
  // min sum (x_j - 1)^2 + y over n columns x and y, with x_0 + y >= rhs.
  QuorvModel* model(int n, double rhs, double up = 3) {
    Lists l;
    const int one = num(l, 1), r = num(l, rhs);
    Words obj = {V, n};
    for (int j = 0; j < n; ++j) {
      for (int w : {V, j, N, one, SUB, EP_SQR, ADD}) obj.push_back(w);
    }
    l.objective(1, obj);
    l.row('G', {V, 0, V, n, ADD, N, r, SUB});
    std::vector<double> lo(static_cast<size_t>(n) + 1, 0.0), hi(static_cast<size_t>(n) + 1, up);
    QuorvModel* m = load(l, lo, hi);
    QVsetModelIntParameter(m, QV_IPARAM_GOP_PRINTLEVEL, 0);
    return m;
  }
  QuorvModel* copy_of(QuorvModel* m) {
    QuorvModel* r = nullptr;
    EXPECT_EQ(convexr_build_submodel(&r, m, 0), 0);
    models_.push_back(r);
    return r;
  }
  GopBoxStore* box_of(QuorvModel* m) {
    GopBoxStore* b = nullptr;
    EXPECT_EQ(gopbbman_box_store_new(&b, 1, m->numCols), 0);
    b->last = 0;
    for (int j = 0; j < m->numCols; ++j) {
      b->lower[j] = m->lower[j];
      b->upper[j] = m->upper[j];
      b->point[j] = 0.5 * (m->lower[j] + m->upper[j]);
    }
    boxes_.push_back(b);
    return b;
  }
  // A re-solve of m's box in r with the counters of c and no log.
  int run(QuorvModel* m, QuorvModel* r, GopBoxStore* b, double* objval, int mode, Counts* c,
          int32_t* found, const GopBoxStore* callerBounds = nullptr) {
    return gopbbman_reoptimize(
        {.current = m,
         .operation = m,
         .working = r,
         .box = b,
         .found = found,
         .counters = {&c->mip, &c->sim, &c->bar, &c->nlp, &c->branch, &c->nlpCount, &c->lpCount},
         .objval = objval,
         .intFlag = 0,
         .k = -1,
         .intCount = -1,
         .nlpMethod = 4,
         .lpMethod = 1,
         .objSign = 1.0,
         .autoDeriv = 0,
         .mode = mode,
         .log = nullptr,
         .callerBounds = callerBounds});
  }
  void TearDown() override {
    for (GopBoxStore* b : boxes_) gopbbman_box_store_free(b);
    GopModelTest::TearDown();
  }
  std::vector<GopBoxStore*> boxes_;
};

// The cutoff of a re-solve in mode 1 is the incumbent worsened by WIDTOL
// scaled by max(1, |v|); an incumbent of magnitude 1e30 sets none.
TEST_F(GopReoptimize, CutoffOfTheIncumbent) {
  struct Case {
    double v, cutoff;
  };
  for (const Case c : {Case{50, 50.005}, Case{0.5, 0.5001}, Case{1e30, NAN}}) {
    QuorvModel* m = model(1, 0.5);
    ASSERT_EQ(QVsetModelDouParameter(m, QV_DPARAM_GOP_WIDTOL, 1e-4), 0);
    QuorvModel* r = copy_of(m);
    double before = 0.0;
    ASSERT_EQ(QVgetModelDouParameter(r, QV_DPARAM_SOLVER_CUTOFFVAL, &before), 0);
    double v = c.v;
    Counts n;
    int32_t found = -1;
    ASSERT_EQ(run(m, r, box_of(m), &v, 1, &n, &found), 0) << c.v;
    double cutoff = 0.0;
    ASSERT_EQ(QVgetModelDouParameter(r, QV_DPARAM_SOLVER_CUTOFFVAL, &cutoff), 0);
    if (std::isnan(c.cutoff)) {
      EXPECT_EQ(cutoff, before) << c.v;
    } else {
      EXPECT_NEAR(cutoff, c.cutoff, 1e-12) << c.v;
    }
  }
}

// A re-solve that succeeds hands back its point's objective enclosed by
// interval arithmetic, never below the value at the point. Mode 0 solves
// the box (minimum 0 at x = 1, y = 0); mode 1 stays within a hair of the
// operation model's point (here 1.5 everywhere: 0.25 + 0.25 + 1.5); mode 3
// starts at the re-solve model's start point (0, where the row fails) and
// widens its box step by step up to the root's bounds.
TEST_F(GopReoptimize, FoundPointWithItsEnclosedObjective) {
  struct Case {
    int mode;
    double value;
  };
  for (const Case c : {Case{0, 0.0}, Case{1, 2.0}, Case{3, 0.0}}) {
    QuorvModel* m = model(2, 0.5);
    ASSERT_EQ(model_ensure_solution(m), 0);
    std::fill(m->sol->x, m->sol->x + 3, 1.5);
    QuorvModel* r = copy_of(m);
    r->gopRoot = m;
    double v = 10.0;
    Counts n;
    int32_t found = 0;
    ASSERT_EQ(run(m, r, box_of(m), &v, c.mode, &n, &found), 0) << c.mode;
    ASSERT_EQ(found, 1) << c.mode;
    std::vector<double> x(3);
    ASSERT_EQ(QVgetPrimalSolution(r, x.data()), 0);
    const double f = (x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1) + x[2];
    EXPECT_NEAR(v, c.value, 1e-6) << c.mode;
    EXPECT_GE(v, f) << c.mode;
  }
}

// A re-solve's optimum is one of its box: where a face of the box inside
// the caller's bounds holds the point, the point is only known feasible.
// Over min (x - 1)^2 + y, x + y >= 0.5 on [0, 3]^2, optimal at (1, 0): mode 0
// over a box whose face x = 2 holds its point, and over one that holds
// (1, 0) inside; mode 3 from a start point that is no optimum (its first box
// a hair wide: every solve there ends on a face, and once reported a local
// optimum for a point no solve had moved); mode 1 around the operation
// model's point, which keeps that model's status only where it was a local
// optimum.
TEST_F(GopReoptimize, OptimalOnlyOffTheBoxFaces) {
  struct Case {
    const char* what;
    int mode;
    double xLower;           // the box's lower bound on x
    double px, py;           // mode 3: the start; mode 1: the operation model's point
    int32_t operationStatus;
    bool optimal;
  };
  const Case cases[] = {
      {"face holds the point", 0, 2.0, 0, 0, 0, false},
      {"optimum inside the box", 0, 0.5, 0, 0, 0, true},
      {"start that is no optimum", 3, 0.0, 0.2, 0.5, 0, false},
      {"local optimum re-solved", 1, 0.0, 1.0, 0.0, QV_STATUS_LOCAL_OPTIMUM, true},
      {"feasible point re-solved", 1, 0.0, 0.2, 0.5, QV_STATUS_FEASIBLE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* m = model(1, 0.5);
    ASSERT_EQ(model_ensure_solution(m), 0);
    m->sol->x[0] = c.px;
    m->sol->x[1] = c.py;
    m->sol->model_status = m->sol->primalStatus = c.operationStatus;
    QuorvModel* r = copy_of(m);
    r->gopRoot = m;
    if (c.mode == 3) {
      const double start[] = {c.px, c.py};
      ASSERT_EQ(QVloadVarStartPoint(r, start), 0);
    }
    GopBoxStore* caller = box_of(m);
    GopBoxStore* b = box_of(m);
    b->lower[0] = c.xLower;
    double v = 10.0;
    Counts n;
    int32_t found = 0;
    ASSERT_EQ(run(m, r, b, &v, c.mode, &n, &found, caller), 0);
    ASSERT_EQ(found, 1);
    const int32_t st = r->sol->model_status;
    if (c.optimal)
      EXPECT_TRUE(st == QV_STATUS_LOCAL_OPTIMUM || st == QV_STATUS_OPTIMUM ||
                  st == QV_STATUS_GLOBAL_OPTIMUM)
          << st;
    else
      EXPECT_EQ(st, QV_STATUS_FEASIBLE);
    EXPECT_EQ(r->sol->primalStatus, st);
  }
}

// A re-solve that never succeeds walks its ladder of widths: mode 1 five
// widths, mode 3 four, mode -3 one (its fourth); the first failure also
// tries the other presolve setting once.
TEST_F(GopReoptimize, LadderOfWidthsWhenNothingIsFound) {
  struct Case {
    int mode, solves;
  };
  for (const Case c : {Case{1, 6}, Case{3, 5}, Case{-3, 2}}) {
    QuorvModel* m = model(1, 10.0);  // x + y >= 10 with x, y <= 3
    QuorvModel* r = copy_of(m);
    r->gopRoot = m;
    double v = 5.0;
    Counts n;
    int32_t found = -1;
    ASSERT_EQ(run(m, r, box_of(m), &v, c.mode, &n, &found), 0) << c.mode;
    EXPECT_EQ(found, 0) << c.mode;
    EXPECT_EQ(v, 5.0) << c.mode;
    EXPECT_EQ(n.lpCount + n.nlpCount, c.solves) << c.mode;
  }
}

// The global re-solve's branch limit grows with the work of the nonlinear
// solves so far: (NLP iterations / NLP solves) x nonlinear variables / 250000,
// between 1 and 100.
TEST_F(GopReoptimize, BranchLimitOfTheGlobalReSolve) {
  struct Case {
    int vars, nlpIter, limit;
  };
  for (const Case c : {Case{5, 600000, 4}, Case{200, 600000, 100}, Case{5, 0, 1}}) {
    QuorvModel* m = model(c.vars, 0.5);
    QuorvModel* r = copy_of(model(1, 0.5));
    Counts n;
    n.nlpCount = 3;
    n.nlp = c.nlpIter;
    int32_t found = -1;
    double v = 1e30;
    ASSERT_EQ(run(m, r, nullptr, &v, 2, &n, &found), 0)
        << c.vars;
    int limit = -1;
    ASSERT_EQ(QVgetModelIntParameter(r, QV_IPARAM_GOP_BRANCH_LIMIT, &limit), 0);
    EXPECT_EQ(limit, c.limit) << c.vars << " " << c.nlpIter;
  }
}

}  // namespace

namespace {

// The test clock's step: the re-solve's time is a count of its readings.
constexpr int64_t kMicrosecondsPerReading = 100000;

// Every attempt of a re-solve that finds nothing (the ladder's widths and
// the presolve retry: six solves in mode 1, over sin(x y) + x y >= 10 in
// [0, 3]^2) solves within what the caller's time leaves when the call
// starts: the call takes the two seconds it was given and the bookkeeping of
// its solves (3.5 s on this clock with no limit at all). With the whole
// limit again for each solve it took 10.5 s. Without a limit the solves run
// to their end.
TEST_F(GopReoptimize, RetriesShareTheTimeLeft) {
  for (const int32_t left : {-1, 2}) {
    SCOPED_TRACE(left);
    Lists l;
    const int one = num(l, 1), ten = num(l, 10);
    l.objective(1, {V, 0, N, one, SUB, EP_SQR, V, 1, ADD});
    l.row('G', {V, 0, V, 1, MUL, EP_SIN, V, 0, V, 1, MUL, ADD, N, ten, SUB});
    QuorvModel* m = load(l, {0, 0}, {3, 3});
    QVsetModelIntParameter(m, QV_IPARAM_GOP_PRINTLEVEL, 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, left), 0);
    QuorvModel* r = copy_of(m);
    r->gopRoot = m;
    double v = 5.0;
    Counts n;
    int32_t found = -1;
    GopReoptRequest q{.current = m,
                      .operation = m,
                      .working = r,
                      .box = box_of(m),
                      .found = &found,
                      .counters = {&n.mip, &n.sim, &n.bar, &n.nlp, &n.branch, &n.nlpCount,
                                   &n.lpCount},
                      .objval = &v,
                      .intFlag = 0,
                      .k = -1,
                      .intCount = -1,
                      .nlpMethod = 4,
                      .lpMethod = 1,
                      .objSign = 1.0,
                      .autoDeriv = 0,
                      .mode = 1,
                      .log = nullptr,
                      .timeLeft = left};
    int rc = -1;
    {
      const testclock::SteppingClock clock(kMicrosecondsPerReading);
      rc = gopbbman_reoptimize(q);
    }
    const double took = testclock::stepped_seconds();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(n.lpCount + n.nlpCount, 6);
    if (left >= 0) {
      EXPECT_LT(took, 3.0 * left);
    } else {
      EXPECT_GT(n.nlp, 30);
    }
  }
}

}  // namespace
