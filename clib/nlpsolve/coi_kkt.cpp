#include "clib/nlpsolve/coi_kkt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

// Ipopt's registration of a linear solver of the MA27 calling sequence.
extern "C" {
using CoiKktAnalyse = void (*)(int*, int*, const int*, const int*, int*, int*, int*, int*, int*,
                               int*, int*, double*, int*, double*);
using CoiKktFactor = void (*)(int*, int*, const int*, const int*, double*, int*, int*, int*,
                              int*, int*, int*, int*, int*, double*, int*);
using CoiKktSolve = void (*)(int*, double*, int*, int*, int*, double*, int*, double*, int*, int*,
                             int*, double*);
using CoiKktDefaults = void (*)(int*, double*);
void LSL_setMA27(CoiKktAnalyse, CoiKktFactor, CoiKktSolve, CoiKktDefaults);
}

namespace {

// Sizes of the calling sequence's control and information arrays.
constexpr int kIcntlSize = 30, kCntlSize = 5, kInfoSize = 20;
// The zero-pivot tolerance's slot in the real controls.
constexpr int kCntlZeroPivot = 2;
// Bunch and Kaufman's growth bound for the choice between 1x1 and 2x2
// pivots, (1 + sqrt(17)) / 8.
const double kAlpha = (1.0 + std::sqrt(17.0)) / 8.0;
// The integer words ahead of the pivot record: the order and the offset of
// the factor in the real array.
constexpr int kIntHeader = 2;

// Doubles and integers a factorization of order n with nz entries needs:
// the entries as given, then the dense lower triangle by columns (stored
// square); the header, then one pivot word per row.
std::ptrdiff_t real_need(int n, int nz) {
  return static_cast<std::ptrdiff_t>(nz) + static_cast<std::ptrdiff_t>(n) * n;
}
int int_need(int n) { return kIntHeader + n; }

void clear_info(int* info) { std::fill(info, info + kInfoSize, 0); }

// The dense matrix: column-major, column k's entries below the diagonal
// contiguous.
struct Dense {
  double* a;
  int n;
  double& at(int i, int j) const { return a[static_cast<std::ptrdiff_t>(j) * n + i]; }
};

// Swaps rows and columns p < q of the trailing matrix from column k on
// (lower triangle only).
void interchange(const Dense& d, int k, int p, int q) {
  for (int i = q + 1; i < d.n; ++i) std::swap(d.at(i, p), d.at(i, q));
  for (int j = p + 1; j < q; ++j) std::swap(d.at(j, p), d.at(q, j));
  std::swap(d.at(p, p), d.at(q, q));
  for (int j = k; j < p; ++j) std::swap(d.at(p, j), d.at(q, j));
}

// The factorization in place; pivots in piv (0-based: k for a 1x1 block
// that took row k, -(k + 1) on both rows of a 2x2 block that took row k).
// Counts the negative eigenvalues, the 2x2 blocks and the zero pivots.
void factor_dense(const Dense& d, int* piv, double zero, int* negative, int* twos, int* zeros) {
  const int n = d.n;
  *negative = *twos = *zeros = 0;
  int k = 0;
  while (k < n) {
    int step = 1;
    const double absakk = std::fabs(d.at(k, k));
    int imax = k;
    double colmax = 0.0;
    for (int i = k + 1; i < n; ++i) {
      const double v = std::fabs(d.at(i, k));
      if (v > colmax) {
        colmax = v;
        imax = i;
      }
    }
    if (std::max(absakk, colmax) <= zero) {
      // A zero column: the pivot is zero and nothing below it changes.
      d.at(k, k) = 0.0;
      for (int i = k + 1; i < n; ++i) d.at(i, k) = 0.0;
      piv[k] = k;
      ++*zeros;
      ++k;
      continue;
    }
    int kp = k;
    if (absakk < kAlpha * colmax) {
      double rowmax = 0.0;
      for (int j = k; j < imax; ++j) rowmax = std::max(rowmax, std::fabs(d.at(imax, j)));
      for (int i = imax + 1; i < n; ++i) rowmax = std::max(rowmax, std::fabs(d.at(i, imax)));
      if (absakk * rowmax >= kAlpha * colmax * colmax) {
        kp = k;
      } else if (std::fabs(d.at(imax, imax)) >= kAlpha * rowmax) {
        kp = imax;
      } else {
        kp = imax;
        step = 2;
      }
    }
    const int kk = k + step - 1;
    if (kp != kk) interchange(d, k, kk, kp);
    if (step == 1) {
      const double pivot = d.at(k, k);
      if (pivot < 0.0) ++*negative;
      const double r = 1.0 / pivot;
      for (int j = k + 1; j < n; ++j) {
        const double ljk = d.at(j, k);
        if (ljk == 0.0) continue;
        const double f = r * ljk;
        for (int i = j; i < n; ++i) d.at(i, j) -= f * d.at(i, k);
      }
      for (int i = k + 1; i < n; ++i) d.at(i, k) *= r;
      piv[k] = kp;
    } else {
      const double a11 = d.at(k, k), a21 = d.at(k + 1, k), a22 = d.at(k + 1, k + 1);
      // The block's eigenvalues: of opposite signs when its determinant is
      // negative (always so under the pivot test), else both of its trace's.
      const double det = a11 * a22 - a21 * a21;
      if (det < 0.0) *negative += 1;
      else if (a11 + a22 < 0.0) *negative += 2;
      ++*twos;
      const double d11 = a22 / a21, d22 = a11 / a21;
      const double t = 1.0 / (d11 * d22 - 1.0);
      const double s = t / a21;
      for (int j = k + 2; j < n; ++j) {
        const double wk = s * (d11 * d.at(j, k) - d.at(j, k + 1));
        const double wk1 = s * (d22 * d.at(j, k + 1) - d.at(j, k));
        for (int i = j; i < n; ++i) d.at(i, j) -= d.at(i, k) * wk + d.at(i, k + 1) * wk1;
        d.at(j, k) = wk;
        d.at(j, k + 1) = wk1;
      }
      piv[k] = piv[k + 1] = -(kp + 1);
    }
    k += step;
  }
}

void solve_dense(const Dense& d, const int* piv, double* b) {
  const int n = d.n;
  // L D y = P b, forward.
  int k = 0;
  while (k < n) {
    if (piv[k] >= 0) {
      const int kp = piv[k];
      if (kp != k) std::swap(b[k], b[kp]);
      const double bk = b[k];
      for (int i = k + 1; i < n; ++i) b[i] -= d.at(i, k) * bk;
      const double pivot = d.at(k, k);
      b[k] = pivot != 0.0 ? bk / pivot : 0.0;
      ++k;
    } else {
      const int kp = -piv[k] - 1;
      if (kp != k + 1) std::swap(b[k + 1], b[kp]);
      const double b0 = b[k], b1 = b[k + 1];
      for (int i = k + 2; i < n; ++i) b[i] -= d.at(i, k) * b0 + d.at(i, k + 1) * b1;
      const double a21 = d.at(k + 1, k);
      const double a11 = d.at(k, k) / a21, a22 = d.at(k + 1, k + 1) / a21;
      const double denom = a11 * a22 - 1.0;
      const double c0 = b0 / a21, c1 = b1 / a21;
      b[k] = (a22 * c0 - c1) / denom;
      b[k + 1] = (a11 * c1 - c0) / denom;
      k += 2;
    }
  }
  // L' P' x = y, backward.
  k = n - 1;
  while (k >= 0) {
    if (piv[k] >= 0) {
      double s = b[k];
      for (int i = k + 1; i < n; ++i) s -= d.at(i, k) * b[i];
      b[k] = s;
      const int kp = piv[k];
      if (kp != k) std::swap(b[k], b[kp]);
      --k;
    } else {
      double s1 = b[k], s0 = b[k - 1];
      for (int i = k + 1; i < n; ++i) {
        s1 -= d.at(i, k) * b[i];
        s0 -= d.at(i, k - 1) * b[i];
      }
      b[k] = s1;
      b[k - 1] = s0;
      const int kp = -piv[k] - 1;
      if (kp != k) std::swap(b[k], b[kp]);
      k -= 2;
    }
  }
}

}  // namespace

