// Min/max tightening of a box over its linear relaxation: every point of
// the relaxation in the box stays in the tightened box (sampled), the
// bounds are the LP's extremes (never inside them), integer bounds round
// inward, the incumbent is never cut off, and the selection rules decide
// which variables are solved for.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/vminmax.h"
#include "clib/global/convexc.h"
#include "convexc_fixture.h"
#include "gop_fixture.h"
#include "quorv.h"

namespace {

// Lists, N, num, V, Words and Point.
using namespace cuttest;

// A linear row a . x (type) b over the columns.
struct Lin {
  std::vector<double> a;
  char type;
  double b;
  bool holds(const Point& x) const {
    double s = 0.0;
    for (size_t j = 0; j < a.size(); ++j) s += a[j] * x[j];
    return type == 'L' ? s <= b : (type == 'G' ? s >= b : s == b);
  }
};

class VarMinMax : public goptest::GopModelTest {
 protected:
  void TearDown() override {
    drop_box();
    goptest::GopModelTest::TearDown();
  }
  // Cm: the rows over [lo, up], kept as lists as a working model keeps
  // them, and the box over the same bounds.
  QuorvModel* relaxation(const std::vector<Lin>& rows, const Point& lo, const Point& up) {
    Lists l;
    l.objective(1, {N, num(l, 0.0)});
    for (const Lin& r : rows) {
      Words w;
      bool first = true;
      for (size_t j = 0; j < r.a.size(); ++j) {
        if (r.a[j] == 0.0) continue;
        for (int x : {N, num(l, r.a[j]), V, static_cast<int>(j), EP_MULTIPLY}) w.push_back(x);
        if (!first) w.push_back(EP_PLUS);
        first = false;
      }
      for (int x : {N, num(l, r.b), EP_MINUS}) w.push_back(x);
      l.row(r.type, w);
    }
    int code = 0;
    QuorvModel* m = QVcreateModel(env_, &code);
    models_.push_back(m);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1), 0);
    EXPECT_EQ(l.load(m, static_cast<int>(lo.size()), lo, up), 0);
    drop_box();
    EXPECT_EQ(gopbbman_box_store_new(&store_, 1, static_cast<int32_t>(lo.size())), 0);
    store_->last = 0;
    for (size_t j = 0; j < lo.size(); ++j) {
      store_->lower[j] = lo[j];
      store_->upper[j] = up[j];
      store_->point[j] = 0.5 * (lo[j] + up[j]);
    }
    input_ = empty_model();
    return m;
  }
  int run(QuorvModel* cm, const std::vector<int32_t>& nl, const std::string& types,
          int32_t niter = 1, int32_t bestin = 0, const Point& incumbent = {},
          int32_t pureLpInt = 0) {
    run_ = VarMinmaxRun{};
    run_.pure_lp_int = pureLpInt;
    return var_minmax(cm, input_, store_, store_->n, nl.data(), types.c_str(), 0, 0, niter, bestin,
                      incumbent.empty() ? nullptr : incumbent.data(), &run_);
  }
  void drop_box() {
    if (store_ != nullptr) gopbbman_box_store_free(store_);
    store_ = nullptr;
  }
  GopBoxStore* store_ = nullptr;
  QuorvModel* input_ = nullptr;
  VarMinmaxRun run_{};
};

