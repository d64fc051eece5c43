// Lifted cover cuts: cover, minimal cover and sequential lifting over the
// table of least weights.
#include "bnb/cuts/divbandb_lift_cover.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_cut_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/cut_arith.h"

namespace {

constexpr double kUnbounded = 1e8;
constexpr double kLeastViolation = 0.05;

// The lifting table: T[0..top], T[h] the least weight reaching h.
struct LiftTable {
  double* T;
  int32_t cap;
  int32_t top;
  // Largest h <= limit with T[h] <= w; -1 when none.
  int32_t largest_within(double w, int32_t limit) const {
    for (int32_t h = std::min(limit, top); h >= 0; --h)
      if (T[h] <= w) return h;
    return -1;
  }
  // Adds an item of coefficient alpha and weight a; false when it overflows.
  bool add(int32_t alpha, double a) {
    if (alpha <= 0) return true;
    const int32_t new_top = top + alpha;
    if (new_top >= cap) return false;
    // Top down, so that each read sees the table before this item. The item
    // alone reaches every h up to alpha: those entries fall to a too, or a
    // later lifting would read too large a least weight and over-lift.
    for (int32_t h = new_top; h > top; --h) T[h] = T[std::max(h - alpha, 0)] + a;
    for (int32_t h = top; h >= 1; --h) T[h] = std::min(T[h], T[std::max(h - alpha, 0)] + a);
    top = new_top;
    return true;
  }
};

}  // namespace

void divbandb_lift_cover(int32_t k, int32_t* items, double* weight, double* value, double b,
                         double* alpha, double* beta, double* table, int32_t table_cap,
                         double* violation, double min_violation, double eps) {
  *violation = 0.0;
  *beta = 0.0;
  // 1. Complement negative weights.
  for (int32_t t = 0; t < k; ++t) {
    const int32_t i = items[t];
    alpha[i] = 0.0;
    if (weight[i] < 0.0) {
      b -= weight[i];
      weight[i] = -weight[i];
      value[i] = 1.0 - value[i];
      items[t] = -1 - i;  // remembered as complemented
    }
  }
  auto pos = [](int32_t code) { return code < 0 ? -1 - code : code; };
  // 2. By value descending (ties keep their order).
  for (int32_t t = 0; t < k; ++t)
    for (int32_t u = t + 1; u < k; ++u)
      if (value[pos(items[t])] < value[pos(items[u])]) std::swap(items[t], items[u]);

  // 3. Items at 1.
  int32_t c1_end = 0;
  double r = b;
  while (c1_end < k && value[pos(items[c1_end])] >= 1.0 - eps) r -= weight[pos(items[c1_end++])];
  double D = -r;
  // 4. Cover.
  const double theta = (std::fabs(b) + 1.0) * eps / 10.0;
  int32_t cover_end = c1_end;
  while (cover_end < k && value[pos(items[cover_end])] >= eps && D <= theta) {
    D += weight[pos(items[cover_end])];
    ++cover_end;
  }
  if (cover_end == c1_end || !(D > theta)) return;
  // 5. Minimal cover: drop items that the cover can spare, last added first
  // (the last one added is needed to exceed the capacity).
  int32_t m = cover_end - c1_end;
  for (int32_t t = cover_end - 2; t >= c1_end; --t) {
    const double a = weight[pos(items[t])];
    if (D - a > (std::fabs(a) + 1.0) * eps / 10.0) {
      D -= a;
      alpha[pos(items[t])] = -1.0;  // dropped: neither lifted nor counted
      --m;
    }
  }
  // 6. The table of the cover.
  if (m + 1 > table_cap) return;
  LiftTable L{table, table_cap, m};
  int32_t w = 1;
  table[0] = 0.0;
  for (int32_t t = c1_end; t < cover_end; ++t) {
    const int32_t i = pos(items[t]);
    if (alpha[i] < 0.0) continue;
    table[w++] = weight[i];
    alpha[i] = 1.0;
  }
  std::sort(table + 1, table + 1 + m);
  for (int32_t h = 2; h <= m; ++h) table[h] += table[h - 1];
  int32_t B = m - 1;

  auto lift_up = [&](int32_t t, double cap) {
    const int32_t i = pos(items[t]);
    const int32_t h = L.largest_within(cap - weight[i] + eps, B);
    const int32_t a = h < 0 ? B : B - h;
    alpha[i] = a;
    return L.add(a, weight[i]);
  };
  // 7. Up-lift the fractional items after the cover.
  int32_t t = cover_end;
  for (; t < k && value[pos(items[t])] >= eps; ++t)
    if (!lift_up(t, r)) return;
  // 8. Violation estimate.
  double viol = -B;
  for (int32_t u = c1_end; u < t; ++u) {
    const int32_t i = pos(items[u]);
    if (alpha[i] > 0.0) viol += alpha[i] * value[i];
  }
  if (viol < std::max(kLeastViolation, min_violation)) return;
  // 9. Down-lift the items at 1.
  for (int32_t u = 0; u < c1_end; ++u) {
    const int32_t i = pos(items[u]);
    r += weight[i];
    const int32_t h = L.largest_within(r + eps, L.top);
    const int32_t a = std::max(0, h - B);
    alpha[i] = a;
    B += a;
    if (!L.add(a, weight[i])) return;
  }
  // 10. Up-lift the rest with the full capacity.
  for (; t < k; ++t)
    if (!lift_up(t, b)) return;
  // 11. Undo the complements.
  double beta_out = B;
  for (int32_t u = 0; u < k; ++u) {
    const int32_t i = pos(items[u]);
    if (alpha[i] < 0.0) alpha[i] = 0.0;
    if (items[u] < 0) {
      beta_out -= alpha[i];
      alpha[i] = -alpha[i];
      weight[i] = -weight[i];
      value[i] = 1.0 - value[i];
      items[u] = i;
    }
  }
  *beta = beta_out;
  *violation = viol;
}

