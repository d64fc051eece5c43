// MIP postsolve of one point: replays the MIP undo stack from the top on
// local copies of the counts, restoring primal values only. Cheap and free
// of side effects on the stacks, so it runs for every incumbent.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

// Splits the merged value y of a type 8 record into x_c1 and x_c2 (y = f *
// x_c1 + x_c2); an integer merge judges infinity by the integer limits.
void split_merged(double y, double l1, double u1, double l2, double u2, double f, bool integer,
                  double* x1, double* x2) {
  auto up_inf = [&](double v) { return v >= 1e28 || (integer && v >= BB_INT_UP_INFINITE); };
  auto lo_inf = [&](double v) { return v <= -1e28 || (integer && v <= BB_INT_LO_INFINITE); };
  double L, U;
  if (f > 0) {
    L = up_inf(u1) ? -1e30 : y - f * u1;
    U = lo_inf(l1) ? 1e30 : y - f * l1;
  } else {
    L = lo_inf(l1) ? -1e30 : y - f * l1;
    U = up_inf(u1) ? 1e30 : y - f * u1;
  }
  double c2;
  if (U < 1e28 && (!integer || U <= BB_INT_UP_INFINITE) && U <= u2 + 1e-6) c2 = U;
  else if (L > l2) c2 = L;
  else if (!lo_inf(l2)) c2 = l2;
  else if (U < u2) c2 = U;
  else if (!up_inf(u2)) c2 = u2;
  else c2 = 0.0;
  double c1 = (y - c2) / f;
  // With huge finite bounds the rule above puts x1 and x2 at opposite
  // bounds like -1e20 and 1e20: y is lost to rounding, and so is every
  // other term of a row or the objective summed beside them. A continuous
  // split may take any x2 of its range: then it takes the one nearest 0.
  constexpr double kHuge = 1e15;
  if (!integer && (std::fabs(c2) >= kHuge || std::fabs(c1) >= kHuge ||
                   std::fabs(f * c1 + c2 - y) > 1e-9 * std::max(1.0, std::fabs(y)))) {
    const double lo = std::max(L, lo_inf(l2) ? -1e30 : l2);
    const double hi = std::min(U, up_inf(u2) ? 1e30 : u2);
    if (lo <= hi) {
      c2 = std::min(std::max(0.0, lo), hi);
      c1 = (y - c2) / f;
    }
  }
  *x2 = c2;
  *x1 = c1;
}

}  // namespace

int mippre_postsolve_point(PresolveRecord* record, QuorvModel* user_model, double* out,
                           const double* in, int* err) {
  if (err != nullptr) *err = 0;
  if (record == nullptr || out == nullptr) return 0;
  const int32_t n = record->orig_cols;
  auto x = [&](int32_t j) -> double& {
    return j < n ? out[j] : record->added_slack_values[j - n];
  };
  if (in != nullptr && in != out && record->reduced_cols == n)
    std::memmove(out, in, sizeof(double) * static_cast<size_t>(n));
  const int32_t* I = record->int_stack;
  const double* R = record->real_stack;
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    const int32_t type = I[ic - 1];
    if (mippresl_record_lengths(record, ic - 1, 0, &ni, &nr) == 0 || ni > ic || nr > rc) {
      if (err != nullptr) *err = QVERR_INTERNAL;
      return QVERR_INTERNAL;
    }
    const int32_t ib = ic - ni, rb = rc - nr;
    switch (type) {
      case POSTSOLVE_ROW_REMOVED: break;
      case POSTSOLVE_FIX_VALUE: x(I[ib]) = R[rb]; break;
      case POSTSOLVE_FIX_INT: x(I[ib + 1]) = static_cast<double>(I[ib]); break;
      case POSTSOLVE_SUBSTITUTE: {
        const int32_t k = I[ib + ni - 4], f = I[ib + ni - 3], j = I[ib + ni - 2];
        double s = R[rb + k + 1];
        for (int32_t i = 0; i < k; ++i) s -= R[rb + i] * x(I[ib + i]);
        double v = s / R[rb + k];
        v = std::max(v, R[rb + k + 2]);
        v = std::min(v, R[rb + k + 3]);
        if (f != 0 && v > 0 && v < 1) {
          const double t = std::trunc(v + 1e-6);
          if (std::fabs(v - t) > 1e-6) v = f < 0 ? 1.0 : 0.0;
        }
        x(j) = v;
        break;
      }
      case POSTSOLVE_COLUMN_MAP: {
        const int32_t count = I[ic - 2];
        for (int32_t j = 0; j < n; ++j) out[j] = 0.0;
        if (in != nullptr)
          for (int32_t i = count - 1; i >= 0; --i)
            if (I[ib + i] >= 0) x(I[ib + i]) = in[i];
        break;
      }
      case POSTSOLVE_BOUND:
        if (user_model != nullptr) {
          const int32_t c = I[ib];
          const int idx = c >= 0 ? c : ~c;
          const double b = R[rb];
          if (c >= 0)
            QVmodifyLowerBounds(user_model, 1, &idx, &b);
          else
            QVmodifyUpperBounds(user_model, 1, &idx, &b);
        }
        break;
      case POSTSOLVE_MERGED_COLUMNS: {
        const int32_t c1 = I[ib], c2 = I[ib + 1], d = I[ib + 2];
        const int32_t e = d >= 0 ? d : ~d;
        double x1 = 0.0, x2 = 0.0;
        split_merged(x(e), R[rb], R[rb + 1], R[rb + 2], R[rb + 3], R[rb + 4], d < 0, &x1, &x2);
        x(c1) = x1;
        x(c2) = x2;
        break;
      }
      case POSTSOLVE_SHIFT: x(I[ib]) += R[rb]; break;
      case POSTSOLVE_SCALE_SHIFT: x(I[ib]) = R[rb + 1] * x(I[ib]) + R[rb]; break;
      case POSTSOLVE_SCALE: x(I[ib]) = R[rb] * x(I[ib]); break;
      case POSTSOLVE_LITERAL: {
        const int32_t k = I[ib], d = I[ib + 1];
        if (d >= 0) x(d) = 1.0 - x(k);
        else x(~d) = x(k);
        break;
      }
      default:
        if (err != nullptr) *err = QVERR_INTERNAL;
        return QVERR_INTERNAL;
    }
    ic -= ni;
    rc -= nr;
  }
  return 0;
}

int mippre_give_bounds_back(const PresolveRecord* record, QuorvModel* user_model) {
  if (record == nullptr || user_model == nullptr) return 0;
  const int32_t* I = record->int_stack;
  const double* R = record->real_stack;
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, 0, &ni, &nr) == 0 || ni > ic || nr > rc)
      return QVERR_INTERNAL;
    const int32_t ib = ic - ni, rb = rc - nr;
    if (I[ic - 1] == POSTSOLVE_BOUND) {
      const int32_t c = I[ib];
      const int idx = c >= 0 ? c : ~c;
      const double b = R[rb];
      const int r = c >= 0 ? QVmodifyLowerBounds(user_model, 1, &idx, &b)
                           : QVmodifyUpperBounds(user_model, 1, &idx, &b);
      if (r != QVERR_OK) return r;
    }
    ic -= ni;
    rc -= nr;
  }
  return 0;
}
