// The knapsack bound of a split integer: columns t and v with one live row
// r, coefficients equal up to sign (|R| = 1), the two halves of a free
// integer (each has a bound at 0, their merge would be free both ways).
//
// Why it holds (dual). Moving t down by one and v by R keeps row r and
// saves D = cost(t) - R cost(v) > 0; when that move is blocked by the two
// zero bounds (t at 0 from below, v at 0 in the direction of R), every
// optimum has t = 0 or v = 0. With row r read as
//   alpha_t t + alpha_v v + sum_k alpha_k x_k <= beta
// and the other member at 0, a member m whose unbounded side uses up the
// row (alpha_m m >= 0 on its range) satisfies
//   |alpha_m| |m| <= beta - sum_k alpha_k x_k <= beta - V = slack,
// where V is the least value of the row's other terms over the integer
// points of the one other row s that holds them all (a knapsack; row s
// must hold nothing else, or V would not bound them). So |m| is at most
// slack / |alpha_m| at every optimum, and m = 0 when slack <= 0.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/tklsknap_knapsack.h"
#include "pnplib/mip/mipdub.h"

namespace {

constexpr int32_t kMaxItems = 100;

bool live_row(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) == 0; }

// Column j's coefficient in its one live row and that row (-1 when j has
// another number of live entries).
int32_t only_row(const BbLpData* lp, int32_t j, double* a) {
  const LMatrix* cm = lp->col_matrix;
  int32_t r = -1, live = 0;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    if (cm->value[p] == 0.0 || !live_row(lp, cm->index[p])) continue;
    ++live;
    r = cm->index[p];
    *a = cm->value[p];
  }
  return live == 1 ? r : -1;
}

}  // namespace

