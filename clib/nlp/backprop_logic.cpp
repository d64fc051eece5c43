// Backward steps of the comparisons, the logical operators and the
// conditional value: a true or false result narrows the operands, an
// undecided one nothing.
#include <algorithm>

#include "backprop.h"
#include "backprop_util.h"
#include "interval.h"

using backprop::Iv;
using backprop::narrow;

namespace {

// Turns known bounds on the result of a comparison, logical operator or conditional into tighter
// operand bounds, written in place, and returns EMPTY_INTERVAL when no operand values can give
// that result. Outside the conditional, a step first sorts the result's bounds into one of these
// three states, and compare, make_equal or vector_logic then acts on a decided one. The
// conditional instead tests which branch overlaps the result and deduces the condition from that.
enum class Truth { kTrue, kFalse, kOpen };

// Nonzero counts as true on either side: [2, 5] and [-3, -1] are true, [0, 0] is false, and [0, 1]
// is open because it still holds both.
Truth truth(double l, double u) {
  if (l > 0.0 || u < 0.0) return Truth::kTrue;
  if (l == 0.0 && u == 0.0) return Truth::kFalse;
  return Truth::kOpen;
}

// order() cannot invert bounds that came in ordered, so this catches operands that were already
// inverted, also when an open result narrowed nothing.
int inverted(const double* xl, const double* xu, const double* yl, const double* yu) {
  return (*xl > *xu || *yl > *yu) ? EMPTY_INTERVAL : 0;
}

// "a >= b" held (strict: a > b): b's upper bound capped by a's, then a's
// lower bound raised to b's. Empty when a lies wholly below b.
int order(double* al, double* au, double* bl, double* bu, bool strict) {
  // Strictness matters only for touching bounds: a [0, 2] and b [2, 5] meet at 2 for >=, but are
  // empty for >. Otherwise a [0, 5] and b [3, 9] both become [3, 5].
  if (strict ? *au <= *bl : *au < *bl) return EMPTY_INTERVAL;
  *bu = std::min(*bu, *au);
  *al = std::max(*al, *bl);
  return 0;
}

// x >= y when `ge`, x > y when also `strict`; z's truth decides which way.
int compare(double zl, double zu, double* xl, double* xu, double* yl, double* yu, bool strict) {
  const Truth t = truth(zl, zu);
  int rc = 0;
  if (t == Truth::kTrue) {
    rc = order(xl, xu, yl, yu, strict);
  } else if (t == Truth::kFalse) {
    // Not (x >= y) is y > x; not (x > y) is y >= x.
    rc = order(yl, yu, xl, xu, !strict);
  }
  if (rc != 0) return rc;
  return inverted(xl, xu, yl, yu);
}

// Both operands become their intersection.
int make_equal(double* xl, double* xu, double* yl, double* yu) {
  Iv t{*xl, *xu};
  // Works on a copy, so both operands keep their bounds when they do not meet.
  if (narrow(t, Iv{*yl, *yu}) != 0) return EMPTY_INTERVAL;
  *xl = *yl = t.l;
  *xu = *yu = t.u;
  return 0;
}

bool same_point(const double* xl, const double* xu, const double* yl, const double* yu) {
  return *xl == *xu && *xu == *yl && *yl == *yu;
}

// Or (isAnd false) and and over n operands.
int vector_logic(double zl, double zu, int32_t n, double* lowers, double* uppers, bool isAnd) {
  const Truth tz = truth(zl, zu);
  int32_t T = 0;
  int32_t F = 0;
  int32_t open = -1;
  for (int32_t i = 0; i < n; ++i) {
    const Truth t = truth(lowers[i], uppers[i]);
    if (t == Truth::kTrue) ++T;
    if (t == Truth::kFalse) ++F;
    if (t == Truth::kOpen) open = i;
  }
  if (isAnd) {
    // A true "and" cannot hold a false operand, and a false one cannot have all operands true.
    // With n = 0 a false "and" is therefore empty, since T == n.
    if ((tz == Truth::kTrue && F >= 1) || (tz == Truth::kFalse && T == n)) return EMPTY_INTERVAL;
    // Past this test exactly one operand is open, so `open` is a valid index. With z false and
    // operands true, true, [0, 1], the last becomes [0, 0].
    if (tz == Truth::kOpen || T != n - 1 || F != 0) return 0;
  } else {
    if ((tz == Truth::kTrue && F == n) || (tz == Truth::kFalse && T >= 1)) return EMPTY_INTERVAL;
    if (tz == Truth::kOpen || F != n - 1 || T != 0) return 0;
  }
  // One open operand decides the result: it takes z's truth.
  const double v = tz == Truth::kTrue ? 1.0 : 0.0;
  Iv u{lowers[open], uppers[open]};
  if (narrow(u, Iv{v, v}) != 0) return EMPTY_INTERVAL;
  lowers[open] = u.l;
  uppers[open] = u.u;
  return 0;
}

int pair_logic(double zl, double zu, double* xl, double* xu, double* yl, double* yu,
               bool isAnd) {
  // Writing back after a failure changes nothing, because vector_logic touches the arrays only
  // once its narrowing has succeeded.
  double lowers[2] = {*xl, *yl};
  double uppers[2] = {*xu, *yu};
  const int rc = vector_logic(zl, zu, 2, lowers, uppers, isAnd);
  *xl = lowers[0];
  *yl = lowers[1];
  *xu = uppers[0];
  *yu = uppers[1];
  return rc;
}

}  // namespace

int opm_backprop_gtoreq(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return compare(zl, zu, xl, xu, yl, yu, false);
}

int opm_backprop_gthan(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return compare(zl, zu, xl, xu, yl, yu, true);
}

