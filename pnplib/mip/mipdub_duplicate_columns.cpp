// The duplicate-column pass ("dcp"): columns are grouped by their pattern
// of rows in one call of the matrix's duplicate finder, and each group is
// reduced: continuous multiples merge or give way to the cheaper one,
// integer members go to the set-row step and the integer step.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdub.h"

bool mipdub_parallel_columns(const BbLpData* lp, int32_t a, int32_t b, double etol);

namespace {

// Takes the first nonzero entry whose row is not dropped, and gives 0.0 when there is none. The
// ratio of two parallel columns divides by this value, so the divisor column must still have a
// live entry.
double first_coef(const BbLpData* lp, int32_t j) {
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
    if (cm->value[p] != 0.0 && (lp->row_flags[cm->index[p]] & BB_ROW_DROPPED) == 0)
      return cm->value[p];
  return 0.0;
}

// A column in a row with nonlinear terms: such rows are never changed, and
// the reasoning over row activities does not see their nonlinear part.
bool in_nonlinear_row(const BbLpData* lp, int32_t j) {
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
    if (cm->value[p] != 0.0 && (lp->row_flags[cm->index[p]] & BB_ROW_NONLINEAR)) return true;
  return false;
}

// A snapshot of the bounds and rows at the time of the call, so it has to be taken again once a
// merge has changed the column. The implied values in lo and up are discarded; the dominance table
// takes only the two flags.
MipdubBoundStatus status_of(MipPresolveWork* w, int32_t j) {
  MipdubBoundStatus s{1, 1};
  double lo = 0.0, up = 0.0;
  mipdub_column_implied_bounds(w->lp, w->intdata, w->col_lower, w->col_upper, w->row_rhs,
                               w->col_nrows, j, &s.lower_needed, &s.upper_needed, &lo, &up);
  return s;
}

}  // namespace

// Splits the members into classes of mutual multiples, then tries the pairs inside each class.
// Equal scaled costs merge a pair; otherwise the dominance table may fix one column. Both members
// and scratch are reordered, and scratch needs room for count entries.
PassResult mipdub_merge_parallel_continuous(MipPresolveWork* w, PresolveRecord* record,
                                            const MipParamBlock* params, PresolveCounts* counts,
                                            int32_t count, int32_t* members, int32_t* scratch) {
  const double tol = params->zeroTol, etol = 10.0 * tol;
  const BbLpData* lp = w->lp;
  const double sense = lp->obj_sense;
  PassResult changed = PASS_UNCHANGED;
  while (count > 0) {
    // The multiples of the first member leave the list with it.
    int32_t h = 0;
    scratch[h++] = members[0];
    members[0] = members[--count];
    for (int32_t k = 0; k < count;) {
      if (mipdub_parallel_columns(lp, scratch[0], members[k], etol)) {
        scratch[h++] = members[k];
        // The last member moves into the gap, so k stays put to test it next.
        members[k] = members[--count];
      } else {
        ++k;
      }
    }
    for (int32_t o = 0; o < h; ++o) {
      const int32_t t = scratch[o];
      if (w->col_nrows[t] < 0) continue;
      MipdubBoundStatus st = status_of(w, t);
      for (int32_t q = o + 1; q < h && w->col_nrows[t] >= 0;) {
        const int32_t v = scratch[q];
        if (w->col_nrows[v] < 0) {
          ++q;
          continue;
        }
        // Worked out anew for each pair, because a merge leaves t with v's coefficients and cost.
        // With coefficients 6 and 3, R is 2; with costs 10 and 4 in a minimisation, D is 10 - 2 *
        // 4 = 2, so one unit of t costs 2 more than the two units of v that replace it.
        const double R = first_coef(lp, t) / first_coef(lp, v);
        const double D = (w->cost[t] - R * w->cost[v]) * sense;
        if (std::fabs(D) < tol) {
          if (mipdub_merge_continuous_columns(w, record, counts, t, v, R) == PASS_OUT_OF_MEMORY)
            return PASS_OUT_OF_MEMORY;
          // Column v now lives on inside t, so the last entry takes its slot and q does not
          // advance.
          scratch[q] = scratch[--h];
          changed = PASS_CHANGED;
          // The merged column has new bounds and coefficients, which makes the old flags stale.
          st = status_of(w, t);
          continue;
        }
        const MipdubBoundStatus sv = status_of(w, v);
        int32_t fix_t = 0;
        double value = 0.0;
        if (mipdub_dominance_table(w, t, v, D, R, st, sv, &fix_t, &value) == 0) {
          ++q;
          continue;
        }
        if (std::fabs(value) >= MIPDUB_HUGE_FIXING) return PASS_UNBOUNDED;
        const int32_t j = fix_t != 0 ? t : v;
        if (mipdub_fix_continuous_at_bound(w, record, counts, j, value) == PASS_OUT_OF_MEMORY)
          return PASS_OUT_OF_MEMORY;
        changed = PASS_CHANGED;
        // With t gone there is nothing left to pair it with; the outer loop goes on to the next
        // entry.
        if (fix_t != 0) break;
        scratch[q] = scratch[--h];
      }
    }
  }
  return changed;
}

