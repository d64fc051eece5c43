// The exact knapsack solver: the front end that turns the row into a
// maximisation of positive gains under a plain capacity, and the search
// (greedy with the Dantzig bound, one exchange, fixing by bounds, then a
// dynamic programme over a pruned list of (weight, value) states).
#include "mipbase/tklsknap_knapsack.h"

#include <algorithm>
#include <cmath>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"

namespace {

constexpr int32_t kSpareMin = 100;      // fewest spare entries a call runs with
constexpr int32_t kCheckEvery = 100;    // items between progress checks in the programme
constexpr int32_t kLocationSearch = 5;  // progress-check location of the MIP search
constexpr int32_t kHead = 1;            // state 1: the list head (only its link is used)
constexpr int32_t kEmpty = 2;           // state 2: the empty state, always last
constexpr double kFailed = -1.0;        // best value of a search that gave up

// The progress check's answer as the library's code: 0, 2023 or 2017.
int progress(QuorvModel* model, Timestamp start, int32_t time_limit) {
  if (time_limit < -1) return 0;
  const int r = runctl_check_progress(model, start, time_limit, kLocationSearch, 1);
  if (r < 0) return QVERR_INTERRUPT;
  if (r > 0) return QVERR_TIME_LIMIT;
  return 0;
}

// A sort record: the ratio -g/a and the item, ordered by ratio then item.
struct RatioRecord {
  double ratio;
  double item;
};

// The state list, states numbered from 1 (state s lives at index s - 1).
struct StateList {
  double* weight;
  double* value;
  int32_t* link;
  int32_t* creator;
  int32_t count;
  int32_t capacity;
  double W(int32_t s) const { return weight[s - 1]; }
  double V(int32_t s) const { return value[s - 1]; }
  int32_t next(int32_t s) const { return link[s - 1]; }
};

int32_t bound_of(const int32_t* bounds, int32_t j) { return bounds != nullptr ? bounds[j] : 1; }

}  // namespace

