// Forward interval kernels of the comparisons, logical operators and the
// conditional value (truth intervals), of the operators over a counted list
// of operands, and of the kinked operators; the box intersection and hull
// of bound propagation; and the tolerant integer part of the value mode.
#include <algorithm>
#include <cmath>

#include "instr_data.h"
#include "interval.h"
#include "clib/base/model_numbers.h"

namespace {

// Truth values of the interval form.
constexpr double kFalse = 0.0;
constexpr double kTrue = 1.0;

// An interval counts as true once it excludes 0 on either side, so [-3, -1] is as true as [1, 1].
// Only exactly [0, 0] is false; [0, 1] or [-1, 1] satisfies neither test and stays undecided.
bool is_true(double l, double u) { return l > 0.0 || u < 0.0; }
bool is_false(double l, double u) { return l == 0.0 && u == 0.0; }

void write_truth(double l, double u, double* outL, double* outU) {
  *outL = l;
  *outU = u;
}

// std::modf cuts toward zero, so -2.7 gives -2, not -3. The result stays a double, so a bound too
// large for an integer type does not overflow.
double int_part(double v) {
  double ip = 0.0;
  std::modf(v, &ip);
  return ip;
}

// How a truth scan of several operands ended.
enum class Truth { False, True, Undecided };

// Logical or: the first true operand decides; all false gives false.
Truth scan_or(const double* lowers, const double* uppers, int32_t n) {
  // Stays true only while each operand seen so far is exactly [0, 0], so an empty list ends as
  // False.
  bool allFalse = true;
  for (int32_t i = 0; i < n; ++i) {
    if (is_false(lowers[i], uppers[i])) continue;
    // A certain operand settles the result even after undecided ones: [0, 1] followed by [2, 3]
    // returns True.
    if (is_true(lowers[i], uppers[i])) return Truth::True;
    allFalse = false;
  }
  return allFalse ? Truth::False : Truth::Undecided;
}

// Logical and: the first false operand decides; all true gives true.
Truth scan_and(const double* lowers, const double* uppers, int32_t n) {
  // The mirror of the or scan: one [0, 0] operand decides at once, even after undecided ones, and
  // an empty list ends as True.
  bool allTrue = true;
  for (int32_t i = 0; i < n; ++i) {
    if (is_false(lowers[i], uppers[i])) return Truth::False;
    if (!is_true(lowers[i], uppers[i])) allTrue = false;
  }
  return allTrue ? Truth::True : Truth::Undecided;
}

void write_scan(Truth t, double* outL, double* outU) {
  switch (t) {
    case Truth::False:
      write_truth(kFalse, kFalse, outL, outU);
      break;
    case Truth::True:
      write_truth(kTrue, kTrue, outL, outU);
      break;
    case Truth::Undecided:
      // [0, 1] encloses both truth values, so an undecided operand widens the result instead of
      // picking a side.
      write_truth(kFalse, kTrue, outL, outU);
      break;
  }
}

}  // namespace

// ---- Comparisons ----

void opm_interval_gtoreq(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  // Certain when even the smallest x reaches the largest y, and impossible when the largest x
  // stays below the smallest y. Touching bounds count: x = [1, 2] and y = [2, 3] share the value
  // 2, so the result is [0, 1].
  if (xl >= yu) {
    write_truth(kTrue, kTrue, outL, outU);
  } else if (yl <= xu) {
    write_truth(kFalse, kTrue, outL, outU);
  } else {
    write_truth(kFalse, kFalse, outL, outU);
  }
}

void opm_interval_gthan(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  // Strict tests make touching bounds fail: for x = [1, 2] and y = [2, 3] no x exceeds any y, so
  // the result is [0, 0], where the non-strict form answers [0, 1].
  if (xl > yu) {
    write_truth(kTrue, kTrue, outL, outU);
  } else if (yl < xu) {
    write_truth(kFalse, kTrue, outL, outU);
  } else {
    write_truth(kFalse, kFalse, outL, outU);
  }
}

void opm_interval_ltoreq(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  // The same rule as opm_interval_gtoreq with x and y exchanged; keep the two in step when
  // changing how ties are treated.
  if (xu <= yl) {
    write_truth(kTrue, kTrue, outL, outU);
  } else if (xl <= yu) {
    write_truth(kFalse, kTrue, outL, outU);
  } else {
    write_truth(kFalse, kFalse, outL, outU);
  }
}

void opm_interval_lthan(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  if (xu < yl) {
    write_truth(kTrue, kTrue, outL, outU);
  } else if (xl < yu) {
    write_truth(kFalse, kTrue, outL, outU);
  } else {
    write_truth(kFalse, kFalse, outL, outU);
  }
}

