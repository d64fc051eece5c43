// Backward steps of the arithmetic operators, the powers, the exponential
// and the logarithms, and the overlap and relation codes of two intervals.
#include <cmath>

#include "backprop.h"
#include "backprop_util.h"
#include "interval.h"
#include "clib/base/model_numbers.h"

using backprop::Iv;
using backprop::narrow;
using backprop::narrow_allowing_infinity;
using backprop::two_branch;

namespace {

constexpr Iv kNonNegative{0.0, INTERVAL_BOUND_CAP};

// The steps on Iv records: the relation result = x op y, x and y narrowed.
int plus_iv(Iv z, Iv& x, Iv& y) {
  // Each operand is solved for in turn: x from z - y, then y from z minus the x just narrowed, so
  // the second step gains from the first. With z = [0, 5], x = [0, 10] and y = [2, 3], t is [-3,
  // 3] and x becomes [0, 3].
  Iv t;
  opm_interval_minus(z.l, z.u, y.l, y.u, &t.l, &t.u);
  if (narrow(x, t) != 0) return EMPTY_INTERVAL;
  opm_interval_minus(z.l, z.u, x.l, x.u, &t.l, &t.u);
  return narrow(y, t);
}

// For z = x - y the inverses are x = z + y and y = x - z; the second subtracts z from x, not the
// other way round.
int minus_iv(Iv z, Iv& x, Iv& y) {
  Iv t;
  opm_interval_plus(z.l, z.u, y.l, y.u, &t.l, &t.u);
  if (narrow(x, t) != 0) return EMPTY_INTERVAL;
  opm_interval_minus(x.l, x.u, z.l, z.u, &t.l, &t.u);
  return narrow(y, t);
}

int log_iv(Iv z, Iv& x, bool natural) {
  if (narrow(x, kNonNegative) != 0) return EMPTY_INTERVAL;
  Iv t;
  if (natural)
    opm_interval_exp(z.l, z.u, &t.l, &t.u);
  else
    opm_interval_power(10.0, 10.0, z.l, z.u, &t.l, &t.u);
  // The exponential or power of z may lie beyond the model's infinity, where an unbounded x must
  // still be accepted.
  return narrow_allowing_infinity(x, t);
}

// x times its logarithm: the product z = x * l and l = log(x) narrowed in
// turn.
int x_log_iv(double zl, double zu, double* xl, double* xu, bool natural) {
  Iv z{zl, zu};
  Iv x{*xl, *xu};
  Iv l;
  if (natural)
    opm_interval_ln(x.l, x.u, &l.l, &l.u);
  else
    opm_interval_log(x.l, x.u, &l.l, &l.u);
  // Every exit after this point goes through here, so x keeps what was narrowed before an empty
  // result.
  auto write = [&](int rc) {
    *xl = x.l;
    *xu = x.u;
    return rc;
  };
  if (backprop::multiply_iv(z, x, l) != 0) return write(EMPTY_INTERVAL);
  if (log_iv(l, x, natural) != 0) return write(EMPTY_INTERVAL);
  // The same product read as x = z / l narrows the local z as well as l. It does nothing while l
  // holds 0, that is while x can be 1.
  if (backprop::divide_iv(x, z, l) != 0) return write(EMPTY_INTERVAL);
  if (log_iv(l, x, natural) != 0) return write(EMPTY_INTERVAL);
  return write(backprop::divide_iv(l, z, x) != 0 ? EMPTY_INTERVAL : 0);
}

bool is_integer(double v) {
  double whole = 0.0;
  return std::modf(v, &whole) == 0.0;
}

}  // namespace

