// The interval power x^y. A negative base has a real power only for an
// integer exponent, or for an odd unit-fraction exponent 1/k (the
// sign-preserving root); x^0 is 1 for every x. Constant integer exponents
// below 10000 in magnitude are evaluated by repeated outward-rounded interval
// multiplication; larger ones by a rounded closed form.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "interval.h"

namespace {

constexpr double kCap = INTERVAL_BOUND_CAP;
constexpr double kEps = INTERVAL_EPS;
// From this magnitude on an integer power is taken from pow() and rounded
// outward instead of by repeated multiplication.
constexpr double kClosedFormExponent = 10000.0;

constexpr int kLower = -1;
constexpr int kUpper = 1;

double int_part(double v) {
  double ip = 0.0;
  std::modf(v, &ip);
  return ip;
}

double frac_part(double v) {
  double ip = 0.0;
  return std::modf(v, &ip);
}

bool is_integer(double v) { return frac_part(v) == 0.0; }

// Parity of an integer-valued double, decided in double arithmetic so that
// exponents beyond any integer type are handled.
bool is_even(double v) { return frac_part(std::fabs(v) * 0.5) == 0.0; }

void write_widened(double lo, double hi, double* outL, double* outU) {
  *outL = opm_round_down(lo);
  *outU = opm_round_up(hi);
}

void write_as_computed(double lo, double hi, double* outL, double* outU) {
  *outL = lo;
  *outU = hi;
}

}  // namespace

double opm_interval_ipow_bound(double b, double n, int which) {
  const double m = int_part(n);
  if (std::isnan(m)) return which == kUpper ? kCap : -kCap;

  double lo = 1.0;
  double hi = 1.0;
  if (m >= kClosedFormExponent || m <= -kClosedFormExponent) {
    // A closed form on both sides: repeated multiplication would cost |m|
    // steps, and |m| need not fit any integer type. pow() is accurate to
    // within an ulp; the rounding widens by at least two.
    if (m < 0.0 && b == 0.0) {
      // The pole: the same enclosure the multiplication by the factor
      // [1, 1] / [0, 0] = [0, 1e300] leaves.
      lo = 0.0;
      hi = kCap;
    } else {
      const double v = std::pow(b, m);
      lo = opm_round_down(v);
      hi = opm_round_up(v);
      if (v == 0.0 && b != 0.0) {
        // Underflow: the power is not 0 but smaller than any double; keep
        // its sign's side open by the smallest widening.
        const double tiny = opm_round_up(std::numeric_limits<double>::denorm_min());
        if (b < 0.0 && !is_even(m)) {
          lo = -tiny;
        } else {
          hi = tiny;
        }
      }
    }
  } else {
    double fl = b;
    double fu = b;
    if (m <= 0.0) opm_interval_divide(1.0, 1.0, b, b, &fl, &fu);
    const int32_t steps = static_cast<int32_t>(std::fabs(m));  // below 10000
    for (int32_t i = 0; i < steps; ++i) opm_interval_multiply(lo, hi, fl, fu, &lo, &hi);
  }
  return which == kUpper ? hi : lo;
}

