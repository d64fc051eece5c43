// The contribution rule of the activity sums, shared by the bblpdata_*
// files: a term a*x_j adds a*l (a > 0) or a*u (a < 0) to the minimum side and
// the other bound to the maximum side, each only when that bound is finite.
// Sides are kept as right-hand side minus the finite contributions.
#pragma once

#include <cmath>
#include <cstdint>

#include "mipbase/bblpdata.h"

struct QuorvModel;

// One column's bounds as the sums read them.
struct BbBound {
  double l;
  double u;
  bool lf;  // lower bound finite
  bool uf;  // upper bound finite
};

// Where a column's bounds come from: the integer bounds of its integer index
// when the map gives one, else the double arrays.
struct BbBounds {
  const double* lower;
  const double* upper;
  const int32_t* col_to_int;
  const int32_t* int_lower;
  const int32_t* int_upper;

  BbBound of(int32_t j) const {
    if (col_to_int != nullptr && int_lower != nullptr && col_to_int[j] >= 0) {
      const int32_t k = col_to_int[j];
      return {static_cast<double>(int_lower[k]), static_cast<double>(int_upper[k]),
              int_lower[k] >= BB_INT_LO_FINITE, int_upper[k] < BB_INT_UP_INFINITE};
    }
    const double l = lower[j], u = upper[j];
    return {l, u, l > -BB_INF_SUMS, u < BB_INF_SUMS};
  }
};

// A coefficient that takes part: not zero and not NaN.
inline bool bb_nonzero(double a) { return a > 0.0 || a < 0.0; }

// Row and objective entries stored complemented name the column ~entry.
inline int32_t bb_entry_column(int32_t entry) { return entry < 0 ? ~entry : entry; }

// |t| (non-negative) is fractional when it is further than 1e-6 from the
// integer obtained by truncating |t| + 1e-6.
inline bool bb_fractional(double abs_t) {
  const double k = std::trunc(abs_t + 1e-6);
  return std::fabs(abs_t - k) > 1e-6;
}

// Running quantities of one row.
struct BbTerms {
  double minus_min;
  double minus_max;
  int32_t min_finite;
  int32_t max_finite;
  int32_t terms;

  void add(double a, const BbBound& b) {
    if (!bb_nonzero(a)) return;
    if (a > 0) {
      if (b.lf) {
        minus_min -= a * b.l;
        ++min_finite;
      }
      if (b.uf) {
        minus_max -= a * b.u;
        ++max_finite;
      }
    } else {
      if (b.uf) {
        minus_min -= a * b.u;
        ++min_finite;
      }
      if (b.lf) {
        minus_max -= a * b.l;
        ++max_finite;
      }
    }
    ++terms;
  }
  // Takes one term back out (the same rule in reverse).
  void remove(double a, const BbBound& b) {
    if (!bb_nonzero(a)) return;
    if (a > 0) {
      if (b.lf) {
        minus_min += a * b.l;
        --min_finite;
      }
      if (b.uf) {
        minus_max += a * b.u;
        --max_finite;
      }
    } else {
      if (b.uf) {
        minus_min += a * b.u;
        --min_finite;
      }
      if (b.lf) {
        minus_max += a * b.l;
        --max_finite;
      }
    }
    --terms;
  }
  void store(double* mn, double* mx, int32_t* nf, int32_t* xf, int32_t* t) const {
    *mn = minus_min;
    *mx = minus_max;
    *nf = min_finite;
    *xf = max_finite;
    *t = terms;
  }
};

// Sends a text to the model's log function, or to standard output when the
// model has none.
void bb_log_text(QuorvModel* model, const char* text);