namespace backprop {

int narrow(Iv& x, Iv t) {
  return opm_interval_intersect(x.l, x.u, t.l, t.u, &x.l, &x.u) != 0 ? EMPTY_INTERVAL : 0;
}

// Two intervals that do not meet as numbers still count as compatible when t lies wholly at or
// beyond the model's infinity and x reaches that infinity on the same side.
int narrow_allowing_infinity(Iv& x, Iv t) {
  if (narrow(x, t) == 0) return 0;
  if ((t.l >= MODEL_NUMBER_INFINITY && x.u >= MODEL_NUMBER_INFINITY) ||
      (t.u <= -MODEL_NUMBER_INFINITY && x.l <= -MODEL_NUMBER_INFINITY))
    return 0;
  return EMPTY_INTERVAL;
}

// r bounds the magnitude of x, so x may lie in r or in its mirror image. Each branch is tried on
// its own copy, and x stays as it was when both fail. The hull keeps the gap between the branches:
// x = [-3, 10] with r = [2, 4] gives [-3, 4], while x = [-1, 10] loses the negative branch and
// gives [2, 4].
int two_branch(Iv& x, Iv r) {
  Iv p = x;
  Iv n = x;
  const bool hasP = x.u >= 0.0 && narrow(p, r) == 0;
  const bool hasN = x.l <= 0.0 && narrow(n, Iv{-r.u, -r.l}) == 0;
  if (hasP && hasN) {
    opm_interval_hull(n.l, n.u, p.l, p.u, &x.l, &x.u);
  } else if (hasP) {
    x = p;
  } else if (hasN) {
    x = n;
  } else {
    return EMPTY_INTERVAL;
  }
  return 0;
}

int multiply_iv(Iv z, Iv& x, Iv& y) {
  Iv t;
  opm_interval_divide(z.l, z.u, y.l, y.u, &t.l, &t.u);
  if (narrow(x, t) != 0) return EMPTY_INTERVAL;
  opm_interval_divide(z.l, z.u, x.l, x.u, &t.l, &t.u);
  return narrow(y, t);
}

int divide_iv(Iv z, Iv& x, Iv& y) {
  // Touching 0 is enough to stop here, so y = [0, 5] is skipped too.
  if (y.l <= 0.0 && 0.0 <= y.u) return 0;
  Iv t;
  opm_interval_multiply(z.l, z.u, y.l, y.u, &t.l, &t.u);
  if (narrow(x, t) != 0) return EMPTY_INTERVAL;
  opm_interval_divide(x.l, x.u, z.l, z.u, &t.l, &t.u);
  return narrow(y, t);
}

int pair_step(int (*step)(Iv, Iv&, Iv&), double zl, double zu, double* xl, double* xu,
              double* yl, double* yu) {
  Iv x{*xl, *xu};
  Iv y{*yl, *yu};
  const int rc = step(Iv{zl, zu}, x, y);
  // Narrowings made before an empty one stay.
  *xl = x.l;
  *xu = x.u;
  *yl = y.l;
  *yu = y.u;
  return rc;
}

// The step is a plain function pointer, so a lambda passed here must capture nothing.
int single_step(int (*step)(Iv, Iv&), double zl, double zu, double* xl, double* xu) {
  Iv x{*xl, *xu};
  const int rc = step(Iv{zl, zu}, x);
  *xl = x.l;
  *xu = x.u;
  return rc;
}

}  // namespace backprop

int opm_backprop_plus(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return backprop::pair_step(plus_iv, zl, zu, xl, xu, yl, yu);
}

int opm_backprop_minus(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return backprop::pair_step(minus_iv, zl, zu, xl, xu, yl, yu);
}

int opm_backprop_multiply(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return backprop::pair_step(backprop::multiply_iv, zl, zu, xl, xu, yl, yu);
}

int opm_backprop_divide(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return backprop::pair_step(backprop::divide_iv, zl, zu, xl, xu, yl, yu);
}

int opm_backprop_sqrt(double zl, double zu, double* xl, double* xu) {
  return backprop::single_step(
      [](Iv z, Iv& x) {
        // z is clipped before it is squared, since a negative part would widen the result: z =
        // [-3, 2] must limit x to 4, not to 9.
        if (narrow(z, kNonNegative) != 0 || narrow(x, kNonNegative) != 0) return EMPTY_INTERVAL;
        Iv t;
        opm_interval_power(z.l, z.u, 2.0, 2.0, &t.l, &t.u);
        return narrow_allowing_infinity(x, t);
      },
      zl, zu, xl, xu);
}

int opm_backprop_sqr(double zl, double zu, double* xl, double* xu) {
  return backprop::single_step(
      [](Iv z, Iv& x) {
        if (narrow(z, kNonNegative) != 0) return EMPTY_INTERVAL;
        Iv r;
        opm_interval_sqrt(z.l, z.u, &r.l, &r.u);
        return two_branch(x, r);
      },
      zl, zu, xl, xu);
}

int opm_backprop_exp(double zl, double zu, double* xl, double* xu) {
  return backprop::single_step(
      [](Iv z, Iv& x) {
        // The exponential is positive, so a z that ends at or below 0 has no preimage.
        if (z.u <= 0.0) return EMPTY_INTERVAL;
        Iv t;
        opm_interval_ln(z.l > 0.0 ? z.l : 0.0, z.u, &t.l, &t.u);
        return narrow(x, t);
      },
      zl, zu, xl, xu);
}

int opm_backprop_ln(double zl, double zu, double* xl, double* xu) {
  return backprop::single_step([](Iv z, Iv& x) { return log_iv(z, x, true); }, zl, zu, xl, xu);
}

int opm_backprop_log(double zl, double zu, double* xl, double* xu) {
  return backprop::single_step([](Iv z, Iv& x) { return log_iv(z, x, false); }, zl, zu, xl, xu);
}

