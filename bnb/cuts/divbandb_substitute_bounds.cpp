// Variable-bound substitution of one row before the integer-row cuts.
#include "bnb/cuts/divbandb_substitute_bounds.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/cut_row_writer.h"
#include "bnb/cuts/divbandb_bound_distances.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kBigUpper = 1e8;     // a continuous upper bound from here on is unusable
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
  Rewriter rw{state, ws, x, n, state->cuts.tol};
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
      if (lower[j] <= -BB_INF_SUMS && cont) return unchanged;
      ++kept;
    } else if (lower[j] <= -BB_INF_SUMS && cont) {
      return unchanged;
    }
  }
  if (kept == 0 || binaries == *nnz) return unchanged;

  // B. Rewrite pass; a column that comes up again adds into its entry.
  const int32_t count = *nnz;
  double b = *rhs;
  CutRowWriter writer{index, coef, pos_map, n};
  auto add = [&writer](int32_t j, double value) { writer.add(j, value); };
  // Entries are read ahead of the ones written (writer.out <= i), so a copy of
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
    const bool upper_form = sg * a <= 0.0 && k > 0 && !(!cont && u >= BB_INF_SUMS);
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
    const bool finite = use_upper ? bound < BB_INF_SUMS : bound > -BB_INF_SUMS;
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
  writer.release();
  for (int32_t i = 0; i < writer.out; ++i) {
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

namespace {

constexpr double kSwitchTie = 1e-4;  // a new link this close above the old one still wins

// A two-column switch row read as sigma (a_x x + a_y y) <= sigma d: form 1
// x <= u_x y, form 2 x <= u_x (1 - y); 0 when neither holds.
struct SwitchRow {
  int32_t x = -1, y = -1;
  int form = 0;
};

SwitchRow read_switch_row(const BnbState* s, const CutWorkspace* ws, const Rewriter& rw,
                          int32_t r) {
  SwitchRow out;
  const LMatrix* rm = s->lp.row_matrix;
  int32_t cols[2];
  double vals[2];
  int32_t k = 0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1] && k < 2; ++e) {
    const int32_t c = rm->index[e];
    if (ws->lower[c] == ws->upper[c]) continue;
    cols[k] = c;
    vals[k] = rm->value[e];
    ++k;
  }
  if (k < 2) return out;
  int32_t bi = rw.binary(cols[0]) ? 0 : (rw.binary(cols[1]) ? 1 : -1);
  if (bi < 0) return out;
  // x is the continuous (or general integer) column of the pair.
  if (rw.binary(cols[1 - bi])) return out;
  const int32_t xi = 1 - bi;
  const double sg = s->lp.row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
  const double d = ws->row_rhs[r];
  const double ay = vals[bi], ax = vals[xi];
  const double ux = ws->upper[cols[xi]];
  const double tau = s->cuts.tol, zeta = s->zero_tol;
  constexpr double kBig = 1e8;
  if (std::fabs(d) <= tau && sg * ay < 0.0 && sg * ax > 0.0 && ux < kBig &&
      (ay - d) / ax + ux < zeta) {
    out.form = 1;
  } else if (std::fabs(d - ay) <= tau && sg * ay > 0.0 && sg * ax > 0.0 && ux < kBig &&
             ux - d / ax < zeta) {
    out.form = 2;
  }
  out.x = cols[xi];
  out.y = cols[bi];
  return out;
}

}  // namespace

int divbandb_prepare_repeat_round(const BnbState* state, CutWorkspace* ws, const double* x,
                                  int32_t* scratch) {
  const int32_t n = state->lp.ncols;
  const int32_t m = state->lp.nrows;
  if (ws->vub_link == nullptr || state->lp.row_type == nullptr) return 0;
  Rewriter rw{state, ws, x, n, state->cuts.tol};
  std::fill(scratch, scratch + n, 0);
  const LMatrix* rm = state->lp.row_matrix;
  auto unfixed_count = [&](int32_t r) {
    int32_t c = 0;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
      if (ws->lower[rm->index[e]] != ws->upper[rm->index[e]]) ++c;
    return c;
  };
  // Whether column c's upper link names binary y, plainly or complemented.
  auto matches = [&](int32_t c, int32_t y) {
    const int32_t k = ws->vub_link[c];
    return k > 0 && (k - 1 == y || k - 1 - n == y);
  };
  // Collect: the last row that matches each column's link.
  for (int32_t r = 0; r < m; ++r) {
    const uint8_t cls = state->lp.row_type[r];
    if (cls != RC_SWITCH && cls != RC_DISAGG_EXACT && cls != RC_DISAGG_LOOSE &&
        cls != RC_BIN_MIN_TIGHT)
      continue;
    if (unfixed_count(r) < 2) continue;
    if (cls == RC_SWITCH) {
      const SwitchRow sw = read_switch_row(state, ws, rw, r);
      if (sw.form != 0 && matches(sw.x, sw.y)) scratch[sw.x] = r + 1;
      continue;
    }
    if (state->lp.row_sense[r] == BB_SENSE_E) continue;
    const double sg = state->lp.row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
    const double d = ws->row_rhs[r];
    int32_t b = -1;
    double ab = 0.0;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1] && b < 0; ++e)
      if (rw.binary(rm->index[e])) {
        b = rm->index[e];
        ab = rm->value[e];
      }
    if (b < 0) continue;
    const bool off = sg * ab <= 0.0 && std::fabs(d) < state->zero_tol;
    const bool on = sg * ab > 0.0 && std::fabs(sg * d - sg * ab) < state->zero_tol;
    if (!off && !on) continue;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = rm->index[e];
      if (c == b || ws->lower[c] == ws->upper[c] || ws->upper[c] >= 1e8) continue;
      if (matches(c, b)) scratch[c] = r + 1;
    }
  }
  // Switch: a later switch row whose binary is no larger at the node.
  bool changed = false;
  for (int32_t r = 0; r < m; ++r) {
    if (state->lp.row_type[r] != RC_SWITCH || unfixed_count(r) < 2) continue;
    const SwitchRow sw = read_switch_row(state, ws, rw, r);
    if (sw.form == 0) continue;
    const int32_t k = ws->vub_link[sw.x];
    const int32_t mark = scratch[sw.x];
    if (k <= 0 || mark <= 0 || mark > r) continue;
    const double y_new = sw.form == 1 ? x[sw.y] : 1.0 - x[sw.y];
    if (y_new > rw.link_value(k) + kSwitchTie) continue;
    ws->vub_link[sw.x] = sw.form == 1 ? sw.y + 1 : sw.y + 1 + n;
    scratch[sw.x] = -mark;
    changed = true;
  }
  if (!changed) return 0;
  if (ws->bound_distance != nullptr) divbandb_bound_distances(state, ws, x, ws->bound_distance);
  return 1;
}
