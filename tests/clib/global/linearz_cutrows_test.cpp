// Cut rows added both as list rows and as model rows, the corner planes,
// and the tangents that the emitters evaluate themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_cutrows.h"
#include "clib/global/linearz_univariate.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::V;
using loadtest::Words;

class CutRows : public loadtest::LoadFixture {
 protected:
  // Columns y0, y1, z (and the lists kept): the row y0 y1 - z = 0, whose
  // first five words are the expression y0 y1. y0 and y1 take `types`.
  QuorvModel* host(const char* types = "CCC", double lo = 0, double hi = 10) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.objective(1, {V, 2});
    lists.row('E', {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MINUS});
    EXPECT_EQ(lists.load(m, 3, {lo, lo, -100}, {hi, hi, 100}, types), 0);
    return m;
  }
  static int32_t first(QuorvModel* m) { return m->instr->constraints.start[0]; }
  static int rows(QuorvModel* m) {
    int n = 0, r = 0;
    EXPECT_EQ(QVgetDimensions(m, &n, &r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              0);
    return r;
  }
  // The value of list row r at the point (y0, y1, z).
  static double row_value(QuorvModel* m, int r, std::vector<double> x) {
    double v = NAN;
    EXPECT_EQ(QVexecuteInstruct(m, 1, 1, r, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    return v;
  }
};

// The corner planes of a bilinear function (the x y coefficient K >= 0) lie
// above it ('L') or below it ('G') at every point of the box, and touch it
// at the corners their planes pass through.
TEST_F(CutRows, PlaneRowsEncloseABilinearFunction) {
  const struct {
    double c, cx, cy, c0;  // f = c x y + cx x + cy y + c0
    double xl, xu, yl, yu;
  } cases[] = {
      {1, 0, 0, 0, 0, 1, 0, 1},
      {2, 3, -1, 1, -1, 2, 0, 3},
      {0.5, -2, 4, 0, -3, -1, -2, 5},
  };
  for (const auto& c : cases) {
    auto f = [&](double x, double y) { return c.c * x * y + c.cx * x + c.cy * y + c.c0; };
    const double X[4] = {c.xl, c.xl, c.xu, c.xu}, Y[4] = {c.yl, c.yu, c.yl, c.yu};
    const double F[4] = {f(X[0], Y[0]), f(X[1], Y[1]), f(X[2], Y[2]), f(X[3], Y[3])};
    for (const int upper : {0, 1}) {
      QuorvModel* m = host("CCC", -10, 10);
      CodeBuffer* b = &m->instr->constraints;
      const int before = b->rowCount;
      ASSERT_EQ(linearz_emit_plane_row(b, &m->instr->numbers, X, Y, F, 2, 0, 1, upper), 0);
      ASSERT_EQ(b->rowCount, before + 2);
      for (int r = before; r < before + 2; ++r) {
        EXPECT_EQ(b->kind[r], upper != 0 ? 'G' : 'L');
        for (int i = 0; i <= 6; ++i)
          for (int j = 0; j <= 6; ++j) {
            const double x = c.xl + (c.xu - c.xl) * i / 6, y = c.yl + (c.yu - c.yl) * j / 6;
            const double v = row_value(m, r, {x, y, f(x, y)});
            if (upper != 0) {
              EXPECT_GE(v, -1e-9) << r << " at " << x << ", " << y;
            } else {
              EXPECT_LE(v, 1e-9) << r << " at " << x << ", " << y;
            }
          }
      }
      QVdeleteModel(&m);
    }
  }
  // x y on the unit square: z - x, z - y from above; z - x - y + 1, z from
  // below.
  QuorvModel* m = host("CCC", -10, 10);
  CodeBuffer* b = &m->instr->constraints;
  const double X[4] = {0, 0, 1, 1}, Y[4] = {0, 1, 0, 1}, F[4] = {0, 0, 0, 1};
  ASSERT_EQ(linearz_emit_plane_row(b, &m->instr->numbers, X, Y, F, 2, 0, 1, 0), 0);
  ASSERT_EQ(linearz_emit_plane_row(b, &m->instr->numbers, X, Y, F, 2, 0, 1, 1), 0);
  const std::vector<std::vector<double>> rows = {{1, 0, 0}, {0, 1, 0}, {1, 1, -1}, {0, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    // z - a x - b y - w at (x, y, z) = (0, 0, 0), (1, 0, 0), (0, 1, 0).
    const int r = b->rowCount - 4 + k;
    const double w = -row_value(m, r, {0, 0, 0});
    EXPECT_DOUBLE_EQ(w, rows[k][2]) << k;
    EXPECT_DOUBLE_EQ(-row_value(m, r, {1, 0, 0}) - w, rows[k][0]) << k;
    EXPECT_DOUBLE_EQ(-row_value(m, r, {0, 1, 0}) - w, rows[k][1]) << k;
  }
  QVdeleteModel(&m);
}

// A model row beside every list row, its right-hand side kept as the list
// row's value; the guards decline both.
TEST_F(CutRows, TangentConstraintAndRowTangent) {
  QuorvModel* m = host();
  const int modelRows = rows(m);
  CodeBuffer* c = &m->instr->constraints;
  // z >= 2 + 3 (y0 - 1): z - 3 y0 >= -1.
  const int listRows = c->rowCount;
  ASSERT_EQ(linearz_add_tangent_constraint(m, 0.0, 2, 0, 1.0, 2.0, 3.0, 'G'), 0);
  EXPECT_EQ(rows(m), modelRows + 1);
  const loadtest::LpData d = loadtest::lp_data(m);
  EXPECT_DOUBLE_EQ(d.b[modelRows], -1.0);
  EXPECT_DOUBLE_EQ(d.a.at({modelRows, 2}), 1.0);
  EXPECT_DOUBLE_EQ(d.a.at({modelRows, 0}), -3.0);
  EXPECT_EQ(d.rowTypes[modelRows], 'G');
  EXPECT_EQ(c->rowCount, listRows);
  // Guards: no row.
  ASSERT_EQ(linearz_add_tangent_constraint(m, 0.0, 2, 0, 1.0, 2e29, 3.0, 'G'), 0);
  ASSERT_EQ(linearz_add_tangent_constraint(m, 0.0, 2, 0, 1.0, 2.0, -3e22, 'G'), 0);
  EXPECT_EQ(rows(m), modelRows + 1);

  // The tangent of y0 y1 in y0 at (2, 3): slope 3, value 6; 'L' for mode 2.
  std::vector<double> point = {2, 3, 0};
  ASSERT_EQ(linearz_emit_row_tangent(m, m, 1, first(m), first(m) + 5, point.data(), 2, 0, 0, 10,
                                     2),
            0);
  ASSERT_EQ(c->rowCount, listRows + 1);
  EXPECT_EQ(c->kind[listRows], 'L');
  EXPECT_DOUBLE_EQ(row_value(m, listRows, {2, 3, 6}), 0.0);
  EXPECT_DOUBLE_EQ(row_value(m, listRows, {4, 3, 12}), 0.0);
  EXPECT_EQ(rows(m), modelRows + 2);
  EXPECT_DOUBLE_EQ(c->rowValue[listRows], 6.0 - 3.0 * 2.0);
  // Outside the bounds: nothing.
  ASSERT_EQ(linearz_emit_row_tangent(m, m, 1, first(m), first(m) + 5, point.data(), 2, 0, 3, 10,
                                     1),
            0);
  EXPECT_EQ(c->rowCount, listRows + 1);
  EXPECT_EQ(rows(m), modelRows + 2);
  QVdeleteModel(&m);
}

// Secants through the whole neighbours of an integer variable's value.
TEST_F(CutRows, RoundedTangentOfAnIntegerVariable) {
  const struct {
    const char* types;
    double lower, upper;
    int rows;
  } cases[] = {
      {"ICC", 0, 10, 2},  // n = 4: secants to 3 and to 5
      {"ICC", 3, 10, 0},  // n - 1 is the first whole number: nothing
      {"ICC", 0, 5, 0},   // n + 1 is the last: nothing
      {"CCC", 0, 10, 0},  // continuous: nothing
  };
  for (const auto& k : cases) {
    QuorvModel* m = host(k.types);
    CodeBuffer* c = &m->instr->constraints;
    const int listRows = c->rowCount, modelRows = rows(m);
    // y0 y0 y1 is not at hand; y0 y1 with y1 = 2 is linear in y0: both
    // secants are the line 2 y0, through (4, 8).
    std::vector<double> point = {3.99999999999, 2, 0};
    ASSERT_EQ(linearz_emit_rounded_row_tangent(m, m, 1, first(m), first(m) + 5, point.data(), 2,
                                               0, k.lower, k.upper, 1),
              0);
    EXPECT_EQ(point[0], 3.99999999999);
    EXPECT_EQ(c->rowCount - listRows, k.rows) << k.types << " " << k.lower;
    EXPECT_EQ(rows(m) - modelRows, k.rows);
    for (int r = listRows; r < c->rowCount; ++r) {
      EXPECT_EQ(c->kind[r], 'G');
      EXPECT_NEAR(row_value(m, r, {4, 2, 8}), 0.0, 1e-12);
      EXPECT_NEAR(row_value(m, r, {7, 2, 14}), 0.0, 1e-12);
    }
    QVdeleteModel(&m);
  }
}

// The tangent plane of y0 y1 at (2, 3) from below: -3 y0 - 2 y1 + z >= -6,
// the right-hand side kept as the list row's value.
TEST_F(CutRows, RowTangentPlane) {
  QuorvModel* m = host();
  CodeBuffer* c = &m->instr->constraints;
  const int listRows = c->rowCount, modelRows = rows(m);
  std::vector<double> point = {2, 3, 0};
  const int32_t vars[2] = {0, 1};
  const double lo[2] = {0, 0}, hi[2] = {10, 10};
  ASSERT_EQ(linearz_add_row_tangent_cuts(m, m, 1, first(m), first(m) + 5, point.data(), 2, 2, vars,
                                         lo, hi, 1),
            0);
  ASSERT_EQ(c->rowCount, listRows + 1);
  ASSERT_EQ(rows(m), modelRows + 1);
  const loadtest::LpData d = loadtest::lp_data(m);
  EXPECT_DOUBLE_EQ(d.a.at({modelRows, 0}), -3.0);
  EXPECT_DOUBLE_EQ(d.a.at({modelRows, 1}), -2.0);
  EXPECT_DOUBLE_EQ(d.a.at({modelRows, 2}), 1.0);
  EXPECT_DOUBLE_EQ(d.b[modelRows], -6.0);
  EXPECT_EQ(d.rowTypes[modelRows], 'G');
  EXPECT_DOUBLE_EQ(c->rowValue[listRows], -6.0);
  // A point outside the bounds: nothing.
  const double hi2[2] = {1, 10};
  ASSERT_EQ(linearz_add_row_tangent_cuts(m, m, 1, first(m), first(m) + 5, point.data(), 2, 2, vars,
                                         lo, hi2, 1),
            0);
  EXPECT_EQ(c->rowCount, listRows + 1);
  QVdeleteModel(&m);
}

// Tangents of EXP over [0, 1] written to another model: at the grid point
// shifted by 0.05 of a cell (0.525) and at the point where the slope is the
// shifted mean of the end slopes, each as a list row and a model row of the
// target, lowered by FLTTOL; without a target nothing is written.
TEST_F(CutRows, UnivariateRowsIntoAnotherModel) {
  auto exp_host = [&]() {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.objective(1, {V, 2});
    lists.row('E', {V, 0, EP_EXP, V, 2, EP_MINUS});
    EXPECT_EQ(lists.load(m, 3, {0, 0, 0}, {1, 1, 10}), 0);
    return m;
  };
  QuorvModel* m = exp_host();
  QuorvModel* target = exp_host();
  const int listRows = target->instr->constraints.rowCount, modelRows = rows(target);
  const int ownRows = m->instr->constraints.rowCount;
  EXPECT_EQ(linearz_add_univariate_cut_rows(m, nullptr, 2, 0.0, 0.2, 1.0, 1, 0, first(m),
                                            first(m) + 3, 'G', 1, 1),
            QVERR_NULL_POINTER);
  ASSERT_EQ(linearz_add_univariate_cut_rows(m, target, 2, 0.0, 0.2, 1.0, 1, 0, first(m),
                                            first(m) + 3, 'G', 1, 1),
            0);
  EXPECT_EQ(m->instr->constraints.rowCount, ownRows);
  ASSERT_EQ(target->instr->constraints.rowCount, listRows + 2);
  ASSERT_EQ(rows(target), modelRows + 2);
  const double e = std::exp(1.0);
  const double points[2] = {0.525, std::log((1.05 + 0.95 * e) / 2)};
  const loadtest::LpData d = loadtest::lp_data(target);
  for (int k = 0; k < 2; ++k) {
    // z - e^p x >= e^p - F - e^p p, whichever order the points came in.
    const int r = modelRows + k;
    const double slope = -d.a.at({r, 0});
    const double p = std::log(slope);  // the tangent point
    EXPECT_LT(std::min(std::fabs(p - points[0]), std::fabs(p - points[1])), 1e-5) << k;
    EXPECT_NEAR(d.b[r], slope - 1e-10 - slope * p, 1e-12) << k;
    EXPECT_EQ(d.rowTypes[r], 'G');
    EXPECT_DOUBLE_EQ(target->instr->constraints.rowValue[listRows + k], d.b[r]);
    for (int i = 0; i <= 10; ++i) {
      const double x = i / 10.0;
      EXPECT_GE(std::exp(x) - slope * x, d.b[r]) << k << " at " << x;
    }
  }
  QVdeleteModel(&m);
  QVdeleteModel(&target);
}

// The enclosure through an anchor outside the range: the line from the
// anchor touching f and f's cuts beyond the touching point, every row on
// its side of f over the whole range; an anchor inside the range, or one
// from which no line touches f, gives no row.
TEST_F(CutRows, EnclosureThroughAnAnchor) {
  const struct {
    const char* what;
    int op;
    double l, u, p, q;
    int kind;       // the anchor tangent's kind
    bool rows;      // rows are written
    double (*f)(double);
  } cases[] = {
      {"EXP from the right", EP_EXP, 0, 1, 2, std::exp(0.5) * 2.5, 1, true,
       [](double x) { return std::exp(x); }},
      {"EXP from far above", EP_EXP, 0, 1, 2, 100, 1, true, [](double x) { return std::exp(x); }},
      {"EXP from below", EP_EXP, 0, 1, 2, -100, 2, false, [](double x) { return std::exp(x); }},
      {"EXP from inside", EP_EXP, 0, 1, 0.5, 1, 0, false, [](double x) { return std::exp(x); }},
      {"LN from the left", EP_LN, 1, 3, 0.5, std::log(2.0) - 0.75, -1, true,
       [](double x) { return std::log(x); }},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.objective(1, {V, 2});
    lists.row('E', {V, 0, c.op, V, 2, EP_MINUS});
    ASSERT_EQ(lists.load(m, 3, {c.l, 0, -100}, {c.u, 1, 100}), 0);
    const int32_t f0 = first(m);
    int32_t kind = 9;
    double t = 0.0, slope = 0.0;
    ASSERT_EQ(linearz_anchor_tangent(m, 1, 0, c.p, c.q, c.l, c.u, f0, f0 + 3, &kind, &t, &slope),
              0);
    EXPECT_EQ(kind, c.kind) << c.what;
    CodeBuffer* b = &m->instr->constraints;
    const int before = b->rowCount;
    ASSERT_EQ(linearz_relax_univariate_split(m, 2, 1, 0, c.l, c.u, c.p, c.q, f0, f0 + 3), 0);
    EXPECT_EQ(b->rowCount > before, c.rows) << c.what;
    for (int r = before; r < b->rowCount; ++r)
      for (int i = 0; i <= 20; ++i) {
        const double x = c.l + (c.u - c.l) * i / 20;
        const double v = row_value(m, r, {x, 0, c.f(x)});
        if (b->kind[r] == 'G') {
          EXPECT_GE(v, -1e-9) << c.what << " row " << r << " at " << x;
        } else {
          EXPECT_LE(v, 1e-9) << c.what << " row " << r << " at " << x;
        }
      }
    // The line through the anchor is the first row.
    if (c.rows) {
      EXPECT_NEAR(row_value(m, before, {c.p, 0, c.q}), 0.0, 1e-9) << c.what;
    }
    QVdeleteModel(&m);
  }
}

}  // namespace

namespace {

// The segmented variant over EXP on [0, 1] at level 1 (grid point 0.5, mid
// 0.2): breakpoints 1/e, 0.5 and 1 give three chords, each on a variable
// bounded by the chord's values at 0 and 1; three binaries and three parts
// follow, then z - (v1 + v2 + v3) = 0 and b1 + b2 + b3 = 1. Form 1 writes
// the rows to the target and asks for one.
TEST_F(CutRows, SegmentSecantsOverTheGrid) {
  QuorvModel* m = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
  Lists lists;
  lists.objective(1, {V, 2});
  lists.row('E', {V, 0, EP_EXP, V, 2, EP_MINUS});
  ASSERT_EQ(lists.load(m, 3, {0, 0, 0}, {1, 1, 10}), 0);
  VariableTable* v = &m->instr->variables;
  const int32_t count = v->count, integers = v->integerCount;
  const int32_t rows0 = m->instr->constraints.rowCount;
  v->start[0] = 0.7;
  EXPECT_EQ(linearz_emit_piecewise_secants(m, nullptr, 2, 0.0, 0.2, 1.0, 1, 0, first(m),
                                           first(m) + 3, 'L', 1, 1),
            QVERR_NULL_POINTER);
  ASSERT_EQ(linearz_emit_piecewise_secants(m, nullptr, 2, 0.0, 0.2, 1.0, 1, 0, first(m),
                                           first(m) + 3, 'L', 1, 0),
            0);
  EXPECT_DOUBLE_EQ(v->start[0], 0.7);
  ASSERT_EQ(v->count, count + 9);
  EXPECT_EQ(v->integerCount, integers + 3);
  const CodeBuffer* b = &m->instr->constraints;
  ASSERT_EQ(b->rowCount, rows0 + 5);
  const double brk[4] = {0.0, std::exp(-1.0), 0.5, 1.0};
  for (int k = 0; k < 3; ++k) {
    const double x1 = brk[k], x2 = brk[k + 1];
    const double s = (std::exp(x2) - std::exp(x1)) / (x2 - x1);
    const double ylo = std::exp(x1) - s * x1, yhi = ylo + s;
    const int32_t w = count + k;
    EXPECT_NEAR(v->lower[w], std::min(ylo, yhi), 1e-12) << k;
    EXPECT_NEAR(v->upper[w], std::max(ylo, yhi), 1e-12) << k;
    EXPECT_EQ(v->types[w], 'C');
    EXPECT_EQ(v->types[count + 3 + k], 'B');
    EXPECT_EQ(v->lower[count + 6 + k], std::min(v->lower[w], 0.0));
    EXPECT_EQ(v->upper[count + 6 + k], std::max(v->upper[w], 0.0));
    // The secant row of w_k: zero with w_k on the chord at any x.
    EXPECT_EQ(b->kind[rows0 + k], 'L');
    for (const double x : {0.0, 0.3, 1.0}) {
      std::vector<double> pt(v->count, 0.0);
      pt[0] = x;
      pt[w] = ylo + s * x;
      double val = NAN;
      ASSERT_EQ(QVexecuteInstruct(m, 1, 1, rows0 + k, 0, 0, 0, pt.data(), nullptr, nullptr, &val,
                                  nullptr, nullptr, nullptr),
                0);
      EXPECT_NEAR(val, 0.0, 1e-9) << k << " at " << x;
    }
  }
  const std::vector<int32_t> sum_row(b->words + b->start[rows0 + 3], b->words + b->end[rows0 + 3]);
  EXPECT_EQ(sum_row, (std::vector<int32_t>{EP_PUSH_VAR, 2, EP_PUSH_VAR, count + 6, EP_PUSH_VAR,
                                           count + 7, EP_PUSH_VAR, count + 8, EP_SUM, 3,
                                           EP_MINUS}));
  const std::vector<int32_t> one_row(b->words + b->start[rows0 + 4], b->words + b->end[rows0 + 4]);
  EXPECT_EQ(one_row, (std::vector<int32_t>{EP_PUSH_VAR, count + 3, EP_PUSH_VAR, count + 4,
                                           EP_PUSH_VAR, count + 5, EP_SUM, 3, EP_PUSH_NUM, -6,
                                           EP_MINUS}));
  EXPECT_EQ(b->kind[rows0 + 3], 'E');
  EXPECT_EQ(b->kind[rows0 + 4], 'E');
  QVdeleteModel(&m);
}

}  // namespace
