// The single steps of the propagation on small fixtures: outward rounding,
// the linear-term step, the objective cut, the domain rule of the backward
// step, the counted shape, the pass limit, the incumbent's box, and the
// probing of products forced to zero and of conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/global/gopbbman_box_store.h"
#include "consprop_fixture.h"

namespace {

using namespace proptest;
using consprop::round_down;
using consprop::round_up;

constexpr double kRel = 0x1p-51;
constexpr double kTiny = 0x1p-1022;

TEST(ConspropRounding, MovesOutwardStopsAtZeroAndCaps) {
  struct Case {
    double v, down, up;
  };
  // Beyond the cap both directions give the cap itself.
  const Case cases[] = {
      {0.0, 0.0, 0.0},
      {4.0, 4.0 * (1 - kRel) - kTiny, 4.0 * (1 + kRel) + kTiny},
      {-1.0, -1.0 * (1 + kRel) - kTiny, -1.0 * (1 - kRel) + kTiny},
      // A magnitude below the absolute step would cross zero: it stops there.
      {1e-320, 0.0, 1e-320 * (1 + kRel) + kTiny},
      {-1e-320, -1e-320 * (1 + kRel) - kTiny, 0.0},
      {2e300, 1e300, 1e300},
      {-2e300, -1e300, -1e300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(round_down(c.v), c.down) << c.v;
    EXPECT_EQ(round_up(c.v), c.up) << c.v;
    if (std::fabs(c.v) < 1e300) {
      EXPECT_LE(round_down(c.v), c.v);
      EXPECT_GE(round_up(c.v), c.v);
    }
    EXPECT_LE(std::fabs(round_down(c.v)), 1e300);
    EXPECT_LE(std::fabs(round_up(c.v)), 1e300);
  }
}

class ConspropSteps : public PropTest {
 protected:
  QuorvModel* linear(const Build& b, const std::vector<double>& lo,
                     const std::vector<double>& up) {
    Lists l;
    b(l, Alg{&l});
    // A harmless nonlinear row keeps the lists in the model.
    const Alg a{&l};
    l.row('L', (f1(EP_SQR, a.x(0)) - a.c(1e9)).w);
    QuorvModel* m = empty_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(l.load(m, static_cast<int>(lo.size()), lo, up, nullptr, nullptr), 0);
    return m;
  }
  static int32_t row_defining(const QuorvModel* am, int op) {
    const CodeBuffer& c = am->instr->constraints;
    for (int32_t r = consprop::first_aux_row(am); r < c.rowCount; ++r) {
      consprop::DefRowShape s;
      if (consprop::row_shape(am, r, &s) && s.op == op) return r;
    }
    return -1;
  }
};

// x + y <= 0 with x in [1, 5] and y in [-10, 10]: y <= RU(-1), a hair above
// -1, and x keeps its range.
TEST_F(ConspropSteps, LinearTermBoundsTheOtherVariable) {
  QuorvModel* m = linear([](Lists& l, const Alg& a) {
    l.objective(1, a.x(0).w);
    l.row('L', (a.x(0) + a.x(1)).w);
  }, {1, -10}, {5, 10});
  int32_t infeasible = 0;
  ASSERT_EQ(consprop_tighten_linear_term(m, 0, 1, 1.0, &infeasible), 0);
  ASSERT_EQ(consprop_tighten_linear_term(m, 0, 0, 1.0, &infeasible), 0);
  const VariableTable& v = m->instr->variables;
  EXPECT_EQ(infeasible, 0);
  // y = -1 with x = 1 is feasible: the bound stays a hair above it.
  EXPECT_GE(v.upper[1], round_up(-1.0));
  EXPECT_LE(v.upper[1], -1.0 + 1e-14);
  EXPECT_EQ(v.lower[1], -10.0);
  EXPECT_EQ(v.lower[0], 1.0);
  EXPECT_EQ(v.upper[0], 5.0);
}

// The same through the linear-row propagation on a box; after the last pass
// the model's bounds are the box's.
TEST_F(ConspropSteps, LinearRowsNarrowTheBox) {
  QuorvModel* m = linear([](Lists& l, const Alg& a) {
    l.objective(1, a.x(0).w);
    l.row('L', (a.x(0) + a.x(1)).w);
  }, {1, -10}, {5, 10});
  GopBoxStore* box = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&box, 1, 2), 0);
  const double lo[] = {1, -10}, up[] = {5, 10}, pt[] = {2, 0};
  gopbbman_box_set(box, 2, nullptr, nullptr, lo, up, pt, nullptr, nullptr, nullptr);
  const std::vector<double> objCoef(m->objCoef, m->objCoef + m->numCols);
  const std::vector<double> matCoef(m->aValues, m->aValues + m->nnz);
  double incumbent = 1e30;
  int32_t infeasible = -1;
  ASSERT_EQ(consprop_propagate_lp(m, nullptr, box, objCoef.data(), matCoef.data(), 1.0,
                                  &incumbent, &infeasible, 1e-6, timer_now(), 1),
            0);
  EXPECT_EQ(infeasible, 0);
  EXPECT_GE(box->upper[1], round_up(-1.0));
  EXPECT_LE(box->upper[1], -1.0 + 1e-14);
  EXPECT_EQ(box->lower[0], 1.0);
  EXPECT_EQ(box->upper[0], 5.0);
  EXPECT_LE(box->point[1], box->upper[1]);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(m->lower[j], box->lower[j]);
    EXPECT_EQ(m->upper[j], box->upper[j]);
  }
  gopbbman_box_store_free(box);
}

