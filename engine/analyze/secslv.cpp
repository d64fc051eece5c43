#include "analyze/secslv.h"

#include <cmath>

#include "shell/fmtfield.h"

namespace telvar {

double ROUNDUP(double x) {
  if (x > kIntegerBound) return kIntegerBound;
  if (x < -kIntegerBound) return -kIntegerBound;
  return std::ceil(x);
}

double ROUNDDOWN(double x) {
  if (x > kIntegerBound) return kIntegerBound;
  if (x < -kIntegerBound) return -kIntegerBound;
  return std::floor(x);
}

double NEARESTINT(double x) {
  if (x > kIntegerBound) return kIntegerBound;
  if (x < -kIntegerBound) return -kIntegerBound;
  return std::round(x);
}

namespace {

// The finder's working copy of its four points and the mode it was entered
// with; every step below ends with X[0] set to the next abscissa.
struct Rooter {
  double *X, *F, *A;
  int32_t *S;
  int32_t entryMode;

  int32_t &mode() { return S[3]; }

  void copyPoint(int to, int from) {
    X[to] = X[from];
    F[to] = F[from];
    A[to] = A[from];
  }

  // A step that may overshoot the kept points is pulled back to the middle
  // of them once the finder has been working without a bracket.
  void clampAndSet(double next) {
    if (entryMode == 3) {
      if ((X[2] < X[0] && next < X[1]) || (X[2] >= X[0] && next > X[2])) next = (X[1] + X[2]) / 2;
    }
    X[0] = next;
  }

  // Only point v has a valid value: step just beyond it, away from the
  // invalid point o.
  void oneValid(int v) {
    const int o = 1 - v;
    const double xo = X[o], fo = F[o], ao = A[o];
    const double xv = X[v], fv = F[v], av = A[v];
    const int32_t sv = S[v];
    X[2] = xo, F[2] = fo, A[2] = ao, S[2] = 0;
    X[1] = xv, F[1] = fv, A[1] = av, S[1] = sv;
    X[0] = 1.0078125 * X[1] - 0.0078125 * X[2];
    mode() = 2;
  }

  void threeQuarter() {
    X[2] = X[0];
    A[2] = A[0];
    mode() = 3;
    clampAndSet(0.25 * X[0] + 0.75 * X[1]);
  }

  // Steps on the auxiliary values, which lead back into the region where
  // the row can be evaluated.
  void auxiliary() {
    if (A[0] == 0.0) {
      if (A[1] != 0.0) A[0] = std::copysign(kSolveAuxStep, A[1]);
    } else if (A[1] == 0.0) {
      A[1] = std::copysign(kSolveAuxStep, A[0]);
    }
    const double d = A[0] - A[1];
    double next;
    if (std::fabs(d) <= kSolveTiny) {
      next = -4.0 * X[0];
      if (next == 0.0) next = 16.0;
    } else {
      next = (A[0] * X[1] - A[1] * X[0]) / d;
      if (std::fabs(A[1]) > std::fabs(A[0])) copyPoint(1, 0);
    }
    clampAndSet(next);
  }

  // Both points on the same side of the root: a secant step pushed a little
  // past the secant's zero.
  void sameSign(bool damping) {
    double t = X[1];
    if (damping && std::fabs(F[0]) < std::fabs(F[1])) {
      t = X[0];
      F[1] = 0.5 * F[0] + 0.5 * F[1];
    }
    const double d = F[0] - F[1];
    if (std::fabs(d) <= kSolveTiny) {
      auxiliary();
      return;
    }
    const double xs = (F[0] * X[1] - F[1] * X[0]) / d;
    const double e = std::fabs(t) * kSolveAuxStep;
    double next;
    if (std::fabs(F[1]) <= std::fabs(F[0])) {
      next = X[1] > X[0] ? xs + e : xs - e;
    } else {
      next = X[1] > X[0] ? xs - e : xs + e;
      copyPoint(1, 0);
    }
    clampAndSet(next);
  }

  // The signs differ: points 1 and 2 become the ends of a bracket with
  // X[1] <= X[2].
  void bracketStart() {
    mode() = 4;
    if (X[0] < X[1]) {
      X[2] = X[1], F[2] = F[1], S[2] = S[1];
      X[1] = X[0], F[1] = F[0];
    } else {
      X[2] = X[0], F[2] = F[0], S[2] = S[0];
    }
    S[1] = 0;
    X[0] = (F[1] * X[2] - F[2] * X[1]) / (F[1] - F[2]);
  }

