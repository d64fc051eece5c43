// Simplification of a path aggregate.
//
// Read in the direction's terms c_j = dir * coef_j, beta = dir * rhs, the
// aggregate is sum c_j x_j <= beta. The room D is beta less the largest
// activity the entries can reach: c_j l_j for c_j < 0, c_j u_j for c_j > 0
// (a slack contributes c S, S its range, when c > 0 and nothing otherwise).
// Dropping a term c_j x_j with c_j > 0 weakens the row by at most
// c_j (x_j - l_j) >= 0, so c_j l_j goes to the right-hand side; the room
// grows by the term's width.
//
// Tightening an integer column k at its lower side (c_k < 0, y = x_k - l_k
// a nonnegative integer): with D < 0 the row at y >= 1 already holds at
// every point of the box once c_k <= D, so c_k may rise to D; the new row is
// the old one at y = 0 and holds everywhere at y >= 1. At the upper side
// (c_k > 0, z = u_k - x_k) the same argument on the term -c_k z gives
// c_k' = -D when -c_k < D: the room of the complemented row is D as well,
// since column k already stands at its upper bound in it.
// Both changes leave D as it was (the right-hand side moves by the change
// times the bound the column is measured from), so the columns are tightened
// one after the other against the same room.
#include "bnb/cuts/divbandb_simplify_aggregate.h"

#include <cmath>

#include "bnb/cuts/divbandb_aggregate_columns.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kHuge = 1e8;       // widths and rooms beyond are unusable
constexpr double kMinChange = 1e-4; // a tightening must move c by this times (|c| + 1)

double slack_range(const BnbState* s, int32_t r) {
  return s->row_slack_range != nullptr ? s->row_slack_range[r] : 1e30;
}
double slack_value(const double* slacks, int32_t r) {
  return slacks != nullptr ? std::fabs(slacks[r]) : 0.0;
}

}  // namespace

int32_t divbandb_simplify_aggregate(const BnbState* s, const double* lower, const double* upper,
                                    const double* x, const double* slacks, int32_t dir,
                                    int32_t nnz, const int32_t* index, double* coef, double* rhs,
                                    int32_t* pos_map, int32_t* dropped, int32_t mode, double tol) {
  if (dropped != nullptr) *dropped = 0;
  if (s == nullptr || nnz <= 0 || index == nullptr || coef == nullptr || rhs == nullptr ||
      (mode != SIMPLIFY_ALL && mode != SIMPLIFY_AT_LOWER))
    return 0;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  const double zeta = s->zero_tol, tau = s->cuts.tol;
  const double sg = dir < 0 ? -1.0 : 1.0;
  auto may_drop_column = [&](int32_t j) {
    return mode == SIMPLIFY_ALL || (x != nullptr && x[j] - lower[j] <= tol);
  };
  auto may_drop_slack = [&](int32_t r) {
    return mode == SIMPLIFY_ALL || slack_value(slacks, r) < tol;
  };
  auto droppable_column = [&](int32_t j, double c) {
    return c > 0.0 && !divbandb_agg::is_integer(s, j) && lower[j] != upper[j] &&
           lower[j] >= 0.0 && lower[j] < BB_INF_SUMS;
  };

  // 1. Whether the room can be measured at all; nothing changes before.
  bool room_finite = true;
  for (int32_t i = 0; i < nnz; ++i) {
    const double c = sg * coef[i];
    if (!(std::fabs(c) > zeta)) continue;
    const int32_t j = index[i];
    if (j >= n) {
      if (j >= n + m) return 0;
      if (c > 0.0 && !(slack_range(s, j - n) < kHuge) && !may_drop_slack(j - n)) return 0;
      continue;
    }
    const double l = lower[j], u = upper[j];
    if (l == u) continue;
    if (c > 0.0) {
      if (u < BB_INF_SUMS) continue;
      if (droppable_column(j, c) && may_drop_column(j)) continue;
      return 0;
    }
    if (l <= -BB_INF_SUMS) room_finite = false;  // the term rises without bound
  }

  // The room, with the unbounded droppable entries dropped.
  int32_t drops = 0, tightened = 0;
  double beta = sg * *rhs;
  double room = beta;
  auto drop = [&](int32_t i, double c, double at) {
    beta -= c * at;
    coef[i] = 0.0;
    if (pos_map != nullptr && index[i] < n) pos_map[index[i]] = -1;
    ++drops;
  };
  for (int32_t i = 0; i < nnz; ++i) {
    const double c = sg * coef[i];
    if (!(std::fabs(c) > zeta)) continue;
    const int32_t j = index[i];
    if (j >= n) {
      if (c <= 0.0) continue;
      const double S = slack_range(s, j - n);
      if (S < kHuge) {
        room -= c * S;
      } else {
        drop(i, c, 0.0);
      }
      continue;
    }
    const double l = lower[j], u = upper[j];
    if (l == u || c < 0.0) {
      if (l > -BB_INF_SUMS) room -= c * l;
      continue;
    }
    if (u >= BB_INF_SUMS) {
      // Droppable (checked above): the right-hand side moves, nothing stays.
      room -= c * l;
      drop(i, c, l);
      continue;
    }
    room -= c * u;
  }

  // 2. Continuous columns of bounded width against the row.
  for (int32_t i = 0; i < nnz; ++i) {
    const double c = sg * coef[i];
    if (!(std::fabs(c) > zeta)) continue;
    const int32_t j = index[i];
    if (j >= n || !droppable_column(j, c) || !may_drop_column(j)) continue;
    const double w = upper[j] - lower[j];
    if (!(std::fabs(w * c) < kHuge)) continue;
    drop(i, c, lower[j]);
    room += c * w;
  }

  // 3. Integer coefficients against the room.
  auto pulled = [&](double c, double R) {
    // The coefficient c < 0 pulled up to R, or c when it may not move.
    if (!(c < R && R <= 0.0 && R > -kHuge)) return c;
    if (R > -zeta) return 0.0;
    if (R > -tau) return c;
    return R;
  };
  if (room_finite) {
    for (int32_t i = 0; i < nnz; ++i) {
      const int32_t j = index[i];
      double c = sg * coef[i];
      if (j >= n || !(std::fabs(c) > zeta) || !divbandb_agg::is_integer(s, j)) continue;
      const double l = lower[j], u = upper[j];
      if (l == u || !(l > -BB_INF_SUMS)) continue;
      const double a0 = std::fabs(c);
      if (c < 0.0 && l == std::floor(l)) {
        const double cn = pulled(c, room);
        if (std::fabs(cn - c) > kMinChange * (a0 + 1.0)) {
          beta += (cn - c) * l;
          c = cn;
          ++tightened;
        }
      }
      if (c > 0.0 && u < BB_INF_SUMS && u == std::floor(u)) {
        const double cn = -pulled(-c, room);
        if (std::fabs(cn - c) > kMinChange * (a0 + 1.0)) {
          beta += (cn - c) * u;
          c = cn;
          ++tightened;
        }
      }
      coef[i] = sg * c;
    }
  }
  *rhs = sg * beta;
  if (dropped != nullptr) *dropped = drops;
  return drops + tightened;
}