// Every feasible point of the relaxation in the box stays in the tightened
// box; each bound reached is the LP's extreme, widened outward only.
TEST_F(VarMinMax, TightenedBoxKeepsEveryFeasiblePoint) {
  // x + y <= 4, y - x <= 1, y + 2 z <= 6, z - x >= -3 over [0, 10]^3:
  // x <= 4, y <= 2.5, z <= 3, and z >= 0 stays.
  const std::vector<Lin> rows = {{{1, 1, 0}, 'L', 4},
                                 {{-1, 1, 0}, 'L', 1},
                                 {{0, 1, 2}, 'L', 6},
                                 {{-1, 0, 1}, 'G', -3}};
  QuorvModel* cm = relaxation(rows, {0, 0, 0}, {10, 10, 10});
  ASSERT_EQ(run(cm, {1, 1, 1}, "CCC"), 0);
  const double hi[3] = {4, 2.5, 3};
  for (int j = 0; j < 3; ++j) {
    EXPECT_GE(store_->upper[j], hi[j]) << j;
    EXPECT_LE(store_->upper[j], hi[j] + 1e-6) << j;
    EXPECT_EQ(store_->lower[j], 0.0) << j;
    EXPECT_EQ(cm->instr->variables.upper[j], store_->upper[j]) << j;
  }
  EXPECT_EQ(run_.LP_count, 6);
  std::mt19937 rng(7);
  int inside = 0;
  for (int k = 0; k < 20000; ++k) {
    Point x(3);
    for (double& v : x) v = std::uniform_real_distribution<double>(0, 10)(rng);
    bool ok = true;
    for (const Lin& r : rows) ok = ok && r.holds(x);
    if (!ok) continue;
    ++inside;
    for (int j = 0; j < 3; ++j) {
      ASSERT_GE(x[j], store_->lower[j]);
      ASSERT_LE(x[j], store_->upper[j]);
    }
  }
  EXPECT_GT(inside, 100);
}

// Integer bounds round inward; the incumbent stays inside; an incumbent
// at a bound keeps that bound from being solved for.
TEST_F(VarMinMax, IntegerRoundingAndTheIncumbent) {
  struct Case {
    const char* name;
    int32_t bestin;
    Point incumbent;
    double upper;  // of w afterwards
    int lps;
  };
  // 2 w <= 7.4 over w in [0, 10]: the maximum 3.7 rounds to 3.
  const std::vector<Case> all = {{"no incumbent", 0, {}, 3, 2},
                                 {"incumbent above the maximum", 1, {5}, 5, 2},
                                 {"incumbent at the upper bound", 1, {10}, 10, 1}};
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    QuorvModel* cm = relaxation({{{2}, 'L', 7.4}}, {0}, {10});
    ASSERT_EQ(run(cm, {1}, "I", 1, c.bestin, c.incumbent), 0);
    EXPECT_EQ(store_->upper[0], c.upper);
    EXPECT_EQ(store_->lower[0], 0.0);
    EXPECT_EQ(run_.LP_count, c.lps);
  }
}

// Which variables are solved for: not a narrow one, not a linear integer
// one after the first pass when the integers occur only linearly, not a
// linear continuous one.
TEST_F(VarMinMax, SelectionOfTheVariables) {
  struct Case {
    const char* name;
    Point lo, up;
    std::vector<int32_t> nl;
    std::string types;
    int32_t niter, pureLpInt;
    int lps;
  };
  const std::vector<Case> all = {
      {"both", {0, 0}, {10, 10}, {1, 1}, "CC", 1, 0, 4},
      {"x narrow", {1, 0}, {1 + 1e-8, 10}, {1, 1}, "CC", 1, 0, 2},
      {"x linear", {0, 0}, {10, 10}, {0, 1}, "CC", 1, 0, 2},
      {"x linear integer, first pass", {0, 0}, {10, 10}, {0, 1}, "IC", 1, 1, 4},
      {"x linear integer, later pass", {0, 0}, {10, 10}, {0, 1}, "IC", 2, 1, 2},
      {"x linear integer, later pass, mixed", {0, 0}, {10, 10}, {0, 1}, "IC", 2, 0, 4},
  };
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    QuorvModel* cm = relaxation({{{1, 1}, 'L', 4}}, c.lo, c.up);
    ASSERT_EQ(run(cm, c.nl, c.types, c.niter, 0, {}, c.pureLpInt), 0);
    EXPECT_EQ(run_.LP_count, c.lps);
  }
}