// Minimizing 2x + y with y in [2, 5] under the incumbent 10: x <= (10 + FLTTOL
// - 2) / 2 rounded up; without an incumbent nothing moves.
TEST_F(ConspropSteps, ObjectiveCutBoundsThePricedVariable) {
  for (const bool withIncumbent : {true, false}) {
    QuorvModel* m = linear([](Lists& l, const Alg& a) {
      l.objective(1, (a.c(2) * a.x(0) + a.x(1)).w);
      l.row('L', (a.x(0) - a.c(1000)).w);
    }, {0, 2}, {100, 5});
    const double incumbent = 10.0;
    int32_t infeasible = -1;
    ASSERT_EQ(consprop_propagate_rows(m, nullptr, nullptr, 2, 1.0,
                                      withIncumbent ? &incumbent : nullptr, &infeasible, 1e-6,
                                      timer_now(), 50, 0),
              0);
    EXPECT_EQ(infeasible, 0);
    const double flt = consprop::tolerances(m).flt;
    const VariableTable& v = m->instr->variables;
    if (withIncumbent) {
      EXPECT_GE(v.upper[0], round_up((10.0 + flt - 2.0) / 2.0));
      EXPECT_LE(v.upper[0], 4.0 + 1e-9);
    } else {
      EXPECT_EQ(v.upper[0], 100.0);
    }
    EXPECT_EQ(m->upper[0], v.upper[0]);  // the model's bounds follow
  }
}

// An incumbent that no point of the box reaches empties the box.
TEST_F(ConspropSteps, ObjectiveAboveTheIncumbentEmptiesTheBox) {
  QuorvModel* m = linear([](Lists& l, const Alg& a) {
    l.objective(1, (a.x(0) + a.x(1)).w);
    l.row('L', (a.x(0) - a.c(1000)).w);
  }, {3, 2}, {100, 5});
  const double incumbent = 4.0;
  int32_t infeasible = 0;
  ASSERT_EQ(consprop_propagate_rows(m, nullptr, nullptr, 2, 1.0, &incumbent, &infeasible, 1e-6,
                                    timer_now(), 50, 0),
            0);
  EXPECT_EQ(infeasible, 1);
}

// x <= 0.9 y and y <= x on [0, 1]: every pass cuts both by 0.9, so the pass
// limit decides how far they get.
TEST_F(ConspropSteps, PassLimitStopsTheLoop) {
  for (const int limit : {1, 10, 50}) {
    QuorvModel* m = linear([](Lists& l, const Alg& a) {
      l.objective(1, a.x(0).w);
      l.row('L', (a.x(0) - a.c(0.9) * a.x(1)).w);
      l.row('L', (a.x(1) - a.x(0)).w);
    }, {0, 0}, {1, 1});
    int32_t infeasible = -1;
    ASSERT_EQ(consprop_propagate_rows(m, nullptr, nullptr, 2, 1.0, nullptr, &infeasible, 1e-9,
                                      timer_now(), limit, 0),
              0);
    const double up = m->instr->variables.upper[0];
    EXPECT_LE(up, std::pow(0.9, limit) * 1.000001) << limit;
    EXPECT_GE(up, std::pow(0.9, limit + 1)) << limit;
  }
}

// A box whose point is the incumbent keeps that point even where the cut
// would remove it.
TEST_F(ConspropSteps, IncumbentStaysInItsBox) {
  QuorvModel* m = linear([](Lists& l, const Alg& a) {
    l.objective(1, (a.x(0) + a.x(1)).w);
    l.row('L', (a.x(0) - a.c(1000)).w);
  }, {0, 0}, {10, 10});
  GopBoxStore* box = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&box, 1, 2), 0);
  const double lo[] = {0, 0}, up[] = {10, 10}, pt[] = {9, 9};
  const int32_t kind = GOP_BOX_SOLUTION;
  gopbbman_box_set(box, 2, nullptr, nullptr, lo, up, pt, nullptr, nullptr, &kind);
  const double incumbent = 5.0;  // below the point's 18: the cut alone would drop it
  int32_t infeasible = -1;
  ASSERT_EQ(consprop_propagate_rows(m, nullptr, box, 2, 1.0, &incumbent, &infeasible, 1e-6,
                                    timer_now(), 50, 0),
            0);
  EXPECT_EQ(infeasible, 0);
  EXPECT_GE(box->upper[0], 9.0);
  EXPECT_GE(box->upper[1], 9.0);
  gopbbman_box_store_free(box);
}