void opm_interval_equal(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  // Closed intervals meet unless one ends before the other begins. Equality is never reported as
  // certain: even the points [3, 3] and [3, 3] give [0, 1], while disjoint intervals give [0, 0].
  const bool meet = !(yu < xl) && !(xu < yl);
  write_truth(kFalse, meet ? kTrue : kFalse, outL, outU);
}

void opm_interval_not_equal(double xl, double xu, double yl, double yu, double* outL,
                            double* outU) {
  // The complement of opm_interval_equal: disjoint intervals give [1, 1], and overlapping or
  // touching ones give [0, 1]. The result [0, 0] does not occur.
  const bool disjoint = yu < xl || xu < yl;
  write_truth(disjoint ? kTrue : kFalse, kTrue, outL, outU);
}

// ---- Logic ----

void opm_interval_or(const double* lowers, const double* uppers, int32_t n, double* outL,
                     double* outU) {
  write_scan(scan_or(lowers, uppers, n), outL, outU);
}

void opm_interval_and(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU) {
  write_scan(scan_and(lowers, uppers, n), outL, outU);
}

void opm_interval_or2(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  const double lowers[2] = {xl, yl};
  const double uppers[2] = {xu, yu};
  write_scan(scan_or(lowers, uppers, 2), outL, outU);
}

void opm_interval_and2(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  const double lowers[2] = {xl, yl};
  const double uppers[2] = {xu, yu};
  write_scan(scan_and(lowers, uppers, 2), outL, outU);
}

void opm_interval_not(double xl, double xu, double* outL, double* outU) {
  if (is_true(xl, xu)) {
    write_truth(kFalse, kFalse, outL, outU);
  } else if (is_false(xl, xu)) {
    write_truth(kTrue, kTrue, outL, outU);
  } else {
    write_truth(kFalse, kTrue, outL, outU);
  }
}

void opm_interval_if(const double* tolerance, double cl, double cu, double tl, double tu,
                     double fl, double fu, double* outL, double* outU) {
  double eps = tolerance != nullptr ? *tolerance : 0.0;
  // INTERVAL_EPS is a floor for the caller's tolerance, so a null, zero or negative tolerance
  // still leaves a positive band around 0.
  if (eps < INTERVAL_EPS) eps = INTERVAL_EPS;
  // The condition is true when it lies wholly outside the open band (-eps, eps) on one side, and
  // false when it lies wholly inside. With eps = 0.01, [0.02, 1] takes the first branch, [0,
  // 0.005] the second, and [0.005, 1] needs both.
  if (cl >= eps || cu <= -eps) {
    *outL = tl;
    *outU = tu;
  } else if (cu < eps && cl > -eps) {
    *outL = fl;
    *outU = fu;
  } else {
    // Either branch may apply, so the result is the hull of both: [1, 2] and [5, 6] give [1, 6].
    // The bounds are picked, not computed, so they need no outward rounding.
    const double lo = std::min(tl, fl);
    const double hi = std::max(tu, fu);
    *outL = lo;
    *outU = hi;
  }
}

// ---- Operators over a counted list ----

void opm_interval_sum(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU) {
  double lo = 0.0;
  double hi = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    // Rounding outward after each addition, not once at the end, keeps every partial sum enclosed;
    // the width therefore grows slightly with n. An empty list gives [0, 0].
    lo = opm_round_down(lo + lowers[i]);
    hi = opm_round_up(hi + uppers[i]);
  }
  *outL = lo;
  *outU = hi;
}

void opm_interval_avg(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU) {
  double lo = 0.0;
  double hi = 0.0;
  opm_interval_sum(lowers, uppers, n, &lo, &hi);
  // The count enters as the point interval [n, n], so n must be positive: a list of 0 operands
  // would make the divisor [0, 0].
  const double count = static_cast<double>(n);
  opm_interval_divide(lo, hi, count, count, outL, outU);
}

void opm_interval_max(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU) {
  double lo = -MODEL_NUMBER_INFINITY;
  double hi = -MODEL_NUMBER_INFINITY;
  for (int32_t i = 0; i < n; ++i) {
    // The maximum is at least the largest lower bound and at most the largest upper bound: [1, 5]
    // and [3, 4] give [3, 5]. An empty list leaves both bounds at -MODEL_NUMBER_INFINITY.
    lo = std::max(lo, lowers[i]);
    hi = std::max(hi, uppers[i]);
  }
  *outL = lo;
  *outU = hi;
}

