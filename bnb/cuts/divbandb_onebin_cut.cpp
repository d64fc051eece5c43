// One-binary cuts. With y at its unfavourable value (z = 1) the other
// columns share only R0 of the row above their least activities, so each
// column, or a group of columns that can only lower the row, must give way
// by a known amount; with z = 0 the cuts say nothing new.
#include "bnb/cuts/divbandb_onebin_cut.h"

#include <cmath>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/cut_arith.h"

namespace {

constexpr double kFarBinary = 0.99;
constexpr double kCloserBy = 0.9;
constexpr double kDistanceClose = 0.1;
constexpr double kTinyCoef = 1e-6;
// A finite term |c| |bound| beyond this swamps the residuals R0 and R1 in
// rounding (a bound of 1e20 taken as finite leaves R1 with an error of
// 1e5), and a cut built on them need not be valid: such rows give none.
constexpr double kLargestTerm = 1e8;

bool is_binary(const BnbState* s, int32_t j, const double* lower, const double* upper) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0 &&
         lower[j] == 0.0 && upper[j] == 1.0;
}

struct OneBin {
  BnbState* s;
  int32_t nnz;
  const int32_t* cols;
  const double* coefs;
  double sign;
  double* out;
  const double* lower;
  const double* upper;
  const double* x;
  double eps;
  int32_t* added;
  int32_t room;
  double* row_rhs;
  int32_t y = -1;  // position of y in the row
  double cy = 0.0, d = 0.0;

  double c(int32_t i) const { return sign * coefs[i]; }
  double range(int32_t i) const { return upper[cols[i]] - lower[cols[i]]; }

  // 1 filed, else not filed.
  int file(int32_t count, const int32_t* index, const double* value, double rhs) {
    return divbandb_add_cut(s, room, 1, s->zero_tol, rhs, count, index, value, added, 0, row_rhs,
                            0, CUT_TAG_ONEBIN);
  }

  // alpha_k g_k >= F_k z for the column at position i.
  int file_pair(int32_t i, double F) {
    const int32_t k = cols[i], jy = cols[y];
    const double ck = c(i), a = std::fabs(ck);
    double ak, rhs;
    if (ck >= 0.0) {
      ak = a;
      rhs = a * upper[k];
    } else {
      ak = -a;
      rhs = -a * lower[k];
    }
    double ay = F;
    if (cy <= 0.0) {
      ay = -F;
      rhs -= F;
    }
    const int32_t index[2] = {k < jy ? k : jy, k < jy ? jy : k};
    const double value[2] = {k < jy ? ak : ay, k < jy ? ay : ak};
    return file(2, index, value, rhs);
  }

  // sum over the marked positions of alpha (x - l) >= K z, written over the
  // whole row; take[i] != 0 marks a member.
  int file_group(const int32_t* members, int32_t count, double K) {
    double rhs = 0.0;
    for (int32_t i = 0; i < nnz; ++i) out[i] = 0.0;
    for (int32_t t = 0; t < count; ++t) {
      const int32_t i = members[t];
      out[i] = -std::fabs(c(i));
      rhs -= std::fabs(c(i)) * lower[cols[i]];
    }
    if (cy > 0.0) {
      out[y] = K;
    } else {
      out[y] = -K;
      rhs -= K;
    }
    return file(nnz, cols, out, rhs);
  }
};

}  // namespace