  void bracketUpdate() {
    const double lo = X[1], hi = X[2];
    bool have = false;
    double next = 0.0;
    if (S[0] == S[1]) {
      // Two new points in a row on the same side: halve towards the far end.
      const int k = S[0] == S[2] ? 1 : 2;
      next = (X[0] + X[k]) / 2;
      have = true;
    } else {
      const int k = std::fabs(F[1]) <= std::fabs(F[2]) ? 1 : 2;
      if (F[k] != F[0]) {
        const double xs = (F[k] * X[0] - F[0] * X[k]) / (F[k] - F[0]);
        if (lo < xs && xs < hi) {
          next = xs;
          have = true;
        }
      }
    }
    const int side = S[0] == S[2] ? 2 : 1;
    X[side] = X[0];
    F[side] = F[0];
    if (!have) next = (F[1] * X[2] - F[2] * X[1]) / (F[1] - F[2]);
    X[0] = next;
    const double ax = std::fabs(X[0]);
    if (ax >= kSolveTiny && std::fabs(X[1] - X[2]) <= ax * kSolveSmall) mode() = 0;
    if (ax < kSolveTiny && std::fabs(X[0] - X[2]) <= kSolveTiny) mode() = 0;
    if (ax >= kSolveTiny) S[1] = S[0];
  }
};

}  // namespace

void ROOTER(double X[4], double F[4], double A[4], int32_t S[4]) {
  if (S[0] != 0 && F[0] <= kSolveSmall && std::fabs(F[0]) <= (std::fabs(X[0]) + 1.0) * kSolveTiny) {
    S[3] = 0;
    return;
  }
  F[3] = F[0];
  const int32_t p = S[0] * S[1];
  Rooter r{X, F, A, S, S[3]};
  switch (r.entryMode) {
    case 0:
      X[2] = X[3] = X[1];
      F[2] = F[3] = F[1];
      A[2] = A[3] = A[1];
      S[2] = S[1];
      S[3] = S[1];
      if (S[1] != 0 && std::fabs(F[1]) <= kSolveTiny) {
        X[0] = X[1];
        S[3] = 0;
        return;
      }
      if (p == 1) {
        S[3] = 3;
        r.sameSign(false);
      } else if (p == -1) {
        r.bracketStart();
      } else if (S[1] != 0) {
        r.oneValid(1);
      } else if (S[0] != 0) {
        r.oneValid(0);
      } else {
        S[3] = 1;
        r.auxiliary();
      }
      return;
    case 1:
      if (S[0] != 0) r.oneValid(0);
      else r.auxiliary();
      return;
    case 2:
      if (p == -1) {
        r.bracketStart();
      } else if (p == 1) {
        S[3] = 3;
        r.sameSign(true);
      } else {
        r.threeQuarter();
      }
      return;
    case 4:
      r.bracketUpdate();
      return;
    default:
      if (p == -1) {
        r.bracketStart();
      } else if (p == 1) {
        r.sameSign(true);
      } else if (std::fabs(A[0]) + kSolveTiny < std::fabs(A[2])) {
        const double next = (A[0] * X[2] - A[2] * X[0]) / (A[0] - A[2]);
        X[2] = X[0];
        A[2] = A[0];
        X[0] = next;
      } else {
        r.threeQuarter();
      }
      return;
  }
}

namespace {

std::string expField(double v) { return fmtExp(v, 20, 8); }

struct Solver {
  const SecslvInput &in;
  const RowEvaluator &eval;
  const std::function<void(const std::string &)> &trace;
  double lo = 0.0, hi = 0.0;
  bool triedLower = false, triedUpper = false;
  SecslvOutput out{};

  int32_t evaluate(double x, double &value, double &aux) {
    value = 0.0;
    aux = 0.0;
    out.evaluated = true;
    const int32_t status = eval(x, value, aux);
    if (status == 5) ++out.evalErrors;
    return status;
  }

  double clamp(double x) const { return x < lo ? lo : (x > hi ? hi : x); }

  // The root is unique when the row fails at a point near it; a probe that
  // lands on the root itself or cannot be evaluated is skipped.
  int32_t uniqueness(double x) {
    double f = 0.0, aux = 0.0;
    if (!in.integer && std::fabs(x) > kRowTolerance) {
      for (double q : {1.1 * x, x / 1.1}) {
        const double p = clamp(q);
        if (std::fabs(p - x) <= kRowTolerance) continue;
        if (evaluate(p, f, aux) != 0) continue;
        return std::fabs(f) > kRowTolerance ? 0 : -1;
      }
    }
    const double d = in.integer ? 1.0 : 0.1;
    for (double sign : {1.0, -1.0}) {
      const double p = clamp(x + sign * d);
      if (std::fabs(p - x) <= kRowTolerance) continue;
      // The row is evaluated one more step beyond the probe point.
      if (evaluate(p + sign * d, f, aux) != 0) continue;
      return std::fabs(f) > kRowTolerance ? 0 : -1;
    }
    return 0;
  }

  // Result 0 or -1 for a root at x with row value f, after the integrality
  // test; 1 when an integer variable's root is not integral.
  void solvedAt(double x, double f) {
    out.x = x;
    out.f = f;
    if (in.integer && std::fabs(NEARESTINT(x) - x) > kRowTolerance) {
      out.result = 1;
      return;
    }
    out.result = uniqueness(x);
  }

