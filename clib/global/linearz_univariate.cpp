// Tangent and secant rows and the univariate enclosures built from them.
#include "linearz_univariate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "linearz_build.h"
#include "linearz_cutrows.h"
#include "linearz_int.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"

namespace {

// Magnitude guards of the cut rows.
constexpr double kValueLimit = 1e29;
// A steeper tangent is not written, and the emitter still returns QVERR_OK, so a caller cannot
// tell a skipped row from a written one by the return code.
constexpr double kTangentSlopeLimit = 1e22;
constexpr double kSecantSlopeLimit = 1e19;
// Solvers drop matrix entries below about this size (the LP's own zero
// tolerance is 1e-13): a row with a smaller nonzero slope would lose its
// variable's term, and ATAN's tangent z <= f(p) + 1.8e-14 (x - p) at
// x = 7.5e6 became z <= f(p) - 1.3e-7, which cuts off the true value.
// Such rows are left out; the relaxation stays valid.
constexpr double kSmallestSlope = 1e-12;

// Zero passes on purpose: the row then bounds z by a constant, and there is no variable term that
// could be lost.
bool slope_too_small(double s) { return s != 0.0 && std::fabs(s) < kSmallestSlope; }
// Rounds of every bisection and slope search.
constexpr int kSearchRounds = 100;
// The shift of the grid and of the target slopes in the rows written to
// another model.
constexpr double kShiftedGrid = 0.05;

// f (and f') of the word range at x_j = t; the start value of j is put back.
class UniFn {
 public:
  // Remembers the start value of j at construction. Since eval puts it back after each run, a
  // second UniFn built on the same variable while this one is alive, as in the slope search called
  // from the cut rows, saves the same value.
  UniFn(QuorvModel* m, int32_t selector, int32_t j, int32_t first, int32_t end)
      : m_(m), sel_(selector), j_(j), first_(first), end_(end),
        saved_(m->instr->variables.start[j]) {}
  ~UniFn() { m_->instr->variables.start[j_] = saved_; }
  int value(double t, double* f) { return eval(1, t, f, nullptr); }
  int slope(double t, double* f, double* g) { return eval(2, t, f, g); }
  double entry() const { return saved_; }

 private:
  // Runs words [first, end) with t stored as the start value of j, and with instrLoaded forced to
  // 1 for the duration of the call. Both are restored before the result is looked at, so a failed
  // run leaves the model as it was. A value or slope that is infinite or NaN is turned into
  // DOMAIN_ERROR, which lets callers test the return code alone. On failure *g may be just the
  // initial 0.
  int eval(int mode, double t, double* f, double* g) {
    VariableTable* v = &m_->instr->variables;
    v->start[j_] = t;
    const int32_t loaded = m_->instrLoaded;
    m_->instrLoaded = 1;
    double d = 0.0;
    int rc = QVexecuteInstruct(m_, mode, sel_, -1, j_, first_, end_, v->start, nullptr, nullptr,
                               f, mode == 2 ? &d : nullptr, nullptr, nullptr);
    m_->instrLoaded = loaded;
    v->start[j_] = saved_;
    if (rc == QVERR_OK && (!std::isfinite(*f) || (mode == 2 && !std::isfinite(d))))
      rc = DOMAIN_ERROR;
    if (g != nullptr) *g = d;
    return rc;
  }
  QuorvModel* m_;
  int32_t sel_, j_, first_, end_;
  double saved_;
};

CodeBuffer* cons(QuorvModel* m) { return &m->instr->constraints; }
NumberTable* nums(QuorvModel* m) { return &m->instr->numbers; }

int tangent(QuorvModel* m, int32_t z, int32_t j, double p, double f, double s, char k) {
  return linearz_emit_tangent_row(cons(m), nums(m), m->GOPPam->fltTol, z, j, p, f, s, k);
}

// A point outside the domain costs one row and not the whole relaxation, so DOMAIN_ERROR counts as
// success here. Other codes pass through.
int ok11(int rc) { return rc == DOMAIN_ERROR ? QVERR_OK : rc; }

}  // namespace

// Writes z - f - s * (y - p) against 0 as postfix words, so sense 'G' keeps z above the tangent
// and 'L' below it. For x^2 at p = 3, f = 9 and s = 6 give z - 9 - 6 * (y - 3) >= 0, that is z >=
// 6y - 9.
int linearz_emit_tangent_row(CodeBuffer* b, NumberTable* numbers, double /*unused*/, int32_t z,
                             int32_t y, double p, double f, double s, char sense) {
  // The comparisons are negated so that a NaN value or slope is refused as well; with a plain
  // "greater than" test it would slip through into the row.
  if (!(std::fabs(f) <= kValueLimit) || !(std::fabs(s) <= kTangentSlopeLimit)) return QVERR_OK;
  if (slope_too_small(s)) return QVERR_OK;
  int rc = linearz_list_append(b, EP_PUSH_VAR, z);
  if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, f);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, s);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_PUSH_VAR, y);
  if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, p);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(b, sense);
  return rc;
}

