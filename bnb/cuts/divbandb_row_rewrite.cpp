// The bound substitution of a row for the flow cuts and the link
// substitution of aggregates and flow paths.
#include "bnb/cuts/divbandb_row_rewrite.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/cut_row_writer.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kUnbounded = 1e8;     // bounds from here on are unusable in cut arithmetic
constexpr double kLinkIntTol = 1e-4;   // least integrality tolerance of the lower form
constexpr double kEqualAtNode = 10.0;  // times tau: a bound row holds with equality

// Read-only access to bounds, links and point for the functions below. A link of 0 means none, k >
// 0 names a binary column, and k < 0 names LP row -k - 1. With n = 100, 6 is column 5, 106 is
// column 5 complemented and -4 is row 3. x may be null as long as link_value is not called.
struct Cols {
  const BnbState* s;
  const CutWorkspace* ws;
  const double* x;
  int32_t n;

  // The integer map covers only the first map_cap columns; a column beyond it, or continuous in
  // it, can still count as integer through its flag.
  bool integer(int32_t j) const {
    if (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) return true;
    return s->lp.col_flags != nullptr && (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
  }
  bool fixed(int32_t j) const { return ws->lower[j] == ws->upper[j]; }
  int32_t upper_link(int32_t j) const { return ws->vub_link != nullptr ? ws->vub_link[j] : 0; }
  int32_t lower_link(int32_t j) const {
    return ws->var_bound_link != nullptr ? ws->var_bound_link[j] : 0;
  }
  // The column a binary link k > 0 names, and whether it is complemented.
  int32_t link_column(int32_t k, bool* complemented) const {
    *complemented = k - 1 >= n;
    return *complemented ? k - 1 - n : k - 1;
  }
  double link_value(int32_t y, bool complemented) const {
    return complemented ? 1.0 - x[y] : x[y];
  }
};

// The unfixed columns of LP row r: the coefficient of column j in alpha,
// the one other unfixed column in *other (-1 when none) with beta; the
// number of unfixed columns.
int32_t row_partner(const Cols& c, int32_t r, int32_t j, double* alpha, int32_t* other,
                    double* beta, double* activity) {
  // With more than one other unfixed column, other and beta describe the last one met, so they
  // mean something only for a result of 2. Fixed columns count neither in the result nor in the
  // activity, so ws->row_rhs must already be net of them.
  const LMatrix* rm = c.s->lp.row_matrix;
  int32_t unfixed = 0;
  *alpha = 0.0;
  *other = -1;
  *beta = 0.0;
  *activity = 0.0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t col = rm->index[e];
    if (c.fixed(col)) continue;
    ++unfixed;
    *activity += rm->value[e] * c.x[col];
    if (col == j) {
      *alpha += rm->value[e];
    } else {
      *other = col;
      *beta = rm->value[e];
    }
  }
  return unfixed;
}

}  // namespace

bool divbandb_row_bounds_column(const BnbState* state, int32_t r, double alpha, int32_t upper) {
  // Dividing by alpha flips the sense when it is negative: -2x + 6y <= 0 gives x >= 3y, a lower
  // bound on x from a <= row.
  if (alpha == 0.0) return false;
  switch (state->lp.row_sense[r]) {
    case BB_SENSE_E:
      return true;
    case BB_SENSE_L:
      return (alpha > 0.0) == (upper != 0);
    case BB_SENSE_G:
      return (alpha < 0.0) == (upper != 0);
    default:
      return false;
  }
}

