// "spq": a continuous column x_j whose only row is an equality
//   a*x_j + sum a_i*x_i = b
// that leaves it free on both sides, and whose only quadratic term is the
// objective term q*x_j*x_k, is replaced by (b - sum a_i*x_i)/a. Its linear
// cost moves onto the row's other columns and the constant; the bilinear
// term becomes g*b*x_k (g = q/a) plus the terms -a_i*g*x_i*x_k, a square
// when i = k. The row leaves with the column, whose value postsolve takes
// back from the row.
//
// A column that also enters a quadratic constraint row, a cone or the
// nonlinear data is no candidate: the substitution rewrites the objective
// only, and such a row would lose its term with nothing in its place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "quorv.h"

namespace {

// Works in stages: candidates come from the column copy of the matrix, their terms are counted in
// the model's quadratic data, a selection is made from the row copy, room is reserved, and only
// then do costs, flags and rows change. Until that last stage the pass can give up with the
// objective intact. New quadratic terms are not written to the QuorvModel but gathered in an
// ObjectiveQuadAdditions block, which may already hold terms from before the call. Grouping merges
// them there by column pair, and the free routine releases the block's arrays.
constexpr double kImpliedScale = 1e8;

// Only an equality gives x_j exactly once the other columns are known; an inequality would merely
// bound it.
bool row_usable(const BbLpData* lp, int32_t r) {
  return !(lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) &&
         lp->row_sense[r] == BB_SENSE_E;
}

// Whether both sides of column j are free in row r (coefficient a): its
// bound is infinite or the row's other terms imply it.
bool both_sides_free(const MipPresolveWork* work, int32_t r, int32_t j, double a) {
  const BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  int32_t terms = 0, maxf = 0, minf = 0;
  double rmax = 0, rmin = 0, own = 0;
  bblpdata_row_activity_sums(lp, work->row_rhs, work->col_lower, work->col_upper,
                             ip != nullptr ? ip->col_to_int : nullptr,
                             ip != nullptr ? ip->int_lower : nullptr,
                             ip != nullptr ? ip->int_upper : nullptr, r, work->col_nrows, j,
                             &terms, &maxf, &minf, &rmax, &rmin, &own);
  const double L = work->col_lower[j], U = work->col_upper[j];
  bool low = L <= -BB_INF, up = U >= BB_INF;
  if (!low) {
    double v = 0;
    bool have = false;
    // As x_j = (b - others)/a, its smallest value comes from the others' largest activity when a >
    // 0 and from their smallest when a < 0. The quotient is taken only when the count covers all
    // terms, since a partial sum implies no bound.
    if (maxf == terms && a > 0) v = rmax / a, have = true;
    else if (minf == terms && a < 0) v = rmin / a, have = true;
    // The implied bound must be at least as tight as L, and beyond -1e8 it must also be small
    // beside L. With L = -1e10, v = -1e9 is refused because it lies below L / 1e8 = -100, while v
    // = -50 passes on the first test.
    if (have && L <= v && (v >= -kImpliedScale || v >= L / kImpliedScale)) low = true;
  }
  if (!up) {
    double v = 0;
    bool have = false;
    if (maxf == terms && a < 0) v = rmax / a, have = true;
    else if (minf == terms && a > 0) v = rmin / a, have = true;
    if (have && v <= U && (v <= kImpliedScale || v <= U / kImpliedScale)) up = true;
  }
  return low && up;
}

}  // namespace

// The arrays are allocated with new[] by the substitution pass. The reset clears the pointers
// together with count and capacity, so nothing refers to freed storage.
void mippre_free_quad_additions(ObjectiveQuadAdditions* add) {
  delete[] add->col_drop;
  delete[] add->col1;
  delete[] add->col2;
  delete[] add->coef;
  *add = ObjectiveQuadAdditions{};
}