  void run() {
    // Bounds; a lower bound of 0 with an upper bound of minus infinity marks
    // a free variable.
    lo = in.lower;
    hi = in.upper;
    if (lo == 0.0 && hi == -in.infinity) {
      lo = -in.infinity;
      hi = in.infinity;
    }
    if (in.integer) {
      lo = ROUNDUP(lo);
      hi = ROUNDDOWN(hi);
    }
    if (lo > hi) {
      out.result = 1;
      out.x = in.value;
      out.f = in.rowValue;
      return;
    }

    double x = in.value;
    if (in.integer) {
      if (x > kIntegerBound) x = kIntegerBound;
      else if (x <= -kIntegerBound) x = -kIntegerBound;
      else x = std::round(x);
    }
    x = clamp(x);

    double X[4] = {x, 0, 0, 0}, F[4] = {}, A[4] = {};
    int32_t S[4] = {};
    double aux = 0.0;
    int32_t status = evaluate(X[0], F[0], aux);
    if (status == 0 && std::fabs(F[0]) <= kRowTolerance) {
      solvedAt(X[0], F[0]);
      return;
    }
    if (status == 0) {
      A[0] = aux;
      S[0] = F[0] < 0 ? -1 : 1;
    } else {
      A[0] = F[0];
      S[0] = 0;
    }

    // Direct trial: a row that defines its variable explicitly evaluates to
    // the solution with the variable at 0.
    double t = 0.0, ft = 0.0;
    if (evaluate(0.0, t, aux) == 0) {
      if (std::fabs(t - X[0]) <= kSolveSeparation) t += kSolveNudge;
      status = evaluate(t, ft, aux);
      if (lo <= t && t <= hi && status == 0 && std::fabs(ft) <= kRowTolerance) {
        solvedAt(t, ft);
        return;
      }
    }

    double x1 = X[0] * kSolveStretch + kSolveNudge;
    if (std::fabs(x1 - X[0]) <= kSolveSeparation) x1 = X[0] + kSolveNudge;
    status = evaluate(x1, F[1], aux);
    X[1] = x1;
    if (status == 0 && lo <= x1 && x1 <= hi) {
      A[1] = aux;
      S[1] = F[1] < 0 ? -1 : 1;
    } else {
      A[1] = F[1];
      S[1] = 0;
    }
    S[3] = 0;
    for (int32_t step = 1; step <= kRooterSteps; ++step) {
      ROOTER(X, F, A, S);
      status = evaluate(X[0], F[0], aux);
      if (status > 0) {
        A[0] = X[0] - 1.0;
        S[0] = 0;
      } else if (X[0] < lo) {
        A[0] = lo + 1.0 - X[0];
        S[0] = 0;
      } else if (X[0] > hi) {
        A[0] = X[0] - lo - 1.0;
        S[0] = 0;
      } else {
        A[0] = aux;
        S[0] = F[0] < 0 ? -1 : 1;
      }
      // A root on a bound: the finder's steps beyond the bound count as
      // invalid points, so it circles the bound without ever evaluating it
      // (6 * X = 6 with X in [1, 2]). The first step past a bound tries the
      // bound itself.
      if (status <= 0 && (X[0] < lo || X[0] > hi)) {
        const double b = clamp(X[0]);
        bool &tried = X[0] < lo ? triedLower : triedUpper;
        double fb = 0.0, ab = 0.0;
        if (!tried && std::fabs(b) < in.infinity) {
          tried = true;
          if (evaluate(b, fb, ab) == 0 && std::fabs(fb) <= kRowTolerance) {
            solvedAt(b, fb);
            return;
          }
        }
      }
      if (in.traceLevel > 2 && trace) {
        trace(" AFTER ROOTER, I, X, F( X), ISFZ:");
        trace(fmtInt(step, 4) + expField(X[0]) + expField(F[0]) + fmtInt(S[3], 4));
      }
      // A point where the row holds within the row tolerance is a root, as
      // at the start and the direct trial: the finder's own test asks for
      // |F| <= (|X| + 1) * 1e-17, which the nearest double to a root of a
      // row such as 0.6 * X = 2.4 misses (F = 4.4e-16 at X = 4), so the
      // finder would bracket it until its steps ran out.
      if (S[3] == 0 || (S[0] != 0 && std::fabs(F[0]) <= kRowTolerance)) {
        solvedAt(X[0], F[0]);
        return;
      }
    }
    out.result = 1;
    out.x = X[0];
    out.f = F[0];
  }
};

}  // namespace

SecslvOutput secslvSolve(const SecslvInput &in, const RowEvaluator &eval,
                         const std::function<void(const std::string &)> &trace) {
  Solver s{in, eval, trace};
  s.run();
  if (in.traceLevel > 2 && trace) {
    trace(" EXIT SECSLV, NOSOLN, X, F(X):");
    trace(fmtInt(s.out.result, 3) + expField(s.out.x) + expField(s.out.f));
  }
  return s.out;
}

}  // namespace telvar
