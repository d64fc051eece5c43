// Gomory rounding of a tableau row whose rows all have integral slacks: the
// row's multipliers are rounded up and down into two valid >= combinations
// of the rows, each of which the rounding kernel turns into a cut.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_tableau_cuts.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Multipliers below this size become exactly zero, and entries no larger than it are dropped from
// the tableau row, the rounded rows and the cut.
constexpr double kTiny = 1e-10;
constexpr double kNoRange = 1e30;
constexpr double kRowTol = 1e-7;    // the feasibility tolerance copy

// The nearest integer within t, else the ceiling and floor of g.
void round_both(double g, double t, double* c, double* f) {
  const double near = std::round(g);
  // With t = 1e-5, g = 2.3 gives c = 3 and f = 2, while g = 2.000001 gives 2 for both instead of a
  // ceiling of 3.
  if (std::fabs(g - near) <= t) {
    *c = *f = near;
    return;
  }
  *c = std::ceil(g);
  *f = std::floor(g);
}

}  // namespace

// For an LP row, cols and vals point into the row matrix and ws->row_rhs is taken as already net
// of fixed columns. An inactive cut gives an empty view with sign 0, so the caller adds neither
// entries nor a slack for it.
TableauRowView divbandb_tableau_row_view(BnbState* s, const CutWorkspace* ws, int32_t i) {
  TableauRowView v{0, nullptr, nullptr, 0.0, 0};
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  if (i < m) {
    const LMatrix* rm = s->lp.row_matrix;
    v.cols = rm->index + rm->start[i];
    v.vals = rm->value + rm->start[i];
    v.len = rm->start[i + 1] - rm->start[i];
    v.rhs = ws->row_rhs[i];
  } else {
    int8_t active = CUT_INACTIVE;
    double rhs = 0.0;
    (void)cutpool_get_cut_row(s->model, i - m, &active, nullptr, nullptr, &v.len, &v.cols,
                              &v.vals, &rhs);
    if (active == CUT_INACTIVE) return TableauRowView{0, nullptr, nullptr, 0.0, 0};
    v.rhs = rhs;
    // The pool's right-hand side is reduced by the fixed columns here: 3x + 2y >= 7 with x fixed
    // at 1 becomes 4. The combination loop skips those columns and relies on this.
    for (int32_t e = 0; e < v.len; ++e) {
      const int32_t j = v.cols[e];
      if (ws->lower[j] == ws->upper[j]) v.rhs -= v.vals[e] * ws->lower[j];
    }
  }
  v.slack_sign = divbandb_slack_sign(s, n + i);
  return v;
}

double divbandb_tableau_slack_range(BnbState* s, int32_t i) {
  const int32_t m = s->lp.nrows;
  // Sign 0 means no slack, hence range 0. Cuts are answered before the two row arrays are read,
  // since those are indexed by LP row.
  if (divbandb_slack_sign(s, s->lp.ncols + i) == 0) return 0.0;
  if (i >= m) return cutpool_get_cut_bound(s->model, i - m);
  if ((s->lp.row_flags[i] & BB_ROW_MAKE_EQUAL) != 0) return 0.0;
  return s->row_slack_range != nullptr ? s->row_slack_range[i] : kNoRange;
}