extern "C" void coi_kkt_defaults(int* icntl, double* cntl) {
  std::fill(icntl, icntl + kIcntlSize, 0);
  std::fill(cntl, cntl + kCntlSize, 0.0);
  // The relative pivot threshold that the sparse solver of this calling
  // sequence starts from; the dense factorization pivots by its own rule.
  cntl[0] = 0.1;
  cntl[1] = 1.0;
}

extern "C" void coi_kkt_analyse(int* n, int* nz, const int* irn, const int* icn, int*, int*, int*,
                                int*, int* nsteps, int*, int*, double*, int* info,
                                double* ops) {
  clear_info(info);
  *nsteps = 1;
  *ops = 0.0;
  if (*n < 1) {
    info[kKktInfoFlag] = kKktNoOrder;
    return;
  }
  if (*nz < 0) {
    info[kKktInfoFlag] = kKktBadCount;
    return;
  }
  for (int e = 0; e < *nz; ++e) {
    if (irn[e] < 1 || irn[e] > *n || icn[e] < 1 || icn[e] > *n) {
      info[kKktInfoFlag] = kKktBadCount;
      info[kKktInfoError] = e + 1;
      return;
    }
  }
  const std::ptrdiff_t reals = real_need(*n, *nz);
  info[kKktInfoRealNeed] = info[2] = static_cast<int>(std::min<std::ptrdiff_t>(reals, 1 << 30));
  info[kKktInfoIntNeed] = info[3] = int_need(*n);
  const double order = *n;
  *ops = order * order * order / 3.0;
}

