// Integer-lattice helpers of the objective grid: the gcd of two steps and the
// least nonnegative combination of two steps that reaches a value.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/search/cut_lattice.h"

int64_t cut_gcd(int64_t a, int64_t b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

double cut_best_combination_min(double a, double b, double v) {
  if (!(a > 0.0) || !(b > 0.0) || !(v > 0.0)) return v;
  // Walk the multiples of the larger step (fewer of them) and complete each
  // with the least multiple of the smaller one; the walk is bounded so that
  // huge ratios fall back to the value itself.
  const double big = a > b ? a : b;
  const double small = a > b ? b : a;
  const double imax = std::ceil(v / big);
  if (imax > 1e6) return v;
  double best = big * imax;
  for (double i = 0.0; i <= imax; i += 1.0) {
    const double rest = v - i * big;
    double w = i * big;
    if (rest > 0.0) w += small * std::ceil(rest / small - 1e-9);
    if (w >= v - 1e-9 * (std::fabs(v) + 1.0) && w < best) best = w;
  }
  return best;
}

double cut_best_combination_max(double a, double b, double v) {
  if (!(a > 0.0) || !(b > 0.0) || !(v > 0.0)) return 0.0;
  const double big = a > b ? a : b;
  const double small = a > b ? b : a;
  const double imax = std::floor(v / big);
  if (imax > 1e6) return v;
  double best = 0.0;
  for (double i = 0.0; i <= imax; i += 1.0) {
    const double rest = v - i * big;
    const double w = i * big + small * std::floor(rest / small + 1e-9);
    if (w <= v + 1e-9 * (std::fabs(v) + 1.0) && w > best) best = w;
  }
  return best;
}