// Writes z - s * x - w against 0, the line through both points in slope and intercept form. With
// (1, 1) and (3, 9), s = 8 / 2 = 4 and w = (3 * 1 - 1 * 9) / 2 = -3, so the line is 4x - 3. The
// points may come in either order, since swapping them changes the sign of both numerator and
// denominator.
int linearz_emit_secant_row(CodeBuffer* b, NumberTable* numbers, double tolerance,
                            double /*unused*/, int32_t z, int32_t x, double x1, double f1,
                            double x2, double f2, char sense) {
  if (!(std::fabs(f1) <= kValueLimit) || !(std::fabs(f2) <= kValueLimit)) return QVERR_OK;
  // Points no further apart than the tolerance give no row, because the quotient below would be
  // mostly rounding error. The equality test still protects the division when a negative tolerance
  // is passed.
  if (!(std::fabs(x2 - x1) > tolerance) || x1 == x2) return QVERR_OK;
  const double s = (f2 - f1) / (x2 - x1);
  if (!(std::fabs(s) <= kSecantSlopeLimit) || slope_too_small(s)) return QVERR_OK;
  const double w = (x2 * f1 - x1 * f2) / (x2 - x1);
  int rc = linearz_list_append(b, EP_PUSH_VAR, z);
  if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, s);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_PUSH_VAR, x);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MULTIPLY, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, w);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(b, sense);
  return rc;
}

// The several-variable form of the tangent row: z - f minus one term grad[k] * (x - point) for
// each variable. The arrays are indexed differently: grad by the position k in vars, point by the
// variable number vars[k].
int linearz_emit_tangent_plane_row(CodeBuffer* b, NumberTable* numbers, int32_t z,
                                   int32_t n, const int32_t* vars, const double* point, double f,
                                   const double* grad, char sense) {
  if (!(std::fabs(f) <= kValueLimit)) return QVERR_OK;
  // One unusable slope drops the whole row. Leaving out just that term would give a different
  // plane, which need not stay on its side of the function. The check runs before the first word
  // is appended, so a refused plane leaves the buffer untouched.
  for (int32_t k = 0; k < n; ++k)
    if (!(std::fabs(grad[k]) <= kTangentSlopeLimit) || slope_too_small(grad[k])) return QVERR_OK;
  int rc = linearz_list_append(b, EP_PUSH_VAR, z);
  if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, f);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  for (int32_t k = 0; k < n && rc == QVERR_OK; ++k) {
    rc = linearz_push_number(b, numbers, grad[k]);
    if (rc == QVERR_OK) rc = linearz_list_append(b, EP_PUSH_VAR, vars[k]);
    if (rc == QVERR_OK) rc = linearz_push_number(b, numbers, point[vars[k]]);
    if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
    if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MULTIPLY, 0);
    if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  }
  if (rc == QVERR_OK) rc = linearz_end_row(b, sense);
  return rc;
}

// Mode 1 gives a plane below the expression ('G'), other modes one above ('L'). The caller must
// know that the curvature fits, as nothing here checks it. A point outside the box in some
// variable gives no row and still counts as success.
int linearz_add_tangent_cuts(QuorvModel* m, int32_t selector, int32_t first, int32_t end,
                             double* point, int32_t z, int32_t n, const int32_t* vars,
                             const double* lower, const double* upper, int32_t mode) {
  const char sense = mode == 1 ? 'G' : 'L';
  for (int32_t k = 0; k < n; ++k)
    if (point[vars[k]] < lower[k] || point[vars[k]] > upper[k]) return QVERR_OK;
  std::vector<double> grad(static_cast<size_t>(n > 0 ? n : 0));
  double f = 0.0;
  // One run yields one partial derivative, so the expression is evaluated n times at the same
  // point; f gets the same value each time and the last one is used.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t loaded = m->instrLoaded;
    m->instrLoaded = 1;
    const int rc = QVexecuteInstruct(m, 2, selector, -1, vars[k], first, end, point, nullptr,
                                     nullptr, &f, &grad[k], nullptr, nullptr);
    m->instrLoaded = loaded;
    // No plane where the expression has no value or no slope.
    if (rc != QVERR_OK || !std::isfinite(f) || !std::isfinite(grad[k])) return QVERR_OK;
  }
  return ok11(linearz_emit_tangent_plane_row(cons(m), nums(m), z, n, vars, point, f, grad.data(),
                                             sense));
}

