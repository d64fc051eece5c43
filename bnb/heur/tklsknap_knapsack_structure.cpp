// The knapsack-structure solve. Every item is written as x = base + dir * y
// with y in [0, range]: base is the lower bound (dir 1) or, for a
// complemented item, the upper bound (dir -1). The capacity is taken net of
// sum weight * base, so items with nonzero bounds and the fixed ones count
// as offsets, and the rebuilt point is checked row by row before it is
// reported.
#include "bnb/heur/tklsknap_knapsack_structure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/heur/tklsknap_rows.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/tklsknap_knapsack.h"

namespace {

constexpr double kMaxAmount = 2147482647.0;  // largest amount an item may be fixed at
constexpr int32_t kOpenBound = 2147483647;   // item bound standing for "no bound"
constexpr double kOpenFrom = 2147483645.0;

double sign(double v) { return v < 0.0 ? -1.0 : 1.0; }

}  // namespace

int tklsknap_solve_knapsack_structure(BnbState* state, const double* rhs, const double* obj,
                                      const double* lower, const double* upper, double* x,
                                      double* objective, double* dwork, int32_t dwork_len,
                                      int32_t* iwork, int32_t iwork_len, int32_t* status,
                                      int32_t time_limit) {
  BbLpData& lp = state->lp;
  const int32_t n = lp.ncols;
  const int32_t m = lp.nrows;
  const double zt = state->zero_tol;
  const double sense = lp.sense_mult;

  // 1. Work space: per row the defining column, per column the item mark,
  // amount, list entry and bound, then the search's int states; per row the
  // defined cost and coefficient, per column gain and weight, then the
  // search's double states.
  const int64_t spare = std::min<int64_t>(static_cast<int64_t>(iwork_len) - 2 * m - 2 * n,
                                          static_cast<int64_t>(dwork_len) - 2 * n);
  const int64_t ifree = static_cast<int64_t>(iwork_len) - m - 4 * static_cast<int64_t>(n);
  const int64_t dfree = static_cast<int64_t>(dwork_len) - 2 * m - 2 * static_cast<int64_t>(n);
  const int64_t K = std::min({spare / 2, ifree / 2, dfree / 2});
  if (spare < KSTRUCT_SPARE_MIN || K < 2) {
    *status = KSTRUCT_NO_ROOM;
    return 0;
  }
  *status = KSTRUCT_NO_SHAPE;
  if (lp.col_matrix == nullptr && bblpdata_ensure_col_matrix(&lp) != 1) return 0;
  int32_t* row_def = iwork;
  int32_t* dir = row_def + m;  // per column: 0 not an item, 1 or -1 its direction
  int32_t* amount = dir + n;
  int32_t* items = amount + n;
  int32_t* bound = items + n;
  int32_t* istate = bound + n;
  double* row_cost = dwork;
  double* row_coef = row_cost + m;
  double* gain = row_coef + m;
  double* weight = gain + n;
  double* dstate = weight + n;

  // Rows that bind an unfixed column.
  std::vector<char> active(m, 0);
  for (int32_t j = 0; j < n; ++j)
    if (lower[j] != upper[j]) tklsknap_for_bound_rows(lp, j, [&](int32_t i, double) { active[i] = 1; });

  // 2. Roles.
  int32_t special = -1;
  for (int32_t i = 0; i < m; ++i) {
    row_def[i] = -1;
    if (!active[i] || lp.row_sense[i] == BB_SENSE_E) continue;
    if (special >= 0) {
      *status = KSTRUCT_COLLISION;
      return 0;
    }
    special = i;
  }
  int32_t slack = -1, link = -1;
  for (int32_t j = 0; j < n; ++j) {
    if (lower[j] == upper[j] || tklsknap_is_integer(state, j)) continue;
    int32_t nnz = 0, row = -1;
    double a = 0.0;
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double v) {
      ++nnz;
      row = i;
      a = v;
    });
    if (std::fabs(obj[j]) > zt) {
      if (nnz == 0 || (nnz == 1 && (row_def[row] >= 0 || upper[j] < BB_INF ||
                                    lower[j] > BB_INF))) {
        *status = KSTRUCT_COLLISION;
        return 0;
      }
      // A costly column in the knapsack row itself defines nothing.
      if (nnz > 1 || row == special) return 0;
      row_def[row] = j;
      row_cost[row] = sense * obj[j];
      row_coef[row] = a;
    } else if (nnz == 1 || nnz == 2) {
      int32_t& role = nnz == 1 ? slack : link;
      if (role >= 0) {
        *status = KSTRUCT_COLLISION;
        return 0;
      }
      role = j;
    } else if (nnz > 2) {
      return 0;
    }
  }
  int32_t slack_row = -1;
  double slack_coef = 0.0;
  if (slack >= 0) {
    tklsknap_for_bound_rows(lp, slack, [&](int32_t i, double a) { slack_row = i, slack_coef = a; });
    if (special >= 0 || row_def[slack_row] >= 0) {
      *status = KSTRUCT_COLLISION;
      return 0;
    }
  }
  // 3.
  int32_t defined = 0, rows = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (row_def[i] >= 0) ++defined;
    if (active[i]) ++rows;
  }
  if (rows != defined + (link >= 0 ? 2 : 1)) return 0;

  // 4. The knapsack row, its sign and capacity: sigma * activity <= cap.
  int32_t krow = -1, other = -1;
  double sigma = 1.0, cap = 0.0, link_k = 0.0, link_o = 0.0;
  if (special >= 0) {
    krow = special;
    sigma = lp.row_sense[krow] == BB_SENSE_G ? -1.0 : 1.0;
    cap = sigma * rhs[krow];
  } else if (slack >= 0) {
    krow = slack_row;
    if (lower[slack] <= 0.0) {
      *status = KSTRUCT_SLACK_LOWER;
      return 0;
    }
    // The slack bound that limits the activity from above: the finite upper
    // bound (with the row's right-hand side 0), else the lower bound.
    double beta;
    if (upper[slack] < BB_INF) {
      if (rhs[krow] != 0.0 || link >= 0) return 0;
      beta = upper[slack];
      sigma = -sign(slack_coef);
    } else {
      beta = lower[slack];
      sigma = sign(slack_coef);
    }
    if (link >= 0) return 0;
    cap = sigma * (rhs[krow] - slack_coef * beta);
  } else if (link >= 0) {
    if (upper[link] < BB_INF) return 0;
    int32_t r[2] = {-1, -1};
    double c[2] = {0.0, 0.0};
    int32_t k = 0;
    tklsknap_for_bound_rows(lp, link, [&](int32_t i, double a) { r[k] = i, c[k] = a, ++k; });
    const int32_t pick = rhs[r[0]] == 0.0 ? 0 : rhs[r[1]] == 0.0 ? 1 : -1;
    if (pick < 0 || row_def[r[0]] >= 0 || row_def[r[1]] >= 0) return 0;
    krow = r[pick];
    other = r[1 - pick];
    link_k = c[pick];
    link_o = c[1 - pick];
    cap = -rhs[other] * link_k / link_o;
  } else {
    return 0;  // no knapsack row
  }

  // 5. Items: gains, weights, and their offsets from the base bound.
  int32_t cnt = 0;
  for (int32_t j = 0; j < n; ++j) {
    dir[j] = 0;
    if (lower[j] == upper[j] || !tklsknap_is_integer(state, j)) continue;
    double g = std::fabs(obj[j]) > zt ? -sense * obj[j] : 0.0;
    double w = 0.0;
    bool stray = false;
    tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) {
      if (i == krow) w = sigma * a;
      else if (row_def[i] >= 0) g += row_cost[i] * a / row_coef[i];
      else stray = true;
    });
    if (stray) return 0;
    if (lower[j] > -BB_INF_SUMS) {
      dir[j] = 1;
    } else if (upper[j] < BB_INF_SUMS) {
      dir[j] = -1;
    } else {
      *status = KSTRUCT_OPEN_COMPLEMENT;
      return 0;
    }
    const double base = dir[j] > 0 ? lower[j] : upper[j];
    if (std::fabs(base - std::round(base)) > state->int_tol) return 0;
    gain[j] = g;
    weight[j] = w;
    cap -= w * std::round(base);
    items[cnt++] = j;
  }
  if (cap <= 0.0) {
    // Items of the wrong sign with lower bound 0 are complemented.
    for (int32_t p = 0; p < cnt; ++p) {
      const int32_t j = items[p];
      if (dir[j] == 1 && lower[j] == 0.0 && upper[j] < BB_INF && weight[j] < 0.0) {
        dir[j] = -1;
        cap -= weight[j] * upper[j];
      }
    }
    if (cap <= 0.0) return 0;
  }
  for (int32_t p = 0; p < cnt; ++p) {
    const int32_t j = items[p];
    const double range = upper[j] - lower[j];
    bound[j] = range >= kOpenFrom || upper[j] > kOpenFrom ? kOpenBound
                                                          : static_cast<int32_t>(range);
    weight[j] *= dir[j];
    gain[j] *= dir[j];
  }

  // 6. Classification, from the end of the list.
  for (int32_t p = cnt - 1; p >= 0; --p) {
    const int32_t j = items[p];
    const double range = upper[j] - lower[j];
    const double w = weight[j], g = gain[j];
    double fix = -1.0;
    if (w >= 0.0 && g <= 0.0) {
      fix = 0.0;
    } else if (w <= 0.0 && g >= 0.0) {
      if (range >= BB_INF_SUMS) {
        *status = g > 0.0 ? KSTRUCT_NO_SHAPE : KSTRUCT_UNUSABLE;
        return 0;
      }
      fix = range;
    } else if (w < 0.0 && g < 0.0) {
      if (range >= BB_INF_SUMS) {
        *status = KSTRUCT_OPEN_COMPLEMENT;
        return 0;
      }
      dir[j] = -dir[j];  // y' = range - y
      cap -= w * range;
      weight[j] = -w;
      gain[j] = -g;
    }
    if (fix < 0.0) continue;
    if (fix > kMaxAmount) {
      *status = KSTRUCT_UNUSABLE;
      return 0;
    }
    amount[j] = static_cast<int32_t>(fix);
    cap -= w * fix;
    items[p] = items[cnt - 1];
    items[cnt - 1] = j;
    --cnt;
  }
  // Items that left the list keep their amounts; the search sets the others.
  const int32_t kept = cnt;

  // 7.
  if (time_limit > -2) {
    const int r = bandb_check_progress(state, state->model, time_limit,
                                        CB_LOC_MIP, 1);
    if (r < 0) return QVERR_INTERRUPT;
    if (r > 0) return QVERR_TIME_LIMIT;
  }
  // 8. A capacity below 0 beyond round-off leaves no choice for the search.
  if (cap < 0.0) {
    if (cap < -state->feas_tol) return 0;
    cap = 0.0;
  }
  double best = 0.0;
  // The solver reads the wall clock: a work-clocked search hands it the
  // caller's time left.
  const bool work = state->work_clocked != 0;
  const int e = tklsknap_knapsack_core(state->model, kept, items, gain, weight, bound, cap,
                                       static_cast<int32_t>(K), dstate, istate, amount,
                                       work ? state->wall_start : state->start_time,
                                       work ? state->wall_limit : time_limit, state->feas_tol,
                                       state->int_tol, &best);
  if (e != 0) return e;
  if (best == -1.0) {
    *status = KSTRUCT_GAVE_UP;
    return 0;
  }

  // 9. Rebuild every column.
  for (int32_t j = 0; j < n; ++j) {
    if (dir[j] != 0) {
      // dir now tells whether y runs up from the lower bound or down from
      // the upper one, once both complements are applied.
      const double base = dir[j] > 0 ? std::round(lower[j]) : std::round(upper[j]);
      x[j] = base + dir[j] * static_cast<double>(amount[j]);
    } else if (lower[j] == upper[j]) {
      x[j] = lower[j];
    } else if (lower[j] > -BB_INF_SUMS) {
      x[j] = lower[j];
    } else if (upper[j] < BB_INF_SUMS) {
      x[j] = upper[j];
    } else {
      x[j] = 0.0;
    }
  }
  std::vector<double> act(m, 0.0);
  for (int32_t j = 0; j < n; ++j)
    if (dir[j] != 0) tklsknap_for_bound_rows(lp, j, [&](int32_t i, double a) { act[i] += a * x[j]; });
  const double tol = std::min({0.1, 2e-6 * (std::fabs(cap) + 1.0), 1e-4});
  // A rebuilt continuous value beyond its bound by more than tol refuses
  // the point; within tol it is put on the bound.
  const auto place = [&](int32_t j, double value) {
    if (value < lower[j] - tol || value > upper[j] + tol) return false;
    x[j] = std::clamp(value, lower[j], upper[j]);
    return true;
  };
  if (slack >= 0 && !place(slack, (rhs[krow] - act[krow]) / slack_coef)) return 0;
  if (link >= 0) {
    if (!place(link, rhs[other] / link_o)) return 0;
    if (std::fabs(act[krow] + link_k * x[link] - rhs[krow]) > tol) {
      *status = KSTRUCT_UNUSABLE;
      return 0;
    }
  }
  for (int32_t i = 0; i < m; ++i)
    if (row_def[i] >= 0 && !place(row_def[i], (rhs[i] - act[i]) / row_coef[i])) return 0;
  // Every row at the point, in the row's own sense.
  if (!tklsknap_rows_hold(state, lower, upper, x, rhs, act)) {
    *status = KSTRUCT_UNUSABLE;
    return 0;
  }
  double total = 0.0;
  for (int32_t j = 0; j < n; ++j) total += obj[j] * x[j];
  *objective = total;
  *status = KSTRUCT_SOLVED;
  return 0;
}