int divbandb_classify_row_for_flow(const BnbState* state, const CutWorkspace* ws, int32_t* nnz,
                                   int32_t dir, int32_t* index, double* coef, double* rhs,
                                   const double* x, int32_t* pos_map, int32_t variant) {
  const int32_t n = state->lp.ncols;
  const Cols c{state, ws, x, n};
  const double sg = dir < 0 ? -1.0 : 1.0;
  const int unchanged = dir < 0 ? ROWREWRITE_UNUSABLE_NEG : ROWREWRITE_UNUSABLE;
  const double tau = state->cuts.tol;
  const double* lo = ws->lower;
  const double* up = ws->upper;

  // Check pass. Every column that will stand for a simple bound needs that
  // bound finite.
  int32_t usable = 0, continuous = 0, fixed = 0, slacks = 0;
  double activity = 0.0;
  for (int32_t i = 0; i < *nnz; ++i) {
    const int32_t j = index[i];
    const double a = coef[i];
    if (j >= n) {
      ++usable;
      ++slacks;
      continue;
    }
    if (c.fixed(j)) {
      ++fixed;
      continue;
    }
    activity += a * x[j];
    // In a <= row a term with positive coefficient may be replaced by something no larger, thus by
    // a lower bound of its column, and a negative one by an upper bound. sg brings direction -1 to
    // the same rule.
    const bool needs_lower = sg * a > 0.0;
    const bool has_upper = c.upper_link(j) != 0, has_lower = c.lower_link(j) != 0;
    if (needs_lower ? has_lower : has_upper) {
      if (needs_lower ? lo[j] <= -BB_INF_SUMS : up[j] >= BB_INF_SUMS) return unchanged;
      ++usable;
    } else if (!has_upper && !has_lower && c.integer(j)) {
      // An integer column without links stays in the row as it is, so it needs no finite bound.
      ++usable;
    } else {
      ++continuous;
      if (needs_lower ? lo[j] <= -kUnbounded : up[j] >= kUnbounded) return unchanged;
    }
  }
  if (usable == *nnz && continuous == 0 && fixed == 0) return ROWREWRITE_NOTHING;
  // Slack entries are not in the activity, so the test runs only without them. A row the point
  // already violates by more than tau is left alone.
  if (usable > 0 && slacks == 0 && sg * (*rhs - activity) < -tau) return ROWREWRITE_NOTHING;
  if (usable == 0) return ROWREWRITE_UNUSABLE;

  // Rewrite pass in place: every entry gives at most one, so the write
  // position never passes the read position.
  const int32_t count = *nnz;
  double b = *rhs;
  CutRowWriter writer{index, coef, pos_map, n};
  auto add = [&writer](int32_t j, double value) { writer.add(j, value); };
  // The tolerance is never finer than 1e-4, even when int_tol is.
  const double link_tol = std::max(state->int_tol, kLinkIntTol);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = index[i];
    const double a = coef[i];
    if (j >= n) {
      add(j, a);
      continue;
    }
    // The column is dropped without touching b, so the right-hand side passed in must already
    // account for fixed columns.
    if (c.fixed(j)) continue;
    const bool needs_lower = sg * a > 0.0;
    const int32_t ku = c.upper_link(j), kl = c.lower_link(j);
    const int32_t k = needs_lower ? kl : ku;
    if (ku == 0 && kl == 0) {
      const double bound = needs_lower ? lo[j] : up[j];
      // A continuous column sitting at its bound is folded into the right-hand side: 2x with lower
      // bound 1 and x = 1 turns b = 10 into 8. One strictly inside stays, as its bound would
      // weaken the row at this point.
      const bool inside = needs_lower ? x[j] - bound > tau : bound - x[j] > tau;
      if (c.integer(j) || inside) {
        add(j, a);
      } else {
        b -= a * bound;
      }
      continue;
    }
    if (k < 0) {
      // A two-column bound row, taken only where its sense gives this side.
      const int32_t r = -k - 1;
      double alpha = 0.0, beta = 0.0, act = 0.0;
      int32_t y = -1;
      const int32_t unfixed = row_partner(c, r, j, &alpha, &y, &beta, &act);
      // The bound row has no unfixed partner left, so the column itself is kept.
      if (unfixed == 1 && alpha != 0.0) {
        add(j, a);
        continue;
      }
      if (unfixed == 2 && y >= 0 && alpha != 0.0) {
        if (divbandb_row_bounds_column(state, r, alpha, needs_lower ? 0 : 1)) {
          // The bound row solved for x gives (rhs - beta y) / alpha. With a = 2 and x - 5y <= 0, b
          // stays and y gets -2 * -5 / 1 = 10.
          b -= a * ws->row_rhs[r] / alpha;
          add(y, -a * beta / alpha);
        } else {
          b -= a * (needs_lower ? lo[j] : up[j]);
        }
        continue;
      }
      // Earlier entries may already be overwritten, so the old row cannot be handed back; it is
      // emptied instead. The map is released on this exit as well, because the next user expects
      // zeros.
      writer.release();
      *nnz = 0;
      *rhs = 0.0;
      return ROWREWRITE_UNUSABLE;
    }
    if (k > 0) {
      bool comp = false;
      const int32_t y = c.link_column(k, &comp);
      const double ystar = c.link_value(y, comp);
      const double u = up[j];
      // An upper link is used only if x <= u y holds at the point within tau; otherwise the simple
      // bound takes its place.
      const bool through = !c.fixed(y) &&
                           (needs_lower ? ws->var_bound_coef != nullptr : x[j] <= ystar * u + tau);
      if (through) {
        // a x replaced by a g y, y = 1 - y' when complemented.
        const double g = needs_lower ? ws->var_bound_coef[j] : u;
        // With a = 3 and g = 4 a plain link gives y the coefficient 12; a complemented one lowers
        // b by 12 and gives -12.
        if (comp) {
          b -= a * g;
          add(y, -a * g);
        } else {
          add(y, a * g);
        }
      } else {
        b -= a * (needs_lower ? lo[j] : u);
      }
      continue;
    }
    // Only the other side has a link.
    if (variant == 1 && needs_lower && ku > 0 && kl == 0 && lo[j] >= 0.0 && up[j] < BB_INF_SUMS) {
      // x >= u (y - 1) holds for a column at least 0 with x <= u y.
      bool comp = false;
      const int32_t y = c.link_column(ku, &comp);
      const double ystar = c.link_value(y, comp);
      const double yup = comp ? 1.0 - lo[y] : up[y];
      const double u = up[j];
      // As y is at most 1, u (y - 1) is at most 0 and so never above x. It is used only with y
      // near its upper bound, where little is lost: a = 2 and u = 10 add 20 to b and to y's
      // coefficient.
      if (!c.fixed(y) && yup <= 1.0 && x[j] <= ystar * u + tau && ystar >= yup - link_tol) {
        if (comp) {
          add(y, -a * u);
        } else {
          b += a * u;
          add(y, a * u);
        }
        continue;
      }
    }
    // The check pass has made sure that this bound is finite.
    b -= a * (needs_lower ? lo[j] : up[j]);
  }
  writer.release();
  // Several columns may share one partner and cancel there, so tiny coefficients are dropped only
  // after the whole row is written.
  int32_t m = 0;
  for (int32_t i = 0; i < writer.out; ++i) {
    if (std::fabs(coef[i]) <= state->zero_tol) continue;
    index[m] = index[i];
    coef[m] = coef[i];
    ++m;
  }
  *nnz = m;
  *rhs = b;
  return ROWREWRITE_DONE;
}

