// Random numbers of @RAND, the inverse normal of @NORMSINV and the @STATUS
// code of the last solve.
#include <charconv>
#include <cmath>
#include <cstring>

#include "analyze/mathfn.h"

namespace telvar {

// A multiplicative congruential generator, multiplier 21309 x 34865 =
// 742938285, modulus 2^31 - 1, taken as two overflow-free Schrage steps (one
// per factor) so that the value repeats on every machine.
void RANDLF(double &seed, double &result) {
  if (seed < 0) seed = -seed;
  seed = std::fmod(seed, 1.0);
  // The scaled seed is checked before it becomes an integer: a seed that is
  // not a number (or was infinite) starts the sequence at 1.
  const double scaled = std::trunc(seed * 2147483648.0);
  int64_t x = 1;
  if (scaled >= 1.0 && scaled <= 2147483646.0) x = static_cast<int64_t>(scaled);
  x = 21309 * (x % 100778) - 5245 * (x / 100778);
  if (x < 0) x += 2147483647;
  x = 34865 * (x % 61594) - 8837 * (x / 61594);
  if (x < 0) x += 2147483647;
  result = static_cast<double>(x) * 4.656612873077393e-10;
}

// The rational approximation of the normal quantile; tails beyond 1e-18 (and
// p outside (0, 1)) give z = 8.
int32_t CNORMINV(double p, double mean, double deviation, double &result) {
  double q = p;
  if (q > 0.5) q = 1.0 - q;
  double z = 8.0;
  if (q > 1e-18) {
    const double t = std::sqrt(-std::log(q * q));
    z = t + ((((-0.0000453642210148 * t - 0.0204231210245) * t - 0.342242088547) * t - 1.0) * t -
             0.322232431088) /
                ((((0.0038560700634 * t + 0.10353775285) * t + 0.531103462366) * t +
                  0.588581570495) *
                     t +
                 0.099348462606);
  }
  if (p < 0.5 || std::isnan(p)) z = -z;
  result = deviation * z + mean;
  return 0;
}

double CNORMSINV(double p) {
  double r = 0.0;
  CNORMINV(p, 0.0, 1.0, r);
  return r;
}

void STATUS(const TlvContext &t, int32_t &code) {
  switch (t.solverStatus) {
    case 1: code = 0; break;   // global optimum
    case 3: code = 1; break;   // infeasible
    case 4: code = 2; break;   // unbounded
    case 5: code = 4; break;   // feasible
    case 6: code = 5; break;   // infeasible or unbounded
    case 8: code = 6; break;   // local optimum
    case 9: code = 7; break;   // locally infeasible
    case 10: code = 8; break;  // cutoff
    case 11: code = 9; break;  // error
    default: code = 3; break;  // optimal without proof, unknown, ...
  }
}

// True when the free-form text of x holds a lowercase 'n' ("nan", "inf").
int32_t ISNAN(double x) {
  char text[32];
  std::memset(text, ' ', sizeof text);
  const auto r = std::to_chars(text, text + sizeof text, x);
  (void)r;
  return std::memchr(text, 'n', sizeof text) != nullptr ? -1 : 0;
}

int32_t FINDLASTBLANKINRANGE(const int32_t *work, const TlvContext &t, const int32_t &block,
                             int32_t from, int32_t to) {
  if (to < from) return to + 1;
  const CharBlock chars(const_cast<int32_t *>(work), t.blocks, block);
  const int32_t size = chars.size();
  for (int32_t k = to; k >= from; --k) {
    if (k < 1 || k > size) continue;
    if (chars.get(k) == ' ') return k;
  }
  return to + 1;
}

void LOADSTR(const char *source, int32_t n, char *target) {
  if (n > 0) std::memcpy(target, source, static_cast<std::size_t>(n));
}

}  // namespace telvar
