// The "spq" step of the LP presolve: a continuous column that stands in one
// linear equality row, whose bounds that row already implies, and that enters
// the quadratic objective through exactly one cross term q x_j x_p is
// substituted out through its row. With x_j = (b - sum_k a_k x_k) / a_j the
// cross term becomes r b x_p - sum_k r a_k x_k x_p (r = q / a_j): new objective
// terms between the partner p and the row's other columns, collected in a
// QuadTermList that the reduced-model builder merges. The column's cost moves
// onto the row's other columns and the objective constant; column and row
// leave with one POSTSOLVE_SPQ and one POSTSOLVE_ROW_REMOVED record.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "quorv.h"

namespace {

// An implied bound beyond this magnitude counts only when it lies within a
// factor of it of the column's own bound.
constexpr double kImpliedFar = 1e8;

// The integer scratch of the step, laid over the pass loop's list: per copy
// column the candidate list, the candidate mark (0 none, k + 1 the k-th
// candidate, -1 - p eliminated with partner p), the candidate's row, the
// count of objective terms and the partner; per row a mark of rows already
// used for a substitution in this call.
struct Scratch {
  int32_t* candidates;
  int32_t* marks;
  int32_t* rows;
  int32_t* termCounts;
  int32_t* partners;
  int32_t* rowUsed;
  double* cross;  // per column the cross-term value q
  double* ratio;  // per decided column r = q / a_j
};

bool row_nonlinear(const BbLpData* lp, int32_t i) {
  return (lp->row_flags[i] & BB_ROW_NONLINEAR) != 0 ||
         (lp->row_nonlinear != nullptr && (lp->row_nonlinear[i] & BB_ROW_NONLINEAR) != 0);
}

// The live entries of row i (a live column, a nonzero value).
template <typename F>
void for_live_row(const LpPresolveWork* w, int32_t i, F&& f) {
  const LMatrix* rm = w->lp->row_matrix;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    if (rm->value[k] == 0.0 || w->col_nrows[c] < 0) continue;
    f(c, rm->value[k]);
  }
}

// Whether the rest of equality row i implies both bounds [l, u] of a column
// with coefficient a there.
bool bounds_implied(const LpPresolveWork* w, int32_t i, double a, double l, double u) {
  BbLpData* lp = w->lp;
  const RowRest rest = genpre_row_rest(lp, i, a, l, u);
  const int32_t nz = lp->row_nnz[i];
  bool lowerOk = l <= -BB_INF;
  if (!lowerOk) {
    bool have = false;
    double v = 0.0;
    if (a > 0 && rest.cmax == nz - 1) {
      v = rest.rmax / a;
      have = true;
    } else if (a < 0 && rest.cmin == nz - 1) {
      v = rest.rmin / a;
      have = true;
    }
    lowerOk = have && v >= l && (v >= -kImpliedFar || v >= l / kImpliedFar);
  }
  if (!lowerOk) return false;
  if (u >= BB_INF) return true;
  double v = 0.0;
  if (a < 0 && rest.cmax == nz - 1) v = rest.rmax / a;
  else if (a > 0 && rest.cmin == nz - 1) v = rest.rmin / a;
  else return false;
  return v <= u && (v <= kImpliedFar || v <= u / kImpliedFar);
}

// Room for `more` terms in the list: 1, or 0 when it cannot be had.
int reserve_terms(QuadTermList* t, int32_t n, int32_t more) {
  if (t->capacity == 0) {
    if (mem_calloc(&t->marks, 2 * int64_t{n} + 1) != 0 ||
        mem_calloc(&t->first, int64_t{more} + 1) != 0 ||
        mem_calloc(&t->second, int64_t{more} + 1) != 0 ||
        mem_calloc(&t->values, int64_t{more} + 1) != 0)
      return 0;
    t->capacity = more;
    return 1;
  }
  if (t->capacity >= more + t->count) return 1;
  const int64_t cap = int64_t{more} + t->count + 1;
  if (mem_realloc(&t->first, cap) != 0 || mem_realloc(&t->second, cap) != 0 ||
      mem_realloc(&t->values, cap) != 0)
    return 0;
  t->capacity = static_cast<int32_t>(cap);
  return 1;
}

void append_term(QuadTermList* t, int32_t a, int32_t b, double v) {
  t->first[t->count] = std::min(a, b);
  t->second[t->count] = std::max(a, b);
  t->values[t->count] = v;
  ++t->count;
}