int divbandb_lifted_cover_cut(const CutState* cuts, int32_t n, const int32_t* index, double b,
                              const double* a, double* cut, double* cut_rhs, int32_t* cut_dir,
                              const double* x, const double* slack_values, const double* lower,
                              const double* ranges, double* violation, double* scratch,
                              int32_t scratch_len, int32_t delta, int32_t ncols) {
  *violation = 0.0;
  *cut_dir = 0;
  if (delta == 0 || n == 0) return 0;
  const double sign = delta < 1 ? -1.0 : 1.0;  // to the <= form
  b *= sign;
  // Scratch: weights, values and keys per entry, then the item list as
  // doubles' room, then the table.
  const int32_t item_room = (n + 1) / 2;
  if (scratch_len < item_room) return 0;
  int32_t k = 0;
  double P = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    cut[i] = 0.0;
    const double ai = sign * a[i];
    if (ranges[i] == 1.0) {
      ++k;
      if (ai >= 0.0) P += ai;
    } else if (ai < 0.0) {
      b = ranges[i] >= kUnbounded || b == BB_INF ? BB_INF : b + std::fabs(ai) * ranges[i];
    }
  }
  const int32_t left = scratch_len - 3 * n - item_room;
  if (b == BB_INF || b - P >= 0.0 || left <= k + 11) return 0;
  double* weight = scratch;
  double* value = scratch + n;
  double* key = scratch + 2 * n;
  int32_t* items = reinterpret_cast<int32_t*>(scratch + 3 * n);
  double* table = scratch + 3 * n + item_room;
  k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (ranges[i] != 1.0) continue;
    const int32_t j = index[i];
    double v = 0.0;
    if (j < ncols)
      v = x[j] - lower[j];
    else if (slack_values != nullptr)
      v = std::fabs(slack_values[j - ncols]);
    weight[i] = sign * a[i];
    value[i] = v;
    key[i] = weight[i] > 0.0 ? (1.0 - v) / weight[i] : (weight[i] == 0.0 ? 1e30 : -v / weight[i]);
    items[k++] = i;
  }
  cut_heap_sort_by_value(k, items, key);
  const int32_t K = std::min<int64_t>(left, 2 * static_cast<int64_t>(k) + 20);
  double beta = 0.0;
  divbandb_lift_cover(k, items, weight, value, b, cut, &beta, table, K, violation,
                      cuts != nullptr ? cuts->tol : 0.0, 1e-6);
  if (*violation <= 0.0) return 1;
  for (int32_t i = 0; i < n; ++i) cut[i] *= sign;
  *cut_rhs = sign * beta;
  *cut_dir = sign > 0 ? 1 : -1;
  return 1;
}