// The domain rule: with the strict mark a square root's operand loses its
// negative part; with the relaxed mark an operand wholly below zero stays.
TEST_F(ConspropSteps, SquareRootDomainRuleByMark) {
  struct Case {
    bool relaxed;
    double lo, up;
    double wantLo, wantUp;
  };
  const Case cases[] = {{false, -4, 9, 0, 9}, {true, -4, -1, -4, -1}, {true, -4, 9, -4, 9}};
  for (const Case& c : cases) {
    const Forms f = forms([](Lists& l, const Alg& a) {
      l.objective(1, f1(EP_SQRT, a.x(0)).w);
      l.row('L', (a.x(0) - a.c(100)).w);
    }, {-4}, {9}, nullptr, true);
    const int32_t r = row_defining(f.am, EP_SQRT);
    ASSERT_GE(r, 0);
    VariableTable& v = f.am->instr->variables;
    v.lower[0] = c.lo;
    v.upper[0] = c.up;
    consprop::DefRowShape s;
    consprop::row_shape(f.am, r, &s);
    v.lower[s.k] = 0;
    v.upper[s.k] = 3;
    int32_t infeasible = 0;
    ASSERT_EQ(consprop_backward_step(f.am, c.relaxed ? -(r + 1) : r + 1, f.nOm, nullptr,
                                     &infeasible),
              0);
    EXPECT_EQ(infeasible, 0);
    EXPECT_EQ(v.lower[0], c.wantLo) << c.relaxed << " " << c.lo;
    EXPECT_LE(v.upper[0], c.wantUp);
    EXPECT_GE(v.upper[0], std::min(c.wantUp, 9.0) - 1e-9);
  }
}

// k = max(x, 5) with k in [0, 3]: the number would have to move, so the box
// is empty.
TEST_F(ConspropSteps, CountedShapeWithAFixedNumberEmptiesTheBox) {
  const Forms f = forms([](Lists& l, const Alg& a) {
    l.objective(1, counted(EP_MAX, a.x(0), a.c(5)).w);
    l.row('L', (a.x(0) - a.c(100)).w);
  }, {0}, {10}, nullptr, true);
  const int32_t r = row_defining(f.am, EP_MAX);
  ASSERT_GE(r, 0);
  consprop::DefRowShape s;
  consprop::row_shape(f.am, r, &s);
  ASSERT_TRUE(s.counted);
  VariableTable& v = f.am->instr->variables;
  v.lower[s.k] = 0;
  v.upper[s.k] = 3;
  int32_t infeasible = 0;
  ASSERT_EQ(consprop_backward_step(f.am, r + 1, f.nOm, nullptr, &infeasible), 0);
  EXPECT_EQ(infeasible, 1);
}

// x·y = 0 with x + y >= 1, x in [-1, 2], y in [0, 3]: the side x = 0 leaves
// y in [1, 3], the side y = 0 leaves x in [1, 2]; the hull lifts x's lower
// bound to 0, which interval propagation alone cannot see.
TEST_F(ConspropSteps, ComplementarityProbingKeepsTheHullOfTheSides) {
  for (const int probing : {0, 1}) {
    const Forms f = forms([](Lists& l, const Alg& a) {
      l.objective(1, (a.x(0) + a.c(2) * a.x(1)).w);
      l.row('E', (a.x(0) * a.x(1)).w);
      l.row('G', (a.x(0) + a.x(1) - a.c(1)).w);
    }, {-1, 0}, {2, 3}, nullptr, true);
    set_box(f.am, {-1, 0}, {2, 3});
    int32_t infeasible = -1;
    ASSERT_EQ(consprop_propagate_nl(f.am, f.user, nullptr, f.nOm, 1.0, nullptr, &infeasible,
                                    1e-6, timer_now(), probing),
              0);
    EXPECT_EQ(infeasible, 0);
    const VariableTable& v = f.am->instr->variables;
    if (probing == 1) {
      EXPECT_EQ(v.lower[0], 0.0);
    } else {
      EXPECT_LT(v.lower[0], 0.0);
    }
    EXPECT_EQ(v.upper[0], 2.0);
    EXPECT_EQ(v.upper[1], 3.0);
  }
}

}  // namespace
