// Cut rows as list rows and model rows, the corner planes, and the tangents
// of an expression evaluated at a point (see the header).
#include "linearz_cutrows.h"

#include <cmath>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_int.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// Magnitude guards of a tangent (as the list rows have them).
constexpr double kValueLimit = 1e29;
constexpr double kTangentSlopeLimit = 1e22;
constexpr const char* kSrc = "clib/global/linearz_cutrows";

int ok11(int rc) { return rc == DOMAIN_ERROR ? QVERR_OK : rc; }
char sense_of(int32_t mode) { return mode == 1 ? 'G' : 'L'; }

// S's expression at point: mode 1 the value, mode 2 also the slope in j.
int evaluate(QuorvModel* s, int32_t selector, int32_t first, int32_t end, double* point,
             int32_t mode, int32_t j, double* f, double* g) {
  const int32_t loaded = s->instrLoaded;
  s->instrLoaded = 1;
  double d = 0.0;
  int rc = QVexecuteInstruct(s, mode, selector, -1, j, first, end, point, nullptr, nullptr, f,
                             mode == 2 ? &d : nullptr, nullptr, nullptr);
  s->instrLoaded = loaded;
  if (rc == QVERR_OK && (!std::isfinite(*f) || (mode == 2 && !std::isfinite(d))))
    rc = DOMAIN_ERROR;
  if (g != nullptr) *g = d;
  return rc;
}

// The right-hand side of the model row just added, kept as the value of the
// last row of M's constraint list.
int record_rhs(QuorvModel* m, double rhs) {
  CodeBuffer* c = &m->instr->constraints;
  if (c->rowCount < 1) return QVERR_OK;
  if (c->rowValue == nullptr &&
      mem_calloc_doubles(&c->rowValue, static_cast<int64_t>(c->rowCapacity) + 1, kSrc,
                         __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  c->rowValue[c->rowCount - 1] = rhs;
  return QVERR_OK;
}

// One model row: the coefficients on the columns, sense, right-hand side.
int add_model_row(QuorvModel* m, const std::vector<double>& coef,
                  const std::vector<int32_t>& cols, char sense, double rhs) {
  const char types[2] = {sense, '\0'};
  const int begins[2] = {0, static_cast<int>(coef.size())};
  std::vector<int> columns(cols.begin(), cols.end());
  const double b[1] = {rhs};
  const int rc =
      QVaddConstraints(m, 1, types, nullptr, begins, coef.data(), columns.data(), b);
  if (rc != QVERR_OK) return rc;
  return record_rhs(m, rhs);
}

// The tangent z - f - s (y - p) as a list row of M and, when the row was
// built, as a model row.
int tangent_both(QuorvModel* m, int32_t z, int32_t j, double p, double f, double s, char sense) {
  const int32_t before = m->instr->constraints.rowCount;
  int rc = ok11(linearz_emit_tangent_row(&m->instr->constraints, &m->instr->numbers,
                                         m->GOPPam->fltTol, z, j, p, f, s, sense));
  if (rc != QVERR_OK || m->instr->constraints.rowCount != before + 1) return rc;
  return ok11(linearz_add_tangent_constraint(m, m->GOPPam->fltTol, z, j, p, f, s, sense));
}

// A row z - a x - b y - w with letter `sense`.
int plane(CodeBuffer* c, NumberTable* n, int32_t z, int32_t x, int32_t y, double a, double b,
          double w, char sense) {
  int rc = linearz_list_append(c, EP_PUSH_VAR, z);
  if (rc == QVERR_OK) rc = linearz_push_number(c, n, a);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_VAR, x);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(c, n, b);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_VAR, y);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(c, n, w);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(c, sense);
  return rc;
}

}  // namespace

int linearz_emit_plane_row(CodeBuffer* buffer, NumberTable* numbers, const double* X,
                           const double* Y, const double* F, int32_t z, int32_t x, int32_t y,
                           int32_t upper) {
  const double xl = X[0], xu = X[2], yl = Y[0], yu = Y[1];
  const double D = (xu - xl) * (yu - yl);
  const double K = F[0] - F[1] - F[2] + F[3];
  const double P = yl * F[1] - yu * F[0] + yu * F[2] - yl * F[3];
  const double Q = xu * F[1] - xu * F[0] + xl * F[2] - xl * F[3];
  const double R = F[0] * xu * yu - F[1] * xu * yl - F[2] * xl * yu + F[3] * xl * yl;
  // The bilinear interpolant (K x y + P x + Q y + R) / D with x y replaced
  // by the McCormick plane through the corners (x0, y0): the planes of the
  // interpolant at two opposite corners.
  const double xs[2] = {upper != 0 ? xu : xl, upper != 0 ? xl : xu};
  const double ys[2] = {yu, yl};
  const char sense = upper != 0 ? 'G' : 'L';
  int rc = QVERR_OK;
  for (int k = 0; k < 2 && rc == QVERR_OK; ++k)
    rc = plane(buffer, numbers, z, x, y, (K * ys[k] + P) / D, (Q + K * xs[k]) / D,
               (R - K * xs[k] * ys[k]) / D, sense);
  return rc;
}

