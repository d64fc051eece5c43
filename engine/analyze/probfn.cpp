// Probability and special functions of the modeling language: the normal
// distribution, Poisson, Erlang loss and delay, binomial, hypergeometric,
// finite-source queue, Student t, chi-square, F and log-gamma.
//
// Integral parameters are truncated and the value interpolated linearly
// between neighbouring integers, so every function is continuous in them.
// Term sums start at an anchor term 1 and walk away from it in both
// directions, each term from its neighbour by the ratio of probabilities; a
// direction ends at its index limit or when, before a step, the current term
// is below the direction's cut-off. Large arguments switch to normal or
// chi-square approximations. Indices are kept as whole reals so that no
// argument can overflow an integer. An argument that is not finite (which
// the evaluators reject before calling) gives a result that is not a number
// rather than an endless walk.
#include <algorithm>
#include <cmath>
#include <limits>

#include "analyze/mathfn.h"

namespace telvar {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSqrt2Pi = 2.5066282749176025;
// Cut-offs of the term walks, as the single-precision constants they were.
constexpr double kCutPoisson = 9.999999960041972e-12;
// The cut-offs are relative to the anchor term, which is 1 in each walk, and not to the final
// probability.
constexpr double kCutBinomial = 9.99999993922529e-09;
constexpr double kCutHyper = 9.9999998245167e-14;
constexpr double kCutErlang = 1e-14;
constexpr double kCutQueue = 1e-12;
constexpr double kTwo30 = 1073741824.0;
constexpr double kTwo31 = 2147483648.0;

bool finite(double a) { return std::isfinite(a); }
bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }
bool finite(double a, double b, double c) { return finite(a, b) && std::isfinite(c); }

// The standard normal density; the factor is 1/sqrt(2 pi) to ten digits, so Phi and the losses
// built on it are no more exact than that.
double phi(double z) { return 0.3989422803 * std::exp(-z * z / 2.0); }

double Phi(double z) {
  double r = 0.0, aux = 0.0;
  PSNRML(z, r, aux);
  return r;
}

// Rounds through single precision. The spreads and weights passed through it take on that
// rounding, so dropping the call would shift results in their last digits.
float single(double v) { return static_cast<float>(v); }

// The sums a cumulative distribution needs from a term walk: all terms (S),
// the terms at or below k0 = trunc(x) (C), their weighted distance to x (W)
// and the term at k0 + 1 (0 when the walk never reached it).
struct CumulativeSum {
  double x, k0;
  double S = 0.0, C = 0.0, W = 0.0, next = 0.0;
  explicit CumulativeSum(double x_) : x(x_), k0(std::trunc(x_)) {}
  // Terms may arrive in any order, but each index must be added once only, the anchor included;
  // the walks therefore add k - 1 going down and start at m + 1 going up.
  void add(double k, double t) {
    S += t;
    if (k <= k0) {
      C += t;
      W += t * (x - k);
    } else if (k == k0 + 1.0) {
      next = t;
    }
  }
  // Interpolates between the sums up to k0 and k0 + 1: for x = 2.25 it is (C + 0.25 * next) / S.
  // Dividing by S removes the unknown scale of the terms.
  double value() const { return (C + (x - k0) * next) / S; }
};

}  // namespace

double normalLoss(double x, double cdf) { return phi(x) - x * (1.0 - cdf); }