// NaN sorts after the numbers and two NaNs compare equal. This makes the order consistent, which
// std::stable_sort requires; a bare < on data with NaN would break that.
int linearz_compare_doubles(const double* a, const double* b) {
  const bool na = std::isnan(*a), nb = std::isnan(*b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

// Looks in [a, b] for a point where f' equals slope, by interpolating on the end slopes and
// halving where that makes too little progress. f' should be monotone with slope between its end
// values. Otherwise neither half brackets the target, the interval stops shrinking, and the last
// point tried is returned after the round limit.
int linearz_find_slope_point(QuorvModel* m, int32_t selector, int32_t j, double a, double b,
                             int32_t first, int32_t end, double slope, double* t, double* f,
                             double* g) {
  const double B = m->GOPPam->boxTol;
  // The outputs are left untouched on this path although the result is success, so the caller has
  // to preset them.
  if (b - a <= B) return QVERR_OK;
  UniFn fn(m, selector, j, first, end);
  double fa = 0.0, ga = 0.0, fb = 0.0, gb = 0.0;
  int rc = fn.slope(a, &fa, &ga);
  if (rc == QVERR_OK) rc = fn.slope(b, &fb, &gb);
  if (rc != QVERR_OK) return rc;
  double tt = 0.5 * (a + b), ft = 0.0, gt = 0.0;
  for (int round = 0; round < kSearchRounds && b - a > B; ++round) {
    // Straight-line guess for f'. For x^2 on [0, 4] and slope 4, ga = 0 and gb = 8 give 0 + 4 / 8
    // * 4 = 2, which is exact at once. Equal end slopes would divide by zero, hence the midpoint.
    tt = gb != ga ? a + (slope - ga) / (gb - ga) * (b - a) : 0.5 * (a + b);
    // A guess outside the interval, or nearer than B to an end, is replaced by the midpoint.
    // Without this the interpolation could creep along one end and use up its rounds. The negated
    // tests also catch a NaN guess.
    if (!(tt - a >= B) || !(b - tt >= B)) tt = 0.5 * (a + b);
    rc = fn.slope(tt, &ft, &gt);
    if (rc != QVERR_OK) return rc;
    if (std::fabs(gt - slope) < B) break;
    if ((slope - ga) * (slope - gt) < 0.0) {
      b = tt;
      gb = gt;
    } else if ((slope - gb) * (slope - gt) < 0.0) {
      a = tt;
      ga = gt;
    }
  }
  if (t != nullptr) *t = tt;
  if (f != nullptr) *f = ft;
  if (g != nullptr) *g = gt;
  return QVERR_OK;
}

// Collects touching points between lo and hi in two ways, an even grid of 2^level cells and points
// where f' lies midway between the slopes of two neighbours, then sorts them and writes one
// tangent for each that is far enough from the others. The second set puts more rows where f bends
// strongly. No rows are written at lo, hi or mid, which the caller handles.
int linearz_add_univariate_cut_rows(QuorvModel* m, QuorvModel* target, int32_t z, double lo,
                                    double mid, double hi, int32_t selector, int32_t j,
                                    int32_t first, int32_t end, char sense, int32_t level,
                                    int32_t form) {
  // Form 1 writes the rows to another model, as list rows and constraints,
  // over a grid shifted by a twentieth of a cell.
  if (form != 0 && (target == nullptr || target->instr == nullptr)) return QVERR_NULL_POINTER;
  const double w = form != 0 ? kShiftedGrid : 0.0;
  const double B = m->GOPPam->boxTol;
  const double F = m->GOPPam->fltTol;
  // Level 0 or less means one cell and so no grid points. Level 2 on [0, 8] gives n = 4 and the
  // points 2, 4 and 6. The cap at 20 keeps the shift well inside int32_t.
  const int32_t n = level <= 0 ? 1 : (1 << std::min(level, 20));
  std::vector<double> P, Q;
  double g = MODEL_NUMBER_INFINITY;
  for (int32_t i = 1; i <= n - 1; ++i) {
    // With the shift, k falls by a twentieth and the point moves towards hi: for n = 2 on [0, 8],
    // k = 0.95 and p = 1.05 * 8 / 2 = 4.2 instead of 4.
    const double k = (n - i) * (1.0 - w);
    const double p = w == 0.0 ? lo + i * (hi - lo) / n : (k * lo + (n - k) * hi) / n;
    if (i == n / 2) g = p;
    if (std::fabs(p - mid) > B) P.push_back(p);
  }
  Q.push_back(lo);
  Q.push_back(hi);
  UniFn fn(m, selector, j, first, end);
  auto less = [](double a, double b) { return linearz_compare_doubles(&a, &b) < 0; };
  for (int32_t round = 0; round < level; ++round) {
    // Works on a copy because Q grows inside the loop. The sort after the round puts the new
    // points between their neighbours, so the next round again sees adjacent pairs.
    const std::vector<double> pairs = Q;
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
      const double a = pairs[i], b = pairs[i + 1];
      double fa = 0.0, ga = 0.0, fb = 0.0, gb = 0.0;
      int rc = fn.slope(a, &fa, &ga);
      if (rc == QVERR_OK) rc = fn.slope(b, &fb, &gb);
      if (rc != QVERR_OK) return rc;
      if (b - a <= B) continue;
      double t = 0.5 * (a + b);
      rc = linearz_find_slope_point(m, selector, j, a, b, first, end,
                                    0.5 * ((1.0 + w) * ga + (1.0 - w) * gb), &t, nullptr,
                                    nullptr);
      if (rc != QVERR_OK) return rc;
      // If the first slope point falls on the middle grid point, it would add nothing. This
      // happens for a quadratic: x^2 on [0, 4] has the mean slope 4 at t = 2, the grid's own
      // middle.
      if (round == 0 && std::fabs(g - t) < B) break;
      Q.push_back(t);
      if (std::fabs(t - mid) > B) P.push_back(t);
    }
    std::stable_sort(Q.begin(), Q.end(), less);
  }
  std::stable_sort(P.begin(), P.end(), less);
  int status = QVERR_OK;
  double prev = MODEL_NUMBER_INFINITY;
  for (const double p : P) {
    // P holds points from both sources, so near duplicates are common; being sorted, they can be
    // dropped by comparing with the last point used. The infinite start value of prev lets the
    // first one through.
    if (!(std::fabs(p - prev) > B && std::fabs(p - lo) > B && std::fabs(p - hi) > B &&
          std::fabs(p - mid) > B))
      continue;
    prev = p;
    double f = 0.0, s = 0.0;
    const int rc = fn.slope(p, &f, &s);
    status = rc;
    if (rc != QVERR_OK) continue;
    // Moved outward so that rounding in the row cannot cut into f.
    const double shifted = sense == 'G' ? f - F : f + F;
    if (form == 0) {
      status = ok11(tangent(m, z, j, p, shifted, s, sense));
    } else {
      status = ok11(linearz_emit_tangent_row(cons(target), nums(target), F, z, j, p, shifted, s,
                                             sense));
      if (status == QVERR_OK)
        status = ok11(linearz_add_tangent_constraint(target, F, z, j, p, shifted, s, sense));
    }
    if (status != QVERR_OK) return status;
  }
  return status;
}

// Encloses f on [lo, hi] where it has one curvature: curv 1 (convex) puts tangents below and the
// secant above, other values the reverse. Tangents go at both ends and at a middle point, then at
// further points by level. A caller with an inflection inside the range must split it first, since
// a tangent from one branch can cut through the other.
int linearz_emit_univariate_cuts(QuorvModel* m, int32_t z, int32_t selector, double tol,
                                 int32_t j, double lo, double hi, int32_t first, int32_t end,
                                 int32_t secant, int32_t curv, int32_t level) {
  const char T = curv == 1 ? 'G' : 'L';
  const char O = curv == 1 ? 'L' : 'G';
  if (!(hi - lo >= tol)) return QVERR_OK;
  UniFn fn(m, selector, j, first, end);
  const double x0 = fn.entry();
  bool wantSecant = secant != 0;
  double f = 0.0, s = 0.0;

  // Lower end, moved inward by the fraction tol where f' is not defined.
  double lowX = lo, lowF = 0.0, a = lo;
  // Value and slope are tried separately because they fail differently. The square root at 0 has a
  // value but no finite slope: the secant still starts at 0, and the tangent moves inward to a.
  // The logarithm at 0 has no value either, so the secant is given up too.
  if (fn.slope(lo, &f, &s) == QVERR_OK) {
    const int rc = ok11(tangent(m, z, j, lo, f, s, T));
    if (rc != QVERR_OK) return rc;
    lowF = f;
  } else {
    if (fn.value(lo, &f) == QVERR_OK) {
      lowF = f;
    } else {
      lowX = 0.0;
      wantSecant = false;
    }
    a = (1.0 - tol) * lo + tol * hi;
    if (fn.slope(a, &f, &s) == QVERR_OK) {
      const int rc = ok11(tangent(m, z, j, a, f, s, T));
      if (rc != QVERR_OK) return rc;
    }
  }
  // Upper end.
  double highX = hi, highF = 0.0, b = hi;
  if (fn.slope(hi, &f, &s) == QVERR_OK) {
    const int rc = ok11(tangent(m, z, j, hi, f, s, T));
    if (rc != QVERR_OK) return rc;
    highF = f;
  } else {
    if (fn.value(hi, &f) == QVERR_OK) {
      highF = f;
    } else {
      highX = 0.0;
      wantSecant = false;
    }
    b = (1.0 - tol) * hi + tol * a;
    if (fn.slope(b, &f, &s) == QVERR_OK) {
      const int rc = ok11(tangent(m, z, j, b, f, s, T));
      if (rc != QVERR_OK) return rc;
    }
  }
  // Middle: the start value, or the middle when it lies at an end.
  const double mid = (x0 <= a + tol || x0 >= b - tol) ? 0.5 * (a + b) : x0;
  int status = fn.slope(mid, &f, &s);
  if (status == QVERR_OK) {
    const int rc = ok11(tangent(m, z, j, mid, f, s, T));
    if (rc != QVERR_OK) return rc;
  }
  // In a narrower range the extra touching points would nearly coincide with the three already
  // used.
  if (b - a > 10.0 * tol) {
    status = ok11(linearz_add_univariate_cut_rows(m, nullptr, z, a, mid, b, selector, j, first,
                                                  end, T, level, 0));
    if (status != QVERR_OK) return status;
  }
  (void)lowX;
  (void)highX;
  // The secant runs between the true ends and not between a and b: a chord over the shortened
  // range could cut off values of f near the ends.
  if (wantSecant) {
    status = ok11(linearz_emit_secant_row(cons(m), nums(m), tol, 0.0, z, j, lowX, lowF, highX,
                                          highF, O));
  }
  // A whole-number operand also gets the secants between neighbouring
  // integers.
  if (linearz_is_integer_type(m->instr->variables.types[j]))
    return linearz_emit_integer_arg_cuts(m, z, selector, tol, j, lo, hi, first, end, 0, curv,
                                         level);
  return status;
}

// Finds the line through the end P that touches f on the branch beyond the inflection r, bounding
// f from below for side 1 and from above for side 0. For x^3 on [-1, 1] with r = 0, anchor 0 and
// side 1, it starts at (-1, -1) and touches at t = 0.5 with slope 0.75. The outputs may be null
// and are not set on failure.
int linearz_end_point_tangent(QuorvModel* m, int32_t selector, int32_t j, double r, double l,
                              double u, int32_t first, int32_t end, int32_t anchor, int32_t side,
                              double* t, double* p, double* fp, double* s) {
  const double B = m->GOPPam->boxTol;
  const double F = m->GOPPam->fltTol;
  UniFn fn(m, selector, j, first, end);
  const double P = anchor == 1 ? u : l;
  const double E = anchor == 1 ? l : u;
  double fP = 0.0;
  int rc = fn.value(P, &fP);
  if (rc != QVERR_OK) return rc;
  auto put = [&](double tt, double ss) {
    if (t != nullptr) *t = tt;
    if (p != nullptr) *p = P;
    if (fp != nullptr) *fp = fP;
    if (s != nullptr) *s = ss;
  };
  double fE = 0.0, gE = 0.0;
  // Without an inflection strictly inside there is nothing to touch: the result is the chord
  // between both ends, with the far end as t.
  if (r >= u || r <= l) {
    rc = fn.value(E, &fE);
    if (rc != QVERR_OK) return rc;
    put(E, (fP - fE) / (P - E));
    return QVERR_OK;
  }
  // Where f' is not defined at the far end (an infinite slope at a domain
  // edge) the end moves inward by the fraction BOXTOL, as the branch cuts do.
  double e = E;
  rc = fn.slope(e, &fE, &gE);
  if (rc != QVERR_OK) {
    e = (1.0 - B) * E + B * P;
    rc = fn.slope(e, &fE, &gE);
  }
  if (rc != QVERR_OK) return rc;
  const double T = fE + gE * (P - e);
  // The tangent at the far end already passes on the wrong side of the anchor, so the touching
  // point would lie beyond the range and the chord is the tightest line. For x^3 on [-1, 0.25]
  // that tangent is about -0.22 at -1, above f = -1, and the chord has slope 0.8125.
  if ((side == 1 && T - fP > F) || (side == 0 && fP - T > F)) {
    put(e, (fP - fE) / (P - e));
    return QVERR_OK;
  }
  double bt = e, bf = fE, bg = gE;
  double lo = anchor == 1 ? e : r;
  double hi = anchor == 1 ? r : e;
  for (int round = 0; round < kSearchRounds && hi - lo > B; ++round) {
    const double mm = 0.5 * (lo + hi);
    double fm = 0.0, gm = 0.0;
    rc = fn.slope(mm, &fm, &gm);
    if (rc != QVERR_OK) return rc;
    const double Tm = fm + gm * (P - mm);
    // A point is accepted only if its tangent clears the anchor by more than F. The search then
    // moves from accepted points towards r, ending at the last one that still clears it.
    const bool accept = (side == 1 && fP - Tm > F) || (side == 0 && Tm - fP > F);
    if (accept) {
      bt = mm;
      bf = fm;
      bg = gm;
      (anchor == 1 ? lo : hi) = mm;
    } else {
      (anchor == 1 ? hi : lo) = mm;
    }
  }
  // The slope is not simply f' at bt, as bisection stops slightly short of the exact point. The
  // line instead joins the anchor to the accepted tangent's value at r. On the far side of r it
  // then stays on the outer side of that tangent, and so of f, despite the leftover error.
  put(bt, (fP - (bf + bg * (r - bt))) / (P - r));
  return QVERR_OK;
}

// Handles a function with one inflection r. Shapes 0 and 2 are convex below r and concave above,
// others the reverse. Positive sides asks for rows below f, negative for rows above, and 0 for
// both.
int linearz_relax_univariate(QuorvModel* m, int32_t z, int32_t selector, int32_t j, double l,
                             double u, double r, int32_t first, int32_t end, int32_t shape,
                             int32_t sides) {
  const double B = m->GOPPam->boxTol;
  const bool convexBelow = shape == 0 || shape == 2;
  if (r <= l || r >= u) {
    // One branch: its own curvature, tangents on its side and the chord on
    // the other.
    const bool convex = r >= u ? convexBelow : !convexBelow;
    const int32_t curv = convex ? 1 : 0;
    const bool tangentsBelow = convex;
    // On a single branch one side takes tangents and the other the chord. For a convex branch with
    // sides = -1 just the chord above is wanted, so the tangent code is skipped altogether.
    const bool wantTangents = sides == 0 || (sides > 0) == tangentsBelow;
    const bool wantChord = sides == 0 || (sides > 0) != tangentsBelow;
    if (wantTangents)
      return linearz_emit_univariate_cuts(m, z, selector, B, j, l, u, first, end,
                                          wantChord ? 1 : 0, curv, 1);
    UniFn fn(m, selector, j, first, end);
    double fl = 0.0, fu = 0.0;
    int rc = fn.value(l, &fl);
    if (rc == QVERR_OK) rc = fn.value(u, &fu);
    if (rc != QVERR_OK) return rc;
    return linearz_emit_secant_row(cons(m), nums(m), B, 0.0, z, j, l, fl, u, fu,
                                   convex ? 'L' : 'G');
  }
  int status = QVERR_OK;
  // Lower side: the line is anchored at the end of the concave branch and covers f up to t;
  // ordinary convex tangents cover the rest. For x^3 on [-1, 1] these are z >= -1 + 0.75 * (x + 1)
  // and tangents on [0.5, 1].
  if (sides >= 0) {
    double t = 0.0, p = 0.0, fp = 0.0, s = 0.0;
    int rc = linearz_end_point_tangent(m, selector, j, r, l, u, first, end, convexBelow ? 1 : 0,
                                       1, &t, &p, &fp, &s);
    // When both sides are asked for, a failure here does not stop the upper rows, which are valid
    // without the lower ones.
    if (rc != QVERR_OK && sides > 0) return rc;
    if (rc == QVERR_OK) {
      rc = tangent(m, z, j, p, fp, s, 'G');
      if (rc != QVERR_OK) return rc;
      rc = convexBelow ? linearz_emit_univariate_cuts(m, z, selector, B, j, l, t, first, end, 0, 1, 1)
                       : linearz_emit_univariate_cuts(m, z, selector, B, j, t, u, first, end, 0, 1, 1);
      if (rc != QVERR_OK && rc != DOMAIN_ERROR) return rc;
      if (sides > 0) return rc;
      status = rc;
    }
  }
  // Mirror image of the lower side, anchored at the end of the convex branch. For x^3 on [-1, 1]
  // the line starts at (1, 1), touches at t = -0.5 and gives z <= 1 + 0.75 * (x - 1).
  if (sides <= 0) {
    double t = 0.0, p = 0.0, fp = 0.0, s = 0.0;
    int rc = linearz_end_point_tangent(m, selector, j, r, l, u, first, end, convexBelow ? 0 : 1,
                                       0, &t, &p, &fp, &s);
    if (rc != QVERR_OK) return rc;
    rc = tangent(m, z, j, p, fp, s, 'L');
    if (rc != QVERR_OK) return rc;
    status = convexBelow ? linearz_emit_univariate_cuts(m, z, selector, B, j, t, u, first, end, 0, 0, 1)
                         : linearz_emit_univariate_cuts(m, z, selector, B, j, l, t, first, end, 0, 0, 1);
  }
  return status;
}

// Like the end point tangent, but the anchor (p, q) lies outside [l, u] and q need not be f(p).
// kind becomes 1 for rising slopes (convex), -1 for falling ones, and stays 0 when p is inside.
// For x^2 on [0, 2] with anchor (3, 5), the tangent at 1 passes through it, giving t close to 1
// and slope 2.
int linearz_anchor_tangent(QuorvModel* m, int32_t selector, int32_t j, double p, double q,
                           double l, double u, int32_t first, int32_t end, int32_t* kind,
                           double* t, double* s) {
  *kind = 0;
  const double B = m->GOPPam->boxTol;
  const double F = m->GOPPam->fltTol;
  UniFn fn(m, selector, j, first, end);
  double fp = 0.0, fl = 0.0, gl = 0.0, fu = 0.0, gu = 0.0;
  int rc = fn.value(p, &fp);
  if (rc == QVERR_OK) rc = fn.slope(l, &fl, &gl);
  if (rc == QVERR_OK) rc = fn.slope(u, &fu, &gu);
  if (rc != QVERR_OK) return rc;
  if (l <= p && p <= u) return QVERR_OK;
  *kind = gl <= gu ? 1 : -1;
  const bool right = p >= u;
  double lo = l, hi = u;
  bool accepted = false;
  double bt = 0.0, bf = 0.0, bg = 0.0;
  for (int round = 0; round < kSearchRounds && hi - lo > B; ++round) {
    const double mm = 0.5 * (lo + hi);
    double fm = 0.0, gm = 0.0;
    rc = fn.slope(mm, &fm, &gm);
    if (rc != QVERR_OK) return rc;
    const double Tm = fm + gm * (p - mm);
    // As long as tangents leave the anchor on the proper side by more than F, the touching point
    // moves towards the anchor; otherwise it moves away.
    if ((*kind == 1 && q - Tm > F) || (*kind == -1 && Tm - q > F)) {
      accepted = true;
      bt = mm;
      bf = fm;
      bg = gm;
      (right ? lo : hi) = mm;
    } else {
      (right ? hi : lo) = mm;
    }
  }
  // The end nearest the anchor is where the line meets the accepted tangent. Across [l, u] the
  // line then lies on the outer side of that tangent and cannot cut into f. In the example above,
  // the tangent is 3 at e = 2 and (5 - 3) / (3 - 2) = 2.
  const double e = right ? u : l;
  // Without an accepted touching point the line has no point of the
  // function's tangents to pass through: the caller writes no row then.
  if (t != nullptr) *t = accepted ? bt : 0.0;
  if (s != nullptr) *s = accepted ? (q - (bf + bg * (e - bt))) / (p - e) : q / (p - e);
  if (!accepted) *kind = 2 * *kind;
  return QVERR_OK;
}

int linearz_relax_univariate_split(QuorvModel* m, int32_t z, int32_t selector, int32_t j,
                                   double l, double u, double p, double q, int32_t first,
                                   int32_t end) {
  int32_t kind = 0;
  double t = 0.0, s = 0.0;
  int rc = linearz_anchor_tangent(m, selector, j, p, q, l, u, first, end, &kind, &t, &s);
  if (rc != QVERR_OK) return rc;
  // kind +-2: no touching point was found, and the line through the anchor
  // with the fallback slope need not stay on its side of f.
  if (kind != 1 && kind != -1) return QVERR_OK;
  const char letter = kind == 1 ? 'G' : 'L';
  const int32_t curv = kind == 1 ? 1 : 0;
  rc = ok11(linearz_emit_tangent_row(cons(m), nums(m), m->GOPPam->fltTol, z, j, p, q, s, letter));
  if (rc != QVERR_OK) return rc;
  // The anchored line serves the part between t and the end facing the anchor, so tangents are
  // needed just on the remainder. With x^2 on [0, 2] and anchor (3, 5) that is about [0, 1].
  if (p >= u)
    return linearz_emit_univariate_cuts(m, z, selector, m->GOPPam->boxTol, j, l, t, first, end, 0,
                                        curv, 1);
  return linearz_emit_univariate_cuts(m, z, selector, m->GOPPam->boxTol, j, t, u, first, end, 0,
                                      curv, 1);
}

// Cuts [lo, hi] into segments and gives each its own chord variable, one binary and one part
// variable, then ties z to the sum of the parts. The chord rows hold over the whole range of x and
// not just over their segment, so the choice of segment has to come from the binaries.
int linearz_emit_piecewise_secants(QuorvModel* m, QuorvModel* target, int32_t z, double lo,
                                   double mid, double hi, int32_t selector, int32_t j,
                                   int32_t first, int32_t end, char sense, int32_t level,
                                   int32_t form) {
  if (form != 0 && (target == nullptr || target->instr == nullptr)) return QVERR_NULL_POINTER;
  QuorvModel* out = form != 0 ? target : m;
  const double w = form != 0 ? kShiftedGrid : 0.0;
  const double B = m->GOPPam->boxTol;
  const int32_t n = level <= 0 ? 1 : (1 << std::min(level, 20));
  std::vector<double> breaks;
  for (int32_t i = 1; i <= n - 1; ++i) {
    const double k = (n - i) * (1.0 - w);
    const double p = w == 0.0 ? lo + i * (hi - lo) / n : (k * lo + (n - k) * hi) / n;
    if (std::fabs(p - mid) > B) breaks.push_back(p);
  }
  // hi is a break itself and closes the last segment, so there is at least one chord even when the
  // grid is empty.
  breaks.push_back(hi);
  const double inv_e = std::exp(-1.0);
  if (lo < inv_e && inv_e < hi) breaks.push_back(inv_e);
  auto less = [](double a, double b) { return linearz_compare_doubles(&a, &b) < 0; };
  std::stable_sort(breaks.begin(), breaks.end(), less);

  VariableTable* vars = &m->instr->variables;
  UniFn fn(m, selector, j, first, end);
  double prev = lo, fprev = 0.0;
  int rc = fn.value(prev, &fprev);
  if (rc != QVERR_OK) return rc;
  std::vector<int32_t> chords;  // the w_k
  for (const double c : breaks) {
    double fc = 0.0;
    rc = fn.value(c, &fc);
    if (rc != QVERR_OK) return rc;
    // The chord's values at the ends of the whole range bound its variable.
    const double slope = c != prev ? (fc - fprev) / (c - prev) : 0.0;
    // A chord is linear, so its extremes over [lo, hi] are at the ends, even far outside its
    // segment. For x^2 on [0, 4] the chord from 2 to 4 has slope 6, so its variable gets the
    // bounds -8 and 16.
    const double ylo = fprev + slope * (lo - prev), yhi = fprev + slope * (hi - prev);
    int32_t wk = -1;
    rc = linearz_add_aux_var(vars, std::min(ylo, yhi), std::max(ylo, yhi), 'C', &wk);
    if (rc != QVERR_OK) return rc;
    chords.push_back(wk);
    rc = ok11(linearz_emit_secant_row(cons(out), nums(out), B, 0.0, wk, j, prev, fprev, c, fc,
                                      sense));
    if (rc != QVERR_OK) return rc;
    prev = c;
    fprev = fc;
  }
  const int32_t k = static_cast<int32_t>(chords.size());
  std::vector<int32_t> binaries(k), parts(k);
  for (int32_t i = 0; i < k && rc == QVERR_OK; ++i)
    rc = linearz_add_aux_var(vars, 0.0, 1.0, 'B', &binaries[i]);
  // The bounds are stretched to contain 0 so that a part can vanish when its segment is not
  // chosen: a chord bounded by [3, 5] gives a part in [0, 5].
  for (int32_t i = 0; i < k && rc == QVERR_OK; ++i)
    rc = linearz_add_aux_var(vars, std::min(vars->lower[chords[i]], 0.0),
                             std::max(vars->upper[chords[i]], 0.0), 'C', &parts[i]);
  if (rc != QVERR_OK) return rc;
  CodeBuffer* b = cons(out);
  // z - (v_1 + ... + v_k) = 0
  rc = linearz_list_append(b, EP_PUSH_VAR, z);
  for (int32_t i = 0; i < k && rc == QVERR_OK; ++i) rc = linearz_list_append(b, EP_PUSH_VAR, parts[i]);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_SUM, k);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(b, 'E');
  // One segment chosen: the binaries sum to 1.
  for (int32_t i = 0; i < k && rc == QVERR_OK; ++i)
    rc = linearz_list_append(b, EP_PUSH_VAR, binaries[i]);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_SUM, k);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_PUSH_NUM, -6);
  if (rc == QVERR_OK) rc = linearz_list_append(b, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = linearz_end_row(b, 'E');
  return rc;
}