int linearz_add_tangent_constraint(QuorvModel* m, double /*unused*/, int32_t z, int32_t y,
                                   double p, double f, double s, char sense) {
  if (!(std::fabs(f) <= kValueLimit) || !(std::fabs(s) <= kTangentSlopeLimit)) return QVERR_OK;
  return add_model_row(m, {1.0, -s}, {z, y}, sense, f - s * p);
}

int linearz_emit_row_tangent(QuorvModel* m, QuorvModel* s, int32_t selector, int32_t first,
                             int32_t end, double* point, int32_t z, int32_t j, double lower,
                             double upper, int32_t mode) {
  if (point[j] < lower || point[j] > upper) return QVERR_OK;
  double f = 0.0, g = 0.0;
  // No tangent where the expression has no value or slope.
  if (evaluate(s, selector, first, end, point, 2, j, &f, &g) != QVERR_OK) return QVERR_OK;
  return tangent_both(m, z, j, point[j], f, g, sense_of(mode));
}

int linearz_emit_rounded_row_tangent(QuorvModel* m, QuorvModel* s, int32_t selector,
                                     int32_t first, int32_t end, double* point, int32_t z,
                                     int32_t j, double lower, double upper, int32_t mode) {
  const char sense = sense_of(mode);
  const double F = s->GOPPam->fltTol;
  const double v = point[j];
  const double n = linearz_int_part_tol(v, F);
  if (n < lower || n > upper || !linearz_is_integer_type(m->instr->variables.types[j]))
    return QVERR_OK;
  double lo = linearz_int_part_tol(lower, F);
  if (lo < lower && lo + 1.0 >= lower && lo + 1.0 <= upper) lo += 1.0;
  const double hi = linearz_int_part_tol(upper, F);
  if (!(n - 1.0 > lo && n + 1.0 < hi)) return QVERR_OK;
  double fn = 0.0, fo = 0.0;
  auto at = [&](double t, double* value) {
    point[j] = t;
    const int rc = evaluate(s, selector, first, end, point, 1, -1, value, nullptr);
    point[j] = v;
    return rc;
  };
  int rc = at(n, &fn);
  // The backward secant, then the forward one.
  if (rc == QVERR_OK) rc = at(n - 1.0, &fo);
  if (rc == QVERR_OK) rc = tangent_both(m, z, j, n, fn, (fn - fo) / (n - (n - 1.0)), sense);
  if (rc == QVERR_OK) rc = at(n + 1.0, &fo);
  if (rc == QVERR_OK) rc = tangent_both(m, z, j, n, fn, (fn - fo) / (n - (n + 1.0)), sense);
  point[j] = v;
  return ok11(rc);
}

int linearz_add_row_tangent_cuts(QuorvModel* m, QuorvModel* s, int32_t selector, int32_t first,
                                 int32_t end, double* point, int32_t z, int32_t n,
                                 const int32_t* vars, const double* lower, const double* upper,
                                 int32_t mode) {
  const char sense = sense_of(mode);
  for (int32_t k = 0; k < n; ++k)
    if (point[vars[k]] < lower[k] || point[vars[k]] > upper[k]) return QVERR_OK;
  std::vector<double> grad(static_cast<size_t>(n) + 1);
  double f = 0.0;
  for (int32_t k = 0; k < n; ++k)
    if (evaluate(s, selector, first, end, point, 2, vars[k], &f, &grad[k]) != QVERR_OK)
      return QVERR_OK;
  const int32_t before = m->instr->constraints.rowCount;
  int rc = ok11(linearz_emit_tangent_plane_row(&m->instr->constraints, &m->instr->numbers, z, n,
                                               vars, point, f, grad.data(), sense));
  if (rc != QVERR_OK || m->instr->constraints.rowCount != before + 1) return rc;
  std::vector<double> coef;
  std::vector<int32_t> cols;
  double rhs = f;
  for (int32_t k = 0; k < n; ++k) {
    coef.push_back(-grad[k]);
    cols.push_back(vars[k]);
    rhs -= grad[k] * point[vars[k]];
  }
  coef.push_back(1.0);
  cols.push_back(z);
  return add_model_row(m, coef, cols, sense, rhs);
}
