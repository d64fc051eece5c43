// Relaxation by split boxes: the disjunction over the segments of the
// operands' ranges (its variables, rows and break points), and the relaxed
// result, which holds at every point of the box and is exact at the break
// point where the plain relaxation is not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;

enum class Term { Product, Quotient, Power };

struct Box {
  double lx, ux, ly, uy;
};

class ConvexSplit : public loadtest::LoadFixture {
 protected:
  // Columns x0 = x, x1 = y, x2 = z, with the lists kept and no relaxation.
  QuorvModel* host(const Box& b) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.objective(1, {V, 2});
    lists.row('E', {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MINUS});
    EXPECT_EQ(lists.load(m, 3, {b.lx, b.ly, -1e4}, {b.ux, b.uy, 1e4}), 0);
    return m;
  }
  // Runs one builder on the host with the walk's mode.
  static int build(QuorvModel* m, Term t, const Box& b, double px, double py, int mode,
                   double r = 2.0) {
    WorkStack stack{};
    EXPECT_EQ(linearz_stack_create(&stack, 16), 0);
    int32_t top = -1;
    const ConvexrSplitContext c{&stack, &top, mode};
    int rc = 0;
    if (t == Term::Product)
      rc = convexr_split_product(m, c, 2, 0, px, b.lx, b.ux, 1, py, b.ly, b.uy);
    else if (t == Term::Quotient)
      rc = convexr_split_quotient(m, c, 2, 0, px, b.lx, b.ux, 1, py, b.ly, b.uy);
    else
      rc = convexr_split_power(m, c, 2, 0, px, b.lx, b.ux, r);
    linearz_stack_free(&stack);
    return rc;
  }
  // A fresh model from the rows the builder left (all linear after a
  // relaxing walk), the host's own row left out: min (sense 1) or max z.
  QuorvModel* reload(QuorvModel* src, int sense) {
    const InstructionData* d = src->instr;
    const CodeBuffer& c = d->constraints;
    Lists lists;
    lists.numbers.assign(d->numbers.values, d->numbers.values + d->numbers.count);
    lists.objective(sense, {V, 2});
    for (int r = 1; r < c.rowCount; ++r) {
      const Words w(c.words + c.start[r], c.words + c.end[r]);
      if (!w.empty()) lists.row(c.kind[r], w);
    }
    const VariableTable& v = d->variables;
    std::vector<double> lo(v.lower, v.lower + v.count), hi(v.upper, v.upper + v.count);
    const std::string types(v.types, v.types + v.count);
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(lists.load(m, v.count, lo, hi, types.c_str()), 0);
    return m;
  }
};

std::vector<std::string>* g_log = nullptr;
int capture(QuorvModel*, char* text, void*) {
  if (g_log != nullptr) g_log->emplace_back(text);
  return 0;
}

// 24 variables and 20 rows (16 holding an operator) for two operands, 10 and
// 9 (6) for a power; the break points.
TEST_F(ConvexSplit, DisjunctionShape) {
  const struct {
    Term t;
    Box b;
    double px, py;
    int vars, rows, relaxed;
    double xBreak, yBreak;
  } cases[] = {
      {Term::Product, {1, 10, -4, 4}, 5, 2, 24, 20, 16, 5, 2},
      {Term::Product, {1, 10, -4, 4}, 1.00001, 4, 24, 20, 16, 5.5, 0},
      {Term::Quotient, {1, 10, 1, 4}, 0.5, 3.99999, 24, 20, 16, 1.0001, 4 - 4e-4},
      {Term::Quotient, {-20, 10, 1, 4}, -19.99999, NAN, 24, 20, 16, -20 + 20e-4, 2.5},
      {Term::Power, {-2, 3, 0, 0}, 0.5, 0, 10, 9, 6, 0.5, NAN},
  };
  for (const auto& c : cases) {
    QuorvModel* m = host(c.b);
    const int vars = m->instr->variables.count, rows = m->instr->constraints.rowCount;
    ASSERT_EQ(build(m, c.t, c.b, c.px, c.py, 0), 0);
    const InstructionData* d = m->instr;
    EXPECT_EQ(d->variables.count - vars, c.vars);
    EXPECT_EQ(d->constraints.rowCount - rows, c.rows);
    int relaxed = 0;
    for (int r = rows; r < d->constraints.rowCount; ++r) relaxed += d->constraints.nonlinear[r];
    EXPECT_EQ(relaxed, c.relaxed);
    // Binaries first, then the segments: x's segment a ends at the break point.
    const int binaries = c.t == Term::Power ? 2 : 4;
    for (int k = 0; k < binaries; ++k) EXPECT_EQ(d->variables.types[vars + k], 'B');
    EXPECT_NEAR(d->variables.upper[vars + binaries], c.xBreak, 1e-12);
    EXPECT_NEAR(d->variables.lower[vars + binaries + 1], c.xBreak, 1e-12);
    if (c.t != Term::Power) {
      EXPECT_NEAR(d->variables.upper[vars + 6], c.yBreak, 1e-12);
    }
    QVdeleteModel(&m);
  }
}

