// Consequences of one probe: the conflict-graph implications of the probed
// column, then each of its rows by the row's structure class: set-packing
// rows fix the other members, variable-upper-bound rows force their members
// to zero, knapsack rows fix 0-1 members and general rows tighten their
// columns from the activity sums. Only working bounds change (integer bounds
// and the continuous copies), always with their activity sums, so that the
// probing pass undoes everything from its saved copies.
#include <cmath>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Coefficients at or below this magnitude imply nothing.
constexpr double kTinyCoef = 1e-8;
// Terms of this size are not taken back out of stored sums.
constexpr double kHugeTerm = 1e8;

struct Prop {
  BnbState* s;
  double* lo_copy;
  double* up_copy;
  const double* lo;
  const double* up;
  int32_t* il;
  int32_t* iu;
  const int32_t* c2i;
  double tol_i;
  double tol_z;
  double eps;
  int32_t count = 0;

  void fresh(int32_t i) {
    if (s->lp.row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row_from_model(s->model, &s->lp, lo, up, c2i, il, iu, i);
  }
  void set_ilo(int32_t c, int32_t k, int32_t v) {
    bblpdata_change_int_lower(&s->lp, c, il[k], v);
    il[k] = v;
  }
  void set_iup(int32_t c, int32_t k, int32_t v) {
    bblpdata_change_int_upper(&s->lp, c, iu[k], v);
    iu[k] = v;
  }
  bool lo_finite(int32_t c) const {
    const int32_t k = c2i[c];
    return k >= 0 ? il[k] >= BB_INT_LO_FINITE : lo_copy[c] > -BB_INF_SUMS;
  }
  bool up_finite(int32_t c) const {
    const int32_t k = c2i[c];
    return k >= 0 ? iu[k] < BB_INT_UP_INFINITE : up_copy[c] < BB_INF_SUMS;
  }
  double lo_of(int32_t c) const {
    const int32_t k = c2i[c];
    return k >= 0 ? static_cast<double>(il[k]) : lo_copy[c];
  }
  double up_of(int32_t c) const {
    const int32_t k = c2i[c];
    return k >= 0 ? static_cast<double>(iu[k]) : up_copy[c];
  }

  // Set-packing rows: the other members go to the side the row leaves them.
  int packing(int32_t i, int32_t j, double aj, int32_t lv, int32_t uv) {
    const uint8_t code = s->lp.row_type[i];
    const int32_t v = (s->lp.row_sense[i] == BB_SENSE_G || code == RC_GUB_REV) ? -1 : 1;
    const bool w = code == RC_PLANTLOC && std::fabs(aj) < 1.5;
    // Only a fixed probe column decides the row.
    if (lv != uv) return 0;
    if (!((lv == 1 && v * aj > 0) || (lv == 0 && v * aj < 0))) return 0;
    const LMatrix* R = s->lp.row_matrix;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t c = bb_entry_column(R->index[q]);
      const double ac = R->value[q];
      const int32_t kc = c2i[c];
      if (c == j || kc < 0) continue;
      if (w && std::fabs(ac) <= 1.5) continue;
      const int32_t lc = il[kc], uc = iu[kc];
      if (lc != uc) {
        // Members of a packing row are 0-1 columns; anything else is left.
        if (lc != 0 || uc != 1) continue;
        const int32_t target = v * ac >= 0 ? lc : uc;
        if (lc != target) set_ilo(c, kc, target);
        if (uc != target) set_iup(c, kc, target);
        ++count;
        int32_t st = 0;
        bandb_apply_implications(s, c, nullptr, 0, &st);
        if (st < 0) return -1;
        count += st + 1;
      } else if (s->col_lower[c] != s->col_upper[c]) {
        if ((lc == 0 && v * ac < 0) || (lc == 1 && v * ac > 0)) return -1;
      }
    }
    return 0;
  }