bool divbandb_flow_variants_differ(const BnbState* state, const CutWorkspace* ws, int32_t nnz,
                                   int32_t dir, const int32_t* index, const double* coef) {
  const int32_t n = state->lp.ncols;
  // No point is given, so the tests of variant 1 that depend on x are left out: true means the
  // variants may differ, false that they cannot.
  const Cols c{state, ws, nullptr, n};
  const double sg = dir < 0 ? -1.0 : 1.0;
  for (int32_t i = 0; i < nnz; ++i) {
    const int32_t j = index[i];
    if (j >= n || c.fixed(j) || !(sg * coef[i] > 0.0)) continue;
    if (c.lower_link(j) == 0 && c.upper_link(j) > 0 && ws->lower[j] >= 0.0 &&
        ws->upper[j] < BB_INF_SUMS)
      return true;
  }
  return false;
}

namespace {

int32_t substitute_links(const BnbState* state, const CutWorkspace* ws, const double* x,
                         int32_t dir, int32_t* nnz, int32_t* index, double* coef, double* rhs,
                         int32_t* pos_map, int32_t capacity, bool tight) {
  const int32_t n = state->lp.ncols;
  const int32_t m = state->lp.nrows;
  const Cols c{state, ws, x, n};
  const double sg = dir < 0 ? -1.0 : 1.0;
  const double tau = state->cuts.tol;
  const double zeta = state->zero_tol;
  // Refusals come before any change, so 0 also stands for an untouched row. The bound tested lies
  // on the side opposite to the one a link would replace.
  for (int32_t i = 0; i < *nnz; ++i) {
    const int32_t j = index[i];
    if (j >= n + m) return 0;
    if (j >= n || std::fabs(coef[i]) <= zeta) continue;
    if (sg * coef[i] <= 0.0 ? ws->lower[j] <= -BB_INF : ws->upper[j] >= kUnbounded) return 0;
  }
  // The partner's entry: its position, appended when new (-1: no room or
  // eliminated).
  auto entry_of = [&](int32_t y) -> int32_t {
    // The map holds position + 1, so the caller must have entered the row's columns beforehand; 0
    // means absent and -1 eliminated. With 4 entries a new column goes to position 4 and is mapped
    // as 5.
    if (pos_map[y] > 0) return pos_map[y] - 1;
    if (pos_map[y] < 0 || *nnz >= capacity) return -1;
    index[*nnz] = y;
    coef[*nnz] = 0.0;
    pos_map[y] = ++*nnz;
    return *nnz - 1;
  };
  int32_t replaced = 0;
  // The count is taken before partners are appended, so new entries are not themselves
  // substituted.
  const int32_t count = *nnz;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = index[i];
    const double a = coef[i];
    if (j >= n || c.fixed(j) || c.integer(j) || std::fabs(a) <= zeta) continue;
    bool lower_side = false;
    int32_t k = 0;
    if (sg * a > 0.0 && c.lower_link(j) != 0) {
      k = c.lower_link(j);
      lower_side = true;
    } else if (sg * a < 0.0 && c.upper_link(j) != 0) {
      k = c.upper_link(j);
    } else {
      continue;
    }
    if (k < 0) {
      const int32_t r = -k - 1;
      double alpha = 0.0, beta = 0.0, act = 0.0;
      int32_t y = -1;
      if (row_partner(c, r, j, &alpha, &y, &beta, &act) != 2 || y < 0 || alpha == 0.0) continue;
      if (!divbandb_row_bounds_column(state, r, alpha, lower_side ? 0 : 1)) continue;
      // Without tight a bound row must hold with equality at the point, up to 10 tau; with tight
      // this test is skipped.
      if (!tight && std::fabs(ws->row_rhs[r] - act) > kEqualAtNode * tau) continue;
      // The place is secured before the right-hand side changes, so a failure leaves the entry and
      // the row consistent.
      const int32_t e = entry_of(y);
      if (e < 0) continue;
      *rhs -= a * ws->row_rhs[r] / alpha;
      // With a = 4, alpha = 2, beta = -6 and a row right-hand side of 2, x = 1 + 3y: rhs falls by
      // 4 and y gains 12.
      coef[e] -= a * beta / alpha;
    } else {
      bool comp = false;
      const int32_t y = c.link_column(k, &comp);
      if (c.fixed(y) || ws->upper[y] > 1.0) continue;
      if (lower_side && ws->var_bound_coef == nullptr) continue;
      const double g = lower_side ? ws->var_bound_coef[j] : ws->upper[j];
      const double ystar = c.link_value(y, comp);
      const double slack = tau * (std::fabs(g) + 1.0);
      // With tight a binary link is taken only if its bound meets x at the point. The tolerance
      // grows with the coefficient, 100 tau for g = 99.
      if (tight && (lower_side ? x[j] - slack > g * ystar : g * ystar > x[j] + slack)) continue;
      const int32_t e = entry_of(y);
      if (e < 0) continue;
      if (comp) {
        *rhs -= a * g;
        coef[e] -= a * g;
      } else {
        coef[e] += a * g;
      }
    }
    // The entry keeps its place with coefficient 0, so positions in the map stay valid and the
    // caller has to drop the zeros.
    coef[i] = 0.0;
    pos_map[j] = -1;
    ++replaced;
  }
  return replaced;
}

}  // namespace

int32_t divbandb_path_substitute_links(const BnbState* state, const CutWorkspace* ws,
                                       const double* x, int32_t dir, int32_t* nnz, int32_t* index,
                                       double* coef, double* rhs, int32_t* pos_map,
                                       int32_t capacity, int32_t tight) {
  return substitute_links(state, ws, x, dir, nnz, index, coef, rhs, pos_map, capacity,
                          tight != 0);
}

int32_t divbandb_aggregate_substitute_links(const BnbState* state, const CutWorkspace* ws,
                                            const double* x, int32_t dir, int32_t* nnz,
                                            int32_t* index, double* coef, double* rhs,
                                            int32_t* pos_map, int32_t capacity) {
  // Aggregates use the form that tests bound rows for equality and takes binary links without a
  // closeness test.
  return substitute_links(state, ws, x, dir, nnz, index, coef, rhs, pos_map, capacity, false);
}