// The quotient writes its break points to the model's log, x first; the
// product and the power write nothing.
TEST_F(ConvexSplit, QuotientLogsItsBreakPoints) {
  std::vector<std::string> log;
  g_log = &log;
  const Box b{1, 10, 1, 4};
  for (const Term t : {Term::Product, Term::Power, Term::Quotient}) {
    QuorvModel* m = host(b);
    ASSERT_EQ(QVsetModelLogfunc(m, capture, nullptr), 0);
    log.clear();
    ASSERT_EQ(build(m, t, b, 0.5, 2, 0), 0);
    if (t != Term::Quotient) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[0], "vndx1=0 v1lb=1.000000e+00 v1mb=1.000100e+00 v1ub=1.000000e+01\n");
      EXPECT_EQ(log[1], "vndx2=1 v2lb=1.000000e+00 v2mb=2.000000e+00 v2ub=4.000000e+00\n");
    }
    QVdeleteModel(&m);
  }
  g_log = nullptr;
}

// Relaxed in mode 2, the rows keep every point (x, y, x op y) of the box,
// and at the break point the result is pinned, which McCormick's rows over
// the whole box do not do.
TEST_F(ConvexSplit, RelaxationHoldsAndIsExactAtTheBreakPoint) {
  const struct {
    Term t;
    Box b;
    double px, py;
    double (*f)(double, double);
  } cases[] = {
      {Term::Product, {1, 10, -4, 4}, 5, 2, [](double x, double y) { return x * y; }},
      {Term::Product, {-3, 2, -1, 5}, -1, 1, [](double x, double y) { return x * y; }},
      {Term::Quotient, {1, 10, 1, 4}, 4, 2, [](double x, double y) { return x / y; }},
      {Term::Quotient, {-2, 3, 0.5, 2}, 1, 1, [](double x, double y) { return x / y; }},
      {Term::Power, {-2, 3, 0, 0}, 1, 0, [](double x, double) { return x * x; }},
  };
  for (const auto& c : cases) {
    const bool two = c.t != Term::Power;
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= (two ? 4 : 0); ++j) {
        const double x = c.b.lx + (c.b.ux - c.b.lx) * i / 4;
        const double y = two ? c.b.ly + (c.b.uy - c.b.ly) * j / 4 : 0.0;
        QuorvModel* h = host(c.b);
        ASSERT_EQ(build(h, c.t, c.b, c.px, c.py, 2), 0);
        QuorvModel* m = reload(h, 1);
        std::vector<std::pair<int, double>> fix = {{0, x}, {2, c.f(x, y)}};
        if (two) fix.push_back({1, y});
        EXPECT_FALSE(solve_fixed(m, fix).empty()) << "at (" << x << ", " << y << ")";
        QVdeleteModel(&m);
        QVdeleteModel(&h);
      }
    double range[2];
    for (const int sense : {1, -1}) {
      QuorvModel* h = host(c.b);
      ASSERT_EQ(build(h, c.t, c.b, c.px, c.py, 2), 0);
      QuorvModel* m = reload(h, sense);
      std::vector<std::pair<int, double>> fix = {{0, c.px}};
      if (two) fix.push_back({1, c.py});
      const std::vector<double> s = solve_fixed(m, fix);
      ASSERT_FALSE(s.empty());
      range[sense == 1 ? 0 : 1] = s[2];
      QVdeleteModel(&m);
      QVdeleteModel(&h);
    }
    EXPECT_NEAR(range[0], c.f(c.px, c.py), 1e-6);
    EXPECT_NEAR(range[1], c.f(c.px, c.py), 1e-6);
  }
}

}  // namespace