// Counts every column's objective terms and records the partner and value of
// its cross terms. A column in a quadratic constraint term is counted out:
// its substitution would leave that term without its column.
int count_objective_terms(LpPresolveWork* w, QuorvModel* model, const Scratch& s) {
  int objCount = 0, all = 0;
  if (QVgetQCDatai(model, -1, &objCount, nullptr, nullptr, nullptr) != QVERR_OK) return 0;
  if (QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr) != QVERR_OK)
    return 0;
  if (objCount <= 0) return 0;
  std::vector<int> c1, c2, rows;
  std::vector<double> q;
  try {
    c1.assign(static_cast<size_t>(std::max(objCount, all)) + 1, 0);
    c2.assign(c1.size(), 0);
    q.assign(c1.size(), 0.0);
    if (all > objCount) rows.assign(c1.size(), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int32_t n = w->lp->ncols;
  auto live = [&](int32_t c) { return c >= 0 && c < n && w->col_nrows[c] >= 0; };
  if (all > objCount) {
    if (QVgetQCData(model, rows.data(), c1.data(), c2.data(), q.data()) != QVERR_OK) return 0;
    for (int t = 0; t < all; ++t) {
      if (rows[t] < 0) continue;
      for (int32_t c : {c1[t], c2[t]})
        if (c >= 0 && c < n) s.termCounts[c] += 2;
    }
  }
  if (QVgetQCDatai(model, -1, &objCount, c1.data(), c2.data(), q.data()) != QVERR_OK) return 0;
  for (int t = 0; t < objCount; ++t) {
    const int32_t a = c1[t], b = c2[t];
    if (a < 0 || a >= n || b < 0 || b >= n) continue;
    if (!live(b)) {
      ++s.termCounts[a];
    } else if (a == b) {
      s.termCounts[a] += 2;
    } else {
      ++s.termCounts[a];
      ++s.termCounts[b];
      s.cross[a] = s.cross[b] = q[t];
      s.partners[a] = b;
      s.partners[b] = a;
    }
  }
  return objCount;
}

}  // namespace

void genpre_free_quad_terms(QuadTermList* terms) {
  mem_release(&terms->marks);
  mem_release(&terms->first);
  mem_release(&terms->second);
  mem_release(&terms->values);
  terms->capacity = 0;
  terms->count = 0;
}