int divbandb_separate_onebin(BnbState* state, double rhs, int32_t nnz, const int32_t* cols,
                             const double* coefs, double sign, double* out, const double* lower,
                             const double* upper, const double* x, double threshold,
                             int32_t* added, int32_t room, double* row_rhs, double* dscratch,
                             int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len) {
  if (state == nullptr || nnz < 2) return 0;
  OneBin o{state, nnz, cols, coefs, sign, out, lower, upper, x, threshold, added, room, row_rhs};
  const double tau = state->feas_tol;
  const double eps = threshold;

  // 1. The binary y: the one nearest its unfavourable value.
  for (int32_t i = 0; i < nnz; ++i) {
    const int32_t j = cols[i];
    if (!is_binary(state, j, lower, upper)) continue;
    const double ci = o.c(i);
    const double d = ci > 0.0 ? 1.0 - x[j] : x[j];
    if (std::fabs(d) >= kFarBinary) continue;
    const double dist = std::fabs(d);
    if (o.y < 0 || dist < kCloserBy * o.d ||
        (std::fabs(dist - o.d) < kDistanceClose && std::fabs(ci) > std::fabs(o.cy))) {
      o.y = i;
      o.cy = ci;
      o.d = dist;
    }
  }
  if (o.y < 0) return 0;
  const double cy = o.cy, d = o.d, acy = std::fabs(cy);

  // 2. Residuals over the other columns.
  double least = 0.0, V = 0.0, M = 0.0;
  int32_t n_unbounded_up_neg = 0, n_infinite_range = 0, u_pos = -1;
  for (int32_t i = 0; i < nnz; ++i) {
    if (i == o.y) continue;
    const int32_t j = cols[i];
    const double ck = o.c(i), l = lower[j], u = upper[j];
    if (l <= -BB_INF_SUMS) return 0;
    if (std::fabs(ck) * std::fabs(l) > kLargestTerm) return 0;
    if (u < BB_INF_SUMS && std::fabs(ck) * std::fabs(u) > kLargestTerm) return 0;
    least += (ck >= 0.0 || u >= BB_INF_SUMS) ? ck * l : ck * u;
    if (ck < 0.0 && u >= BB_INF_SUMS) {
      ++n_unbounded_up_neg;
      u_pos = i;
      V += -ck * (x[j] - l);
    }
    const double r = u - l;
    if (r > BB_INF_SUMS) ++n_infinite_range;
    else M = std::fmax(M, std::fabs(ck) * r);
  }
  const double beta = sign * rhs;
  const double R0 = beta - (cy > 0.0 ? cy : 0.0) - least;
  double R1 = R0 + acy;
  const double below_cy = acy - tau * (acy + 1.0);
  auto g_of = [&](int32_t i) {
    const int32_t j = cols[i];
    return o.c(i) >= 0.0 ? upper[j] - x[j] : x[j] - lower[j];
  };
  auto pair_violation = [&](int32_t i, double F) {
    return F * (1.0 - d) - std::fabs(o.c(i)) * g_of(i);
  };

  bool any = false;
  if (n_unbounded_up_neg == 0) {
    // 4. Form one: every column that alone could take more than R0.
    if (n_infinite_range == 0 && tau + eps + R0 < M) {
      for (int32_t i = 0; i < nnz; ++i) {
        if (i == o.y) continue;
        const double ar = std::fabs(o.c(i)) * o.range(i);
        if (!(ar > R0)) continue;
        const double F = ar - R0;
        if (!(pair_violation(i, F) > eps)) continue;
        if (o.file_pair(i, F) != 1) return any ? 1 : 0;
        any = true;
      }
      if (any) return 1;
    }
    // 5. Form two: columns between R0 and R1 that stand far from giving way.
    for (int32_t i = 0; i < nnz; ++i) {
      if (i == o.y) continue;
      const double a = std::fabs(o.c(i));
      if (!(a > 0.0)) continue;
      const double ar = a * o.range(i);
      if (!(R0 + tau * (acy + 1.0) < ar && ar <= R1)) continue;
      const double F = ar - R0;
      if (!(g_of(i) < (1.0 - d) * F / a - eps)) continue;
      if (!(pair_violation(i, F) > eps)) continue;
      if (o.file_pair(i, F) != 1) break;
      any = true;
    }
    if (any) return 1;
    // 6. Form three: a group of columns that lower the row must make room.
    int32_t* J = iscratch;
    const bool listing = dscratch_len > nnz && iscratch_len > 2 * nnz;
    int32_t nJ = 0, nList = 0;
    int32_t* list = iscratch + nnz;
    double* key = dscratch;  // by row position
    double sumJ = 0.0;
    if (iscratch_len < nnz) return 0;
    for (int32_t i = 0; i < nnz; ++i) {
      if (i == o.y) continue;
      const double ck = o.c(i), a = std::fabs(ck);
      if (!(ck < 0.0 && a > kTinyCoef)) continue;
      const int32_t j = cols[i];
      const double ar = a * o.range(i);
      if (std::fabs(x[j] - lower[j]) < tau && ar <= R1) {
        J[nJ++] = i;
        R1 -= ar;
        sumJ += a * (x[j] - lower[j]);
      } else if (listing) {
        key[i] = a * (x[j] - lower[j]);
        list[nList++] = i;
      }
    }
    if (nList > 0 && R1 > 0.0 && R1 >= below_cy) {
      cut_heap_sort_by_value(nList, list, key);
      for (int32_t t = 0; t < nList; ++t) {
        const int32_t i = list[t];
        const double a = std::fabs(o.c(i));
        const double ar = a * o.range(i);
        if (!(ar <= R1)) continue;
        J[nJ++] = i;
        R1 -= ar;
        sumJ += a * (x[cols[i]] - lower[cols[i]]);
        if (R1 < below_cy && (1.0 - d) * (acy - R1) - sumJ > eps) break;
      }
    }
    const double K = acy - R1;
    if (nJ > 0 && R1 >= 0.0 && R1 < below_cy && (1.0 - d) * K - sumJ > eps)
      return o.file_group(J, nJ, K) == 1 ? 1 : 0;
    return 0;
  }

  // 7, 8. Columns that lower the row without limit must make room together.
  const double K = acy - R1;
  if (!(R1 >= 0.0 && R1 < below_cy)) return 0;
  if (n_unbounded_up_neg == 1) {
    const int32_t i = u_pos, t = cols[i];
    const double a = std::fabs(o.c(i));
    if (!(a > kTinyCoef) || !(x[t] - lower[t] < (1.0 - d) * K / a - eps)) return 0;
    const int32_t jy = cols[o.y];
    double r = -a * lower[t];
    double vy = K;
    if (cy <= 0.0) {
      vy = -K;
      r -= K;
    }
    const int32_t index[2] = {t < jy ? t : jy, t < jy ? jy : t};
    const double value[2] = {t < jy ? -a : vy, t < jy ? vy : -a};
    return o.file(2, index, value, r) == 1 ? 1 : 0;
  }
  if (!(V < (1.0 - d) * K - eps)) return 0;
  if (iscratch_len < nnz) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < nnz; ++i) {
    if (i == o.y) continue;
    const double ck = o.c(i);
    if (!(ck < 0.0 && upper[cols[i]] >= BB_INF_SUMS)) continue;
    if (std::fabs(ck) < kTinyCoef) return 0;
    iscratch[count++] = i;
  }
  return o.file_group(iscratch, count, K) == 1 ? 1 : 0;
}
