// Knapsack cover cuts: reduction to binaries, cover search, minimal cover,
// extension, extension by other knapsack rows, and the offer to the slot.
#include "bnb/cuts/divbandb_knapsack_cover.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/tklsknap_knapsack.h"

namespace {

// Looks for a violated knapsack cover cut in one row. The row is relaxed to its binaries, negative
// weights are complemented, and fractional items are separated from those at zero or one. A cheap
// cover is sought among them by greedy rules or the knapsack solver, shrunk, extended, and turned
// into a row by divbandb_build_cover_cut; a cover that got no extension may then grow through
// other knapsack rows. The steps share the caller's scratch, the item codes and the marks, and a
// cut that passes the last checks goes to the holder through divbandb_score_cut.
constexpr double kUnboundedUp = 1e8;     // an upper bound or slack bound from here on is unbounded
constexpr double kUnboundedLow = -1e28;  // a lower bound at or below is unbounded
constexpr double kIntegralMarginMax = 1e6;
constexpr double kFracMarginScale = 1000.0;
constexpr int32_t kMaxFractional = 50;
constexpr int32_t kGreedyFrom = 10;
constexpr double kMarkCover = 1.0;
constexpr double kMarkExtended = 0.99;
constexpr double kMarkOut = 2.0;  // a fractional item outside the cover
constexpr int32_t kExtraRoom = 100;

bool is_cover_mark(double m) { return m == kMarkCover; }

// The bound of the nonnegative slack at cut-row index idx (n <= idx), 0 for
// an equality (divbandb_slack_entry.h).
double slack_bound(BnbState* s, int32_t idx) {
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  const int32_t r = idx - n;
  if (divbandb_slack_sign(s, idx) == 0) return 0.0;
  if (r < m) {
    if ((s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0) return 0.0;
    return s->row_slack_range != nullptr ? s->row_slack_range[r] : BB_INF;
  }
  return cutpool_get_cut_bound(s->model, r - m);
}

int32_t int_index(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap ? s->ip.col_to_int[j] : -1;
}

}  // namespace

// Writes the cover inequality in the row's variables. Code -1 - j stands for the complemented
// column j and gets coefficient -1: a cover of x1, x2 and 1 - x3 gives x1 + x2 - x3 <= 1, from 3
// entries less 1 complemented less 1. The caller preloads *cut_rhs with minus the number of
// extensions, because those join the left side without raising the right.
void divbandb_build_cover_cut(int32_t k, int32_t front, const int32_t* item_col,
                              const double* /*item_cost*/, const double* mark, const double* lower,
                              const int32_t* row_index, const double* row_coef, int32_t row_nnz,
                              const int32_t* item_flag, int32_t* cut_nnz, int32_t* cut_col,
                              double* cut_coef, double* cut_rhs, double* abs_sum) {
  int32_t entries = 0;
  int32_t complemented = 0;
  double rhs = *cut_rhs;
  double sum = 0.0;
  for (int32_t t = 0; t < k; ++t) {
    const double mk = mark[t];
    const bool extended = t < front ? mk == kMarkExtended : mk == -1.0;
    const bool cover = t < front ? mk == kMarkCover : mk == 0.0;
    if (!extended && !cover) continue;
    const int32_t code = item_col[t];
    const bool comp = code < 0;
    const int32_t j = comp ? -1 - code : code;
    const double c = comp ? -1.0 : 1.0;
    cut_col[entries] = extended ? code : j;
    cut_coef[entries] = c;
    ++entries;
    if (comp) ++complemented;
    if (lower[j] != 0.0) rhs += c * lower[j];
    // abs_sum adds the row's own coefficients of as many items as the cover has, so the caller can
    // check the cover against the row it came from. With flags these are the unflagged items,
    // otherwise the cover itself.
    const bool counted = item_flag == nullptr ? cover : item_flag[t] == 0;
    if (counted) {
      for (int32_t i = 0; i < row_nnz; ++i)
        if (row_index[i] == j) sum += std::fabs(row_coef[i]);
    }
  }
  rhs += static_cast<double>(entries - complemented - 1);
  *cut_nnz = entries;
  *cut_rhs = rhs;
  *abs_sum = sum;
}

// Adds columns of another knapsack row to the cut when one of them, put in place of a cover
// column, still overfills that row. mark holds 1 or -1 for a cover column by its sign, 2 or -2 for
// an added one and 3 for a retired one. A return of 1 says that a row qualified, not that a column
// was added.
int divbandb_extend_cover_by_knapsack_rows(BnbState* state, const double* lower,
                                           const double* upper, int32_t source_row,
                                           int32_t* cut_nnz, int32_t* cut_col, double* cut_coef,
                                           double* cut_rhs, int32_t* iwork, int32_t iwork_len,
                                           uint8_t* row_used, int32_t room) {
  const int32_t n = state->lp.ncols;
  const int32_t m = state->lp.nrows;
  const LMatrix* rows = state->lp.row_matrix;
  if (rows == nullptr || state->lp.row_type == nullptr || iwork_len < n + m) return 0;
  const int32_t nnz0 = *cut_nnz;
  for (int32_t e = 0; e < nnz0; ++e)
    if (cut_col[e] < 0 || cut_col[e] >= n) return 0;  // a slack or an extended entry
  int32_t* mark = iwork;
  std::fill(mark, mark + n, 0);
  for (int32_t e = 0; e < nnz0; ++e) mark[cut_col[e]] = cut_coef[e] > 0.0 ? 1 : -1;
  const double tau = state->cuts.tol;
  const double* rhs = state->model->rhs;
  int result = 0;
  bool stop = false;
  for (int32_t r = 0; r < m && !stop && room > 0; ++r) {
    if (r == source_row || state->lp.row_type[r] != RC_KNAP) continue;
    if (row_used != nullptr && row_used[r] != 0) continue;
    const int32_t beg = rows->start[r];
    const int32_t end = rows->start[r + 1];
    const double sigma = state->lp.row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
    double fixed = 0.0;
    for (int32_t q = beg; q < end; ++q) {
      const int32_t j = rows->index[q];
      if (lower[j] == upper[j]) fixed += rows->value[q] * lower[j];
    }
    double N = 0.0, A_out = 0.0, S_C = 0.0, A_C = 0.0;
    int32_t in_row = 0;
    bool positive_seen = false, nonpositive = false;
    for (int32_t q = beg; q < end && !stop; ++q) {
      const int32_t j = rows->index[q];
      if (lower[j] == upper[j]) continue;
      const double a = rows->value[q];
      if (sigma * a < 0.0) N += std::fabs(a);
      if (mark[j] == 0) {
        A_out = std::max(A_out, std::fabs(a));
        continue;
      }
      A_C = std::max(A_C, std::fabs(a));
      // A cover column must appear with the sign it has in the cut. A mismatch rules the row out,
      // and one met after a matching column also ends the scan of the rows.
      if (mark[j] * a * sigma > 0.0) {
        S_C += std::fabs(a);
        ++in_row;
        positive_seen = true;
      } else {
        nonpositive = true;
        if (positive_seen) stop = true;
      }
    }
    if (stop || nonpositive) continue;
    // Capacity after complementing the negative entries; the next line raises it so that reaching
    // c means exceeding the capacity: an integral row with capacity 10 gets c = 11.
    double c = sigma * (rhs[r] - fixed) + N;
    c += (state->lp.row_flags[r] & BB_ROW_INTEGRAL) != 0 ? 1.0 : (std::fabs(c) + 1.0) * tau;
    double t;
    bool sequential = false;
    if (S_C < c) {
      // The cut's columns do not overfill this row, so it serves if it holds all of them and its
      // heaviest outside column, put in place of the heaviest cover column, reaches c. Weights 5
      // and 4 with c = 11 give t = 7, since 4 + 7 = 11.
      if (in_row != nnz0 || c > S_C - A_C + A_out) continue;
      t = c + A_C - S_C;
    } else {
      if (!(S_C - A_C < c)) {
        if (row_used != nullptr) row_used[r] = 1;
        result = 1;
        continue;
      }
      t = A_C - S_C + c;
      if (t > A_out) {
        if (row_used != nullptr) row_used[r] = 1;
        result = 1;
        continue;
      }
      sequential = true;
    }
    if (row_used != nullptr) row_used[r] = 1;
    result = 1;
    const int32_t before = *cut_nnz;
    for (int32_t q = beg; q < end && room > 0; ++q) {
      const int32_t j = rows->index[q];
      if (lower[j] == upper[j] || mark[j] != 0) continue;
      const double a = rows->value[q];
      if (std::fabs(a) < t) continue;
      const double coef = sigma * a > 0.0 ? 1.0 : -1.0;
      cut_col[*cut_nnz] = j;
      cut_coef[*cut_nnz] = coef;
      ++*cut_nnz;
      if (coef < 0.0) *cut_rhs -= 1.0;
      if (lower[j] != 0.0) *cut_rhs += coef * lower[j];
      mark[j] = coef > 0.0 ? 2 : -2;
      --room;
      // Replacing a cover column changes the threshold. With c = 11 and cover weights 7 and 6, t
      // is 5; adding a 5 retires the 7, and the cover 6, 5 asks for t = 6 from then on.
      if (sequential && std::fabs(a) < A_C) {
        // The new column replaces the heaviest cover column of this row.
        int32_t heavy = -1;
        double hv = -1.0, rest = 0.0;
        for (int32_t p = beg; p < end; ++p) {
          const int32_t jj = rows->index[p];
          if (lower[jj] == upper[jj] || (mark[jj] != 1 && mark[jj] != -1)) continue;
          if (std::fabs(rows->value[p]) > hv) {
            hv = std::fabs(rows->value[p]);
            heavy = jj;
          }
        }
        if (heavy >= 0) mark[heavy] = 3;  // retired: still in the cut, out of the cover
        mark[j] = coef > 0.0 ? 1 : -1;
        A_C = 0.0;
        for (int32_t p = beg; p < end; ++p) {
          const int32_t jj = rows->index[p];
          if (lower[jj] == upper[jj] || (mark[jj] != 1 && mark[jj] != -1)) continue;
          A_C = std::max(A_C, std::fabs(rows->value[p]));
          rest += std::fabs(rows->value[p]);
        }
        t = c - rest + A_C;
      }
    }
    // A column added here is not covered by the rows that follow.
    if (*cut_nnz > before) stop = true;
  }
  for (int32_t e = 0; e < *cut_nnz; ++e) mark[cut_col[e]] = 0;
  return result;
}

// Returns 0, or the knapsack solver's error code; a cut is reported through the holder alone. A
// step whose part of the scratch is too short gives up or is skipped, so short buffers lose cuts.
int divbandb_separate_knapsack_cover(BnbState* state, const double* x, const CutWorkspace* ws,
                                     int32_t nnz, int32_t sense_sign, const int32_t* index,
                                     const double* coef, double b, KnapCoverScratch* sc,
                                     double eps, double min_violation, BestCutSlot* holder,
                                     int32_t source_row) {
  if (state == nullptr || ws == nullptr || sc == nullptr || nnz <= 0) return 0;
  const int32_t n = state->lp.ncols;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  const double tau = state->cuts.tol;
  const double s = sense_sign < 0 ? -1.0 : 1.0;
  const double v = min_violation;
  if (sc->weights_len < nnz) return 0;
  double* w = sc->weights;
  int32_t* col = sc->ints_a;

  // A. Reduction to binaries.
  b *= s;
  int32_t k = 0;
  bool all_integral = true;
  bool any_fractional = false;
  double N = 0.0;
  for (int32_t i = 0; i < nnz; ++i) {
    const double a = s * coef[i];
    if (a == 0.0) continue;
    const int32_t j = index[i];
    if (j < n) {
      if (lower[j] == upper[j]) {
        b -= a * lower[j];
        continue;
      }
      if (int_index(state, j) >= 0 && upper[j] - lower[j] == 1.0) {
        if (lower[j] != 0.0) b -= a * lower[j];
        const double aa = std::fabs(a);
        if (std::fabs(aa - std::floor(aa + 0.5)) >= tau) all_integral = false;
        if (a < 0.0) N += aa;
        const double f = x[j] - lower[j];
        if (eps < f && f < 1.0 - eps) any_fractional = true;
        w[k] = a;
        col[k] = j;
        ++k;
        continue;
      }
      // Another column is fixed at the bound where its term is smallest, which relaxes the <= row:
      // 2 y with y >= 1 takes 2 off b, and -4 z with z <= 2 adds 8. An unbounded side leaves
      // nothing to relax to.
      if (a > 0.0) {
        if (lower[j] <= kUnboundedLow) return 0;
        b -= a * lower[j];
      } else {
        if (upper[j] >= kUnboundedUp) return 0;
        b -= a * upper[j];
      }
      continue;
    }
    // The slack runs from 0 to U: a positive term is left out, a negative
    // one at its largest value.
    if (a < 0.0) {
      const double U = slack_bound(state, j);
      if (U >= kUnboundedUp) return 0;
      b += -a * U;
    }
  }
  if (!any_fractional || k == 0 || sc->reals_a_len <= k) return 0;
  const double b0 = b;

  // B. Complementing and zones: fractional items in front, the items at one
  // and at zero at the end.
  double* cost = sc->reals_a;
  if (sc->reals_a_len < 2 * k) return 0;
  double* mark = sc->reals_a + k;
  double W_max = 0.0;
  double S_F = 0.0;
  int32_t F = 0;
  int32_t tail = k;
  double at_one_weight = 0.0;
  // Items are rewritten in place: the front grows from 0, the end zone down
  // from k, so every item is read before its slot can be overwritten only
  // when it moves to the end; a swap keeps the unread item.
  for (int32_t t = 0; t < tail;) {
    double wt = w[t];
    int32_t code = col[t];
    const double f = x[code] - lower[code];
    // The cost p is how far the item falls short of one, so a cover is violated by 1 minus its
    // total cost: items at 0.9 and 0.8 cost 0.3, and 0.9 + 0.8 - 1 = 0.7.
    double p;
    if (wt > 0.0) {
      p = 1.0 - f;
    } else {
      b += -wt;
      wt = -wt;
      code = -1 - code;
      p = f;
    }
    p = std::clamp(p, 0.0, 1.0);
    W_max = std::max(W_max, wt);
    if (std::fabs(p) < tau || std::fabs(p) > 1.0 - tau) {
      const bool at_one = std::fabs(p) < tau;
      // An item at one costs nothing and joins the cover at once, so its weight comes off what the
      // fractional items must reach.
      if (at_one) {
        b -= wt;
        at_one_weight += wt;
      }
      --tail;
      // Swap the unread item at the tail into slot t.
      const double w_un = w[tail];
      const int32_t c_un = col[tail];
      w[tail] = wt;
      col[tail] = code;
      cost[tail] = p;
      mark[tail] = at_one ? 0.0 : 1.0;
      if (t < tail) {
        w[t] = w_un;
        col[t] = c_un;
      }
      continue;
    }
    w[t] = wt;
    col[t] = code;
    cost[t] = p;
    mark[t] = kMarkOut;
    S_F += wt;
    ++t;
  }
  F = tail;

  // C. Cover threshold.
  if (b <= tau) return 0;
  // After this margin is added, b is the weight a cover must reach and no longer the capacity:
  // with integral weights capacity 10 asks for 11. Otherwise the margin grows with the size of the
  // numbers.
  const double delta = all_integral && b < kIntegralMarginMax
                           ? 1.0
                           : (std::max(W_max, std::fabs(b)) + 1.0) * tau * kFracMarginScale;
  b += delta;
  if (S_F < b) return 0;

  // D. Limits and the carving of the scratch.
  if (F > kMaxFractional || sc->reals_a_len - 2 * k < 4 * F) return 0;
  double* elim_w = sc->reals_a + 2 * k;      // F
  double* knap_x = sc->reals_a + 2 * k + F;  // F
  const int32_t cut_room = nnz + kExtraRoom;
  if (sc->ints_a_len < k + F + cut_room) return 0;
  int32_t* order = sc->ints_a + k;          // F
  int32_t* cut_col = sc->ints_a + k + F;    // cut_room
  int32_t* item_flag =
      sc->ints_a_len >= 2 * k + F + cut_room ? sc->ints_a + k + F + cut_room : nullptr;
  for (int32_t t = 0; t < F; ++t) {
    order[t] = t;
    elim_w[t] = 0.0;
  }

  // E. Greedy prefix and elimination.
  int32_t P = 0;
  double W_P = 0.0, C_P = 0.0;
  int32_t L = F;
  if (F >= 2) {
    std::sort(order, order + F, [&](int32_t p1, int32_t p2) {
      if (cost[p1] != cost[p2]) return cost[p1] < cost[p2];
      if (w[p1] != w[p2]) return w[p1] > w[p2];
      return p1 < p2;
    });
    // Takes the cheapest items until they form a cover or cost 1. A prefix that ends with C_P
    // below 1 has therefore reached the weight within the tolerance, which the shortcut in step F
    // relies on.
    for (int32_t i = 0; i < F; ++i) {
      W_P += w[order[i]];
      C_P += cost[order[i]];
      P = i + 1;
      if (W_P >= b - tau || C_P >= 1.0) break;
    }
    const double p_min = cost[order[0]];
    for (int32_t i = F - 1; i >= P; --i) {
      const int32_t it = order[i];
      const double pi = cost[it];
      const double wi = w[it];
      bool drop = false;
      if (W_P >= b && pi > C_P) {
        drop = true;
      } else if (wi < b - tau * (std::fabs(b) + 1.0) || C_P < 1.0) {
        if (pi + p_min > 1.0 - tau) {
          drop = true;
        } else if (C_P < 1.0) {
          // Drops the item if leading prefix items match its weight for less: weight 5 at cost 0.6
          // gives way to weights 3 and 3 at 0.1 and 0.2.
          double ws_ = 0.0, cs = 0.0;
          for (int32_t q = 0; q < P && ws_ < wi; ++q) {
            ws_ += w[order[q]];
            cs += cost[order[q]];
            if (!(cs < pi)) break;
          }
          drop = ws_ >= wi && cs < pi;
        }
      }
      if (drop) {
        elim_w[it] = wi;
        S_F -= wi;
        w[it] = 0.0;
        // This equals the cover mark, but the zeroed weight keeps the item out of the sums; step
        // G.3 gives the weight back from elim_w and marks the item as outside.
        mark[it] = 1.0;
        --L;
      }
    }
  }

  // F. Finding the cover.
  bool found = false;
  double cover_cost = 0.0;
  if (F == 1) {
    mark[0] = kMarkCover;
    cover_cost = cost[0];
    found = true;
  } else if (F >= 2 && S_F >= b && !(L > kGreedyFrom && C_P >= 1.0 - v) && L != 1) {
    // Both ways C_P is below 1 - v, so the prefix is a cover violated by more than v and needs no
    // search.
    if (L > kGreedyFrom || (C_P < 1.0 - v && (P >= L - 1 || P <= 1))) {
      for (int32_t i = 0; i < P; ++i) mark[order[i]] = kMarkCover;
      cover_cost = C_P;
      found = true;
    } else {
      // Ratio rule over the items not eliminated.
      int32_t cnt = 0;
      for (int32_t t = 0; t < F; ++t)
        if (w[t] > 0.0) order[cnt++] = t;
      std::sort(order, order + cnt, [&](int32_t p1, int32_t p2) {
        const double r1 = cost[p1] / w[p1], r2 = cost[p2] / w[p2];
        if (r1 != r2) return r1 < r2;
        if (w[p1] != w[p2]) return w[p1] > w[p2];
        return p1 < p2;
      });
      double wt = 0.0, ct = 0.0;
      int32_t taken = 0;
      while (taken < cnt && wt + w[order[taken]] < b - tau) {
        wt += w[order[taken]];
        ct += cost[order[taken]];
        ++taken;
      }
      if (taken < cnt) {
        const int32_t kk = order[taken];
        const double G = ct + cost[kk];
        // Lambda is the cost if the last item could be taken in part. With b = 11 and items of
        // weight 7 at 0.2 and 6 at 0.3, Lambda is 0.2 + 4/6 * 0.3 = 0.4 and G is 0.5. The solver
        // runs if Lambda leaves room for a violation above v and G is not already 4 v below 1.
        const double Lambda = ct + (b - wt) / w[kk] * cost[kk];
        if (Lambda >= 1.0 - v || G <= 1.0 - 4.0 * v) {
          for (int32_t i = 0; i <= taken; ++i) mark[order[i]] = kMarkCover;
          cover_cost = G;
          found = true;
        } else {
          int32_t* iwork = sc->ints_b;
          int32_t iwork_len = sc->ints_b_len;
          int32_t stored = 0;
          // Keeps the greedy cover in front of the integer space given to the solver, as the
          // answer if the solver does not finish.
          if (G <= 1.0 && iwork_len > taken + 1) {
            for (int32_t i = 0; i <= taken; ++i) iwork[i] = order[i];
            stored = taken + 1;
            iwork += stored;
            iwork_len -= stored;
          }
          double obj = 0.0;
          int32_t status = 0;
          const int rc = tklsknap_solve_knapsack(
              state->model, -1, F, w, b, cost, nullptr, knap_x, sc->reals_b, iwork,
              sc->reals_b_len, iwork_len, &obj, &status, -2, state->zero_tol, tau, state->int_tol,
              state->start_time, 0, 0.0);
          if (rc != 0) return rc;
          if (status == KNAP_SOLVED) {
            for (int32_t t = 0; t < F; ++t)
              if (knap_x[t] > 0.5) mark[t] = kMarkCover;
            cover_cost = obj;
            found = true;
          } else if (stored > 0) {
            for (int32_t i = 0; i < stored; ++i) mark[sc->ints_b[i]] = kMarkCover;
            cover_cost = G;
            found = true;
          }
        }
      }
    }
  }
  if (!found || cover_cost > 1.0 + v) return 0;

  // G.1 The cover weight; the items at one count again.
  double K = at_one_weight;
  for (int32_t t = 0; t < F; ++t)
    if (is_cover_mark(mark[t])) K += w[t];
  b += at_one_weight;
  // G.2 Minimal cover.
  while (K > b + tau) {
    int32_t best = -1;
    // Removes the heaviest fractional item the cover can spare: weights 7, 4, 4 with b = 11 lose
    // one 4, as 15 - 7 falls short, and stop at 11. Items at one are not candidates.
    for (int32_t t = 0; t < F; ++t)
      if (is_cover_mark(mark[t]) && K - w[t] >= b && (best < 0 || w[t] > w[best])) best = t;
    if (best < 0) break;
    mark[best] = kMarkOut;
    K -= w[best];
  }
  // G.3 Extension.
  for (int32_t t = 0; t < F; ++t)
    if (elim_w[t] > 0.0) {
      w[t] = elim_w[t];
      mark[t] = kMarkOut;
    }
  auto in_cut = [&](int32_t t) {
    return t < F ? (mark[t] == kMarkCover || mark[t] == kMarkExtended)
                 : (mark[t] == 0.0 || mark[t] == -1.0);
  };
  auto in_cover = [&](int32_t t) { return t < F ? mark[t] == kMarkCover : mark[t] == 0.0; };
  if (item_flag != nullptr)
    for (int32_t t = 0; t < k; ++t) item_flag[t] = 0;
  double W = 0.0;
  K = 0.0;
  for (int32_t t = 0; t < k; ++t)
    if (in_cover(t)) {
      W = std::max(W, w[t]);
      K += w[t];
    }
  int32_t extended = 0;
  for (int32_t t = 0; t < k; ++t) {
    if (in_cut(t) || (t >= F && mark[t] != 1.0)) continue;
    const double wt = w[t];
    // An item joins without raising the right side if it can stand in for the heaviest counted
    // item and the weight still reaches b: cover 7 and 6 with b = 11 admits weights from 11 - 13 +
    // 7 = 5 on.
    if (!(wt >= W || (item_flag != nullptr && wt >= b - K + W))) continue;
    mark[t] = t < F ? kMarkExtended : -1.0;
    ++extended;
    if (item_flag == nullptr) continue;
    // The unflagged items are the |cover| lightest of the cut: a lighter
    // item takes the place of the heaviest of them.
    if (wt < W) {
      int32_t heavy = -1;
      for (int32_t q = 0; q < k; ++q)
        if (in_cut(q) && q != t && item_flag[q] == 0 && (heavy < 0 || w[q] > w[heavy])) heavy = q;
      // t already carries its extension mark, so the sums below count it in place of the item
      // flagged here.
      if (heavy >= 0) item_flag[heavy] = 1;
      W = 0.0;
      K = 0.0;
      for (int32_t q = 0; q < k; ++q)
        if (in_cut(q) && item_flag[q] == 0) {
          W = std::max(W, w[q]);
          K += w[q];
        }
    } else {
      item_flag[t] = 1;
    }
  }
  // G.4 The cut row; extended columns stay coded.
  if (sc->reals_b_len < k) return 0;
  double* cut_coef = sc->reals_b;
  int32_t cut_nnz = 0;
  double cut_rhs = -static_cast<double>(extended);
  double abs_sum = 0.0;
  divbandb_build_cover_cut(k, F, col, cost, mark, lower, index, coef, nnz, item_flag, &cut_nnz,
                           cut_col, cut_coef, &cut_rhs, &abs_sum);

  // H. Extension by other knapsack rows, for a plain cover only.
  if (extended == 0 && sc->ints_b_len >= n + state->lp.nrows && sc->reals_b_len > cut_room) {
    (void)divbandb_extend_cover_by_knapsack_rows(
        state, lower, upper, source_row, &cut_nnz, cut_col, cut_coef, &cut_rhs, sc->ints_b,
        sc->ints_b_len, holder != nullptr ? holder->row_used : nullptr, cut_room - cut_nnz);
  }

  // I. Offering the cut.
  for (int32_t e = 0; e < cut_nnz; ++e)
    if (cut_col[e] < 0) cut_col[e] = -1 - cut_col[e];
  // Checks the counted items against the original coefficients: 7 x1 + 6 x2 - 4 x3 <= 8 has b0 =
  // 8, N = 4 and delta = 1, and x1 with x2 weigh 13, which just suffices.
  if (abs_sum < b0 + N + delta - tau) return 0;
  double viol = -cut_rhs;
  for (int32_t e = 0; e < cut_nnz; ++e) viol += cut_coef[e] * x[cut_col[e]];
  // The slot is offered a <= cut whose violation, measured in the row's own variables, is strictly
  // above v; the return stays 0 even then.
  if (viol > v && holder != nullptr) {
    divbandb_score_cut(holder, 1, cut_nnz, cut_rhs, cut_col, cut_coef, CUT_TAG_COV, viol, v,
                       state->zero_tol, state->int_tol, lower, upper, x, nullptr, n, 1, state);
  }
  return 0;
}