int genpre_normalize_quad_terms(QuadTermList* t, int32_t n) {
  const int32_t E = t->count;
  if (E == 0) return 1;
  std::vector<int32_t> group, order, seen;
  std::vector<double> values;
  try {
    group.assign(static_cast<size_t>(E), 0);
    order.assign(static_cast<size_t>(E), 0);
    seen.assign(static_cast<size_t>(n) + 1, -1);
    values.assign(static_cast<size_t>(E), 0.0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Groups numbered in order of their first column's first occurrence; a
  // stable counting sort lays them out.
  int32_t groups = 0;
  std::vector<int32_t> firstOf(static_cast<size_t>(n) + 1, -1), size;
  for (int32_t e = 0; e < E; ++e) {
    int32_t& g = firstOf[t->first[e]];
    if (g < 0) {
      g = groups++;
      size.push_back(0);
    }
    group[e] = g;
    ++size[g];
  }
  std::vector<int32_t> at(static_cast<size_t>(groups) + 1, 0);
  for (int32_t g = 0; g < groups; ++g) at[g + 1] = at[g] + size[g];
  for (int32_t e = 0; e < E; ++e) order[at[group[e]]++] = e;
  std::vector<int32_t> first(static_cast<size_t>(E)), second(static_cast<size_t>(E));
  for (int32_t p = 0; p < E; ++p) {
    first[p] = t->first[order[p]];
    second[p] = t->second[order[p]];
    values[p] = t->values[order[p]];
  }
  // Inside a group the first term of a second column takes the sum.
  bool merged = false;
  for (int32_t p = 0; p < E;) {
    int32_t end = p;
    while (end < E && first[end] == first[p]) ++end;
    for (int32_t q = p; q < end; ++q) {
      int32_t& s = seen[second[q]];
      if (s >= p && s < q) {
        values[s] += values[q];
        values[q] = 0.0;
        merged = true;
      } else {
        s = q;
      }
    }
    p = end;
  }
  int32_t count = 0;
  for (int32_t p = 0; p < E; ++p) {
    if (merged && values[p] == 0.0) continue;
    t->first[count] = first[p];
    t->second[count] = second[p];
    t->values[count] = values[p];
    ++count;
  }
  t->count = count;
  return 1;
}

int genpre_substitute_quadratic_singletons(LpPresolveWork* w, QuorvModel* model,
                                           PresolveCounts* counts, PresolveRecord* record,
                                           int32_t* list, double* point, QuadTermList* terms) {
  BbLpData* lp = w->lp;
  if (lp->qc_nnz <= 0 || (w->change_flags & GENPRE_CHANGE_SPQ) == 0) return 0;
  const int32_t n = lp->ncols, m = lp->nrows;
  const double tol = std::max(w->aij_tol, 1e-10);
  const double sense = lp->sense_mult;
  Scratch s{list, list + n, list + 2 * n, list + 3 * n, list + 4 * n, list + 5 * n, point, point + n};
  std::fill(s.marks, s.marks + n, 0);
  std::fill(s.termCounts, s.termCounts + n, 0);
  std::fill(s.partners, s.partners + n, -1);
  std::fill(s.rowUsed, s.rowUsed + m, 0);
  // The row-wise copy in step with the columns before rows are read.
  mippresl_compact_columns(lp, w->col_nrows, 1);

  int32_t found = 0;
  if (w->int_marks == nullptr && lp->col_flags != nullptr) {
    for (int32_t j = 0; j < n; ++j) {
      if (w->col_nrows[j] != 1 || (lp->col_flags[j] & BB_COL_NONLINEAR) == 0) continue;
      int32_t a = -1;
      double aj = 0.0;
      if (!genpre_first_col_entry(w, j, &a, &aj)) continue;
      if (lp->row_sense[a] != BB_SENSE_E || row_nonlinear(lp, a) || std::fabs(aj) <= tol) continue;
      if (lp->row_flags[a] & BB_ROW_STALE)
        bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                               nullptr, a, w->col_nrows);
      if (!bounds_implied(w, a, aj, w->col_lower[j], w->col_upper[j])) continue;
      s.candidates[found] = j;
      s.marks[j] = found + 1;
      s.rows[j] = a;
      ++found;
    }
  }
  int result = 0;
  int32_t eliminated = 0;
  int64_t newTerms = 0;
  if (found > 0 && count_objective_terms(w, model, s) > 0) {
    for (int32_t t = 0; t < found; ++t) {
      const int32_t j = s.candidates[t];
      const int32_t p = s.partners[j];
      if (s.termCounts[j] != 1 || s.marks[j] <= 0 || p < 0 || w->col_nrows[p] < 0 ||
          s.marks[p] < 0)
        continue;
      // One substitution per row: a second one would go through a row the
      // first has already removed.
      const int32_t a = s.rows[j];
      if (s.rowUsed[a] != 0) continue;
      double aj = 0.0, ap = 0.0;
      int32_t others = 0;
      for_live_row(w, a, [&](int32_t c, double v) {
        if (c == j) {
          aj = v;
          return;
        }
        if (c == p) ap = v;
        ++others;
      });
      const double q = s.cross[j];
      // The partner's new diagonal term -2 a_p q / a_j keeps the objective
      // convex (concave when maximising).
      if (ap == 0.0 || aj == 0.0 || !(-ap * sense * q * aj > 0)) continue;
      s.ratio[j] = q / aj;
      s.marks[j] = -1 - p;
      s.marks[p] = 0;
      s.rowUsed[a] = 1;
      newTerms += others;
      s.candidates[eliminated++] = j;
    }
  }
  if (eliminated > 0) {
    if (newTerms > INT32_MAX / 2 || reserve_terms(terms, n, static_cast<int32_t>(newTerms)) == 0)
      return 0;
    for (int32_t t = 0; t < eliminated; ++t) {
      const int32_t j = s.candidates[t];
      const int32_t a = s.rows[j], p = -1 - s.marks[j];
      const double r = s.ratio[j];
      lp->col_flags[p] |= BB_COL_NONLINEAR;
      w->cost[p] += w->row_rhs[a] * r;
      double aj = 0.0;
      for_live_row(w, a, [&](int32_t c, double v) {
        if (c == j) {
          aj = v;
          return;
        }
        append_term(terms, c, p, c == p ? -2.0 * v * r : -v * r);
        lp->col_flags[c] |= BB_COL_NONLINEAR;
      });
      terms->marks[j] = 1;
      const double tcost = -w->cost[j] / aj;
      for_live_row(w, a, [&](int32_t c, double v) {
        if (c != j) w->cost[c] += v * tcost;
      });
      if (genpre_record_spq_substitution(w, record, a, j, p, s.cross[j]) == 0 ||
          genpre_remove_row(a, w, record, counts, 1) == 0)
        return PASS_OUT_OF_MEMORY;
      lp->obj_const += -tcost * w->row_rhs[a];
      --counts->cols;
      w->col_nrows[j] = -1;
    }
    result = 1;
  }
  if (genpre_normalize_quad_terms(terms, n) == 0) return PASS_OUT_OF_MEMORY;
  return result;
}