int tklsknap_knapsack_core(QuorvModel* model, int32_t m, int32_t* items, const double* g,
                           const double* a, const int32_t* bounds, double B, int32_t K,
                           double* dstate, int32_t* istate, int32_t* amount, Timestamp start,
                           int32_t time_limit, double f, double t, double* best) {
  *best = kFailed;
  for (int32_t i = 0; i < m; ++i) amount[items[i]] = 0;

  // 1. Filter and order by non-increasing gain per weight.
  RatioRecord* rec = reinterpret_cast<RatioRecord*>(dstate);
  int32_t cnt = m;
  int32_t nrec = 0;
  bool ordered = true;
  for (int32_t i = 0; i < cnt;) {
    const int32_t j = items[i];
    if (bound_of(bounds, j) <= 0 || g[j] <= 0.0) {
      amount[j] = 0;
      items[i] = items[cnt - 1];
      items[cnt - 1] = j;
      --cnt;
      continue;
    }
    if (nrec + 1 >= K) return 0;  // no room for the sort records
    const double ratio = -g[j] / a[j];
    if (nrec > 0 && ratio < rec[nrec - 1].ratio) ordered = false;
    rec[nrec].ratio = ratio;
    rec[nrec].item = j;
    ++nrec;
    ++i;
  }
  if (!ordered)
    std::sort(rec, rec + nrec, [](const RatioRecord& x, const RatioRecord& y) {
      return x.ratio < y.ratio || (x.ratio == y.ratio && x.item < y.item);
    });
  for (int32_t i = 0; i < nrec; ++i) items[i] = static_cast<int32_t>(rec[i].item);
  if (cnt == 0) {
    *best = 0.0;
    return 0;
  }

  // 2.
  if (int e = progress(model, start, time_limit); e != 0) return e;

  // 3. Greedy with the Dantzig bound U.
  double R = B;
  double A = 0.0;
  double U = 0.0;
  const double T = (B + 10.0) * f;
  int32_t crit = -1;
  double Vc = 0.0;
  double Rc = 0.0;
  double crit_ratio = 0.0;
  for (int32_t pos = 0; pos < cnt; ++pos) {
    const int32_t j = items[pos];
    const double v = bound_of(bounds, j);
    double y;
    if (v * a[j] <= T + R) {
      y = v;
    } else {
      const double q = R / a[j];
      const double k = std::trunc(q + 0.5);
      // The rounded amount stands only when it fills the capacity within
      // the tolerance; rounding a clearly fractional amount down would drop
      // the item's fractional gain from the bound U, which is then no bound.
      if (k != 0.0 && k * a[j] <= T + R && k * a[j] >= R - T) {
        y = k;
        Rc = 0.0;
      } else {
        y = q;
        if (crit < 0) {
          crit = pos;
          U += g[j] * q;
          Vc = A;
          Rc = R;
          crit_ratio = g[j] / a[j];
        }
      }
    }
    const int32_t amt = static_cast<int32_t>(std::max(0.0, std::trunc(y + t)));
    amount[j] = amt;
    R -= a[j] * amt;
    A += g[j] * amt;
    if (crit < 0) U += g[j] * amt;
  }
  if (crit < 0) {
    *best = A;
    return 0;
  }

  // 4. Exchange one unit of an earlier item for one more of the critical item.
  double Best = A;
  const int32_t s = items[crit];
  // The item the exchange took a unit from: the bound below fixes the
  // items before s at their greedy amounts, one unit above its amount now.
  int32_t moved = -1;
  if (crit > 0) {
    const double D = a[s] * (amount[s] + 1) - Rc;
    int32_t tsel = -1;
    double least = g[s];
    for (int32_t pos = 0; pos < crit; ++pos) {
      const int32_t j = items[pos];
      if (a[j] >= D && amount[j] > 0 && g[j] < least) {
        least = g[j];
        tsel = j;
      }
    }
    if (tsel >= 0 && A <= Vc + g[s] * (amount[s] + 1) - g[tsel]) {
      amount[tsel] -= 1;
      amount[s] += 1;
      moved = tsel;
      double cap = Rc - a[s] * amount[s] + a[tsel];
      double val = Vc + g[s] * amount[s] - g[tsel];
      for (int32_t pos = crit + 1; pos < cnt; ++pos) {
        const int32_t j = items[pos];
        const int32_t amt = static_cast<int32_t>(
            std::max(0.0, std::trunc(std::min<double>(bound_of(bounds, j), cap / a[j]))));
        amount[j] = amt;
        cap -= a[j] * amt;
        val += g[j] * amt;
      }
      Best = val;
    }
  }

  // 5.
  if (Best >= U) {
    *best = Best;
    return 0;
  }

  // 6-7. Fix items by the bound and move the unfixed ones to the front.
  // An item before s whose bound test holds keeps its greedy amount in
  // every better point: one unit less loses more than the gap. Fixed at the
  // exchange's amount instead (one unit short for the item it took from),
  // it cut the optimum out of the programme (gains 14, 10, 17, 19, 14, 7,
  // weights 10, 9, 13, 17, 14, 3, bounds 2, 2, 1, 1, 3, 1, capacity 50:
  // 64 against 66).
  double F = 0.0;
  double G = 0.0;
  int32_t mu = 0;
  bool moved_fixed = false;
  for (int32_t pos = 0; pos < cnt; ++pos) {
    const int32_t j = items[pos];
    bool fixed = false;
    int32_t held = amount[j];
    if (pos < crit) {
      fixed = Best > U - g[j] + a[j] * crit_ratio;
      if (j == moved) {
        held += 1;
        moved_fixed = fixed;
      }
    } else if (pos > crit && amount[j] <= 0) {
      fixed = Best > U + g[j] - a[j] * crit_ratio;
      if (fixed) amount[j] = held = 0;
    }
    if (fixed) {
      F += g[j] * held;
      G += a[j] * held;
    } else {
      std::swap(items[mu], items[pos]);
      ++mu;
    }
  }
  const double Bp = B - G;

  // 8. Dynamic programme over (weight, value) states.
  StateList L{dstate, dstate + K, istate, istate + K, 2, K};
  L.link[kHead - 1] = kEmpty;
  L.weight[kEmpty - 1] = 0.0;
  L.value[kEmpty - 1] = 0.0;
  L.link[kEmpty - 1] = 0;
  L.creator[kEmpty - 1] = 0;
  L.creator[kHead - 1] = 0;
  double Wp = 0.0;
  double Vp = 0.0;
  for (int32_t i = 0; i < mu; ++i) {
    if (i % kCheckEvery == 0) {
      if (int e = progress(model, start, time_limit); e != 0) return e;
    }
    const int32_t j = items[i];
    double r;
    double e;
    if (i < crit) {
      r = crit_ratio;
      e = U - F - Vp - (Bp - Wp) * r;
    } else {
      r = g[j] / a[j];
      e = 0.0;
    }
    const double M = std::trunc(std::min<double>(bound_of(bounds, j), Bp / a[j]));
    if (g[j] > 0.0 && M > 0.0) {
      double p = 1.0;
      double chunk = 1.0;
      for (;;) {
        // One pass of a chunk over the list, heaviest state first.
        int32_t pred = kHead;
        int32_t nxt = L.next(kHead);
        for (int32_t st = L.next(kHead); st != 0; st = L.next(st)) {
          const double W = L.W(st);
          const double V = L.V(st);
          if (V + (Bp - W) * r + e < Best - F) continue;
          const double W2 = W + chunk * a[j];
          if (W2 > Bp) continue;
          const double V2 = V + chunk * g[j];
          while (nxt != 0 && W2 < L.W(nxt)) {
            pred = nxt;
            nxt = L.next(nxt);
          }
          if (nxt != 0 && V2 <= L.V(nxt)) continue;  // dominated by a lighter state
          if (L.count >= L.capacity) return 0;        // out of states
          const int32_t ns = ++L.count;
          L.weight[ns - 1] = W2;
          L.value[ns - 1] = V2;
          L.creator[ns - 1] = i + 1;
          L.link[ns - 1] = nxt;
          L.link[pred - 1] = ns;
          pred = ns;
        }
        const double P = 2.0 * p;
        if (M < P) break;
        chunk = P <= M + 1.0 - P ? P : M + 1.0 - P;
        p = P;
      }
    }
    Wp += a[j];
    Vp += g[j];
  }

  // 9. The best state, and the amounts rebuilt from it.
  int32_t bs = L.next(kHead);
  for (int32_t st = L.next(bs); st != 0; st = L.next(st))
    if (L.V(st) > L.V(bs)) bs = st;
  const double Vstar = L.V(bs);
  if (Vstar <= Best - F) {
    *best = Best;
    return 0;
  }
  const double sw = 1.0 / (std::fabs(L.W(bs)) + 1.0);
  const double sv = 1.0 / (std::fabs(Vstar) + 1.0);
  int32_t cur = bs;
  for (int32_t i = mu - 1; i >= 0; --i) {
    const int32_t j = items[i];
    amount[j] = 0;
    if (L.creator[cur - 1] != i + 1 || L.W(cur) == 0.0) continue;
    const double M = std::trunc(std::min<double>(bound_of(bounds, j), Bp / a[j]));
    double best_err = 1e30;
    int32_t best_k = 0;
    int32_t best_p = 0;
    for (int32_t P = L.next(cur); P != 0; P = L.next(P)) {
      if (L.creator[P - 1] > i) continue;
      const double kappa = (L.W(cur) - L.W(P)) / a[j] + 0.9;
      if (!(kappa >= 0.0 && kappa < KNAP_MAX_AMOUNT)) continue;
      const double k0 = std::min(std::trunc(kappa), M);
      bool exact = false;
      for (double k = k0; k >= 1.0 && k >= k0 - 2.0; k -= 1.0) {
        const double err = std::max(0.0, (k * a[j] + L.W(P) - L.W(cur)) * sw) +
                           std::max(0.0, (L.V(cur) - k * g[j] - L.V(P)) * sv);
        if (err < best_err) {
          best_err = err;
          best_k = static_cast<int32_t>(k);
          best_p = P;
        }
        if (err <= 0.0) {
          exact = true;
          break;
        }
      }
      if (exact) break;
    }
    if (best_p == 0) return 0;  // no state to step back to
    amount[j] = best_k;
    cur = best_p;
  }
  // The rebuilt point has every fixed item at its fixed amount.
  if (moved_fixed) amount[moved] += 1;
  *best = F + Vstar;
  return 0;
}

