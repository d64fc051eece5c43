// Knapsack flow cover cuts: the flow set, the item values, the cover as a
// knapsack (greedy or exact) and the generalized flow cover inequality.
#include "bnb/cuts/divbandb_knapsack_flow_cover.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_flow_cover.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/tklsknap_knapsack.h"

namespace {

constexpr double kUnbounded = 1e8;
constexpr double kFlowTol = 1e-6;    // the flow tolerance of the fractionality test
constexpr double kCoverTol = 1e-5;   // least excess of a cover
constexpr double kTinyCoef = 1e-10;
constexpr int32_t kKnapWork = 4000;  // work entries the exact knapsack may use

bool is_integer(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0;
}

}  // namespace

int divbandb_separate_knapsack_flow_cover(BnbState* state, CutWorkspace* ws, const double* x,
                                          const double* slacks, int32_t nnz, int32_t D,
                                          const int32_t* cols, const double* coefs, double rhs,
                                          double* dscratch, int32_t dscratch_len,
                                          int32_t* iscratch, int32_t iscratch_len,
                                          double min_violation, BestCutSlot* holder) {
  if (state == nullptr || ws == nullptr || holder == nullptr || nnz < 1 || dscratch == nullptr ||
      iscratch == nullptr || ws->vub_link == nullptr)
    return 0;
  const int32_t n = state->lp.ncols;
  const double zt = state->zero_tol;
  const double tau = state->cuts.tol;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  // Scratch: per item six doubles and two ints, the cut (two entries per
  // item), then the knapsack's work space.
  const int64_t need_d = int64_t{8} * nnz + 2;
  const int64_t need_i = int64_t{4} * nnz + 2;
  if (dscratch_len < need_d || iscratch_len < need_i) return 0;
  double* ia = dscratch;           // oriented coefficient
  double* iu = ia + nnz;           // capacity
  double* il = iu + nnz;           // shift (lower bound) of the column
  double* iv = il + nnz;           // shifted node value
  double* iw = iv + nnz;           // knapsack value
  double* iz = iw + nnz;           // knapsack choice
  double* ccoef = iz + nnz;        // the cut, 2 nnz entries
  double* dwork = ccoef + 2 * nnz;
  const int32_t dwork_len = dscratch_len - static_cast<int32_t>(8 * int64_t{nnz});
  int32_t* icol = iscratch;
  int32_t* ibin = icol + nnz;      // 0 none, j + 1 its own binary, else the linked binary + 1
  int32_t* ccol = ibin + nnz;      // the cut's columns, 2 nnz entries
  int32_t* iwork = ccol + 2 * nnz;
  const int32_t iwork_len = iscratch_len - static_cast<int32_t>(4 * int64_t{nnz});

  // A. The flow set in direction D.
  const double sign = D < 0 ? -1.0 : 1.0;
  double b = sign * rhs;
  int32_t k = 0;
  bool linked = false, fractional = false;
  for (int32_t i = 0; i < nnz; ++i) {
    const int32_t j = cols[i];
    const double a = sign * coefs[i];
    const bool structural = j < n;
    double l = 0.0, u = 0.0;
    bool shifted = false;
    if (structural) {
      l = lower[j];
      u = upper[j];
      // A lower bound of magnitude 1e8 or more (not only one beyond -1e28)
      // counts as none, as an upper bound there does: shifted into b it
      // would swamp the row's own constants in rounding.
      if (std::fabs(l) >= kUnbounded) return 0;
      if (l != 0.0 && ws->vub_link[j] != 0) return 0;
      if (l != 0.0) {
        b -= a * l;
        shifted = true;
      }
    } else {
      u = divbandb_flow_slack_upper(state, j);
    }
    if (u >= kUnbounded) {
      bool bounded = false;
      if (structural) {
        double lo = 0.0, up = 0.0;
        if ((divbandb_implied_column_bounds(state, lower, upper, j, &lo, &up) & 4) != 0 &&
            up < kUnbounded) {
          u = up;
          bounded = true;
        }
      }
      if (!bounded && a > 0.0) continue;  // an unshifted column here has l = 0
    }
    if (a == 0.0) continue;
    const int32_t link = structural ? ws->vub_link[j] : 0;
    const bool item = structural && (is_integer(state, j) || link > 0);
    const double width = shifted ? u - l : u;
    if (!item) {
      if (a > 0.0) continue;  // at its lower bound (0 after the shift)
      if (u < kUnbounded) {   // at its upper bound
        b -= a * width;
        continue;
      }
    }
    if (u >= BB_INF_SUMS && a < 0.0) return 0;
    icol[k] = j;
    ia[k] = a;
    il[k] = shifted ? l : 0.0;
    iv[k] = divbandb_flow_node_value(state, x, slacks, j) - il[k];
    ibin[k] = 0;
    if (divbandb_flow_is_binary(state, ws, j)) {
      iu[k] = a;
      ibin[k] = j + 1;
    } else {
      iu[k] = u >= BB_INF_SUMS ? BB_INF : a * width;
      if (!shifted && link >= 1 && link <= n && divbandb_flow_is_binary(state, ws, link - 1)) {
        ibin[k] = link;
        linked = true;
        const double y = x[link - 1];
        if (y > kFlowTol && y < 1.0 - kFlowTol) fractional = true;
      }
    }
    ++k;
  }
  if (!linked || !fractional) return 0;

  // B. Values; outflows turned into positive capacities with their
  // capacities moved into the right-hand side.
  double umin = -1.0, U = 0.0;
  bool integral = true;
  for (int32_t t = 0; t < k; ++t) {
    const double a = ia[t];
    if (ibin[t] == 0) {
      double v = iv[t];
      if (a < 0.0) {
        b -= iu[t];
        iu[t] = -iu[t];
        v = std::fabs(iu[t] / a) - v;
      }
      iw[t] = std::fabs(a) * v;
    } else {
      const double y = x[ibin[t] - 1];
      if (a >= 0.0) {
        iw[t] = std::clamp(1.0 - y, 0.0, 1.0);
      } else {
        b -= iu[t];
        iu[t] = -iu[t];
        iw[t] = std::clamp(y, 0.0, 1.0);
      }
      if (umin < 0.0 || iu[t] < umin) umin = iu[t];
      U += iu[t];
    }
    if (std::fabs(iu[t] - std::round(iu[t])) > zt) integral = false;
  }
  if (umin > 0.0) {
    const double s = umin <= 1.0 ? 1.0 : umin + 0.5;
    for (int32_t t = 0; t < k; ++t) {
      if (ibin[t] == 0) {
        iw[t] /= s;
      } else if (ia[t] > 0.0 && ibin[t] != icol[t] + 1) {
        const double y = x[ibin[t] - 1];
        if (iv[t] < 0.9 * y * upper[icol[t]]) iw[t] += (y * iu[t] - ia[t] * iv[t]) / s;
      }
    }
  }

  // C. The knapsack: least value over covers reaching b'.
  const double bq = integral && std::fabs(b) < kUnbounded ? b + 1.0
                                                          : b + (std::fabs(b) + 1.0) * kCoverTol;
  if (bq <= kCoverTol || U - kCoverTol <= bq || k < 2 || k > kKnapFlowMaxItems ||
      iwork_len <= 0 || iscratch_len <= 4 * k)
    return 0;
  // Greedy: value per capacity ascending, smaller capacity first on ties.
  int32_t* order = iwork;
  if (iwork_len < k) return 0;
  for (int32_t t = 0; t < k; ++t) order[t] = t;
  auto ratio = [&](int32_t t) { return iu[t] > 0.0 ? iw[t] / iu[t] : BB_INF; };
  std::sort(order, order + k, [&](int32_t p, int32_t q) {
    const double rp = ratio(p), rq = ratio(q);
    if (rp != rq) return rp < rq;
    if (iu[p] != iu[q]) return iu[p] < iu[q];
    return p < q;
  });
  const double T = bq - tau;
  double taken = 0.0, value = 0.0;
  int32_t critical = -1;
  for (int32_t r = 0; r < k; ++r) {
    const int32_t t = order[r];
    if (taken + iu[t] < T) {
      taken += iu[t];
      value += iw[t];
      continue;
    }
    critical = r;
    break;
  }
  if (critical < 0) return 0;
  const int32_t ci = order[critical];
  const double frac = (bq - taken) / iu[ci];
  for (int32_t t = 0; t < k; ++t) iz[t] = 0.0;
  if (frac >= 1.0 - tau || value + iw[ci] < 1.0 - min_violation) {
    for (int32_t r = 0; r <= critical; ++r) iz[order[r]] = 1.0;
  } else {
    if (k > kKnapFlowMaxExact) return 0;
    double objective = 0.0;
    int32_t status = 0;
    // The solver's work space bounds its effort: a stop request is never
    // held up for long.
    const int32_t dlen = std::min(dwork_len, kKnapWork);
    const int32_t ilen = std::min(iwork_len, kKnapWork);
    const int rc = tklsknap_solve_knapsack(state->model, -1, k, iu, bq, iw, nullptr, iz, dwork,
                                           iwork, dlen, ilen, &objective, &status, -2,
                                           zt, tau, state->int_tol, state->start_time, 0, 0.0);
    if (rc != 0 || status != 0) return 0;
  }
  double chosen = 0.0;
  for (int32_t t = 0; t < k; ++t)
    if (iz[t] > 0.5) chosen += iu[t];
  const double lambda = chosen - b;
  if (lambda <= kCoverTol) return 0;

  // E. The cut. An outflow not chosen is in C2 and keeps its capacity in
  // the right-hand side; a chosen one gives it back.
  const int32_t mark0 = 2 * n;
  int32_t out = 0;
  double rho = b;
  auto add = [&](int32_t j, double c) {
    if (j < n && divbandb_flow_is_binary(state, ws, j)) {
      if (ws->vub_link[j] > mark0) {
        ccoef[ws->vub_link[j] - mark0 - 1] += c;
        return;
      }
      ws->vub_link[j] = mark0 + out + 1;
    }
    ccol[out] = j;
    ccoef[out] = c;
    ++out;
  };
  for (int32_t t = 0; t < k; ++t) {
    const int32_t j = icol[t];
    const double a = ia[t], u = iu[t];
    const bool take = iz[t] > 0.5;
    const double m = std::max(u - lambda, 0.0);
    auto own = [&](double c) {
      add(j, c);
      rho += c * il[t];
    };
    if (a > 0.0) {
      if (!take) continue;
      if (ibin[t] == j + 1) {
        own(u - m);
        rho -= m;
      } else {
        own(a);
        if (ibin[t] != 0 && m > zt) {
          add(ibin[t] - 1, -m);
          rho -= m;
        }
      }
      continue;
    }
    if (!take) continue;  // C2
    rho -= u;
    if (ibin[t] == j + 1) {
      own(-std::min(u, lambda));
    } else if (ibin[t] == 0) {
      own(a);
    } else {
      const double y = x[ibin[t] - 1];
      if (std::fabs(a) * x[j] - tau <= lambda * y)
        own(a);
      else
        add(ibin[t] - 1, -lambda);
    }
  }
  // Marks reset, zero entries removed.
  int32_t w = 0;
  for (int32_t e = 0; e < out; ++e) {
    const int32_t j = ccol[e];
    if (j < n && ws->vub_link[j] > mark0) ws->vub_link[j] = 0;
    if (ccoef[e] == 0.0) continue;
    ccol[w] = j;
    ccoef[w] = ccoef[e];
    ++w;
  }
  out = w;
  if (out == 0) return 0;
  double viol = -rho;
  for (int32_t e = 0; e < out; ++e)
    if (std::fabs(ccoef[e]) > kTinyCoef)
      viol += ccoef[e] * divbandb_flow_node_value(state, x, slacks, ccol[e]);
  if (!(viol > min_violation)) return 0;
  return divbandb_score_cut(holder, 1, out, rho, ccol, ccoef, CUT_TAG_FLOS, viol, min_violation, zt,
                            state->int_tol, lower, upper, x, nullptr, n, 1, state);
}