int opm_backprop_power_const_exp(double zl, double zu, double* xl, double* xu, double c) {
  // x^0 is 1 whatever x is.
  if (c == 0.0) return 0;
  const bool integer = is_integer(c);
  // Halving the magnitude treats negative exponents alike: -2 and 4 are even, 3 is not.
  const bool even = integer && is_integer(std::fabs(c) * 0.5);
  Iv R;
  opm_interval_power(zl, zu, 1.0 / c, 1.0 / c, &R.l, &R.u);
  // When z reaches below 0 and the root is fractional, the lower end of R is opened and only its
  // upper end can still limit x.
  if (zl < 0.0 && !is_integer(1.0 / c)) R.l = -INTERVAL_BOUND_CAP;
  Iv x{*xl, *xu};
  int rc = 0;
  if (even) {
    rc = two_branch(x, R);
  } else if (narrow(x, R) != 0) {
    // For c between 0 and 1 the inverse exponent exceeds 1, so R can pass the model's infinity;
    // the allowance is that of narrow_allowing_infinity.
    const bool allowed = c > 0.0 && c < 1.0 &&
                         ((R.l >= MODEL_NUMBER_INFINITY && x.u >= MODEL_NUMBER_INFINITY) ||
                          (R.u <= -MODEL_NUMBER_INFINITY && x.l <= -MODEL_NUMBER_INFINITY));
    rc = allowed ? 0 : EMPTY_INTERVAL;
  }
  *xl = x.l;
  *xu = x.u;
  return rc;
}

int opm_backprop_power_const_base(double zl, double zu, double c, double* xl, double* xu) {
  if (c <= 0.0) return 0;
  Iv lz, lc, t;
  opm_interval_ln(zl, zu, &lz.l, &lz.u);
  opm_interval_ln(c, c, &lc.l, &lc.u);
  // A base below 1 has a negative logarithm, and the division swaps the ends: c = 0.5 with z =
  // [0.25, 0.5] gives x in [1, 2].
  opm_interval_divide(lz.l, lz.u, lc.l, lc.u, &t.l, &t.u);
  Iv x{*xl, *xu};
  const int rc = narrow(x, t);
  *xl = x.l;
  *xu = x.u;
  return rc;
}

// The narrowing runs on the logarithms A and B, and x and b are touched only once all three forms
// of z = A / B are consistent. With z = 2, x = [1, 1000] and b = [10, 100], A = [0, 3] shrinks to
// [2, 3] and B = [1, 2] to [1, 1.5], so x becomes [100, 1000] and b about [10, 31.6].
int opm_backprop_logb(double zl, double zu, double* xl, double* xu, double* bl, double* bu) {
  Iv z{zl, zu};
  Iv A, B;
  opm_interval_log(*xl, *xu, &A.l, &A.u);
  opm_interval_log(*bl, *bu, &B.l, &B.u);
  if (backprop::divide_iv(z, A, B) != 0) return EMPTY_INTERVAL;
  if (backprop::multiply_iv(A, z, B) != 0) return EMPTY_INTERVAL;
  if (backprop::divide_iv(B, A, z) != 0) return EMPTY_INTERVAL;
  if (opm_backprop_log(A.l, A.u, xl, xu) != 0) return EMPTY_INTERVAL;
  return opm_backprop_log(B.l, B.u, bl, bu);
}

int opm_backprop_lnx(double zl, double zu, double* xl, double* xu) {
  return x_log_iv(zl, zu, xl, xu, true);
}

int opm_backprop_logx(double zl, double zu, double* xl, double* xu) {
  return x_log_iv(zl, zu, xl, xu, false);
}

int opm_backprop_lgm(double, double, double*, double*) { return 0; }

int opm_interval_overlap_code(double al, double au, double bl, double bu) {
  return opm_interval_intersect(al, au, bl, bu, nullptr, nullptr) == 0 ? 5 : 1;
}

int opm_interval_relation_code(double al, double au, double bl, double bu) {
  double lo = 0.0;
  double hi = 0.0;
  if (opm_interval_intersect(al, au, bl, bu, &lo, &hi) != 0) return al > bu ? 2 : 3;
  // The single-point tests come first, so two equal points give 6 rather than 8, and a point a
  // inside a wider b gives 6 rather than 9.
  if (lo == hi && lo == al) return 6;
  if (lo == hi && lo == au) return 7;
  // Equality has to be tested before containment, which equal intervals satisfy as well.
  if (al == bl && au == bu) return 8;
  if (al >= bl && au <= bu) return 9;
  if (bl >= al && bu <= au) return 10;
  return 4;
}