void opm_interval_min(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU) {
  double lo = MODEL_NUMBER_INFINITY;
  double hi = MODEL_NUMBER_INFINITY;
  for (int32_t i = 0; i < n; ++i) {
    // The mirror of the maximum: [1, 5] and [3, 4] give [1, 4], and an empty list leaves both
    // bounds at MODEL_NUMBER_INFINITY.
    lo = std::min(lo, lowers[i]);
    hi = std::min(hi, uppers[i]);
  }
  *outL = lo;
  *outU = hi;
}

// ---- Kinked operators ----

void opm_interval_abs(double xl, double xu, double* outL, double* outU) {
  double lo;
  double hi;
  if (xl >= 0.0) {
    lo = xl;
    hi = xu;
  } else if (xu <= 0.0) {
    lo = -xu;
    hi = -xl;
  } else {
    // The operand straddles 0, so the minimum lies inside and not at an end: [-3, 2] gives [0, 3].
    lo = 0.0;
    hi = std::max(-xl, xu);
  }
  *outL = lo;
  *outU = hi;
}

void opm_interval_sign(double xl, double xu, double* outL, double* outU) {
  // A strict sign needs a bound beyond eps, while the one-sided results below need the other bound
  // to be exactly 0. opm_interval_atan2 builds its quadrant correction from these bounds, so a
  // wider answer here widens the angle there.
  constexpr double eps = INTERVAL_EPS;
  double lo;
  double hi;
  if (xl > eps) {
    lo = 1.0;
    hi = 1.0;
  } else if (xu < -eps) {
    lo = -1.0;
    hi = -1.0;
  } else if (xl == 0.0 && xu == 0.0) {
    lo = 0.0;
    hi = 0.0;
  } else if (xl == 0.0 && xu > eps) {
    lo = 0.0;
    hi = 1.0;
  } else if (xl < -eps && xu == 0.0) {
    lo = -1.0;
    hi = 0.0;
  } else {
    // Besides intervals that straddle 0, this takes those that are tiny but not exactly zero, such
    // as [0, eps / 2].
    lo = -1.0;
    hi = 1.0;
  }
  *outL = lo;
  *outU = hi;
}

void opm_interval_floor(double xl, double xu, double* outL, double* outU) {
  // Truncation never decreases as its operand grows, so the two ends suffice: [-2.5, 2.5] gives
  // [-2, 2]. Either output may be null.
  const double lo = int_part(xl);
  const double hi = int_part(xu);
  if (outL != nullptr) *outL = lo;
  if (outU != nullptr) *outU = hi;
}

void opm_interval_int(double xl, double xu, double* outL, double* outU) {
  const double lo = int_part(xl) - (xl < 0.0 ? 1.0 : 0.0);
  const double hi = int_part(xu) - (xu < 0.0 ? 1.0 : 0.0);
  if (outL != nullptr) *outL = lo;
  if (outU != nullptr) *outU = hi;
}

void opm_interval_trunc(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  double nl = 0.0;
  double nu = 0.0;
  // The digit count is truncated first, so 2.9 digits act as 2. For x = 2.567 the steps are then
  // 10^2 = 100, 256.7, 256 and 2.56, apart from outward rounding.
  opm_interval_floor(yl, yu, &nl, &nu);
  double pl = 0.0;
  double pu = 0.0;
  opm_interval_power(10.0, 10.0, nl, nu, &pl, &pu);
  double ml = 0.0;
  double mu = 0.0;
  opm_interval_multiply(xl, xu, pl, pu, &ml, &mu);
  double fl = 0.0;
  double fu = 0.0;
  opm_interval_floor(ml, mu, &fl, &fu);
  double rl = 0.0;
  double ru = 0.0;
  opm_interval_divide(fl, fu, pl, pu, &rl, &ru);
  *outL = opm_round_down(rl);
  *outU = opm_round_up(ru);
}

void opm_interval_mod(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  double ql = 0.0;
  double qu = 0.0;
  // Computes x - y * trunc(x / y); for x = 7 and y = 3 the steps give 2.33, 2, 6 and 1. The
  // interval steps treat repeated operands as independent, so the result can exceed the true
  // range: x = [2, 4] with y = 3 gives about [-1, 4].
  opm_interval_divide(xl, xu, yl, yu, &ql, &qu);
  double fl = 0.0;
  double fu = 0.0;
  opm_interval_floor(ql, qu, &fl, &fu);
  double ml = 0.0;
  double mu = 0.0;
  opm_interval_multiply(yl, yu, fl, fu, &ml, &mu);
  double rl = 0.0;
  double ru = 0.0;
  opm_interval_minus(xl, xu, ml, mu, &rl, &ru);
  if (outL != nullptr) *outL = rl;
  if (outU != nullptr) *outU = ru;
}

