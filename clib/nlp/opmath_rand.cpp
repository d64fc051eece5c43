// opm_rand: the pseudo-random number of EP_RAND, a pure function of its seed.
// Two multiplicative steps modulo 2^31 - 1 by Schrage's method keep every
// product below 2^53, so the sequence is exact in doubles on every machine.
#include <cmath>

#include "opmath_dist.h"

namespace {

constexpr double kModulus = 2147483647.0;  // 2^31 - 1
constexpr double kScale = 2147483648.0;    // 2^31
constexpr double kLargestState = 2147483646.0;
constexpr double kUnit = 4.656612873077393e-10;  // 2^-31

// s = s * mult mod 2^31 - 1, with modulus = mult * quot + rem.
double schrage_step(double s, double mult, double quot, double rem) {
  const double k = std::trunc(s / quot);
  s = mult * (s - quot * k) - rem * k;
  if (s < 0.0) s += kModulus;
  return s;
}

}  // namespace

int opm_rand(int32_t /*kind*/, double* seed, double* result) {
  double whole = 0.0;
  *seed = std::modf(std::fabs(*seed), &whole);
  double s = std::trunc(*seed * kScale);
  // A zero fraction, or one too small to reach 1 once scaled, starts from 1.
  if (!(s > 0.0) || s > kLargestState) s = 1.0;
  s = schrage_step(s, 21309.0, 100778.0, 5245.0);
  s = schrage_step(s, 34865.0, 61594.0, 8837.0);
  *result = s * kUnit;
  return 0;
}