namespace {

double ipow_lo(double b, double k) { return opm_interval_ipow_bound(b, k, kLower); }
double ipow_hi(double b, double k) { return opm_interval_ipow_bound(b, k, kUpper); }

// pow() where a value without a real power counts as 0.
double pow_or_zero(double b, double e) {
  const double v = std::pow(b, e);
  return std::isnan(v) ? 0.0 : v;
}

// Widens [lo, hi] to hold a^k for every integer k in [yl, yu]. |a|^k is
// monotone in k, so the extremes of either parity sit at the two ends of the
// integer range or one step inside them.
void hull_integer_powers(double a, double yl, double yu, double* lo, double* hi) {
  const double kmin = std::ceil(yl);
  const double kmax = std::floor(yu);
  if (!(kmin <= kmax)) return;
  const double ks[4] = {kmin, kmin + 1.0, kmax - 1.0, kmax};
  for (double k : ks) {
    if (k < kmin || k > kmax) continue;
    *lo = std::min(*lo, ipow_lo(a, k));
    *hi = std::max(*hi, ipow_hi(a, k));
  }
}

// A point base a with an exponent interval y (yl < yu).
void point_base_power(double a, double yl, double yu, double* outL, double* outU) {
  const bool nearZero = std::fabs(a) <= kEps;
  if (nearZero && yl < 0.0) {
    write_widened(-kCap, kCap, outL, outU);
    return;
  }
  if (a == 0.0) {
    // 0^y is 0 for y > 0 and 1 at y = 0.
    write_widened(0.0, yl == 0.0 ? 1.0 : 0.0, outL, outU);
    return;
  }
  const double p1 = pow_or_zero(a, yl);
  const double p2 = pow_or_zero(a, yu);
  double lo = std::min(p1, p2);
  double hi = std::max(p1, p2);
  if (nearZero) {
    // A base within 2^-52 of zero keeps [a, a] in the result; the powers
    // themselves are added so that a^y stays enclosed (a^0.5 or a^0 lie
    // far from a).
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  // A negative base has a real power at the integers inside y, of either
  // sign; the endpoint powers alone miss those of the other parity.
  if (a < 0.0) hull_integer_powers(a, yl, yu, &lo, &hi);
  write_widened(lo, hi, outL, outU);
}

// A base interval x (xl < xu) with the constant exponent p.
void const_exponent_power(double xl, double xu, double p, double* outL, double* outU) {
  const double pInt = int_part(p);
  const double pFrac = std::fabs(frac_part(p));
  const bool integer = pFrac == 0.0;
  const bool even = integer && is_even(pInt);
  bool unitFraction = false;
  bool oddRoot = false;
  if (!integer && pInt == 0.0) {
    const double k = 1.0 / pFrac;
    if (is_integer(k)) {
      unitFraction = true;
      oddRoot = !is_even(int_part(k));
    }
  }

  double xp = xl;
  if (!integer && xl < 0.0) {
    if (unitFraction && oddRoot && p > 0.0) {
      // Odd root: sign-preserving and increasing.
      const double lo = -std::pow(-xl, p);
      const double hi = xu >= 0.0 ? std::pow(xu, p) : -std::pow(-xu, p);
      write_widened(lo, hi, outL, outU);
      return;
    }
    if (unitFraction && !oddRoot) {
      // Even root: only the non-negative part of the base has a value.
      xp = std::max(xl, 0.0);
      if (xu < 0.0) {
        write_as_computed(kCap, -kCap, outL, outU);
        return;
      }
    } else {
      if (xu < 0.0) {
        write_widened(-kCap, 0.0, outL, outU);
        return;
      }
      if (p > 0.0) {
        write_widened(0.0, std::pow(xu, p), outL, outU);
        return;
      }
      // A negative exponent over a base from below zero up to xu >= 0. An
      // odd reciprocal root has poles of both signs at zero; any other
      // exponent has values only on (0, xu], from xu^p up to the pole, as
      // for the same box starting at 0.
      if (unitFraction || xu == 0.0) {
        write_as_computed(-kCap, kCap, outL, outU);
      } else {
        write_as_computed(opm_round_down(std::pow(xu, p)), kCap, outL, outU);
      }
      return;
    }
  }

  if (even && p > 0.0) {
    if (xp < 0.0 && xu > 0.0) {
      write_as_computed(0.0, std::max(ipow_hi(xp, p), ipow_hi(xu, p)), outL, outU);
    } else if (xu <= 0.0) {
      write_as_computed(ipow_lo(xu, p), ipow_hi(xp, p), outL, outU);
    } else {
      write_as_computed(ipow_lo(xp, p), ipow_hi(xu, p), outL, outU);
    }
    return;
  }
  if (p < 0.0 && xp == 0.0) {
    const double lo = integer ? ipow_lo(xu, p) : opm_round_down(std::pow(xu, p));
    write_as_computed(lo, kCap, outL, outU);
    return;
  }
  if (p < 0.0 && xu == 0.0) {
    if (integer && even) {
      // x^p > 0 on [xp, 0), growing toward the pole: the mirror of the
      // box that starts at 0.
      write_as_computed(ipow_lo(xp, p), kCap, outL, outU);
    } else if (integer) {
      write_as_computed(-kCap, ipow_hi(xp, p), outL, outU);
    } else {
      write_as_computed(-kCap, opm_round_up(std::pow(xp, p)), outL, outU);
    }
    return;
  }
  if (p < 0.0 && xp < 0.0 && xu > 0.0) {
    write_as_computed(-kCap, kCap, outL, outU);
    return;
  }
  if (integer) {
    const double lo =
        std::min(opm_round_down(ipow_lo(xp, p)), opm_round_down(ipow_lo(xu, p)));
    const double hi = std::max(opm_round_up(ipow_hi(xp, p)), opm_round_up(ipow_hi(xu, p)));
    write_as_computed(lo, hi, outL, outU);
    return;
  }
  const double p1 = std::pow(xp, p);
  const double p2 = std::pow(xu, p);
  write_widened(std::min(p1, p2), std::max(p1, p2), outL, outU);
}

// Base and exponent both intervals: an enclosure from the corner powers.
void general_power(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  double xp = xl;
  bool negativeAtLowerEnd = false;
  if (yu - yl < 1.0 && int_part(yl) == int_part(yu)) {
    // y lies inside one integer cell and so holds at most one integer.
    if (xl < 0.0 && 0.0 <= xu) {
      xp = 0.0;
      // That integer may be y's lower end: the negative bases keep a real
      // power there, which dropping them would lose.
      negativeAtLowerEnd = yl > 0.0 && is_integer(yl);
    } else if (xu < 0.0) {
      if (yl <= 0.0 && 0.0 <= yu) {
        write_as_computed(1.0, 1.0, outL, outU);
      } else {
        write_as_computed(-kCap, kCap, outL, outU);
      }
      return;
    }
  }

  double lo;
  double hi;
  if (xp >= kEps) {
    const double c[4] = {std::pow(xp, yl), std::pow(xp, yu), std::pow(xu, yl), std::pow(xu, yu)};
    lo = opm_round_down(*std::min_element(c, c + 4));
    hi = opm_round_up(*std::max_element(c, c + 4));
  } else if (xu <= -kEps) {
    const double m = std::max({opm_round_up(std::pow(-xp, yl)), opm_round_up(std::pow(-xp, yu)),
                               opm_round_up(std::pow(-xu, yl)), opm_round_up(std::pow(-xu, yu))});
    lo = -m;
    hi = m;
  } else if (yl < 0.0) {
    lo = -kCap;
    hi = kCap;
  } else {
    lo = std::min(opm_round_down(-std::pow(-xp, yl)), opm_round_down(-std::pow(-xp, yu)));
    hi = std::max({opm_round_up(std::pow(xu, yl)), opm_round_up(std::pow(xu, yu)), -lo});
    if (xp >= 0.0 && lo <= 0.0) lo = 0.0;
  }
  if (negativeAtLowerEnd) {
    // x^k for x in [xl, 0] runs between 0 and xl^k.
    lo = std::min({lo, 0.0, ipow_lo(xl, yl)});
    hi = std::max({hi, 0.0, ipow_hi(xl, yl)});
  }
  write_as_computed(lo, hi, outL, outU);
}

}  // namespace

int opm_interval_power(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  if (yl == 0.0 && yu == 0.0) {
    write_widened(1.0, 1.0, outL, outU);
  } else if (yl == 1.0 && yu == 1.0) {
    write_widened(xl, xu, outL, outU);
  } else if (xl == xu && yl == yu) {
    const double a = xl;
    const double p = yl;
    if (!is_integer(p)) {
      const double v = std::pow(a, p);
      write_widened(v, v, outL, outU);
    } else {
      write_widened(ipow_lo(a, p), ipow_hi(a, p), outL, outU);
    }
  } else if (xl == xu) {
    point_base_power(xl, yl, yu, outL, outU);
  } else if (yl == yu) {
    const_exponent_power(xl, xu, yl, outL, outU);
  } else {
    general_power(xl, xu, yl, yu, outL, outU);
  }
  return 0;
}
