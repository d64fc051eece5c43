// Cuts of a function of a whole-number operand: secants through
// neighbouring integers, which a convex (concave) function lies above
// (below) at every other integer, at the ends of the range, around the
// operand's start value and at a grid of integers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "linearz_build.h"
#include "linearz_int.h"
#include "linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// f of the word range at x_j = t, value only; j's start value is put back.
class IntFn {
 public:
  IntFn(QuorvModel* m, int32_t selector, int32_t j, int32_t first, int32_t end)
      : m_(m), sel_(selector), j_(j), first_(first), end_(end),
        saved_(m->instr->variables.start[j]) {}
  ~IntFn() { m_->instr->variables.start[j_] = saved_; }
  int value(double t, double* f) {
    VariableTable* v = &m_->instr->variables;
    v->start[j_] = t;
    const int32_t loaded = m_->instrLoaded;
    m_->instrLoaded = 1;
    int rc = QVexecuteInstruct(m_, 1, sel_, -1, -1, first_, end_, v->start, nullptr, nullptr, f,
                               nullptr, nullptr, nullptr);
    m_->instrLoaded = loaded;
    v->start[j_] = saved_;
    if (rc == QVERR_OK && !std::isfinite(*f)) rc = DOMAIN_ERROR;
    return rc;
  }

 private:
  QuorvModel* m_;
  int32_t sel_, j_, first_, end_;
  double saved_;
};

// The secant through (a, f(a)) and (b, f(b)) with letter k; a point
// outside f's domain drops the row (status 0).
int secant(QuorvModel* m, IntFn* fn, double tol, int32_t z, int32_t j, double a, double b,
           char k) {
  double fa = 0.0, fb = 0.0;
  int rc = fn->value(a, &fa);
  if (rc == QVERR_OK) rc = fn->value(b, &fb);
  if (rc == DOMAIN_ERROR) return QVERR_OK;
  if (rc != QVERR_OK) return rc;
  rc = linearz_emit_secant_row(&m->instr->constraints, &m->instr->numbers, tol, 0.0, z, j, a, fa,
                               b, fb, k);
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}

// The largest whole number not above hi (hi within F below a whole number
// counts as that number): the integer part toward zero of a negative hi
// lies above it.
double last_whole(double hi, double F) {
  double n = linearz_int_part_tol(hi, F);
  if (n > hi + F) n -= 1.0;
  return n;
}

}  // namespace

int linearz_emit_point_set_cuts(QuorvModel* m, QuorvModel* /*target*/, int32_t z, double lo,
                                double mid, double hi, int32_t selector, int32_t j,
                                int32_t first, int32_t end, char sense, int32_t level,
                                int32_t form) {
  if (m == nullptr || m->instr == nullptr || j < 0 || j >= m->instr->variables.count)
    return QVERR_OK;
  if (!(hi - lo > 1.0)) return QVERR_OK;
  const double F = m->GOPPam->fltTol;
  const double B = m->GOPPam->boxTol;
  const int32_t n = level <= 0 ? 1 : (1 << std::min(level, 20));
  const double w = form == 1 ? 0.05 : 0.0;
  std::vector<double> set;
  set.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n - 1; ++i) {
    const double k = (n - i) * (1.0 - w);
    const double p = ((n - k) * hi + k * lo) / n;
    const double q = linearz_int_part_tol(p, F);
    if (std::fabs(q - mid) > B) set.push_back(q);
  }
  std::stable_sort(set.begin(), set.end(),
                   [](double a, double b) { return linearz_compare_doubles(&a, &b) < 0; });
  IntFn fn(m, selector, j, first, end);
  int status = QVERR_OK;
  double previous = NAN;
  for (const double q : set) {
    if (!(lo + 1.0 < q && q < hi - 1.0) || q == previous) continue;
    previous = q;
    double fq = 0.0;
    const int rc = fn.value(q, &fq);
    if (rc == DOMAIN_ERROR) continue;
    if (rc != QVERR_OK) return rc;
    // Above the start value the secant to the lower neighbour, below it
    // the one to the upper neighbour: those next to the start value come
    // from the caller.
    if (q - 1.0 > lo && q - 1.0 > mid) {
      status = secant(m, &fn, B, z, j, q - 1.0, q, sense);
      if (status != QVERR_OK) return status;
    }
    if (q + 1.0 < hi && q + 1.0 < mid) {
      status = secant(m, &fn, B, z, j, q, q + 1.0, sense);
      if (status != QVERR_OK) return status;
    }
  }
  return status;
}

int linearz_emit_integer_arg_cuts(QuorvModel* m, int32_t z, int32_t selector, double tol,
                                  int32_t j, double lo, double hi, int32_t first, int32_t end,
                                  int32_t secantWanted, int32_t curv, int32_t level) {
  if (m == nullptr || m->instr == nullptr || j < 0 || j >= m->instr->variables.count)
    return QVERR_OK;
  // Secants between whole numbers cut through f between them: they are
  // valid only where the operand takes whole values. A continuous operand
  // gets none (nor the chord as an equation, which would pin z to it).
  if (!linearz_is_integer_type(m->instr->variables.types[j])) return QVERR_OK;
  const char T = curv == 1 ? 'G' : 'L';
  const char O = curv == 1 ? 'L' : 'G';
  const double F = m->GOPPam->fltTol;
  const double nl = linearz_int_part_tol(lo, F);
  const double nu = last_whole(hi, F);
  const double nx = linearz_int_part_tol(m->instr->variables.start[j], F);
  // The first whole number of the range.
  double li = nl;
  if (nl < lo && lo <= nl + 1.0 && nl + 1.0 <= hi) li = nl + 1.0;
  IntFn fn(m, selector, j, first, end);
  int rc = QVERR_OK;
  if (li < nu) rc = secant(m, &fn, tol, z, j, li, li + 1.0, T);
  if (rc == QVERR_OK && li + 1.0 < nu) rc = secant(m, &fn, tol, z, j, nu, nu - 1.0, T);
  if (rc == QVERR_OK && li < nx - 1.0 && nx + 1.0 < nu) {
    rc = secant(m, &fn, tol, z, j, nx, nx - 1.0, T);
    if (rc == QVERR_OK) rc = secant(m, &fn, tol, z, j, nx, nx + 1.0, T);
  }
  if (rc == QVERR_OK && nu - li >= 2.0)
    rc = linearz_emit_point_set_cuts(m, nullptr, z, li, nx, nu, selector, j, first, end, T, level,
                                     0);
  if (rc == QVERR_OK && secantWanted != 0) {
    double a = lo, b = hi;
    if (nu - li > 0.0) {
      a = li;
      b = nu;
    }
    rc = secant(m, &fn, tol, z, j, a, b, O);
  }
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}