// Returns -2 when the work arrays are too short, 2 when a cut went into the pool, 1 when a strong
// one was scored for call.best, and 0 otherwise. The value of left_row is separate: it becomes 1
// once the slot holds the tableau row, even if no cut follows.
int divbandb_gomory_cut(const TableauCall& call, int32_t k, const int32_t* rows, const double* u,
                        int32_t* left_row) {
  BnbState* s = call.state;
  CutWorkspace* ws = call.ws;
  TableauWork& w = *call.w;
  BestCutSlot* slot = call.slot;
  *left_row = 0;
  const int32_t n = w.n;
  const double t = std::min(s->int_tol, 1e-5);
  if (!(2 * n < w.limit1 && n < w.limit2)) return -2;

  // 2 and 3. The tableau row and the round-up and round-down rows at once.
  int32_t gathered = 0;
  auto touch = [&](int32_t idx) {
    // A mark holds the list position plus one, so 0 means not yet gathered. Dense entries are
    // cleared on first touch, which avoids wiping whole arrays but needs all marks to be zero on
    // entry. Indices from n upwards stand for slacks.
    if (w.mark[idx] == 0) {
      w.list[gathered] = idx;
      w.mark[idx] = ++gathered;
      w.dense_t[idx] = w.dense_u[idx] = w.dense_d[idx] = 0.0;
    }
  };
  double rhs_t = 0.0, rhs_u = 0.0, rhs_d = 0.0;
  for (int32_t q = 0; q < k; ++q) {
    const int32_t i = rows[q];
    const double g = u[q];
    const TableauRowView v = divbandb_tableau_row_view(s, ws, i);
    double c = 0.0, f = 0.0;
    round_both(g, t, &c, &f);
    // For g = 2.3, a negative sign gives up = 0.3 and down = 0.7, a positive one up = -0.7 and
    // down = -0.3. A fractional g thus gets the multiplier sign that turns its row into a >= row.
    // An equation may take any multiplier and keeps g in both.
    double up = g, down = g;
    if (v.slack_sign < 0) {
      up = g - f;
      down = c - g;
    } else if (v.slack_sign > 0) {
      up = g - c;
      down = f - g;
    }
    if (std::fabs(up) < kTiny) up = 0.0;
    if (std::fabs(down) < kTiny) down = 0.0;
    for (int32_t e = 0; e < v.len; ++e) {
      const int32_t j = v.cols[e];
      if (ws->lower[j] == ws->upper[j]) continue;
      touch(j);
      w.dense_t[j] += g * v.vals[e];
      w.dense_u[j] += up * v.vals[e];
      w.dense_d[j] += down * v.vals[e];
    }
    rhs_t += g * v.rhs;
    rhs_u += up * v.rhs;
    rhs_d += down * v.rhs;
    if (v.slack_sign != 0) {
      // The slack entry carries the row's multiplier times its sign
      // (divbandb_slack_entry.h); the tableau row's slacks are added by the
      // caller.
      touch(n + i);
      w.dense_u[n + i] += v.slack_sign * up;
      w.dense_d[n + i] += v.slack_sign * down;
    }
  }
  std::sort(w.list, w.list + gathered);
  // The marks go back to zero while the list still names them; the next call depends on it.
  for (int32_t q = 0; q < gathered; ++q) w.mark[w.list[q]] = 0;
  // 4. The tableau row, structural part, in the pass's slot.
  int32_t tn = 0;
  for (int32_t q = 0; q < gathered && tn < slot->capacity; ++q) {
    const int32_t idx = w.list[q];
    if (idx >= n || std::fabs(w.dense_t[idx]) <= kTiny) continue;
    slot->index[tn] = idx;
    slot->value[tn] = w.dense_t[idx];
    ++tn;
  }
  slot->nnz = tn;
  slot->rhs = rhs_t;
  slot->sense = 0;
  slot->violation = 0.0;
  *left_row = 1;

  // 5 to 8. The round-up row, then the round-down row when the first gave
  // nothing usable.
  const double* x = s->snapshot.x;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  const int32_t level = *call.level;
  int result = 0;
  for (int32_t which = 0; which < 2; ++which) {
    const double* dense = which == 0 ? w.dense_u : w.dense_d;
    const double rhs0 = which == 0 ? rhs_u : rhs_d;
    const char* tag = which == 0 ? CUT_TAG_GMRY_RU : CUT_TAG_GMRY_RD;
    // Each rounding has its own size test: with gathered = 40, k = 10 and limit1 = 110 the
    // round-up row is skipped (120) but the round-down row is tried (90).
    if (which == 0 ? 3 * gathered >= w.limit1 : 2 * gathered + k >= w.limit1) continue;
    // The row's entries and its activity at the point.
    int32_t ne = 0;
    double act = 0.0;
    for (int32_t q = 0; q < gathered; ++q) {
      const int32_t idx = w.list[q];
      const double a = dense[idx];
      if (std::fabs(a) <= kTiny) continue;
      w.row_index[ne] = idx;
      w.row_value[ne] = a;
      ++ne;
      if (idx < n) {
        act += a * x[idx];
      } else {
        // The entry already contains the sign. For sign -1 and multiplier 0.3 it is -0.3, and the
        // second sign turns the term back into 0.3 times the stored slack.
        act += a * divbandb_slack_sign(s, idx) * w.slacks[idx - n];
      }
    }
    if (ne == 0 || act < rhs0 - kRowTol) continue;
    // Bound distances: shift to the lower bound, reflect below a finite
    // upper bound; a free column cannot be measured, so the row is left.
    double beta = rhs0;
    bool usable = true;
    int32_t done = 0;
    for (; done < ne && usable; ++done) {
      const int32_t j = w.row_index[done];
      double& a = w.row_value[done];
      if (j >= n) {
        w.range[done] = divbandb_tableau_slack_range(s, j - n);
        continue;
      }
      const double l = lower[j], up = upper[j];
      if (l > -BB_INF_SUMS) {
        // Measured from its lower bound, 3x with bounds 2 and 5 takes 6 off beta and has range 3.
        beta -= a * l;
        w.range[done] = up >= BB_INF_SUMS ? kNoRange : up - l;
      } else if (up < BB_INF_SUMS) {
        // The column is replaced by its negative, whose lower bound is -up. With a = 2, up = 4 and
        // x = 3, beta loses 8, a becomes -2, and the point -3 lies 1 above the bound -4.
        beta -= a * up;
        a = -a;
        w.lower[j] = -up;
        w.x[j] = -x[j];
        w.range[done] = kNoRange;
      } else {
        usable = false;
      }
    }
    int32_t csense = 0;
    double crhs = 0.0;
    if (usable)
      divbandb_strengthening_kernel_cut(s, nullptr, ne, beta, w.row_value, w.x, w.slacks,
                                        w.lower, -1, w.range, w.cut, &crhs, w.row_index, &csense,
                                        s->cuts.tol, call.min_violation, w.dscratch,
                                        w.dscratch_len, 1, 0);
    // Back to the columns' own values.
    int32_t nc = 0;
    // This runs even when the row was given up or no cut came back, because w.lower and w.x still
    // hold reflected values that the next row would read.
    for (int32_t e = 0; e < done; ++e) {
      const int32_t j = w.row_index[e];
      double c = csense != 0 ? w.cut[e] : 0.0;
      if (j < n && lower[j] <= -BB_INF_SUMS) {
        w.lower[j] = lower[j];
        w.x[j] = x[j];
        w.row_value[e] = -w.row_value[e];
        if (upper[j] < BB_INF_SUMS) {
          // Undoes the reflection: 2(4 - x) >= 1 becomes -2x >= -7. The branch below undoes the
          // shift: 2(x - 3) >= 1 becomes 2x >= 7.
          crhs -= upper[j] * c;
          c = -c;
        }
      } else if (j < n && lower[j] != 0.0) {
        crhs += c * lower[j];
      }
      if (csense != 0 && std::fabs(c) > kTiny && nc < w.cut_capacity) {
        w.cut_index[nc] = j;
        w.cut_value[nc] = c;
        ++nc;
      }
    }
    if (csense == 0 || !usable || nc == 0) continue;
    // In structural columns.
    if (divbandb_substitute_slacks(s, ws, &nc, w.cut_index, w.cut_value, &crhs, csense,
                                   w.cut_capacity, w.iscratch) == 0)
      continue;
    auto violation = [&]() {
      // Negative csense is a >= cut, positive a <= cut. The excess is divided by the largest
      // coefficient whose column can still move to reduce it: 2x + 4y <= 3 at x = 1, y = 0.5 with
      // zero lower bounds gives (4 - 3) / 4 = 0.25.
      const double sg = csense < 0 ? -1.0 : 1.0;
      double a_x = 0.0, big = 0.0;
      for (int32_t e = 0; e < nc; ++e) {
        const int32_t j = w.cut_index[e];
        const double a = w.cut_value[e];
        a_x += a * x[j];
        const bool moves = sg * a > 0.0 ? x[j] - lower[j] > s->zero_tol
                                        : upper[j] - x[j] > s->zero_tol;
        if (sg * a != 0.0 && moves) big = std::max(big, std::fabs(a));
      }
      return sg * (a_x - crhs) / std::max(big, 1e-6);
    };
    double K = violation();
    if (K < call.min_violation / 10) continue;
    (void)divbandb_finish_cut_row(nc, w.cut_value, nullptr, &crhs, w.cut_index, csense, 1e-6, s,
                                  ws);
    K = violation();
    // Long rows lose the terms at a bound the cut can use.
    if (nc >= 51 || nc > std::max(10, n / 10)) {
      const double sg = csense < 0 ? -1.0 : 1.0;
      int32_t kept = 0;
      for (int32_t e = 0; e < nc; ++e) {
        const int32_t j = w.cut_index[e];
        const double a = w.cut_value[e];
        // Both removals only weaken the cut. A term at lower bound 0 adds nothing at the point;
        // one at upper bound 1 is replaced by its constant, so x - 3y <= 2 becomes x <= 5. K stays
        // correct, since the excess is unchanged and columns at these bounds were not in its
        // divisor.
        if (sg * a > 0.0 && lower[j] == 0.0 && x[j] == 0.0) continue;
        if (sg * a < 0.0 && upper[j] == 1.0 && x[j] == 1.0) {
          crhs -= a;
          continue;
        }
        w.cut_index[kept] = j;
        w.cut_value[kept] = a;
        ++kept;
      }
      nc = kept;
    }
    int32_t N = 0;
    for (int32_t e = 0; e < nc; ++e) {
      if (std::fabs(w.cut_value[e]) <= kTiny) continue;
      w.cut_index[N] = w.cut_index[e];
      w.cut_value[N] = w.cut_value[e];
      ++N;
    }
    if (N == 0) continue;
    const double mv = call.min_violation;
    // With n = 10000 a row counts as wide from 100 entries and then needs K of at least 0.1.
    const bool wide = N >= std::max(50, n / 100);
    const bool strong = K > mv && !(wide && K < 0.1);
    if (K > mv && (!wide || K >= 0.1) && (level & MIPCUT_IMPLICATION) == 0) {
      if (divbandb_add_cut(s, call.limit, csense, s->zero_tol, crhs, N,
                           w.cut_index, w.cut_value, call.count, 0, ws->row_rhs, 1, tag) != 1)
        return 0;
      *call.added_nnz += N;
      return 2;
    }
    // A cut that is not strong is scored only while short: for n = 5000 it must have fewer than
    // 500 entries.
    if (N >= std::min(1000, std::max(100, n / 10)) && !strong) return 0;
    (void)divbandb_score_cut(call.best, csense, N, crhs, w.cut_index, w.cut_value, CUT_TAG_GMRY, K,
                             mv, s->zero_tol, s->int_tol, lower, upper, x, nullptr, n, 1, s);
    result = strong ? 1 : 0;
    return result;
  }
  return result;
}