// An infeasible relaxation proves nothing: the box stays, it is not
// reported empty. A nonlinear relaxation is left alone.
TEST_F(VarMinMax, NothingFromAnInfeasibleOrNonlinearRelaxation) {
  QuorvModel* cm = relaxation({{{1, 1}, 'G', 30}}, {0, 0}, {10, 10});
  ASSERT_EQ(run(cm, {1, 1}, "CC"), 0);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(store_->lower[j], 0.0);
    EXPECT_EQ(store_->upper[j], 10.0);
  }

  QuorvModel* lin = relaxation({{{1, 1}, 'L', 4}}, {0, 0}, {10, 10});
  (void)lin;
  Lists l;
  l.objective(1, {N, num(l, 0.0)});
  l.row('L', {V, 0, V, 1, EP_MULTIPLY, N, num(l, 4.0), EP_MINUS});
  QuorvModel* nl = load(l, {0, 0}, {10, 10});
  ASSERT_EQ(run(nl, {1, 1}, "CC"), 0);
  EXPECT_EQ(run_.LP_count, 0);
  EXPECT_EQ(store_->upper[0], 10.0);
  EXPECT_EQ(store_->upper[1], 10.0);
}

class VarMinMaxBuilt : public cuttest::WorkingModelTest {};

// On the relaxation the search builds (with and without convex cuts at
// random points, on the whole box and on sub-boxes): every point of the
// box where the defining rows hold stays in the tightened box.
TEST_F(VarMinMaxBuilt, TightenedBoxKeepsEveryFeasiblePoint) {
  int moved = 0;
  for (const cuttest::BuiltModel& b : cuttest::built_models()) {
    for (const bool cuts : {false, true}) {
      for (const bool sub : {false, true}) {
        SCOPED_TRACE(std::string(b.name) + (cuts ? " with cuts" : "") + (sub ? " sub-box" : ""));
        cuttest::BuiltModel model = b;
        if (sub) {
          model.lo[0] = 0.6 * b.lo[0] + 0.4 * b.up[0];
          model.up[1] = 0.3 * b.lo[1] + 0.7 * b.up[1];
        }
        cuttest::WorkingModels w;
        build(model, &w);
        if (HasFatalFailure()) return;
        ASSERT_EQ(w.cm->numNlpNonzeros, 0);
        std::mt19937 rng(3);
        if (cuts) add_random_cuts(w, rng, 30, 0);
        const int n = w.om->instr->variables.count;
        GopBoxStore* box = nullptr;
        ASSERT_EQ(gopbbman_box_store_new(&box, 1, n), 0);
        box->last = 0;
        const VariableTable& cv = w.cm->instr->variables;
        for (int j = 0; j < n; ++j) {
          box->lower[j] = cv.lower[j];
          box->upper[j] = cv.upper[j];
          box->point[j] = std::clamp(0.0, cv.lower[j], cv.upper[j]);
        }
        const Point lo0(box->lower, box->lower + n), up0(box->upper, box->upper + n);
        const std::vector<int32_t> nl(static_cast<size_t>(n), 1);
        const std::string types(static_cast<size_t>(n), 'C');
        VarMinmaxRun run{};
        const int rc = var_minmax(w.cm, w.user, box, n, nl.data(), types.c_str(), 0, 0, 1, 0,
                                  nullptr, &run);
        EXPECT_EQ(rc, 0);
        EXPECT_GT(run.LP_count, 0);
        for (int j = 0; j < n; ++j)
          moved += (box->upper[j] < up0[j] ? 1 : 0) +
                   (box->lower[j] > lo0[j] ? 1 : 0);
        int judged = 0;
        for (int k = 0; k < 500; ++k) {
          Point x;
          if (!feasible_point(w, rng, &x)) continue;
          ++judged;
          for (int j = 0; j < n; ++j) {
            if (!known(w, j)) continue;
            const double v = x[static_cast<size_t>(j)];
            const double tol = 1e-9 * std::max(1.0, std::fabs(v));
            EXPECT_GE(v, box->lower[j] - tol) << j;
            EXPECT_LE(v, box->upper[j] + tol) << j;
          }
        }
        EXPECT_GT(judged, 100);
        gopbbman_box_store_free(box);
      }
    }
  }
  // The relaxation does narrow some bounds (the objective variable's).
  EXPECT_GT(moved, 0);
}

}  // namespace