void PSNRML(double x, double &result, double &aux) {
  aux = x;
  double a = std::fabs(x);
  // Past 8 the tail is too small to matter, so the argument is held there. The polynomial gives
  // the upper half only; the floor of 0.5 keeps rounding near 0 from crossing the centre, and a
  // negative x is answered by symmetry.
  if (a > 8.0) a = 8.0;
  const double t = 1.0 / (1.0 + 0.2316419 * a);
  double q = 1.0 - phi(a) * t *
                       (0.31938153 +
                        t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
  if (q < 0.5) q = 0.5;
  result = x >= 0 ? q : 1.0 - q;
}

void LOGAMA(double x, double &result, double &violation) {
  violation = 0.0;
  if (x > 1e31) x = 1e31;
  // Arguments at or below 8e-8 get a fixed result and a violation of at least 1, growing with the
  // distance; valid arguments leave violation at 0.
  if (x <= 8e-8) {
    result = 16.635549545288086;
    violation = (8e-8 - x) + 1.0;
    return;
  }
  double z = x, correction = 0.0;
  if (x < 7.0) {
    double p = 1.0;
    // The series below is accurate only for larger arguments, so a small one is shifted up and the
    // product taken off again. For x = 5, p = 5 * 6 = 30 and z = 7: log 720 - log 30 = log 24.
    while (z < 7.0) {
      p *= z;
      z += 1.0;
    }
    correction = -std::log(p);
  }
  const double r = 1.0 / z;
  const double s = r * r;
  result = (z - 0.5) * std::log(z) - z + 0.918938533204673 + correction +
           (((0.000793650793651 - 0.000595238095238 * s) * s - 0.002777777777778) * s +
            0.083333333333333) /
               z;
}

// The early returns lean on the values set first: where the distribution is 0, the loss is the
// whole a - x. A negative a gives the same negative code in both results, -1.5 for a = -0.001.
void CUMPOI(double a, double x, double &dist, double &loss, double &aux) {
  aux = x - a;
  dist = 0.0;
  loss = a - x;
  if (!finite(a, x)) {
    dist = loss = kNaN;
    aux = 0.0;
    return;
  }
  if (a < 0) {
    dist = loss = 1000.0 * a - 0.5;
    return;
  }
  if (a == 0) {
    if (x >= 0) {
      dist = 1.0;
      loss = 0.0;
    }
    return;
  }
  if (x < 0) return;
  const double sigma = std::sqrt(static_cast<double>(single(a)));
  const double z = (x - a) / sigma;
  // Six deviations above the mean all mass counts as below x. The a > 6 condition keeps small
  // means, where the normal picture is poor, in the exact walk.
  if (z >= 6 && a > 6) {
    dist = 1.0;
    loss = 0.0;
    return;
  }
  if (z <= -5) return;
  const double u = single(6.0 * sigma + a);
  if (u > kTwo30) {
    dist = Phi(z);
    aux = z;
    loss = sigma * normalLoss(z, dist);
    return;
  }
  // The walk starts at the mode, so the terms fall off on both sides. For a = 1, x = 1 the terms
  // at 1, 0, 2 are 1, 1, 0.5; C is 2, S tends to e and the result is about 0.7358.
  const double m = std::trunc(a);
  const double top = std::trunc(u + 6.0);
  CumulativeSum sum(x);
  sum.add(m, 1.0);
  double t = 1.0;
  for (double k = m; k > 0 && t >= kCutPoisson; k -= 1.0) {
    t = t * k / a;
    sum.add(k - 1.0, t);
  }
  t = 1.0;
  for (double k = m + 1.0; k <= top && t >= kCutPoisson; k += 1.0) {
    t = t * a / k;
    sum.add(k, t);
  }
  dist = sum.value();
  // W / S is the expected shortfall below x; adding a - x turns it into the expected excess above
  // x. The maximum removes a slightly negative rounding result.
  loss = std::max(0.0, sum.W / sum.S + a - x);
  // The auxiliary value is 0 where the distribution is strictly between its ends. With C = 0 it
  // keeps the x - a set at the start.
  if (sum.C > 0) aux = sum.C >= sum.S ? x - a : 0.0;
}

namespace {

// The Erlang term walk: anchor min(trunc(a), n), upward to n and downward to
// 0 with t(k) = a^k / k! up to a common factor. Returns false when the
// upward walk is cut off before it reaches n (the probability is then 0).
// tn and tn1 receive t(n) and t(n + 1); S the sum over 0..n plus `extra`,
// which the caller computes from t(n) before the downward walk.
template <class Extra>
bool erlangTerms(double a, double n, double &tn, double &tn1, double &S, Extra extra) {
  const double m = std::trunc(a);
  double anchor = n;
  S = 1.0;
  tn = 1.0;
  // With a at or above n the largest term is t(n) itself, so the anchor is n and no upward walk is
  // needed.
  if (m < n) {
    anchor = m;
    double t = 1.0;
    for (double k = m + 1.0; k <= n; k += 1.0) {
      if (t < kCutErlang) return false;
      t = t * a / k;
      S += t;
    }
    tn = t;
  }
  tn1 = tn * a / (n + 1.0);
  // This call has to precede the downward walk only in the sense that it needs t(n); ERLNGB's
  // callable also stores its tail in a captured variable for later use.
  S += extra(tn);
  double t = 1.0;
  for (double k = anchor; k > 0 && t >= kCutErlang; k -= 1.0) {
    t = t * k / a;
    S += t;
  }
  return true;
}

// Both violations add up: x = -1 and a = -2 give -30. Zero means the arguments are valid.
double erlangError(double a, double x) {
  double e = 0.0;
  if (x < 0) e = 10.0 * x;
  if (a < 0) e += 10.0 * a;
  return e;
}

}  // namespace

void ERLNGL(double a, double x, double &result, double &aux) {
  aux = x - a;
  if (!finite(a, x)) {
    result = kNaN;
    aux = 0.0;
    return;
  }
  const double e = erlangError(a, x);
  if (e < 0) {
    result = e;
    return;
  }
  if (a == 0) {
    result = 0.0;
    return;
  }
  bool done = false;
  // Small x goes straight to the walk. Otherwise six deviations of spare capacity mean no loss,
  // and values from 2^31 on use the normal density over the distribution in place of a walk that
  // long.
  if (!(x <= 6 && a < kTwo31)) {
    const double sigma = std::sqrt(a);
    const double z = (x - a) / sigma;
    if (z >= 6) {
      result = 0.0;
      return;
    }
    if (x >= kTwo31 || a >= kTwo31) {
      const double P = Phi(z);
      result = P <= 1e-14 ? 1.0 : std::exp(-z * z / 2.0) / (sigma * kSqrt2Pi * P);
      done = true;
    }
  }
  if (!done) {
    const double n = std::trunc(x);
    double tn = 0.0, tn1 = 0.0, S = 0.0;
    if (!erlangTerms(a, n, tn, tn1, S, [](double) { return 0.0; })) {
      result = 0.0;
    } else {
      // Mixes the losses for n and n + 1 servers; the second adds its one extra term to both
      // parts. For a = 1, x = 1.5: tn = 1, S = 2, tn1 = 0.5, so 0.5 * 1/2 + 0.5 * 0.5/2.5 = 0.35.
      result = (n + 1.0 - x) * tn / S + (x - n) * tn1 / (S + tn1);
    }
  }
  if (result > 1e-14) aux = result >= 1.0 ? x - a : 0.0;
}

void ERLNGB(double a, double x, double &result, double &aux) {
  aux = x - a - 1.0;
  if (!finite(a, x)) {
    result = kNaN;
    aux = 0.0;
    return;
  }
  const double e = erlangError(a, x);
  if (e < 0) {
    result = e;
    return;
  }
  // With a load at or above the number of servers the queue grows without bound and everyone
  // waits. Past this point a/x is below 1, which the geometric tail needs.
  if (x <= a) {
    result = 1.0;
    return;
  }
  double sigma = 0.0, z = 0.0;
  if (x > 6) {
    if (a <= 0) {
      result = 0.0;
      return;
    }
    sigma = std::sqrt(a);
    z = (x - a) / sigma;
    if (z >= 6) {
      result = 0.0;
      return;
    }
  }
  if (x >= kTwo31) {
    const double w = 1.0 / (1.0 - a / x);
    const double q = Phi(z) * sigma * kSqrt2Pi / std::exp(z * z / 2.0);
    result = w / (w + q);
  } else {
    const double n = std::trunc(x);
    double tn = 0.0, tn1 = 0.0, S = 0.0, w = 0.0;
    // The mass of the states beyond n, a geometric tail with ratio a/x.
    auto tail = [&](double t) {
      w = (t * a / x) / (1.0 - a / x);
      return w;
    };
    if (!erlangTerms(a, n, tn, tn1, S, tail)) {
      result = 0.0;
    } else {
      // w was set by tail during erlangTerms and is already part of S. For a = 1, x = 2: tn = 0.5,
      // w = 0.5, S = 3, and the delay probability is 1/3.
      result = ((n + 1.0 - x) * tn + w) / S;
    }
  }
  if (result > 1e-14) aux = result >= 1.0 ? x - a - 1.0 : 0.0;
}

// Takes n as given and interpolates in x only; CUMBIN handles a fractional n. Violations add up to
// a negative code, -100.5 for n = -1. The tests of x come before the odds are formed.
double CUMBOK(double n, double p, double x) {
  double e = 0.0;
  if (n < 0) e = 100.0 * n - 0.5;
  if (p < 0) e += -0.5 + 100.0 * p;
  if (p > 1) e += -0.5 - 100.0 * p;
  if (e < 0) return e;
  if (x < 0) return 0.0;
  if (x >= n) return 1.0;
  // The odds drive both ratios. With p = 1 they are infinite, and the first downward step gives 0
  // and ends the walk. For n = 2, p = 0.5, x = 1 the terms are 0.5, 1, 0.5 and the result is 1.5 /
  // 2 = 0.75.
  const double r = p / (1.0 - p);
  const double m = std::trunc(n * p);
  CumulativeSum sum(x);
  sum.add(m, 1.0);
  double t = 1.0;
  for (double k = m; k > 0 && t >= kCutBinomial; k -= 1.0) {
    t = t * k / ((n - k + 1.0) * r);
    sum.add(k - 1.0, t);
  }
  t = 1.0;
  int32_t steps = 0;
  // The step limit bounds the upward walk when n is very large and the terms fall slowly.
  for (double k = m + 1.0; k <= n && steps < 10000000 && t >= kCutBinomial; k += 1.0, ++steps) {
    t = t * r * (n - k + 1.0) / k;
    sum.add(k, t);
  }
  return sum.value();
}

void CUMBIN(double n, double p, double x, double &result, double &aux) {
  if (!finite(n, p, x)) {
    result = kNaN;
    aux = 0.0;
    return;
  }
  const double mu = n * p;
  const double v = mu * (1.0 - p);
  aux = std::fabs(x - mu);
  // Within two standard deviations of the mean the auxiliary value is 0.
  if ((x - mu) * (x - mu) < 4.0 * v) aux = 0.0;
  // The test v > 0 keeps invalid arguments out of the square root, so they reach CUMBOK and get
  // its negative code.
  if (v > 0 && 5.0 * std::sqrt(v) + mu > kTwo30) {
    aux = (x - mu) / std::sqrt(v);
    result = Phi(aux);
    return;
  }
  const double N = n < kTwo30 ? std::trunc(n) : n;
  result = CUMBOK(N, p, x);
  // For n = 2.25 this is 0.75 times the value at 2 plus 0.25 times the value at 3.
  if (N < n) result = (N + 1.0 - n) * result + (n - N) * CUMBOK(N + 1.0, p, x);
}

void CUMHOK(double pop, double g, double n, double x, double &result, double &aux) {
  result = 0.0;
  aux = 0.0;
  double e = 0.0;
  if (n < 0) e = 100.0 * n - 0.5;
  if (pop < n) e += -0.5 + 100.0 * (pop - n);
  if (g < 0) e += -0.5 + 100.0 * g;
  if (pop < g) e += -10.0 - 100.0 * (g - pop);
  if (e < 0) {
    result = e;
    return;
  }
  if (x < 0) {
    aux = 1e-5 - x;
    return;
  }
  if (x >= n) {
    result = 1.0;
    // The n == 0 case avoids 0/0 when the population is empty as well. Below these returns x is
    // smaller than both n and g, so n, g and pop are positive and the mean can be formed.
    aux = x - (n == 0 ? 0.0 : n * g / pop) + 1e-5;
    return;
  }
  if (x >= g) {
    result = 1.0;
    aux = x - g + 1e-5;
    return;
  }
  const double m = std::trunc(n * g / pop);
  CumulativeSum sum(x);
  sum.add(m, 1.0);
  if (m > 0) {
    double steps = m;
    // The count cannot fall below g + n - pop, so the walk stops there. For pop 10, g 7, n 5 the
    // anchor is 3 and room is trunc(1.9999) = 1: the last index is 2, the smallest possible count.
    const double room = std::trunc((pop - g - n + m) + 0.9999);
    if (room < steps) steps = room;
    double t = 1.0, k = m;
    for (; k > m - steps && t >= kCutHyper; k -= 1.0) {
      t = t * k * (pop - g - n + k) / ((n - k + 1.0) * (g - k + 1.0));
      sum.add(k - 1.0, t);
    }
    const double lowest = k;
    // k ended at the lowest index added. If even the index below it lies above x, no term can
    // count and the upward walk is skipped.
    if (lowest - 1.0 > x) {
      result = 0.0;
      aux = (lowest - 1.0) - x;
      return;
    }
  }
  if (m + 1.0 <= n) {
    const double top = g < n ? std::trunc(g + 0.9999) : n;
    double t = 1.0, k = m + 1.0;
    for (; k <= top; k += 1.0) {
      if (t < kCutHyper) {
        if (k < x) aux = x - k;
        break;
      }
      t = t * (g - k + 1.0) * (n - k + 1.0) / (k * (pop - g - n + k));
      sum.add(k, t);
    }
  }
  result = sum.value();
}

void CUMHYG(double pop, double g, double n, double x, double &result, double &aux) {
  if (!finite(pop, g) || !finite(n, x)) {
    result = kNaN;
    aux = 0.0;
    return;
  }
  if (n > 2147483646.0) {
    result = 2147483646.0 - n;
    aux = 0.0;
    return;
  }
  const double N = std::trunc(n);
  CUMHOK(pop, g, N, x, result, aux);
  // A fractional n blends both results and both auxiliary values with single-precision weights.
  if (N < n) {
    double r1 = 0.0, a1 = 0.0;
    CUMHOK(pop, g, N + 1.0, x, r1, a1);
    const double w0 = single(N + 1.0 - n), w1 = single(n - N);
    result = w0 * result + w1 * r1;
    aux = w0 * aux + w1 * a1;
  }
}

// Mean number present for s servers, c customers and load a, as J / S. k only sets the starting
// index and should lie near the bulk of the terms. The downward walk divides by a, so a must not
// be 0; FINSRC returns earlier in that case.
double SRCFIN(double s, double c, double a, double k) {
  const double anchor = std::min(k, std::trunc(c));
  double S = 1.0, J = anchor;  // sum of p(j) and of j p(j), p(anchor) = 1
  if (anchor < c) {
    const double top = c >= 32767 ? 32766.0 : std::trunc(c - 1.0);
    double p = 1.0;
    for (double j = anchor; j <= top; j += 1.0) {
      // p moves from state j to j + 1: the arrival rate shrinks with the share of customers
      // already present, and at most s are served at once.
      p = p * (1.0 - j / c) * a / std::min(j + 1.0, s);
      S += p;
      J += (j + 1.0) * p;
      if (p < kCutQueue) break;
    }
  }
  double p = 1.0;
  for (double j = anchor; j > 0; j -= 1.0) {
    p = p * std::min(j, s) / ((1.0 - (j - 1.0) / c) * a);
    S += p;
    J += (j - 1.0) * p;
    if (p < kCutQueue) break;
  }
  return J / S;
}

void FINSRC(double s, double c, double a, double &result, double &aux) {
  result = 0.0;
  aux = 0.0;
  if (!finite(s, c, a)) {
    result = kNaN;
    return;
  }
  double e = 0.0;
  if (s < 1) e = 100.0 * s - 101.0;
  if (c < 0) e += -1000.0 * (1.0 - c);
  if (a < 0) e += -1000.0 * (1.0 - a);
  if (e < 0) {
    result = e;
    return;
  }
  // Mean number present with unlimited servers; no load (or no customers)
  // means nobody is ever present.
  double m = (a == 0 || c == 0) ? 0.0 : a / (a / c + 1.0);
  // With a server for each customer nobody waits, so the mean m is exact and no sum is needed.
  if (s >= c) {
    result = m;
    aux = s - c;
    return;
  }
  // h is the mean number present if all servers were constantly busy. The larger of m and h is
  // used as the estimate; far on either side of the server count it is returned directly, and
  // otherwise it gives the starting index.
  const double h = a > 0 ? (1.0 - s / a) * c : 0.0;
  m = std::max(m, h);
  if (s < m) {
    if (s + 25.0 < m && (1.0 / s - 1.0 / c) * a > 15.0) {
      result = m;
      return;
    }
  } else if (m + 4.0 * std::sqrt(m) < s) {
    result = m;
    return;
  }
  if (s > 32700) {
    result = m;
    return;
  }
  const double k = std::trunc(m + 1.0);
  const double s0 = std::trunc(s), fs = s - s0;
  double c0 = c, fc = 0.0;
  if (c <= 32700) {
    c0 = std::trunc(c);
    fc = c - c0;
  }
  auto R = [&](double i, double j) { return SRCFIN(i, j, a, k); };
  const double R00 = R(s0, c0);
  const double R11 = (fs > 0 && fc > 0) ? R(s0 + 1.0, c0 + 1.0) : 0.0;
  // Interpolates over the triangle of corners that contains (fs, fc), so three evaluations
  // suffice. For fs = 0.5, fc = 0.25 the weights are 0.5 for R00 and 0.25 each for R10 and R11. A
  // corner left at 0 has no weight.
  if (fc <= fs) {
    const double R10 = fs > 0 ? R(s0 + 1.0, c0) : 0.0;
    result = R00 + fs * (R10 - R00) + fc * (R11 - R10);
  } else {
    const double R01 = R(s0, c0 + 1.0);
    result = R00 + fs * (R11 - R01) + fc * (R01 - R00);
  }
}

// Q collects the two-sided tail by a finite series that depends on the parity of n, so n must be
// whole. For n = 1, x = 1: Q = 1 - 0.6366 * atan(1) = 0.5 and the result is 0.75.
double QVIPTD(double x, double n) {
  if (n > 99999) return Phi(x);
  const double t = std::fabs(x) / std::sqrt(n);
  const double c = 1.0 / (1.0 + t * t);
  const int64_t half = (static_cast<int64_t>(n) - 2) / 2;
  double Q;
  if (std::fmod(n, 2.0) == 0) {
    double term = t * std::sqrt(c);
    Q = 1.0 - term;
    for (int64_t i = 1; i <= half; ++i) {
      term = term * c * (2.0 * i - 1.0) / (2.0 * i);
      Q -= term;
    }
  } else {
    Q = 1.0 - 0.6366197723675813 * std::atan(t);
    if (n != 1) {
      double term = 0.6366197723675813 * t * c;
      Q -= term;
      if (n != 3) {
        for (int64_t i = 1; i <= half; ++i) {
          term = term * c * (2.0 * i) / (2.0 * i + 1.0);
          Q -= term;
        }
      }
    }
  }
  if (Q < 0) Q = 0.0;
  double r = 1.0 - Q / 2.0;
  if (x < 0) r = 1.0 - r;
  return r;
}

namespace {

// Interpolation between the integral degrees below and above n; a side whose
// weight is at most 1e-8 is not computed.
template <class F>
double betweenDegrees(double n, F value) {
  const double N = std::trunc(n);
  double f = n - N, g = 1.0 - f;
  double upper = 0.0, lower = 0.0;
  // The weight of a skipped side goes to the other, so they still add up to 1. n = 5.25 gives 0.75
  // * value(5) + 0.25 * value(6); a whole n calls value once.
  if (f > 1e-8) upper = value(N + 1.0);
  else g = 1.0;
  if (g > 1e-8) lower = value(N);
  else f = 1.0;
  return g * lower + f * upper;
}

}  // namespace

void QVRPTD(double x, double n, double &result, double &aux) {
  if (std::isnan(x) || std::isnan(n)) {
    result = kNaN;
    aux = 0.0;
    return;
  }
  if (n >= 214748000) {
    result = Phi(x);
    return;  // the auxiliary value is left as the caller had it
  }
  if (n < 1) {
    result = n - 1.0;
    aux = 1.0 - n;
    return;
  }
  result = betweenDegrees(n, [&](double k) { return QVIPTD(x, k); });
  aux = (x > 3 || x < -3) ? x : 0.0;
}

// Builds the upper tail Q from the closed form for one or two degrees plus one term for each
// further pair. Outside five standard deviations of the mean the answer is 0 or 1 without a sum.
// For n = 4, x = 2: s = y = exp(-1), H = 1, Q = 0.7358, result 0.2642.
double QVIPCX(double n, double x) {
  if (x <= 0) return 0.0;
  const double spread = 5.0 * std::sqrt(2.0 * n);
  if (x <= n - spread) return 0.0;
  if (x >= n + spread) return 1.0;
  const double A = x / 2.0;
  const bool even = std::fmod(n, 2.0) == 0;
  double s, y = 0.0;
  if (even) {
    s = std::exp(-A);
    y = s;
  } else {
    s = 2.0 * Phi(-std::sqrt(x));
    if (n >= 3 && x <= 40) y = std::exp(-A);
  }
  double Q;
  if (n < 3) {
    Q = s;
  } else {
    double z = even ? 1.0 : 0.5;
    const int64_t steps = (static_cast<int64_t>(n) - 1) / 2;
    // Above 40 each term is formed through logarithms, because exp(-A) becomes tiny while the
    // powers of A grow. Below that the terms share the factor y, which is applied once at the end.
    if (x > 40) {
      double E = even ? 0.0 : 0.5723649263381958;
      const double G = std::log(A);
      for (int64_t i = 0; i < steps; ++i) {
        E += std::log(z);
        s += std::exp(G * z - A - E);
        z += 1.0;
      }
      Q = s;
    } else {
      double E = even ? 1.0 : 0.564189612865448 / std::sqrt(A);
      double H = 0.0;
      for (int64_t i = 0; i < steps; ++i) {
        E = E * A / z;
        H += E;
        z += 1.0;
      }
      Q = H * y + s;
    }
  }
  return 1.0 - Q;
}

void QVRPCX(double n, double x, double &result, double &aux) {
  if (!finite(n) || std::isnan(x)) {
    result = kNaN;
    aux = 0.0;
    return;
  }
  if (n < 1) {
    result = n - 1.0;
    aux = 1.0 - n;
    return;
  }
  aux = x - n;
  if (n >= 214748000) {
    result = Phi((x - n) / std::sqrt(2.0 * n));
    return;
  }
  result = betweenDegrees(n, [&](double k) { return QVIPCX(k, x); });
}

// Starts from the closed form for the parities of m and n (a, b in 1 or 2), then raises the second
// degree to n and after that the first to m, two at a time. For m = 2, n = 4, x = 1: p starts at
// 1/3 and one step gives (1/3 + 0.5) * 2/3 = 0.5556.
void QVIPFD(double m, double n, double x, double &result, double &second) {
  second = x - 1.0;
  const int a = std::fmod(m, 2.0) == 0 ? 2 : 1;
  const int b = std::fmod(n, 2.0) == 0 ? 2 : 1;
  const double w = x * m / n;
  const double z = 1.0 / (1.0 + w);
  double p, d;
  if (a == 2 && b == 2) {
    d = z * z;
    p = w * z;
  } else if (a == 2) {
    p = std::sqrt(z);
    d = 0.5 * z * p;
    p = 1.0 - p;
  } else if (b == 2) {
    p = std::sqrt(w * z);
    d = 0.5 * z * p / w;
  } else {
    p = std::sqrt(w);
    d = z * 0.31830987334251404 / p;
    p = 0.6366197466850281 * std::atan(p);
  }
  double y = 2.0 * w / z;
  for (double j = b + 2; j <= n; j += 2.0) {
    d = (1.0 + a / (j - 2.0)) * d * z;
    if (a == 1) p = p + d * y / (j - 1.0);
    else p = (p + w) * z;
  }
  // y gets a new meaning for the second loop, which also uses the full n through e; the two loops
  // cannot change places.
  y = w * z;
  const double h = 2.0 / z;
  const double e = n - 2.0;
  for (double i = a + 2; i <= m; i += 2.0) {
    d = y * d * (i + e) / (i - 2.0);
    p = p - h * d / (i + e);
  }
  result = p;
}

void QVRPFD(double n, double d, double x, double &result, double &aux) {
  result = 0.0;
  aux = 0.0;
  if (!finite(n, d) || std::isnan(x)) {
    result = kNaN;
    return;
  }
  double e = 0.0;
  if (n < 1) e = n - 1.0;
  if (d < 1) e += d - 1.0;
  if (e < 0) {
    result = e;
    return;
  }
  aux = (x - 1.0) * (n + d);
  if (x <= 0) return;
  if (n > 9999999 || d > 9999999) {
    result = x <= 1 ? 0.0 : 1.0;
    return;
  }
  if (n >= 500 && d >= 500) {
    result = Phi((x - 1.0) / std::sqrt(2.0 / n + 2.0 / d));
    return;
  }
  double ignored = 0.0;
  if (750.0 * n <= d) {
    QVRPCX(n, n * x, result, ignored);
    return;
  }
  // Swapping the degrees inverts the ratio, hence d / x and the complement. After these cases the
  // smaller degree is below 500 and the ratio below 750, so neither reaches 375000 and the loops
  // of QVIPFD stay bounded.
  if (n >= 750.0 * d) {
    QVRPCX(d, d / x, result, ignored);
    result = 1.0 - result;
    return;
  }
  const double N = std::trunc(n), D = std::trunc(d);
  double fn = single(n - N), fd = single(d - D);
  const double F = fn + fd;
  double R00 = 0, A00 = 0, R10 = 0, A10 = 0, R01 = 0, A01 = 0;
  // Up to F = 1 the three lower corners suffice: fn = 0.25, fd = 0.5 weigh R00, R10, R01 by 0.25,
  // 0.25, 0.5. A fraction of at most 1e-8 is dropped and its corner is not computed.
  if (F <= 0.99999999) {
    if (fn <= 1e-8) fn = 0.0;
    if (fd <= 1e-8) fd = 0.0;
    QVIPFD(N, D, x, R00, A00);
    if (fn > 0) QVIPFD(N + 1.0, D, x, R10, A10);
    if (fd > 0) QVIPFD(N, D + 1.0, x, R01, A01);
    result = (1.0 - fn - fd) * R00 + fn * R10 + fd * R01;
    aux = (1.0 - fn - fd) * A00 + fn * A10 + fd * A01;
  } else {
    QVIPFD(N + 1.0, D, x, R10, A10);
    QVIPFD(N, D + 1.0, x, R01, A01);
    if (F <= 1.0) {
      result = (fn * R10 + fd * R01) / F;
    } else {
      double R11 = 0, A11 = 0;
      QVIPFD(N + 1.0, D + 1.0, x, R11, A11);
      // Beyond the diagonal R11 enters with weight F - 1: fn = fd = 0.75 gives 0.5 for R11 and
      // 0.25 for each of the others. At F = 1 that weight is 0, so the two triangles meet without
      // a jump.
      result = (F - 1.0) * R11 + (2.0 - F) * (fn * R10 + fd * R01) / F;
      aux = (F - 1.0) * A11 + (2.0 - F) * (fn * A10 + fd * A01) / F;
    }
  }
}

}  // namespace telvar