PassResult mipdub_find_duplicate_columns(MipPresolveWork* w, PresolveRecord* record,
                                         const MipParamBlock* params, PresolveCounts* counts,
                                         int32_t round) {
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  if (n < 1 || w->intdata == nullptr || w->intdata->col_to_int == nullptr) return PASS_UNCHANGED;
  std::vector<int32_t> links, work, list;
  std::vector<MipdubKeyValue> records;
  // All work space is taken before the matrix is compacted, so a failed allocation returns with
  // the model untouched.
  try {
    links.assign(static_cast<size_t>(n), 0);
    work.assign(2 * static_cast<size_t>(m) + 5 * static_cast<size_t>(n) + 8, 0);
    list.assign(4 * static_cast<size_t>(n) + 8, 0);
    records.assign(static_cast<size_t>(n) + 1, MipdubKeyValue{0, 0.0});
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
  // Patterns are compared position by position: removed rows and columns
  // and zero entries leave the column matrix first.
  mippresl_compact_columns(lp, w->col_nrows, 1);
  if (lmatrix_find_duplicates(lp->col_matrix, m, work.data(), links.data(), nullptr, 0,
                              params->zeroTol) <= 0)
    return PASS_UNCHANGED;
  const LMatrix* cm = lp->col_matrix;
  const int32_t* col_to_int = w->intdata->col_to_int;
  PassResult changed = PASS_UNCHANGED;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t link = links[t];
    // A group starts at a negative link that points to another column; a column linked to itself
    // has no partner. For columns 2, 5 and 9 the links are -6, 10 and 0: the head holds -(5 + 1),
    // column 5 holds 9 + 1, and 0 ends the chain.
    if (link >= 0 || link == -(t + 1)) continue;
    if (cm->start[t + 1] == cm->start[t]) continue;
    int32_t* members = list.data();
    int32_t count = 0;
    for (int32_t j = t;;) {
      const bool nonlinear = (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) ||
                             in_nonlinear_row(lp, j);
      // Slack columns the presolve appended stay plain slacks: the late
      // steps drop such columns by their cost and row alone.
      const bool appended = record != nullptr && j >= record->orig_cols;
      // The links date from before the first reduction, so the row count is checked again here.
      if (!nonlinear && !appended && w->col_nrows[j] > 0) members[count++] = j;
      const int32_t next = links[j];
      if (j == t) j = -next - 1;
      else if (next > 0) j = next - 1;
      else break;
    }
    // Continuous members first, integer members last.
    int32_t c = count;
    for (int32_t k = 0; k < c;) {
      // The column swapped in from the end is still untested, so k advances only past a continuous
      // one.
      if (col_to_int[members[k]] >= 0) std::swap(members[k], members[--c]);
      else ++k;
    }
    int32_t k = count - c;
    // The swaps above scramble the order; sorting makes the pairs run by ascending column index.
    std::sort(members, members + c);
    std::sort(members + c, members + count);
    // Scratch begins behind the whole group, so the continuous step cannot overwrite the integer
    // members waiting at its end.
    int32_t* scratch = members + count;
    if (c >= 2) {
      const PassResult r =
          mipdub_merge_parallel_continuous(w, record, params, counts, c, members, scratch);
      if (r < 0) return r;
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r > PASS_UNCHANGED) changed = PASS_CHANGED;
    }
    int32_t* ints = members + c;
    if (k >= 2) {
      // The count goes by address because this step can shorten the list, hence the second test of
      // k below.
      const PassResult r = mipdub_reduce_set_row_duplicates(w, record, params, counts, &k, ints);
      if (r < 0) return r;
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r > PASS_UNCHANGED) changed = PASS_CHANGED;
    }
    if (k >= 2) {
      const PassResult r = findDuplicateColumns(w, record, params, counts, k, ints, ints + k,
                                                round, records.data());
      if (r < 0) return r;
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r > PASS_UNCHANGED) changed = PASS_CHANGED;
    }
  }
  return changed;
}