// Returns 1 when done and 0 when the copies cannot be allocated, in which case the block is still
// untouched. Column numbers must lie in 0..n-1, as they index first.
int mippre_group_quad_additions(ObjectiveQuadAdditions* add, int32_t n) {
  const int32_t count = add->count;
  if (count == 0) return 1;
  std::vector<int32_t> c1, c2, first;
  std::vector<double> q;
  try {
    // The result is written over the block's own arrays, so the terms have to be read from copies.
    c1.assign(add->col1, add->col1 + count);
    c2.assign(add->col2, add->col2 + count);
    q.assign(add->coef, add->coef + count);
    first.assign(static_cast<size_t>(n) + 1, -1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Groups by first column in order of first occurrence, terms in order.
  std::vector<int32_t> groups;
  for (int32_t t = 0; t < count; ++t) {
    if (first[c1[t]] < 0) {
      first[c1[t]] = static_cast<int32_t>(groups.size());
      groups.push_back(c1[t]);
    }
  }
  int32_t w = 0;
  bool merged = false;
  for (int32_t col : groups) {
    const int32_t start = w;
    for (int32_t t = 0; t < count; ++t) {
      if (c1[t] != col) continue;
      int32_t same = -1;
      // Entries from start on share this first column, so comparing the second is enough. A pair
      // stored as (3,1) would not match (1,3); the substitution therefore stores the smaller index
      // first.
      for (int32_t s = start; s < w; ++s)
        if (add->col2[s] == c2[t]) same = s;
      if (same >= 0) {
        add->coef[same] += q[t];
        merged = true;
        continue;
      }
      add->col1[w] = c1[t];
      add->col2[w] = c2[t];
      add->coef[w] = q[t];
      ++w;
    }
  }
  add->count = w;
  // Merging can cancel terms. (1,3,2), (0,2,5), (1,3,-2) first become (1,3,0), (0,2,5), and this
  // sweep leaves (0,2,5) with count 1.
  if (merged) {
    int32_t k = 0;
    for (int32_t t = 0; t < add->count; ++t) {
      if (add->coef[t] == 0.0) continue;
      add->col1[k] = add->col1[t];
      add->col2[k] = add->col2[t];
      add->coef[k] = add->coef[t];
      ++k;
    }
    add->count = k;
  }
  return 1;
}

PassResult mippre_substitute_quadratic_singletons(MipPresolveWork* work, QuorvModel* model,
                                                  PresolveCounts* stats, PresolveRecord* record,
                                                  int32_t* int_scratch, double* real_scratch,
                                                  const MipParamBlock* mip,
                                                  ObjectiveQuadAdditions* add) {
  BbLpData* lp = work->lp;
  const int32_t n = lp->ncols;
  int qnz = 0, nl = 0, nlobj = 0;
  QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &qnz, nullptr, &nl, &nlobj, nullptr,
                  nullptr, nullptr);
  if (qnz == 0 || nl + nlobj > 0) return PASS_UNCHANGED;
  const int total = qnz;
  std::vector<int> qr, q1, q2;
  std::vector<double> qv;
  try {
    qr.resize(static_cast<size_t>(total) + 1);
    q1.resize(qr.size());
    q2.resize(qr.size());
    qv.resize(qr.size());
  } catch (const std::bad_alloc&) {
    return PASS_UNCHANGED;
  }
  if (QVgetQCData(model, qr.data(), q1.data(), q2.data(), qv.data()) != QVERR_OK)
    return PASS_UNCHANGED;
  bool objective_terms = false;
  // A negative row number marks a term of the objective; the others belong to quadratic
  // constraints.
  for (int t = 0; t < total; ++t) objective_terms = objective_terms || qr[t] < 0;
  if (!objective_terms) return PASS_UNCHANGED;
  // The candidate scan reads the matrix by column and the selection by row, so the columns are
  // compacted before the transpose.
  mippresl_compact_columns(lp, work->col_nrows, 1);
  lmatrix_transpose(lp->row_matrix, lp->col_matrix);
  // With a record, columns from orig_cols on are never candidates, though they can still be the
  // partner or another term of the row.
  const int32_t orig = record != nullptr ? record->orig_cols : n;
  int32_t* cand = int_scratch;           // candidate list
  int32_t* mark = int_scratch + n;       // 1 candidate, 2 selected
  int32_t* row_of = int_scratch + 2 * n; // the candidate's row
  double* qcoef = real_scratch;
  // Two int32_t arrays of length n fill the space of n doubles, so real_scratch must hold 2n
  // doubles and int_scratch 3n integers.
  int32_t* tcount = reinterpret_cast<int32_t*>(real_scratch + n);
  int32_t* partner = tcount + n;
  std::vector<char> in_constraint;
  try {
    in_constraint.assign(static_cast<size_t>(n) + 1, 0);
  } catch (const std::bad_alloc&) {
    return PASS_UNCHANGED;
  }
  for (int t = 0; t < total; ++t)
    if (qr[t] >= 0) {
      if (q1[t] < n) in_constraint[q1[t]] = 1;
      if (q2[t] < n) in_constraint[q2[t]] = 1;
    }
  for (int32_t j = 0; j < n; ++j) {
    mark[j] = 0;
    tcount[j] = 0;
    partner[j] = -1;
    qcoef[j] = 0.0;
  }
  const LMatrix* cm = lp->col_matrix;
  const BbIpData* ip = work->intdata;
  const int16_t cone_bits = BB_COL_CONE_HEAD | BB_COL_CONE_MEMBER;
  int32_t ncand = 0;
  for (int32_t j = 0; j < orig && j < n; ++j) {
    if (work->col_nrows[j] != 1 || lp->col_flags == nullptr) continue;
    if (!(lp->col_flags[j] & BB_COL_NONLINEAR) || (lp->col_flags[j] & cone_bits)) continue;
    if (in_constraint[j]) continue;
    if (ip != nullptr && j <= ip->map_cap && ip->col_to_int[j] >= 0) continue;
    int32_t r = -1;
    double a = 0.0;
    // The column may still list zeros or entries of dropped rows; the first live entry is the one
    // that col_nrows counts.
    for (int32_t t = cm->start[j]; t < cm->start[j + 1]; ++t) {
      if (cm->value[t] == 0.0 || (lp->row_flags[cm->index[t]] & BB_ROW_DROPPED)) continue;
      r = cm->index[t];
      a = cm->value[t];
      break;
    }
    // Written as a negated comparison so that a NaN coefficient is refused as well.
    if (r < 0 || !row_usable(lp, r) || !(std::fabs(a) > mip->zeroTol)) continue;
    // Has to come before both_sides_free, which judges the column by this row's activity sums.
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper,
                             ip != nullptr ? ip->col_to_int : nullptr,
                             ip != nullptr ? ip->int_lower : nullptr,
                             ip != nullptr ? ip->int_upper : nullptr, r, work->col_nrows);
    if (!both_sides_free(work, r, j, a)) continue;
    cand[ncand++] = j;
    mark[j] = 1;
    row_of[j] = r;
  }
  // Terms already in the block are grouped even when this call adds none.
  if (ncand == 0) return mippre_group_quad_additions(add, n) ? PASS_UNCHANGED : PASS_OUT_OF_MEMORY;
  // Objective terms per column, and each column's bilinear partner.
  for (int t = 0; t < total; ++t) {
    if (qr[t] >= 0) continue;
    const int32_t a = q1[t], b = q2[t];
    if (a >= n || b >= n) continue;
    // With b removed, a gets a count but no partner, so this term cannot make it eligible. The
    // reverse case records the removed column as partner, and the selection refuses it there.
    if (work->col_nrows[b] < 0 && work->col_nrows[a] >= 0) {
      ++tcount[a];
    } else if (a == b) {
      // A square counts as two, which fails the later test for exactly one term.
      tcount[a] += 2;
    } else {
      ++tcount[a];
      ++tcount[b];
      // Further terms overwrite this value, but it is used only for a column whose count is 1,
      // where it belongs to that single term.
      qcoef[a] = qcoef[b] = qv[t];
      partner[a] = b;
      partner[b] = a;
    }
  }
  // Selection in candidate order; a row serves one substitution.
  std::vector<int32_t> selected;
  std::vector<char> row_used;
  try {
    row_used.assign(static_cast<size_t>(lp->nrows) + 1, 0);
  } catch (const std::bad_alloc&) {
    return PASS_UNCHANGED;
  }
  int32_t newTerms = 0;
  const LMatrix* rm = lp->row_matrix;
  const double sense = lp->obj_sense < 0 ? -1.0 : 1.0;
  for (int32_t c = 0; c < ncand; ++c) {
    const int32_t j = cand[c];
    const int32_t k = partner[j];
    if (tcount[j] != 1 || mark[j] != 1 || k < 0 || work->col_nrows[k] < 0 || mark[k] == 2)
      continue;
    const int32_t r = row_of[j];
    if (row_used[r]) continue;
    double a = 0, ak = 0;
    int32_t others = 0;
    for (int32_t t = rm->start[r]; t < rm->start[r + 1]; ++t) {
      const int32_t i = rm->index[t];
      // Uses the same tests as the loop that writes the terms, so others covers the entries this
      // row will need.
      if (rm->value[t] == 0.0 || work->col_nrows[i] < 0) continue;
      if (i == j) a = rm->value[t];
      else ++others;
      if (i == k) ak = rm->value[t];
    }
    // The new square of x_k has coefficient -ak*q/a, which must be positive when minimizing and
    // negative when maximizing. Minimizing with q = 2, a = 1, ak = -3 gives 6 and passes; ak = 3
    // gives -6 and is refused. A partner outside the row yields no square and is refused too.
    if (a == 0.0 || ak == 0.0 || !(-ak * sense * qcoef[j] * a > 0)) continue;
    // From here on qcoef[j] holds g = q/a, which the rewriting loop reads.
    qcoef[j] = qcoef[j] / a;
    mark[j] = 2;
    partner[j] = k;
    // When both columns of the product are candidates, the first one selected keeps the other in
    // the model.
    if (mark[k] == 1) mark[k] = 0;
    row_used[r] = 1;
    newTerms += others;
    selected.push_back(j);
  }
  if (selected.empty())
    return mippre_group_quad_additions(add, n) ? PASS_UNCHANGED : PASS_OUT_OF_MEMORY;
  // Room in the additions.
  const int32_t need = add->count + newTerms;
  if (add->col_drop == nullptr || add->capacity < need) {
    int32_t* drop = add->col_drop;
    int32_t* a1 = new (std::nothrow) int32_t[static_cast<size_t>(need) + 1];
    int32_t* a2 = new (std::nothrow) int32_t[static_cast<size_t>(need) + 1];
    double* av = new (std::nothrow) double[static_cast<size_t>(need) + 1];
    if (drop == nullptr) {
      // The trailing parentheses zero the flags. The array is made once and kept when the term
      // arrays grow later.
      drop = new (std::nothrow) int32_t[2 * static_cast<size_t>(n) + 2]();
    }
    if (a1 == nullptr || a2 == nullptr || av == nullptr || drop == nullptr) {
      delete[] a1;
      delete[] a2;
      delete[] av;
      // Frees only flags allocated here; an existing array still belongs to the block.
      if (drop != add->col_drop) delete[] drop;
      return PASS_UNCHANGED;
    }
    for (int32_t t = 0; t < add->count; ++t) {
      a1[t] = add->col1[t];
      a2[t] = add->col2[t];
      av[t] = add->coef[t];
    }
    delete[] add->col1;
    delete[] add->col2;
    delete[] add->coef;
    add->col1 = a1;
    add->col2 = a2;
    add->coef = av;
    add->col_drop = drop;
    add->capacity = need;
  }
  for (int32_t j : selected) {
    const int32_t r = row_of[j];
    const int32_t k = partner[j];
    const double g = qcoef[j];
    const double b = work->row_rhs[r];
    double a = 0;
    for (int32_t t = rm->start[r]; t < rm->start[r + 1]; ++t)
      if (rm->index[t] == j) a = rm->value[t];
    lp->col_flags[k] |= BB_COL_NONLINEAR;
    // With a = 2, q = 6 and b = 4, g is 3 and x_k gains a linear cost of 12.
    work->cost[k] += g * b;
    for (int32_t t = rm->start[r]; t < rm->start[r + 1]; ++t) {
      const int32_t i = rm->index[t];
      const double ai = rm->value[t];
      if (i == j || ai == 0.0 || work->col_nrows[i] < 0) continue;
      add->col1[add->count] = std::min(i, k);
      add->col2[add->count] = std::max(i, k);
      // A square is stored with its coefficient doubled: ai = -3 and g = 2 give 6*x_k^2, stored as
      // 12.
      add->coef[add->count] = i == k ? -2.0 * ai * g : -ai * g;
      ++add->count;
      lp->col_flags[i] |= BB_COL_NONLINEAR;
    }
    add->col_drop[j] = 1;
    // Saved before the call below, which is handed the cost array, because the constant still
    // needs j's old cost.
    const double c = work->cost[j];
    // Failure here leaves costs, flags and additions partly rewritten, unlike the earlier exits.
    if (mippresl_push_column_substitution(work, record, lp, work->col_lower, work->col_upper,
                                          work->cost, work->row_rhs, work->col_nrows, 1, r, j, a,
                                          stats, 0) == 0)
      return PASS_OUT_OF_MEMORY;
    --stats->cols;
    --stats->rows;
    --stats->nonzeros;
    work->col_nrows[j] = -1;
    // The constant part of c*x_j = c*(b - others)/a.
    lp->obj_const += c / a * b;
    lp->row_flags[r] |= BB_ROW_DROPPED;
  }
  // Grouping comes last because two substitutions with the same partner can produce the same pair.
  return mippre_group_quad_additions(add, n) ? PASS_CHANGED : PASS_OUT_OF_MEMORY;
}
