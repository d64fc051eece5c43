// The undo record of two merged columns: the reduced model keeps one column
// holding the merged value, which postsolve splits back into the two within
// their bounds as they were when merged.
#include <algorithm>
#include <cmath>

#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

MergedColumnsRecord MergedColumnsRecord::read_lp(const RecordAt& at) {
  return MergedColumnsRecord{at.i(0), at.i(1), at.i(1), false, at.r(0), at.r(1),
                             at.r(2), at.r(3), at.r(4), at.r(5)};
}

MergedColumnsRecord MergedColumnsRecord::read_mip(const RecordAt& at) {
  const int32_t d = at.i(2);
  return MergedColumnsRecord{at.i(0), at.i(1), d >= 0 ? d : ~d, d < 0, 0.0,
                             at.r(0), at.r(1), at.r(2), at.r(3), at.r(4)};
}

int postsolve_push_merged_columns_lp(PresolveRecord* record, int32_t c1, int32_t c2, double cost1,
                                     double l1, double u1, double l2, double u2, double factor) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 3, 6, &ints, &reals) == 0) return 0;
  ints[0] = c1;
  ints[1] = c2;
  ints[2] = POSTSOLVE_MERGED_COLUMNS;
  reals[0] = cost1;
  reals[1] = l1;
  reals[2] = u1;
  reals[3] = l2;
  reals[4] = u2;
  reals[5] = factor;
  return 1;
}

int mipdub_push_merge_columns(int32_t a, int32_t b, int32_t literal, int complemented,
                              double factor, const double* lower, const double* upper,
                              PresolveRecord* record) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 4, 5, &ints, &reals) == 0) return 0;
  ints[0] = a;
  ints[1] = b;
  ints[2] = complemented != 0 ? ~literal : literal;
  ints[3] = POSTSOLVE_MERGED_COLUMNS;
  reals[0] = lower[a];
  reals[1] = upper[a];
  reals[2] = lower[b];
  reals[3] = upper[b];
  reals[4] = factor;
  postsolve_mark_recorded(record, a);
  postsolve_mark_recorded(record, b);
  return 1;
}

void postsolve_merged_columns_lp_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 3;
  *reals = 6;
}

void postsolve_merged_columns_mip_lengths(const int32_t*, int32_t, int32_t* ints,
                                          int32_t* reals) {
  *ints = 4;
  *reals = 5;
}

double genpre_split_merged_value(double y, double f, double lr, double ur, double lk, double uk) {
  // A column at -1e20 with its partner at 1e20 would lose y to rounding.
  constexpr double kHuge = 1e15;
  double L, U;
  if (f <= 0) {
    U = ur >= kHuge ? BB_INF : y - ur * f;
    L = lr <= -kHuge ? -BB_INF : y - lr * f;
  } else {
    L = ur >= kHuge ? -BB_INF : y - ur * f;
    U = lr <= -kHuge ? BB_INF : y - lr * f;
  }
  if (std::fabs(uk - lk) < 1e-9 && L < lk && U <= lk + 1e-9 && lk > -kHuge) return lk;
  if (U < kHuge && U <= uk + 1e-6) return U;
  if (L > lk) return L;
  if (lk > -kHuge) return lk;
  if (U < uk) return U;
  if (uk < kHuge) return uk;
  return 0.0;
}

namespace {

// Status of a column from its value within [l, u] as the merge rule reads it.
int32_t status_from_value(double x, double l, double u, double tol) {
  if (x < u - tol || x == l) {
    if (x <= l + tol) return BASTYPE_ATLO;
    if (std::fabs(x) <= tol && l <= -BB_INF && u >= BB_INF) return BASTYPE_FNUL;
    return BASTYPE_SBAS;
  }
  return BASTYPE_ATUP;
}

// Splits the merged value y of a MIP merge into x_c1 and x_c2 (y = f * x_c1
// + x_c2); an integer merge judges infinity by the integer limits.
void split_merged(double y, double l1, double u1, double l2, double u2, double f, bool integer,
                  double* x1, double* x2) {
  auto up_inf = [&](double v) { return v >= BB_INF_SUMS || (integer && v >= BB_INT_UP_INFINITE); };
  auto lo_inf = [&](double v) { return v <= -BB_INF_SUMS || (integer && v <= BB_INT_LO_INFINITE); };
  double L, U;
  if (f > 0) {
    L = up_inf(u1) ? -BB_INF : y - f * u1;
    U = lo_inf(l1) ? BB_INF : y - f * l1;
  } else {
    L = lo_inf(l1) ? -BB_INF : y - f * l1;
    U = up_inf(u1) ? BB_INF : y - f * u1;
  }
  double c2;
  if (U < BB_INF_SUMS && (!integer || U <= BB_INT_UP_INFINITE) && U <= u2 + 1e-6) c2 = U;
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
    const double lo = std::max(L, lo_inf(l2) ? -BB_INF : l2);
    const double hi = std::min(U, up_inf(u2) ? BB_INF : u2);
    if (lo <= hi) {
      c2 = std::min(std::max(0.0, lo), hi);
      c1 = (y - c2) / f;
    }
  }
  *x2 = c2;
  *x1 = c1;
}

}  // namespace