int opm_backprop_ltoreq(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return compare(zl, zu, yl, yu, xl, xu, false);
}

int opm_backprop_lthan(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return compare(zl, zu, yl, yu, xl, xu, true);
}

int opm_backprop_equal(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  const Truth t = truth(zl, zu);
  if (t == Truth::kTrue && make_equal(xl, xu, yl, yu) != 0) return EMPTY_INTERVAL;
  // A false equality narrows nothing, since overlapping ranges still allow unequal values. It is
  // refuted only when both operands are the same single point.
  if (t == Truth::kFalse && same_point(xl, xu, yl, yu)) return EMPTY_INTERVAL;
  return inverted(xl, xu, yl, yu);
}

int opm_backprop_not_equal(double zl, double zu, double* xl, double* xu, double* yl,
                           double* yu) {
  const Truth t = truth(zl, zu);
  if (t == Truth::kFalse && make_equal(xl, xu, yl, yu) != 0) return EMPTY_INTERVAL;
  if (t == Truth::kTrue && same_point(xl, xu, yl, yu)) return EMPTY_INTERVAL;
  return inverted(xl, xu, yl, yu);
}

int opm_backprop_or(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return pair_logic(zl, zu, xl, xu, yl, yu, false);
}

int opm_backprop_and(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return pair_logic(zl, zu, xl, xu, yl, yu, true);
}

int opm_backprop_vor(double zl, double zu, int32_t n, double* lowers, double* uppers) {
  return vector_logic(zl, zu, n, lowers, uppers, false);
}

int opm_backprop_vand(double zl, double zu, int32_t n, double* lowers, double* uppers) {
  return vector_logic(zl, zu, n, lowers, uppers, true);
}

int opm_backprop_not(double zl, double zu, double* xl, double* xu) {
  const Truth t = truth(zl, zu);
  if (t == Truth::kTrue) {
    Iv x{*xl, *xu};
    if (narrow(x, Iv{0.0, 0.0}) != 0) return EMPTY_INTERVAL;
    *xl = x.l;
    *xu = x.u;
    return 0;
  }
  if (t == Truth::kFalse) {
    // x must be nonzero here, so [0, 0] is empty, while [0, 3] keeps its bounds because closed
    // bounds cannot leave out an end point.
    if (*xl >= 0.0 && *xu <= 0.0) return EMPTY_INTERVAL;
    // A zero bound is kept as +0.
    if (*xl == 0.0) *xl = 0.0;
    if (*xu == 0.0) *xu = 0.0;
    return *xl > *xu ? EMPTY_INTERVAL : 0;
  }
  return 0;
}

int opm_backprop_if(const double* tolerance, double zl, double zu, char type, double* cl,
                    double* cu, double* al, double* au, double* bl, double* bu) {
  double delta = tolerance != nullptr ? *tolerance : 0.0;
  delta = std::max(delta, INTERVAL_EPS);
  const Iv z{zl, zu};
  if ((*au < zl || *al > zu) && (*bu < zl || *bl > zu)) return EMPTY_INTERVAL;
  const bool aFits = opm_interval_intersect(zl, zu, *al, *au, nullptr, nullptr) == 0;
  const bool bFits = opm_interval_intersect(zl, zu, *bl, *bu, nullptr, nullptr) == 0;
  auto narrow_to = [](double* l, double* u, Iv t) {
    Iv v{*l, *u};
    if (narrow(v, t) != 0) return EMPTY_INTERVAL;
    *l = v.l;
    *u = v.u;
    return 0;
  };
  // z narrowed to the operand, written into the operand.
  auto z_into = [&](double* l, double* u) {
    Iv t = z;
    if (narrow(t, Iv{*l, *u}) != 0) return EMPTY_INTERVAL;
    *l = t.l;
    *u = t.u;
    return 0;
  };
  const bool binary = type == 'B';
  // Only a can give z, so the condition must be nonzero; a binary one fixed at 0 contradicts that.
  if (aFits && !bFits) {
    if (binary && *cl == 0.0 && *cu == 0.0) return EMPTY_INTERVAL;
    if (z_into(al, au) != 0) return EMPTY_INTERVAL;
    if (binary) {
      if (narrow_to(cl, cu, Iv{1.0, 1.0}) != 0) return EMPTY_INTERVAL;
    } else if (*cl >= -delta) {
      // A condition that cannot go below -delta must reach delta to count as nonzero: with delta
      // 0.001, [0, 5] becomes [0.001, 5]. One spanning both sides, such as [-5, 5], keeps its
      // bounds, as either sign would do.
      if (narrow_to(cl, cu, Iv{delta, INTERVAL_BOUND_CAP}) != 0) return EMPTY_INTERVAL;
    } else if (*cu <= delta) {
      if (narrow_to(cl, cu, Iv{-INTERVAL_BOUND_CAP, -delta}) != 0) return EMPTY_INTERVAL;
    }
  } else if (bFits && !aFits) {
    if (z_into(bl, bu) != 0) return EMPTY_INTERVAL;
    if (narrow_to(cl, cu, Iv{0.0, 0.0}) != 0) return EMPTY_INTERVAL;
  }
  // Reads the condition after the narrowing above, so a branch settled there is handled here too.
  // A condition clear of zero passes z to a, one within delta of zero passes it to b, and with
  // delta below 1 a condition of [0, 1] passes it to neither.
  if (*cl > 1e-10 || *cu < -1e-10) {
    if (narrow_to(al, au, z) != 0) return EMPTY_INTERVAL;
  } else if (-delta <= *cl && *cu <= delta) {
    if (narrow_to(bl, bu, z) != 0) return EMPTY_INTERVAL;
  }
  return 0;
}
