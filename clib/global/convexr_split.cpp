// Relaxation by split boxes: a product, quotient or power term written as a
// disjunction over the segments of its operands' ranges split at a break
// point, one binary per segment (per quadrant for two operands). With
// quadrant k chosen its copies of the operands equal the operands and its
// result equals the term; the other quadrants' parts are 0. The bilinear
// and nonlinear rows of the disjunction are relaxed at once by the list
// walk with the caller's context.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/interval.h"
#include "linearz_build.h"
#include "quorv.h"

namespace {

// Interval bounds of a segment's term beyond the infinity are the
// relaxation's infinity.
double clamp_infinite(double v) {
  return std::max(-MODEL_NUMBER_INFINITY, std::min(MODEL_NUMBER_INFINITY, v));
}

// Product and power: the point, unless it lies within delta of a bound.
double break_point(double p, double l, double u, double delta) {
  return (l + delta <= p && p <= u - delta) ? p : 0.5 * (l + u);
}

// Quotient: a point near a bound moves one step of delta (relative for a
// large bound) inside it.
double quotient_break_point(double p, double l, double u, double delta) {
  if (std::isnan(p)) return 0.5 * (l + u);
  if (p < l + delta) return l + std::max(delta, delta * std::fabs(l));
  if (p > u - delta) return u - std::max(delta, delta * std::fabs(u));
  return p;
}

// The text of %e.
std::string sci(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 6);
  return std::string(buffer, r.ptr);
}

class Split {
 public:
  Split(QuorvModel* m, const ConvexrSplitContext& c) : m_(m), c_(c) {}

  // A new variable in [lo, hi] (with `zero` in [min(lo, 0), max(hi, 0)]).
  int var(double lo, double hi, char type, bool zero, int32_t* index) {
    if (zero) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
    return linearz_add_aux_var(&m_->instr->variables, clamp_infinite(lo), clamp_infinite(hi), type,
                               index);
  }
  int push(int32_t v) { return linearz_list_append(cons(), EP_PUSH_VAR, v); }
  int op(int32_t code) { return linearz_list_append(cons(), code, 0); }
  int number(int32_t operand) { return linearz_list_append(cons(), EP_PUSH_NUM, operand); }
  // Closes the row as an equation; a row holding an operator is relaxed.
  int close(bool relaxed) {
    CodeBuffer* b = cons();
    int rc = linearz_end_row(b, 'E');
    if (rc != QVERR_OK || !relaxed) return rc;
    b->nonlinear[b->rowCount - 1] = 1;
    return convexr_relax_list(m_, 1, b->rowCount - 1, 0, 0, c_.stack, *c_.top, c_.mode);
  }
  // sum of vars - last = 0.
  int sum_row(const int32_t* vars, int32_t n, int32_t last) {
    int rc = QVERR_OK;
    for (int32_t i = 0; i < n && rc == QVERR_OK; ++i) {
      rc = push(vars[i]);
      if (rc == QVERR_OK && i > 0) rc = op(EP_PLUS);
    }
    if (rc == QVERR_OK) rc = push(last);
    if (rc == QVERR_OK) rc = op(EP_MINUS);
    return rc == QVERR_OK ? close(false) : rc;
  }
  // sum of the binaries - 1 = 0.
  int choice_row(const int32_t* lambda, int32_t n) {
    int rc = QVERR_OK;
    for (int32_t i = 0; i < n && rc == QVERR_OK; ++i) {
      rc = push(lambda[i]);
      if (rc == QVERR_OK && i > 0) rc = op(EP_PLUS);
    }
    if (rc == QVERR_OK) rc = number(INSTR_NUM_ONE);
    if (rc == QVERR_OK) rc = op(EP_MINUS);
    return rc == QVERR_OK ? close(false) : rc;
  }
  // a op b - c = 0, relaxed.
  int binary_row(int32_t a, int32_t b, int32_t code, int32_t c) {
    int rc = push(a);
    if (rc == QVERR_OK) rc = push(b);
    if (rc == QVERR_OK) rc = op(code);
    if (rc == QVERR_OK) rc = push(c);
    if (rc == QVERR_OK) rc = op(EP_MINUS);
    return rc == QVERR_OK ? close(true) : rc;
  }
  // IF(lambda, p, 0) - z = 0, relaxed.
  int switch_row(int32_t lambda, int32_t p, int32_t z) {
    int rc = push(lambda);
    if (rc == QVERR_OK) rc = push(p);
    if (rc == QVERR_OK) rc = number(INSTR_NUM_ZERO);
    if (rc == QVERR_OK) rc = op(EP_IF);
    if (rc == QVERR_OK) rc = push(z);
    if (rc == QVERR_OK) rc = op(EP_MINUS);
    return rc == QVERR_OK ? close(true) : rc;
  }
  CodeBuffer* cons() { return &m_->instr->constraints; }

 private:
  QuorvModel* m_;
  ConvexrSplitContext c_;
};