void postsolve_merged_columns_mip_undo(MipUndo& u, const RecordAt& at) {
  const MergedColumnsRecord m = MergedColumnsRecord::read_mip(at);
  double x1 = 0.0, x2 = 0.0;
  split_merged(u.x(m.literal), m.l1, m.u1, m.l2, m.u2, m.factor, m.integer, &x1, &x2);
  u.x(m.c1) = x1;
  u.x(m.c2) = x2;
}

void postsolve_merged_columns_lp_undo(LpUndo& u, const RecordAt& at) {
  const MergedColumnsRecord m = MergedColumnsRecord::read_lp(at);
  const int32_t c1 = m.c1, c2 = m.c2;
  const double l1 = m.l1, u1 = m.u1, l2 = m.l2, u2 = m.u2, f = m.factor;
  const double y = u.cols.x(c2), dy = u.cols.d(c2);
  const double x2 = genpre_split_merged_value(y, f, l1, u1, l2, u2);
  const double x1 = (y - x2) / f;
  u.cols.x(c1) = x1;
  u.cols.x(c2) = x2;
  u.cols.d(c1) = dy * f;
  if (!u.tracked()) return;
  const int32_t s2 = status_from_value(x2, l2, u2, u.tol.p);
  int32_t s = u.cols.s(c2);
  const bool c1free = l1 <= -BB_INF && u1 >= BB_INF;
  if (s2 == BASTYPE_SBAS && s >= 0) {
    u.cols.s(c2) = BASTYPE_BAS;
    int32_t s1;
    if (!(x1 < u1 - u.tol.p || x1 == l1)) s1 = BASTYPE_ATUP;
    else if (x1 <= l1 + u.tol.p) s1 = BASTYPE_ATLO;
    else if (std::fabs(x1) <= u.tol.p && c1free) s1 = BASTYPE_FNUL;
    else s1 = s;
    u.cols.s(c1) = s1;
    return;
  }
  u.cols.s(c2) = s2;
  auto below_upper = [&] {
    if (x1 < u1 - u.tol.p) s = x1 < l1 + u.tol.p ? BASTYPE_ATLO : BASTYPE_SBAS;
  };
  if (s == BASTYPE_ATLO) {
    if (x1 > l1 + u.tol.p) s = x1 > u1 - u.tol.p ? BASTYPE_ATUP : BASTYPE_SBAS;
  } else if (s == BASTYPE_SBAS) {
    if (x1 > l1 + u.tol.p) s = x1 > u1 - u.tol.p ? BASTYPE_ATUP : BASTYPE_SBAS;
    else below_upper();
  } else if (s == BASTYPE_ATUP) {
    below_upper();
  }
  u.cols.s(c1) = s;
}

// Two merged columns: the merged value M sits on the kept column, which
// keeps the value its bounds allow nearest its upper side; the other takes
// the rest, (M - v) / factor.
void postsolve_merged_columns_lp_values(PointMap& map, const RecordAt& at) {
  const MergedColumnsRecord m = MergedColumnsRecord::read_lp(at);
  const double M = map.col(m.c2);
  const double kept = genpre_split_merged_value(M, m.factor, m.l1, m.u1, m.l2, m.u2);
  map.col(m.c2) = kept;
  map.col(m.c1) = (M - kept) / m.factor;
}

void postsolve_merged_columns_lp_to_reduced(PointMap& map, const RecordAt& at) {
  const MergedColumnsRecord m = MergedColumnsRecord::read_lp(at);
  map.col(m.c2) += map.col(m.c1) * m.factor;
}

void postsolve_merged_columns_mip_to_reduced(PointMap& map, const RecordAt& at) {
  auto x = [&](int32_t j) -> double& { return map.col(j >= 0 ? j : -1 - j); };
  x(at.i(2)) = x(at.i(0)) * at.r(4) + x(at.i(1));
}