  // Variable-upper-bound rows: with the switch off, every member is zero.
  // The row is read as it stands: the probed column must be the switch,
  // that is, at its probe value it leaves nothing for the other members,
  // each of which only adds to the row and cannot go below zero.
  int vub(int32_t i, int32_t j, double aj, int32_t lv, int32_t uv) {
    if (lo_copy == nullptr) return 0;
    if (s->col_lower[j] != 0.0 || s->col_upper[j] != 1.0) return 0;
    const int32_t sense = s->lp.row_sense[i];
    const double a = aj * sense;
    if (!((a > 0 && lv == 1) || (a < 0 && uv == 0))) return 0;
    const LMatrix* R = s->lp.row_matrix;
    const double b = s->model->rhs != nullptr ? s->model->rhs[i] : 0.0;
    const double rest = sense * b - a * lv;
    if (rest > eps) return 0;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t c = bb_entry_column(R->index[q]);
      if (c != j && (R->value[q] * sense <= 0 || lo_of(c) < 0)) return 0;
    }
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t c = bb_entry_column(R->index[q]);
      if (c == j) continue;
      const int32_t kc = c2i[c];
      // A member held above zero leaves the row no room.
      const bool over = R->value[q] * sense * lo_of(c) > rest + eps;
      if (kc >= 0) {
        if (il[kc] > 0) {
          if (over) return -1;
          continue;
        }
        if (iu[kc] == 0) continue;
        set_iup(c, kc, 0);
        ++count;
      } else {
        const double l = lo_copy[c], u = up_copy[c];
        if (l != u && l == 0.0) {
          bblpdata_change_upper(&s->lp, c, u, 0.0);
          up_copy[c] = 0.0;
          ++count;
        } else if (l > eps && over) {
          return -1;
        }
      }
    }
    return 0;
  }

  // Knapsack rows: a 0-1 member that no longer fits (or must stay) is fixed.
  int knapsack(int32_t i, int32_t j, double aj, int32_t lv, int32_t uv) {
    const int32_t sense = s->lp.row_sense[i];
    const double a = aj * sense;
    if (sense != BB_SENSE_E && !((a > 0 && lv == 1) || (a < 0 && uv == 0))) return 0;
    const LMatrix* R = s->lp.row_matrix;
    BbLpData& L = s->lp;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t c = bb_entry_column(R->index[q]);
      const double ac = R->value[q];
      const int32_t kc = c2i[c];
      if (c == j || kc < 0 || std::fabs(ac) <= kTinyCoef) continue;
      // The rule reads a member as a 0-1 column; others are left.
      if (il[kc] != 0 || iu[kc] != 1) continue;
      if (sense == BB_SENSE_L || sense == BB_SENSE_E) {
        fresh(i);
        if (L.min_finite[i] == L.row_nnz[i]) {
          const double Rm = L.rhs_minus_min[i];
          if (ac > 0) {
            const double t = Rm / ac;
            if (t < 1 - tol_i) {
              if (t < -tol_i) return -1;
              set_iup(c, kc, 0);
              ++count;
            }
          } else {
            const double t = (Rm + ac) / ac;
            if (t > tol_i) {
              if (t > 1 + tol_i) return -1;
              set_ilo(c, kc, 1);
              ++count;
            }
          }
        }
      }
      if ((sense == BB_SENSE_G || sense == BB_SENSE_E) && il[kc] != iu[kc]) {
        fresh(i);
        if (L.max_finite[i] == L.row_nnz[i]) {
          const double Rx = L.rhs_minus_max[i];
          if (ac > 0) {
            const double t = (Rx + ac) / ac;
            if (t > tol_i) {
              if (t > 1 + tol_i) return -1;
              set_ilo(c, kc, 1);
              ++count;
            }
          } else {
            const double t = Rx / ac;
            if (t < 1 - tol_i) {
              if (t < -tol_i) return -1;
              set_iup(c, kc, 0);
              ++count;
            }
          }
        }
      }
    }
    return 0;
  }

  // An integer column's upper bound from t (a_c x_c <= a_c t).
  int int_upper_from(int32_t c, int32_t kc, double t) {
    const double lc = il[kc], uc = iu[kc];
    if (iu[kc] < BB_INT_UP_INFINITE && t >= uc - tol_i) return 0;
    if (il[kc] >= BB_INT_LO_FINITE && t < lc - tol_i) return -1;
    const double f = std::floor(t);
    const double u = t + tol_i > f + 1 ? f + 1 : f;
    // Beyond the integer range the bound stays as it is.
    if (!(u < BB_INT_UP_INFINITE && u >= BB_INT_LO_FINITE)) return 0;
    const int32_t ui = static_cast<int32_t>(u);
    if (ui < iu[kc]) {
      set_iup(c, kc, ui);
      ++count;
      if (ui < il[kc]) return -1;
    }
    return 0;
  }
  int int_lower_from(int32_t c, int32_t kc, double t) {
    const double lc = il[kc], uc = iu[kc];
    if (il[kc] >= BB_INT_LO_FINITE && t <= lc + tol_i) return 0;
    if (iu[kc] < BB_INT_UP_INFINITE && t > uc + tol_i) return -1;
    const double f = std::floor(t);
    const double l = t - tol_i > f ? f + 1 : f;
    if (!(l < BB_INT_UP_INFINITE && l >= BB_INT_LO_FINITE)) return 0;
    const int32_t li = static_cast<int32_t>(l);
    if (li > il[kc]) {
      set_ilo(c, kc, li);
      ++count;
      if (li > iu[kc]) return -1;
    }
    return 0;
  }
  int cont_upper_from(int32_t c, double t, bool snap) {
    const double l = lo_copy[c], u = up_copy[c];
    if (t >= u - tol_z || t >= BB_INF_SUMS) return 0;
    if (snap && t >= l - tol_z) t = std::fabs(t - l) < s->zero_tol ? l : std::max(t, l);
    bblpdata_change_upper(&s->lp, c, u, t);
    up_copy[c] = t;
    ++count;
    return t < l - eps ? -1 : 0;
  }
  int cont_lower_from(int32_t c, double t) {
    const double l = lo_copy[c], u = up_copy[c];
    if (t <= l + tol_z || t <= -BB_INF_SUMS) return 0;
    bblpdata_change_lower(&s->lp, c, l, t);
    lo_copy[c] = t;
    ++count;
    return u < t - eps ? -1 : 0;
  }

  // The row's right-hand side less the other terms' least (min_side) or
  // largest activity, summed afresh: taking a huge own term back out of the
  // stored sums would lose the other terms to rounding.
  double residual_afresh(int32_t i, int32_t c, bool min_side) const {
    const LMatrix* R = s->lp.row_matrix;
    double r = s->model->rhs != nullptr ? s->model->rhs[i] : 0.0;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t e = bb_entry_column(R->index[q]);
      if (e == c) continue;
      const double a = R->value[q];
      const bool at_lower = (a > 0) == min_side;
      r -= a * (at_lower ? lo_of(e) : up_of(e));
    }
    return r;
  }

  // The bound one side of row i gives column c (coefficient ac, integer
  // index kc or -1) when every other term is finite on that side: the
  // upper side (min_side) from the least activity of the rest, the lower
  // side from the largest. 0, or -1 when the bounds cross.
  int side_bound(int32_t i, int32_t c, int32_t kc, double ac, bool min_side) {
    const BbLpData& L = s->lp;
    fresh(i);
    // Whether c's own term in that activity sits at c's lower bound.
    const bool at_lower = (ac > 0) == min_side;
    const bool fin = at_lower ? lo_finite(c) : up_finite(c);
    const double own = fin ? ac * (at_lower ? lo_of(c) : up_of(c)) : 0.0;
    const int32_t finite = min_side ? L.min_finite[i] : L.max_finite[i];
    if (finite - (fin ? 1 : 0) != L.row_nnz[i] - 1) return 0;
    const double rest = min_side ? L.rhs_minus_min[i] : L.rhs_minus_max[i];
    const double res = std::fabs(own) < kHugeTerm && std::fabs(rest) < kHugeTerm
                           ? rest + own
                           : residual_afresh(i, c, min_side);
    const double t = res / ac;
    if (kc >= 0) return at_lower ? int_upper_from(c, kc, t) : int_lower_from(c, kc, t);
    return at_lower ? cont_upper_from(c, t, min_side) : cont_lower_from(c, t);
  }

  // General rows: each free column bounded by the rest of the row.
  int general(int32_t i, int32_t j, double aj, int32_t lv, int32_t uv) {
    const int32_t sense = s->lp.row_sense[i];
    const double a = aj * sense;
    if (sense != BB_SENSE_E &&
        !((a > 0 && lv > s->col_lower[j]) || (a < 0 && uv < s->col_upper[j])))
      return 0;
    const LMatrix* R = s->lp.row_matrix;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
      const int32_t c = bb_entry_column(R->index[q]);
      const double ac = R->value[q];
      if (std::fabs(ac) <= kTinyCoef) continue;
      const int32_t kc = c2i[c];
      if (kc >= 0) {
        if (il[kc] == iu[kc]) continue;
      } else {
        if (lo_copy == nullptr || lo_copy[c] == up_copy[c]) continue;
      }
      if (sense == BB_SENSE_L || sense == BB_SENSE_E) {
        if (side_bound(i, c, kc, ac, true) < 0) return -1;
      }
      if (sense == BB_SENSE_G || sense == BB_SENSE_E) {
        if (kc >= 0 ? il[kc] == iu[kc] : lo_copy[c] == up_copy[c]) continue;
        if (side_bound(i, c, kc, ac, false) < 0) return -1;
      }
    }
    return 0;
  }
};

}  // namespace

