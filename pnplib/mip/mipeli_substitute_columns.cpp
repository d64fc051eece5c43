// Substitution of columns through link rows. Every pending link row
// c*x_a - x_b = rhs replaces x_b by c*x_a - rhs in the rows, the objective
// and its constant; the undo record lets postsolve compute x_b back from
// x_a. A link is used only when b's finite bounds follow from a's, so
// dropping b loses nothing. A column takes part in one link per sweep:
// chains (b by a, a by z) resolve over successive sweeps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mipeli.h"
#include "pnplib/mip/mipeli_state.h"

namespace {

constexpr double kLarge = 1e8;

// Link row states in row_sense behind the live rows.
constexpr int32_t kPending = 0;
constexpr int32_t kHandled = -1;
constexpr int32_t kDropped = 1;

struct Ctx {
  MipPresolveWork* w;
  BbLpData* lp;
  BbIpData* ip;
  double* lower;
  double* upper;
  int32_t* nrows;
  const MipParamBlock* mip;
};

int32_t int_index(const Ctx& x, int32_t j) {
  return x.ip != nullptr && x.ip->col_to_int != nullptr ? x.ip->col_to_int[j] : -1;
}

// Finiteness of a column's bounds in the rows' activity sums; an integer
// column's integer bounds count too.
void bound_flags(const Ctx& x, int32_t j, int* lf, int* uf) {
  const int32_t k = int_index(x, j);
  *lf = x.lower[j] > -BB_INF_SUMS && (k < 0 || x.ip->int_lower[k] >= BB_INT_LO_INFINITE);
  *uf = x.upper[j] < BB_INF_SUMS && (k < 0 || x.ip->int_upper[k] <= BB_INT_UP_INFINITE);
}

bool large_bound(const Ctx& x, int32_t j) {
  int lf = 0, uf = 0;
  bound_flags(x, j, &lf, &uf);
  return (lf && std::fabs(x.lower[j]) > kLarge) || (uf && std::fabs(x.upper[j]) > kLarge);
}

bool is_nonlinear_column(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR) != 0;
}

// b may leave only when nothing but its linear entries carries it.
bool has_nonlinear_row(const Ctx& x, int32_t b) {
  const LMatrix* cm = x.lp->col_matrix;
  for (int32_t p = cm->start[b]; p < cm->start[b + 1]; ++p)
    if (cm->value[p] != 0.0 && (x.lp->row_flags[cm->index[p]] & BB_ROW_NONLINEAR)) return true;
  return false;
}

// Whether every finite bound of b follows from a's bounds through
// x_b = c*x_a - rhs, that is x_a = (x_b + rhs)/c. A bound of b of any size
// that a's bounds do not imply would be lost with b, so the link is refused
// then (also beyond 1e8, where a bound is easily taken for a huge value).
bool bounds_implied(const Ctx& x, int32_t a, int32_t b, double c, double rhs) {
  int lfb = 0, ufb = 0;
  bound_flags(x, b, &lfb, &ufb);
  bool has_lo = false, has_up = false;
  double lo = 0.0, up = 0.0;
  if (c > 0) {
    if (lfb) has_lo = true, lo = (x.lower[b] + rhs) / c;
    if (ufb) has_up = true, up = (x.upper[b] + rhs) / c;
  } else {
    if (ufb) has_lo = true, lo = (x.upper[b] + rhs) / c;
    if (lfb) has_up = true, up = (x.lower[b] + rhs) / c;
  }
  const int32_t ka = int_index(x, a);
  const double itol = x.mip->intTol;
  if (has_lo) {
    if (ka >= 0) {
      const int32_t il = x.ip->int_lower[ka];
      if (il < BB_INT_LO_INFINITE || std::ceil(lo - itol) > static_cast<double>(il)) return false;
    } else {
      const double la = x.lower[a];
      if (la <= -BB_INF_SUMS || lo > la + 1e-12 * (1.0 + std::fabs(la))) return false;
    }
  }
  if (has_up) {
    if (ka >= 0) {
      const int32_t iu = x.ip->int_upper[ka];
      if (iu > BB_INT_UP_INFINITE || std::floor(up + itol) < static_cast<double>(iu)) return false;
    } else {
      const double ua = x.upper[a];
      if (ua >= BB_INF_SUMS || up < ua - 1e-12 * (1.0 + std::fabs(ua))) return false;
    }
  }
  return true;
}

}  // namespace