// The two-operand builders: `code` is EP_MULTIPLY or EP_DIVIDE.
int split_two(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x, double xb,
              double lx, double ux, int32_t y, double yb, double ly, double uy, int32_t code) {
  Split s(m, c);
  // Segments a (below the break point) and b (above) of each operand.
  const double xlo[2] = {lx, xb}, xhi[2] = {xb, ux};
  const double ylo[2] = {ly, yb}, yhi[2] = {yb, uy};
  int32_t lambda[4], xp[2], yp[2], X[4], Y[4], P[4], Z[4];
  int rc = QVERR_OK;
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k) rc = s.var(0.0, 1.0, 'B', false, &lambda[k]);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(xlo[k], xhi[k], 'C', false, &xp[k]);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(ylo[k], yhi[k], 'C', false, &yp[k]);
  // X1, X2 copy segment a of x (quadrants 1 and 3), X3, X4 segment b
  // (quadrants 2 and 4); Y1, Y2 segment a of y (quadrants 1, 2), Y3, Y4 b.
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k) rc = s.var(xlo[k / 2], xhi[k / 2], 'C', true, &X[k]);
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k) rc = s.var(ylo[k / 2], yhi[k / 2], 'C', true, &Y[k]);
  // Quadrant k: x segment k % 2, y segment k / 2.
  double plo[4], phi[4];
  for (int k = 0; k < 4; ++k) {
    const int i = k % 2, j = k / 2;
    if (code == EP_MULTIPLY)
      opm_interval_multiply(xlo[i], xhi[i], ylo[j], yhi[j], &plo[k], &phi[k]);
    else
      opm_interval_divide(xlo[i], xhi[i], ylo[j], yhi[j], &plo[k], &phi[k]);
  }
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k) rc = s.var(plo[k], phi[k], 'C', false, &P[k]);
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k) rc = s.var(plo[k], phi[k], 'C', true, &Z[k]);
  if (rc != QVERR_OK) return rc;

  rc = s.choice_row(lambda, 4);
  // x's copies: segment a with quadrants 1 and 3, segment b with 2 and 4.
  const int32_t xl[4] = {0, 2, 1, 3};  // the quadrant of X1 .. X4
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k)
    rc = s.binary_row(xp[k / 2], lambda[xl[k]], EP_MULTIPLY, X[k]);
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k)
    rc = s.binary_row(yp[k / 2], lambda[k], EP_MULTIPLY, Y[k]);
  if (rc == QVERR_OK) rc = s.sum_row(X, 4, x);
  if (rc == QVERR_OK) rc = s.sum_row(Y, 4, y);
  if (rc == QVERR_OK) rc = s.sum_row(Z, 4, z);
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k)
    rc = s.binary_row(xp[k % 2], yp[k / 2], code, P[k]);
  for (int k = 0; k < 4 && rc == QVERR_OK; ++k) rc = s.switch_row(lambda[k], P[k], Z[k]);
  return rc;
}

}  // namespace

int convexr_split_product(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x,
                          double px, double lx, double ux, int32_t y, double py, double ly,
                          double uy) {
  const double delta = m->GOPPam->widTol;
  return split_two(m, c, z, x, break_point(px, lx, ux, delta), lx, ux, y,
                   break_point(py, ly, uy, delta), ly, uy, EP_MULTIPLY);
}

int convexr_split_quotient(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x,
                           double px, double lx, double ux, int32_t y, double py, double ly,
                           double uy) {
  const double delta = m->GOPPam->widTol;
  const double xb = quotient_break_point(px, lx, ux, delta);
  const double yb = quotient_break_point(py, ly, uy, delta);
  if (m->logFunc != nullptr) {
    std::string line = "vndx1=" + std::to_string(x) + " v1lb=" + sci(lx) + " v1mb=" + sci(xb) +
                       " v1ub=" + sci(ux) + "\n";
    m->logFunc(m, line.data(), m->logData);
    line = "vndx2=" + std::to_string(y) + " v2lb=" + sci(ly) + " v2mb=" + sci(yb) +
           " v2ub=" + sci(uy) + "\n";
    m->logFunc(m, line.data(), m->logData);
  }
  return split_two(m, c, z, x, xb, lx, ux, y, yb, ly, uy, EP_DIVIDE);
}

int convexr_split_power(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x,
                        double px, double lx, double ux, double r) {
  const double xb = break_point(px, lx, ux, m->GOPPam->widTol);
  Split s(m, c);
  const double lo[2] = {lx, xb}, hi[2] = {xb, ux};
  int32_t lambda[2], xp[2], X[2], P[2], Z[2];
  double plo[2], phi[2];
  for (int k = 0; k < 2; ++k) opm_interval_power(lo[k], hi[k], r, r, &plo[k], &phi[k]);
  int rc = QVERR_OK;
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(0.0, 1.0, 'B', false, &lambda[k]);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(lo[k], hi[k], 'C', false, &xp[k]);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(lo[k], hi[k], 'C', true, &X[k]);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(plo[k], phi[k], 'C', false, &P[k]);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.var(plo[k], phi[k], 'C', true, &Z[k]);
  if (rc != QVERR_OK) return rc;
  rc = s.choice_row(lambda, 2);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k)
    rc = s.binary_row(xp[k], lambda[k], EP_MULTIPLY, X[k]);
  if (rc == QVERR_OK) rc = s.sum_row(X, 2, x);
  if (rc == QVERR_OK) rc = s.sum_row(Z, 2, z);
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) {
    rc = s.push(xp[k]);
    if (rc == QVERR_OK) rc = linearz_push_number(s.cons(), &m->instr->numbers, r);
    if (rc == QVERR_OK) rc = s.op(EP_POWER);
    if (rc == QVERR_OK) rc = s.push(P[k]);
    if (rc == QVERR_OK) rc = s.op(EP_MINUS);
    if (rc == QVERR_OK) rc = s.close(true);
  }
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k) rc = s.switch_row(lambda[k], P[k], Z[k]);
  return rc;
}