int bandb_probe_propagate(int32_t j, BnbState* state, int32_t* /*queue*/, double* lo_copy,
                          double* up_copy, const double* lo, const double* up) {
  BnbState* s = state;
  if (s->col_lower[j] == s->col_upper[j]) return 0;
  const int32_t k = s->ip.col_to_int[j];
  if (k < 0) return 0;
  Prop p{s, lo_copy, up_copy, lo, up, s->ip.int_lower, s->ip.int_upper, s->ip.col_to_int,
         std::max(s->int_tol, 1e-5), std::max(s->feas_tol, 1e-5), s->feas_tol};
  const int32_t lv = p.il[k], uv = p.iu[k];
  int32_t st = 0;
  bandb_apply_implications(s, j, nullptr, 0, &st);
  if (st < 0) return -1;
  p.count = st;
  const QuorvModel* m = s->model;
  const LMatrix* R = s->lp.row_matrix;
  if (R == nullptr) return p.count;
  const int32_t begin = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - begin;
  for (int32_t q = begin; q < begin + len; ++q) {
    const int32_t i = m->rowIndex[q];
    const double aj = m->aValues[q];
    if (i < 0 || i >= s->lp.nrows || i >= R->nvec) continue;
    if ((s->lp.row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) ||
        s->lp.row_sense[i] == BB_SENSE_FREE)
      continue;
    int r = 0;
    switch (s->lp.row_type[i]) {
      case RC_GUB: case RC_PLANTLOC: case RC_GUB_REV:
        r = p.packing(i, j, aj, lv, uv);
        break;
      case RC_DISAGG: case RC_DISAGG_EXACT: case RC_DISAGG_LOOSE:
        r = p.vub(i, j, aj, lv, uv);
        break;
      case RC_KNAP: case RC_KNAP_ONE:
        r = p.knapsack(i, j, aj, lv, uv);
        break;
      case RC_MIXED_BIN: case RC_MIXED: case RC_SWITCH: case RC_INT_CONT:
      case RC_BIN_MIN_TIGHT: case RC_BIN_MAX_TIGHT: case RC_GKNAP:
        r = p.general(i, j, aj, lv, uv);
        break;
      default:
        break;
    }
    if (r < 0) return -1;
  }
  return p.count;
}