int tklsknap_solve_knapsack(QuorvModel* model, int32_t sense, int32_t n, double* w, double b,
                            const double* p, const int32_t* u, double* x, double* dwork,
                            int32_t* iwork, int32_t dwork_len, int32_t iwork_len,
                            double* objective, int32_t* status, int32_t time_limit,
                            double zero_tol, double cap_tol_factor, double int_tol,
                            Timestamp start, int32_t /*reserved_i*/, double /*reserved_d*/) {
  // 1. Work space; a short int array borrows the front of the double array.
  int32_t* iarea = iwork;
  int64_t ilen = iwork_len;
  double* darea = dwork;
  int64_t dlen = dwork_len;
  const int64_t two_n = 2 * static_cast<int64_t>(n);
  if (ilen < two_n + kSpareMin && (dlen - two_n) / 2 > two_n + kSpareMin) {
    const int64_t q = (dlen - two_n) / 4;
    iarea = reinterpret_cast<int32_t*>(dwork);
    ilen = 2 * q;
    darea = dwork + q;
    dlen -= q;
  }
  const int64_t spare = std::min(ilen - two_n, dlen - two_n);
  if (spare < kSpareMin) {
    *status = KNAP_NO_ROOM;
    return 0;
  }
  const int32_t K = static_cast<int32_t>(std::min<int64_t>(spare / 2, INT32_MAX));
  int32_t* amount = iarea;
  int32_t* items = iarea + n;
  double* gain = darea;
  double* weight = darea + n;

  // 2-3.
  *status = KNAP_SOLVED;
  *objective = 0.0;
  const bool negated = sense < 0;
  if (negated) {
    b = -b;
    for (int32_t j = 0; j < n; ++j) w[j] = -w[j];
  }
  const double b_row = b;
  int rc = 0;

  // 4. Complement items of negative weight; gains are negated costs.
  for (int32_t j = 0; j < n; ++j) {
    amount[j] = 0;
    x[j] = 0.0;
    gain[j] = 0.0;
    double sgn = 1.0;
    if (w[j] < 0.0) {
      sgn = -1.0;
      b += -w[j] * bound_of(u, j);
    }
    if (std::fabs(p[j]) > zero_tol) gain[j] = -sgn * p[j];
    weight[j] = sgn * w[j];
    items[j] = j;
  }

  // 5. Fix the items whose amount is obvious.
  int32_t cnt = n;
  bool unusable = false;
  for (int32_t pos = n - 1; pos >= 0; --pos) {
    const int32_t j = items[pos];
    double amt;
    if (gain[j] <= 0.0)
      amt = 0.0;
    else if (weight[j] == 0.0)
      amt = std::max(0, bound_of(u, j));
    else
      continue;
    if (std::fabs(amt) > KNAP_MAX_AMOUNT) {
      unusable = true;
      break;
    }
    amount[j] = static_cast<int32_t>(amt);
    x[j] = amt;
    b -= weight[j] * amt;
    items[pos] = items[cnt - 1];
    items[cnt - 1] = j;
    --cnt;
  }

  if (unusable) {
    *status = KNAP_UNUSABLE;
  } else {
    // 6-7. With no room left after fixing, no choice of the others helps:
    // they stay at 0 and the row check below reports the break.
    rc = progress(model, start, time_limit);
    double best = 0.0;
    if (rc == 0 && cnt > 0 && b >= 0.0)
      rc = tklsknap_knapsack_core(model, cnt, items, gain, weight, u, b, K, darea + two_n,
                                  iarea + two_n, amount, start, time_limit, cap_tol_factor,
                                  int_tol, &best);
    if (rc == 0 && best == kFailed) *status = KNAP_GAVE_UP;
    if (rc == 0 && *status == KNAP_SOLVED) {
      // 8. Amounts back in the caller's terms, objective and row check.
      double obj = 0.0;
      double lhs = 0.0;
      for (int32_t j = 0; j < n; ++j) {
        x[j] = w[j] < 0.0 ? bound_of(u, j) - amount[j] : amount[j];
        obj += p[j] * x[j];
        lhs += w[j] * x[j];
      }
      *objective = obj;
      double feastol = 1e-7;
      if (model != nullptr && model->LPPam != nullptr) feastol = model->LPPam->feasTol;
      const double tol = std::min(0.1, 2.0 * (std::fabs(b_row) + 1.0) * feastol);
      if (b_row - lhs < -tol) *status = KNAP_UNUSABLE;
    }
  }
  if (negated)
    for (int32_t j = 0; j < n; ++j) w[j] = -w[j];
  return rc;
}
