// Variable-bound substitution of one row before the integer-row cuts.
#include "bnb/cuts/divbandb_substitute_bounds.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"

namespace {

constexpr double kBigUpper = 1e8;     // a continuous upper bound from here on is unusable
constexpr double kHuge = 1e28;
constexpr double kLinkUsable = 0.9;   // least value of a link's binary for the lower form

struct Rewriter {
  const BnbState* s;
  const CutWorkspace* ws;
  const double* x;
  int32_t n;
  double tau;

  bool integer(int32_t j) const {
    return s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0;
  }
  bool binary(int32_t j) const {
    return integer(j) && ws->lower[j] == 0.0 && ws->upper[j] == 1.0;
  }
  int32_t link(int32_t j) const { return ws->vub_link != nullptr ? ws->vub_link[j] : 0; }
  // The column a link names and whether it is complemented.
  int32_t link_column(int32_t k, bool* complemented) const {
    *complemented = k - 1 >= n;
    return *complemented ? k - 1 - n : k - 1;
  }
  double link_value(int32_t k) const {
    bool comp = false;
    const int32_t y = link_column(k, &comp);
    return comp ? 1.0 - x[y] : x[y];
  }
  // The lower form u (y - 1) needs a column that is at least 0.
  bool usable(int32_t j) const {
    const int32_t k = link(j);
    return k > 0 && ws->lower[j] >= 0.0 && link_value(k) > kLinkUsable - s->int_tol;
  }
};

}  // namespace

int divbandb_substitute_variable_bounds(const BnbState* state, int32_t* nnz, int32_t sigma,
                                        int32_t* index, double* coef, double* rhs,
                                        const CutWorkspace* ws, const double* x, int32_t /*row*/,
                                        int32_t* pos_map) {
  const int32_t unchanged = sigma < 0 ? 3 : 2;
  const int32_t n = state->lp.ncols;
  Rewriter rw{state, ws, x, n, state->cut_tol};
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  const double sg = sigma < 0 ? -1.0 : 1.0;

  // A. Check pass.
  int32_t kept = 0, binaries = 0;
  for (int32_t i = 0; i < *nnz; ++i) {
    const int32_t j = index[i];
    const double a = coef[i];
    if (j >= n) {
      ++kept;
      continue;
    }
    if (lower[j] == upper[j]) continue;
    if (rw.binary(j)) {
      ++kept;
      ++binaries;
      continue;
    }
    const bool cont = !rw.integer(j);
    if (sg * a <= 0.0) {
      if (upper[j] >= kBigUpper && cont) return unchanged;
      if (rw.link(j) > 0) ++kept;
    } else if (rw.usable(j)) {
      if (lower[j] <= -kHuge && cont) return unchanged;
      ++kept;
    } else if (lower[j] <= -kHuge && cont) {
      return unchanged;
    }
  }
  if (kept == 0 || binaries == *nnz) return unchanged;

  // B. Rewrite pass; a column that comes up again adds into its entry.
  const int32_t count = *nnz;
  int32_t out = 0;
  double b = *rhs;
  auto add = [&](int32_t j, double value) {
    if (j < n && pos_map[j] > 0) {
      coef[pos_map[j] - 1] += value;
      return;
    }
    index[out] = j;
    coef[out] = value;
    if (j < n) pos_map[j] = out + 1;
    ++out;
  };
  // Entries are read ahead of the ones written (out <= i), so a copy of
  // the entry is taken before anything is written.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = index[i];
    const double a = coef[i];
    if (j >= n) {
      add(j, a);
      continue;
    }
    if (lower[j] == upper[j]) continue;
    if (rw.binary(j)) {
      add(j, a);
      continue;
    }
    const bool cont = !rw.integer(j);
    const double u = upper[j];
    const int32_t k = rw.link(j);
    const bool lower_form = sg * a > 0.0 && rw.usable(j);
    const bool upper_form = sg * a <= 0.0 && k > 0 && !(!cont && u >= kHuge);
    if (upper_form || lower_form) {
      // Upper form x <= u y; lower form x >= u (y - 1) for x >= 0.
      bool comp = false;
      const int32_t y = rw.link_column(k, &comp);
      const double au = a * u;
      // The term a u y (upper) or a u (y - 1) (lower) with y = 1 - y' when
      // complemented, as a constant c plus g y.
      double constant = lower_form ? -au : 0.0;
      double gain = au;
      if (comp) {
        constant += au;
        gain = -au;
      }
      if (lower[y] == upper[y]) {
        b -= constant + gain * lower[y];
      } else {
        b -= constant;
        add(y, gain);
      }
      continue;
    }
    const bool use_upper = sg * a <= 0.0;
    const double bound = use_upper ? upper[j] : lower[j];
    const bool finite = use_upper ? bound < kHuge : bound > -kHuge;
    if (cont || (finite && std::fabs(x[j] - bound) <= rw.tau)) {
      b -= a * bound;
      continue;
    }
    add(j, a);
  }
  // Restore the map, drop tiny entries, rescale by the smallest magnitude
  // below 1.
  int32_t m = 0;
  double smallest = 0.0;
  for (int32_t i = 0; i < out; ++i) {
    if (index[i] < n) pos_map[index[i]] = 0;
    if (std::fabs(coef[i]) <= state->zero_tol) continue;
    index[m] = index[i];
    coef[m] = coef[i];
    smallest = m == 0 ? std::fabs(coef[m]) : std::min(smallest, std::fabs(coef[m]));
    ++m;
  }
  if (m > 0 && smallest < 1.0) {
    for (int32_t i = 0; i < m; ++i) coef[i] /= smallest;
    b /= smallest;
  }
  *nnz = m;
  *rhs = b;
  return 0;
}