PassResult mipdub_knapsack_bound(MipPresolveWork* w, PresolveRecord* record,
                                 const MipParamBlock* params, PresolveCounts* counts, int32_t t,
                                 int32_t v, double R) {
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  if (std::fabs(R) != 1.0) return PASS_UNCHANGED;
  double at = 0.0, av = 0.0;
  const int32_t r = only_row(lp, t, &at);
  if (r < 0 || only_row(lp, v, &av) != r) return PASS_UNCHANGED;
  if (lp->row_flags[r] & (BB_ROW_NONLINEAR | BB_ROW_STALE)) return PASS_UNCHANGED;
  const int32_t sense_r = lp->row_sense[r];
  if (sense_r == BB_SENSE_FREE) return PASS_UNCHANGED;
  // 1. The merge would be free both ways; each half has a bound at 0 and
  // the saving move (t down, v by R) ends at those zeros.
  const double lt = w->col_lower[t], ut = w->col_upper[t];
  const double lv = w->col_lower[v], uv = w->col_upper[v];
  const bool t_up_half = lt == 0.0 && ut >= BB_INF_SUMS;
  const bool v_blocks = R > 0 ? (uv == 0.0 && lv <= -BB_INF_SUMS) : (lv == 0.0 && uv >= BB_INF_SUMS);
  if (!t_up_half || !v_blocks) return PASS_UNCHANGED;
  // 3. Only a saving move tells which half sits at 0.
  const double D = (w->cost[t] - R * w->cost[v]) * lp->obj_sense;
  if (!(D > params->zeroTol)) return PASS_UNCHANGED;
  // 2. The items: row r's other columns, integers in [0, u] with at most
  // one more live row, all the same row s.
  std::vector<int32_t> items;
  int32_t s = -1;
  for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
    const int32_t k = rm->index[p];
    if (k == t || k == v || rm->value[p] == 0.0 || w->col_nrows[k] <= 0) continue;
    const int32_t q = ip->col_to_int[k];
    if (q < 0 || w->col_lower[k] != 0.0 || !(w->col_upper[k] < BB_INF_SUMS) ||
        w->col_upper[k] > KNAP_MAX_AMOUNT || w->col_nrows[k] > 2)
      return PASS_UNCHANGED;
    for (int32_t e = cm->start[k]; e < cm->start[k + 1]; ++e) {
      const int32_t i = cm->index[e];
      if (i == r || cm->value[e] == 0.0 || !live_row(lp, i)) continue;
      if (s < 0) s = i;
      if (i != s) return PASS_UNCHANGED;
    }
    items.push_back(k);
    if (static_cast<int32_t>(items.size()) >= kMaxItems) return PASS_UNCHANGED;
  }
  if (s < 0 || lp->row_sense[s] == BB_SENSE_L || lp->row_sense[s] == BB_SENSE_FREE ||
      (lp->row_flags[s] & BB_ROW_NONLINEAR))
    return PASS_UNCHANGED;
  // Row s holds nothing but items: a column of s outside row r would let
  // the items take any values.
  const int32_t nitems = static_cast<int32_t>(items.size());
  std::vector<double> weight(nitems, 0.0), profit(nitems, 0.0);
  std::vector<int32_t> range(nitems, 0);
  {
    int32_t found = 0;
    for (int32_t p = rm->start[s]; p < rm->start[s + 1]; ++p) {
      const int32_t k = rm->index[p];
      if (rm->value[p] == 0.0 || w->col_nrows[k] < 0) continue;
      const auto it = std::find(items.begin(), items.end(), k);
      if (it == items.end()) return PASS_UNCHANGED;
      weight[it - items.begin()] = rm->value[p];
      ++found;
    }
    if (found == 0) return PASS_UNCHANGED;
  }
  // Row r read as <= (an equality either way; its <= side here).
  const double sigma = sense_r == BB_SENSE_G ? -1.0 : 1.0;
  for (int32_t k = 0; k < nitems; ++k) {
    const int32_t c = items[k];
    for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e)
      if (cm->index[e] == r) profit[k] += sigma * cm->value[e];
    range[k] = static_cast<int32_t>(w->col_upper[c]);
  }
  // 4. V: the least of the items' terms in row r over the points of row s.
  const double cap_tol = std::max(params->feasTol, 1e-6);
  double V = 0.0;
  {
    std::vector<double> dwork;
    std::vector<int32_t> iwork;
    try {
      dwork.assign(1100, 0.0);
      iwork.assign(1000, 0);
    } catch (const std::bad_alloc&) {
      return PASS_UNCHANGED;
    }
    double* x = dwork.data() + 1000;
    const double b = w->row_rhs[s];
    auto solve = [&](int32_t ksense, double* value) {
      int32_t status = 0;
      const int rc = tklsknap_solve_knapsack(lp->model, ksense, nitems, weight.data(), b,
                                             profit.data(), range.data(), x, dwork.data(),
                                             iwork.data(), 1000, 1000, value, &status, -2,
                                             params->zeroTol, cap_tol, params->intTol, Timestamp{},
                                             0, 0.0);
      return rc == 0 && status == KNAP_SOLVED;
    };
    auto residual = [&]() {
      double act = 0.0;
      for (int32_t k = 0; k < nitems; ++k) act += weight[k] * x[k];
      return std::fabs(act - b);
    };
    // Row s at least its right-hand side; an equality also holds as "at
    // most", which bounds V just as well when the first answer misses it.
    if (!solve(-1, &V)) return PASS_UNCHANGED;
    if (lp->row_sense[s] == BB_SENSE_E && residual() > cap_tol) {
      if (!solve(1, &V) || residual() > cap_tol) return PASS_UNCHANGED;
    }
  }
  // 5. The first half whose unbounded side uses up row r.
  const double slack = sigma * w->row_rhs[r] - V;
  for (const int32_t m : {t, v}) {
    const double am = sigma * (m == t ? at : av);
    const bool up_side = am > 0 && w->col_lower[m] == 0.0 && w->col_upper[m] >= BB_INF_SUMS;
    const bool down_side = am < 0 && w->col_upper[m] == 0.0 && w->col_lower[m] <= -BB_INF_SUMS;
    if (!up_side && !down_side) continue;
    if (slack <= 0.0) {
      // Dual: m is 0 at every optimum.
      return mipdub_fix_integer_at_bound(m, 0.0, w, record, counts) == PASS_UNCHANGED
                 ? PASS_CHANGED
                 : PASS_OUT_OF_MEMORY;
    }
    const double reach = std::floor(params->intTol + slack / std::fabs(am));
    if (reach >= BB_INT_UP_INFINITE) return PASS_UNCHANGED;
    // Dual: no optimum lies beyond reach.
    if (up_side) mipdub_set_integer_upper(w, m, reach);
    else mipdub_set_integer_lower(w, m, -reach);
    return PASS_CHANGED;
  }
  return PASS_UNCHANGED;
}