extern "C" void coi_kkt_factor(int* n, int* nz, const int* irn, const int* icn, double* a, int* la,
                               int* iw, int* liw, int*, int*, int* maxfrt, int*, int*,
                               double* cntl, int* info) {
  clear_info(info);
  const int order = *n, entries = *nz;
  if (order < 1) {
    info[kKktInfoFlag] = kKktNoOrder;
    return;
  }
  if (*liw < int_need(order)) {
    info[kKktInfoFlag] = kKktShortInts;
    info[kKktInfoError] = int_need(order);
    return;
  }
  if (*la < real_need(order, entries)) {
    info[kKktInfoFlag] = kKktShortReals;
    info[kKktInfoError] = static_cast<int>(real_need(order, entries));
    return;
  }
  // The entries come first in the real array; the factor lives after them,
  // where their sums are gathered (entries given twice add up).
  const Dense d{a + entries, order};
  std::fill(d.a, d.a + static_cast<std::ptrdiff_t>(order) * order, 0.0);
  for (int e = 0; e < entries; ++e) {
    const int i = irn[e] - 1, j = icn[e] - 1;
    d.at(std::max(i, j), std::min(i, j)) += a[e];
  }
  iw[0] = order;
  iw[1] = entries;
  int negative = 0, twos = 0, zeros = 0;
  factor_dense(d, iw + kIntHeader, std::max(cntl[kCntlZeroPivot], 0.0), &negative, &twos, &zeros);
  *maxfrt = order;
  info[kKktInfoTwoByTwo] = twos;
  info[kKktInfoNegative] = negative;
  if (zeros > 0) {
    info[kKktInfoFlag] = kKktRankDeficient;
    info[kKktInfoError] = order - zeros;
  }
}

extern "C" void coi_kkt_solve(int*, double* a, int*, int* iw, int*, double*, int*, double* rhs,
                              int*, int*, int*, double*) {
  const int order = iw[0], entries = iw[1];
  solve_dense(Dense{a + entries, order}, iw + kIntHeader, rhs);
}

void coi_kkt_register() {
  static std::once_flag once;
  std::call_once(once, [] {
    LSL_setMA27(coi_kkt_analyse, coi_kkt_factor, coi_kkt_solve, coi_kkt_defaults);
  });
}