int mipeli_write_link_row(BbLpData* lp, double* row_rhs, int32_t k, int32_t a, double c,
                          int32_t b, double rhs) {
  LMatrix* rm = lp->row_matrix;
  const int32_t m = lp->nrows;
  if (rm == nullptr || k < 0 || m + k + 1 > rm->vec_cap || m + k + 1 > lp->row_cap) return 0;
  const int32_t s = rm->start[m + k];
  if (rm->nnz_cap - s <= 2) return 0;
  rm->index[s] = a;
  rm->value[s] = c;
  rm->index[s + 1] = b;
  rm->value[s + 1] = -1.0;
  rm->start[m + k + 1] = s + 2;
  row_rhs[m + k] = rhs;
  lp->row_sense[m + k] = kPending;
  return 1;
}

int mipeli_substitute_columns(MipPresolveWork* work, BbLpData* lp, BbIpData* ip, double* col_lower,
                              double* col_upper, double* cost, double* row_rhs, int32_t* col_nrows,
                              int32_t* int_scratch, double* dbl_scratch, const MipParamBlock* mip,
                              PresolveRecord* record, PresolveCounts* counts, int32_t count) {
  if (count <= 0) return MIPELI_NOTHING_SUBSTITUTED;
  const Ctx x{work, lp, ip, col_lower, col_upper, col_nrows, mip};
  LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const int32_t n = cm->nvec, m = lp->nrows;
  const double ztol = mip->zeroTol;
  int32_t* stamp = int_scratch;
  int32_t* extra = int_scratch + n;
  int32_t* done = int_scratch + 2 * n;
  // Double scratch: a's values by row, then a's row list and a position map
  // (m ints each) in the space of the second m doubles.
  double* aval = dbl_scratch;
  int32_t* alist = reinterpret_cast<int32_t*>(dbl_scratch + m);
  int32_t* apos = alist + m;
  std::fill(stamp, stamp + 2 * n, 0);
  std::fill(apos, apos + m, 0);

  int result = MIPELI_NOTHING_SUBSTITUTED;
  for (int32_t sweep = 0;; ++sweep) {
    const int32_t mark = sweep + 2;
    int32_t pending = 0, ndone = 0, new_entries = 0;
    int32_t room = cm->nnz_cap - cm->start[n];
    for (int32_t k = 0; k < count; ++k) {
      if (lp->row_sense[m + k] != kPending) continue;
      const int32_t s = rm->start[m + k];
      const int32_t a = rm->index[s], b = rm->index[s + 1];
      const double c = rm->value[s], rhs = row_rhs[m + k];
      if (a < 0 || a >= n || b < 0 || b >= n || col_nrows[a] < 1 || col_nrows[b] < 1) {
        lp->row_sense[m + k] = kDropped;
        continue;
      }
      if (stamp[a] == mark || stamp[b] == mark) {
        ++pending;
        continue;
      }
      stamp[a] = stamp[b] = mark;
      lp->row_sense[m + k] = kHandled;
      // Refusals: no relation, a column equal to itself, an integer column
      // that the substitution would not keep integral, nonlinear data.
      if (c == 0.0 || !std::isfinite(c) || a == b) continue;
      const int32_t ka = int_index(x, a), kb = int_index(x, b);
      if (kb >= 0 && (ka < 0 || c != std::nearbyint(c) || rhs != std::nearbyint(rhs))) continue;
      if (is_nonlinear_column(lp, b) || has_nonlinear_row(x, b)) continue;
      if (!bounds_implied(x, a, b, c, rhs)) continue;
      if (cm->start[b + 1] - cm->start[b] >= room) continue;

      // The undo record: x_b = c*x_a - rhs.
      const int32_t link_index[2] = {a, b};
      const double link_value[2] = {c, -1.0};
      const SparseVec link{2, link_index, link_value};
      if (mippresl_push_eliminated_row(work, record, col_lower, col_upper, rhs, &link, b, -1.0) ==
          0)
        return MIPELI_SUBSTITUTION_NO_MEMORY;

      // a's live entries by row.
      int32_t na = 0;
      for (int32_t p = cm->start[a]; p < cm->start[a + 1]; ++p) {
        const int32_t i = cm->index[p];
        if (cm->value[p] == 0.0 || (lp->row_flags[i] & BB_ROW_DROPPED) || apos[i] != 0) continue;
        alist[na] = i;
        aval[i] = cm->value[p];
        apos[i] = p + 1;
        ++na;
      }
      int lfa = 0, ufa = 0, lfb = 0, ufb = 0;
      bound_flags(x, a, &lfa, &ufa);
      bound_flags(x, b, &lfb, &ufb);
      const bool large = large_bound(x, a) || large_bound(x, b);
      for (int32_t p = cm->start[b]; p < cm->start[b + 1]; ++p) {
        const int32_t i = cm->index[p];
        const double e = cm->value[p];
        if (e == 0.0 || (lp->row_flags[i] & BB_ROW_DROPPED)) continue;
        mippresl_remove_activity_term(lp, i, e, col_lower[b], col_upper[b], lfb, ufb);
        row_rhs[i] += e * rhs;
        lp->rhs_minus_max[i] += e * rhs;
        lp->rhs_minus_min[i] += e * rhs;
        lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_INTEGRAL);
        if (large) mipeli_mark_stale(lp, i);
        lp->row_type[i] = RC_MIXED;
        const double t = c * e;
        if (apos[i] == 0) {
          if (std::fabs(t) > ztol) {
            // The entry moves to a when the sweep ends.
            ++extra[a];
            ++new_entries;
            ++counts->nonzeros;
            --room;
            mippresl_add_activity_term(lp, i, t, col_lower[a], col_upper[a], lfa, ufa);
            continue;
          }
        } else {
          const double old = aval[i];
          double now = old + t;
          if (std::fabs(now) < ztol) {
            now = 0.0;
            --col_nrows[a];
            --counts->nonzeros;
            ++room;
          }
          aval[i] = now;
          cm->value[apos[i] - 1] = now;
          mippresl_update_activity_bounds(lp, i, old, now, col_lower[a], col_upper[a], lfa, ufa);
        }
        cm->value[p] = 0.0;
        --col_nrows[b];
        --counts->nonzeros;
      }
      for (int32_t q = 0; q < na; ++q) apos[alist[q]] = 0;

      // Objective: c_b x_b = c*c_b x_a - rhs*c_b.
      if (cost[b] != 0.0) {
        cost[a] += c * cost[b];
        lp->obj_const -= rhs * cost[b];
        lp->obj_flags |= BB_ROW_STALE;
      }
      int32_t left = 0;
      for (int32_t p = cm->start[b]; p < cm->start[b + 1]; ++p)
        if (cm->value[p] != 0.0 && !(lp->row_flags[cm->index[p]] & BB_ROW_DROPPED)) ++left;
      counts->nonzeros -= left;
      --counts->cols;
      if (kb >= 0) {
        --counts->int_cols;
        if (work->col_flag != nullptr && work->col_flag[b] != 0) {
          work->col_flag[b] = 0;
          --counts->bin_cols;
        }
      }
      done[ndone++] = k;
    }

    if (ndone > 0) {
      result = MIPELI_SUBSTITUTED;
      if (new_entries > 0) {
        mippresl_compact_columns(lp, col_nrows, 0);
        mipeli_open_front_slots(cm, n, extra);
        for (int32_t q = 0; q < ndone; ++q) {
          const int32_t s = rm->start[m + done[q]];
          const int32_t a = rm->index[s], b = rm->index[s + 1];
          const double c = rm->value[s];
          for (int32_t p = cm->start[b]; p < cm->start[b + 1]; ++p) {
            const int32_t i = cm->index[p];
            if (cm->value[p] == 0.0 || (lp->row_flags[i] & BB_ROW_DROPPED)) continue;
            const int32_t slot = cm->start[a] + --extra[a];
            cm->index[slot] = i;
            cm->value[slot] = c * cm->value[p];
            cm->value[p] = 0.0;
            ++col_nrows[a];
          }
        }
      }
      for (int32_t q = 0; q < ndone; ++q) {
        const int32_t b = rm->index[rm->start[m + done[q]] + 1];
        col_nrows[b] = -1;
        mippresl_clear_graph_node(work, b);
      }
      mippresl_compact_columns(lp, col_nrows, 0);
    }
    if (pending == 0) break;
  }

  if (result != MIPELI_NOTHING_SUBSTITUTED) {
    // Rows by column again (which also drops the link rows), then columns
    // in ascending row order.
    if (lmatrix_transpose(cm, lp->row_matrix) != 0 || lmatrix_transpose(lp->row_matrix, cm) != 0)
      return MIPELI_SUBSTITUTION_NO_MEMORY;
  }
  return result;
}