void opm_interval_wrap(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  // Shift to 0 .. y - 1; a bound at exactly 1 lands exactly on 0.
  const double sl = opm_round_down(xl == 1.0 ? 0.0 : xl - 1.0);
  const double su = opm_round_up(xu == 1.0 ? 0.0 : xu - 1.0);
  double rl = 0.0;
  double ru = 0.0;
  // The remainder is taken on the shifted operand and 1 is added back: x = 5 and y = 3 go through
  // 4 and 1 to about 2.
  opm_interval_mod(sl, su, yl, yu, &rl, &ru);
  if (outL != nullptr) *outL = opm_round_down(rl + 1.0);
  if (outU != nullptr) *outU = opm_round_up(ru + 1.0);
}

// ---- Set operations ----

int opm_interval_difference(double xl, double xu, double yl, double yu, double* outL,
                            double* outU) {
  // Nothing of x remains when y covers it. The outputs are left unwritten whenever EMPTY_INTERVAL
  // is returned.
  if (yl <= xl && xu <= yu) return EMPTY_INTERVAL;
  // Only an end of x that lies in y can move: [0, 10] without [6, 12] becomes [0, 6]. With y = [3,
  // 5] strictly inside, x stays [0, 10], since one interval cannot hold the gap.
  const double lo = (yl <= xl && xl <= yu) ? yu : xl;
  const double hi = (yl <= xu && xu <= yu) ? yl : xu;
  // With ordered bounds this cannot happen; it catches inverted input such as x = [5, 1].
  if (lo > hi) return EMPTY_INTERVAL;
  *outL = lo;
  *outU = hi;
  return 0;
}

int opm_box_intersect(int32_t n, const double* lowers1, const double* uppers1,
                      const double* lowers2, const double* uppers2, double* outLowers,
                      double* outUppers) {
  for (int32_t i = 0; i < n; ++i) {
    double lo = 0.0;
    double hi = 0.0;
    if (opm_interval_intersect(lowers1[i], uppers1[i], lowers2[i], uppers2[i], &lo, &hi) != 0) {
      // Components before i have already been written, so after this return the output box is only
      // partly updated and must not be used as a result.
      return EMPTY_INTERVAL;
    }
    // Both bounds of component i are read before either is written, so the outputs may be one of
    // the input boxes. With null outputs the call only tests whether the boxes meet.
    if (outLowers != nullptr) outLowers[i] = lo;
    if (outUppers != nullptr) outUppers[i] = hi;
  }
  return 0;
}

void opm_box_hull(int32_t n, const double* lowers1, const double* uppers1, const double* lowers2,
                  const double* uppers2, double* outLowers, double* outUppers) {
  for (int32_t i = 0; i < n; ++i) {
    // The hull also covers the gap between the boxes: [0, 1] and [4, 5] give [0, 5].
    const double lo = std::min(lowers1[i], lowers2[i]);
    const double hi = std::max(uppers1[i], uppers2[i]);
    if (outLowers != nullptr) outLowers[i] = lo;
    if (outUppers != nullptr) outUppers[i] = hi;
  }
}

// ---- Value mode ----

int opm_floor_tol(const double* x, const LinearizationConstants* constants, double* outValue,
                  double* outSlope) {
  const double v = *x;
  const double zeroTol =
      constants != nullptr ? constants->value[LINCONST_ZERO_TOL] : LINCONST_ZERO_TOL_VALUE;
  // The decimal exponent scales the snapping tolerance: 1234.5 gives e = 3 and a tolerance of
  // 1.1e-11. Values within zeroTol of 0 use e = 0, which keeps log10 away from 0.
  const double e = std::fabs(v) > zeroTol ? int_part(std::log10(std::fabs(v))) : 0.0;
  // Snap to the next integer away from zero within 1.1 units of the
  // 14th significant digit.
  const double tol = 1.1 * std::pow(10.0, e - 14.0);
  const double ip = int_part(v);
  double r = ip;
  // A value just under an integer through rounding error counts as that integer: 3 - 4.4e-16 lies
  // within 1.1e-14 of 3 and gives 3, whereas 2.9999 gives 2. Negative values mirror this, so
  // -2.9999 gives -2.
  if (v > 0.0 && (ip + 1.0) - v < tol) {
    r = ip + 1.0;
  } else if (v < 0.0 && v - (ip - 1.0) < tol) {
    r = ip - 1.0;
  }
  if (outValue != nullptr) *outValue = r;
  if (outSlope != nullptr) *outSlope = 1.0;
  return 0;
}
