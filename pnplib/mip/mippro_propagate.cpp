// The work lists of one probe side while it propagates: the row test after
// a bound change, which rows (and which of their columns) are queued next,
// and the binaries the conflict graph fixes along.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

namespace {

// Column classes: every row limits an increase (3) or a decrease (4) of the
// column, so moving it the other way only relaxes its rows.
constexpr int32_t kColLimitsIncrease = 3;
// column_class drops the sign of the stored class, so these values are compared with magnitudes.
constexpr int32_t kColLimitsDecrease = 4;

// Row length limits of the queue and the columns taken from one row.
constexpr int32_t kShortRow = 100;
constexpr int32_t kLongRow = 500;
constexpr int32_t kShortColumn = 100;
// Entries that are passed over do not count towards this limit, so a row is read past its first 11
// entries when some are skipped.
constexpr int32_t kColumnsPerRow = 11;
constexpr int32_t kManyIntegers = 100;

// Tells whether the row's activity range misses its right side. The tolerance grows with the right
// side: feas 1e-6 and rhs 9 give t = 1e-5. A sum proves something only if its finite count equals
// the row length, otherwise an infinite term is missing from it.
bool fails(const BbLpData* lp, int32_t r, double rhs, double feas) {
  const double t = feas * (std::fabs(rhs) + 1.0);
  const int32_t x = lp->row_nnz[r], w = lp->min_finite[r], y = lp->max_finite[r];
  const double smin = lp->rhs_minus_min[r], smax = lp->rhs_minus_max[r];
  switch (lp->row_sense[r]) {
    case BB_SENSE_E:
      return w == x && y == x && !(smin >= smax - t && smin >= -t && smax <= t);
    case BB_SENSE_L:
      return w == x && (smin < -t || (smin < smax - t && y == x - 1));
    case BB_SENSE_G:
      return y == x && (smax > t || (smin < smax - t && w == x - 1));
    default:
      return false;
  }
}

// For these classes a failed test on the running sums is accepted without a recompute, even if the
// row is marked doubtful.
bool trusted_for_infeasibility(int32_t cls) {
  switch (cls) {
    case RC_GKNAP: case RC_GLB: case RC_GLB_REV: case RC_GUB: case RC_GUB_REV: case RC_GINVAR:
    case RC_PLANTLOC: case RC_IKNAP: case RC_BOTH_SIGNS: case RC_KNAP_ONE:
      return true;
    default:
      return false;
  }
}

// Without a class array the result is 0, which matches neither class, so only_relaxed then returns
// false.
int32_t column_class(const BbLpData* lp, int32_t c) {
  return lp->col_class != nullptr ? std::abs(static_cast<int32_t>(lp->col_class[c])) : 0;
}

// The move of c only relaxed its rows.
bool only_relaxed(const BbLpData* lp, int32_t c, const double* lower, const double* upper,
                  const double* start_lower, const double* start_upper) {
  const int32_t cls = column_class(lp, c);
  // A column of class 4 that now sits at its starting upper bound has gone up, the direction that
  // relaxes its rows; class 3 is the mirror case.
  return (cls == kColLimitsDecrease && lower[c] == start_upper[c]) ||
         (cls == kColLimitsIncrease && upper[c] == start_lower[c]);
}

// Rebuilds the row's sums from the double and the integer bounds together, so both copies must
// already hold the new values.
void recompute(MipPresolveWork* work, const double* lower, const double* upper,
               const double* row_rhs, int32_t r) {
  const BbIpData* ip = work->intdata;
  bblpdata_recompute_row(work->lp, row_rhs, lower, upper, ip->col_to_int, ip->int_lower,
                         ip->int_upper, r, work->col_nrows);
}

}  // namespace

// Returns 0 if no row of c is proven infeasible, else -1 - r for the first such row. The shift
// keeps row 0 distinct from success: row 0 gives -1, row 7 gives -8.
int probe_check_column_rows(MipPresolveWork* work, const double* lower, const double* upper,
                            const double* row_rhs, const MipParamBlock* params, int32_t c) {
  BbLpData* lp = work->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
    const int32_t r = cm->index[e];
    if (!bb_nonzero(cm->value[e])) continue;
    const int16_t flags = lp->row_flags[r];
    if ((flags & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    bool fresh = false;
    if ((flags & BB_ROW_STALE) != 0) {
      recompute(work, lower, upper, row_rhs, r);
      fresh = true;
    }
    if (!fails(lp, r, row_rhs[r], params->feasTol)) continue;
    const int32_t cls = lp->row_type[r];
    // The flags are read again here because the recompute above may have run since the local copy
    // was taken.
    const bool certain = fresh || (lp->row_flags[r] & BB_ROW_DOUBTFUL) == 0 ||
                         ((lp->row_flags[r] & BB_ROW_INTEGRAL) != 0 &&
                          (cls == RC_KNAP || cls == RC_GKNAP)) ||
                         trusted_for_infeasibility(cls);
    // A doubtful failure may come from drift in the running sums, so it counts only if it survives
    // a recompute.
    if (!certain) {
      recompute(work, lower, upper, row_rhs, r);
      if (!fails(lp, r, row_rhs[r], params->feasTol)) continue;
    }
    return -1 - r;
  }
  return 0;
}

// Returns 0 to leave the row alone, 1 or 2 to queue it if its columns may be taken too, and 3 to
// queue it even without them.
int probe_row_queue_kind(MipPresolveWork* work, const int32_t* row_status, const double* lower,
                         double a, const double* upper, const double* start_lower,
                         const double* start_upper, int32_t r, int32_t c) {
  BbLpData* lp = work->lp;
  if (only_relaxed(lp, c, lower, upper, start_lower, start_upper)) return 0;
  if (row_status[r] != 0 && row_status[r] != -1) return 0;
  if (!bb_nonzero(a) || (lp->row_flags[r] & BB_ROW_NONLINEAR) != 0) return 0;
  const int32_t cls = lp->row_type[r];
  const double sense = lp->row_sense[r];
  switch (cls) {
    case RC_DISAGG:
    case RC_DISAGG_EXACT:
    case RC_BIN_MIN_TIGHT:
    case RC_DISAGG_LOOSE: {
      const BbIpData* ip = work->intdata;
      // The starting bounds are tested because the current ones have already moved: a binary now
      // fixed at 1 would no longer look like one.
      if (ip->col_to_int[c] >= 0 && start_lower[c] == 0.0 && start_upper[c] == 1.0)
        return (lower[c] == 1.0 && sense * a > 0) || (upper[c] == 0.0 && sense * a < 0) ? 2 : 0;
      return lower[c] > 0.0 ? 1 : 0;
    }
    case RC_PLANTLOC:
      if (sense * a > 0 && lower[c] == 1.0) return 1;
      // A coefficient of -4 gives 3 here, while -1 gives 0.
      return std::fabs(a) > 1.5 ? 3 : 0;
    case RC_GLB:
    case RC_GLB_REV: {
      // The comparison below reads the sums, so a stale row has to be rebuilt first.
      if ((lp->row_flags[r] & BB_ROW_STALE) != 0) recompute(work, lower, upper, work->row_rhs, r);
      if (lp->rhs_minus_min[r] == lp->rhs_minus_max[r]) return 1;
      // The reversed class has its signs flipped, so one set of tests serves both forms.
      const double s = cls == RC_GLB_REV ? -1.0 : 1.0;
      if (a * s > 0 && lower[c] == 1.0) return 3;
      if (a * s >= 0) return 0;
      if (upper[c] != 0.0) return 0;
      return 3;
    }
    case RC_GUB:
    case RC_GUB_REV: {
      const double s = cls == RC_GUB_REV ? -1.0 : 1.0;
      return (lower[c] == 1.0 && a * s > 0) || (upper[c] == 0.0 && a * s < 0) ? 1 : 0;
    }
    default:
      return 1;
  }
}

// Appends to row_list and list without checking capacity, so the caller must provide the room.
// n_start is the list length from which the budget is counted.
void probe_queue_rows_of_column(MipPresolveWork* work, int32_t c, int32_t j, int32_t budget,
                                int32_t n_start, int32_t* row_status, int32_t* row_list,
                                int32_t* row_count, ProbeColumnList* list,
                                const double* start_lower, const double* start_upper) {
  BbLpData* lp = work->lp;
  const double* lower = work->col_lower;
  const double* upper = work->col_upper;
  if (only_relaxed(lp, c, lower, upper, start_lower, start_upper)) return;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const int32_t* nrows = work->col_nrows;
  const bool many_integers = work->intdata->nint >= kManyIntegers;
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
    const double a = cm->value[e];
    if (!bb_nonzero(a)) continue;
    const int32_t r = cm->index[e];
    if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
    const int kind = probe_row_queue_kind(work, row_status, lower, a, upper, start_lower,
                                          start_upper, r, c);
    if (kind == 0) continue;
    const int32_t len = rm->start[r + 1] - rm->start[r];
    const int32_t added = list->n - n_start;
    // The budget is tested once per row, before its columns are taken, so a row that starts just
    // below it can still add up to 11. Rows of 100 to 499 entries stop at 100 added columns even
    // if the budget is larger.
    bool with_columns = (len < kShortRow && added < budget) ||
                        (len >= kShortRow && len < kLongRow && added < std::min(budget, kShortRow));
    // With many integers the row queue is tied to the column list: 50 listed columns allow 150
    // rows, 10 allow 100. Rows of at most three entries are exempt.
    if (with_columns && many_integers)
      with_columns = *row_count < std::max(3 * list->n, 100) || len <= 3;
    if (with_columns) {
      row_list[(*row_count)++] = r;
      row_status[r] = PROBE_ROW_QUEUED;
      int32_t taken = 0;
      for (int32_t f = rm->start[r]; f < rm->start[r + 1] && taken < kColumnsPerRow; ++f) {
        const int32_t c2 = bb_entry_column(rm->index[f]);
        // Columns with 100 or more rows are passed over, as are those with a negative row count.
        if (c2 == j || nrows[c2] < 0 || nrows[c2] >= kShortColumn) continue;
        if (!bb_nonzero(rm->value[f]) || list->mark[c2] != 0) continue;
        probe_list_column(list, c2);
        ++taken;
      }
    } else if (kind == 3) {
      // Kinds 1 and 2 are dropped here with their status unchanged, so a later call can still
      // queue the row.
      row_list[(*row_count)++] = r;
      row_status[r] = PROBE_ROW_QUEUED;
    }
  }
}

// Fixes the binaries that conflict with the value c has just taken and returns how many, or -1 on
// a contradiction. Neighbours of the newly fixed columns are not followed here, and bounds changed
// before a failure are not restored.
int probe_propagate_conflicts(MipPresolveWork* work, int32_t c, const double* start_lower,
                              const double* start_upper, ProbeColumnList* list,
                              const MipParamBlock* params) {
  const ConflictGraph* graph = work->graph;
  BbIpData* ip = work->intdata;
  BbLpData* lp = work->lp;
  double* lower = work->col_lower;
  double* upper = work->col_upper;
  if (graph == nullptr || c >= graph->n) return 0;
  if (ip->col_to_int[c] < 0 || start_lower[c] != 0.0 || start_upper[c] != 1.0) return 0;
  if (lower[c] != upper[c]) return 0;
  const int32_t gn = graph->n;
  // A literal below gn means the column is 1, one from gn on means it is 0. With gn = 10, column 3
  // at 0 is literal 13.
  const int32_t literal = lower[c] == 0.0 ? gn + c : c;
  int32_t first = -1;
  const int32_t* next = nullptr;
  const int32_t* target = nullptr;
  bnbgraph_get_adjacency(graph, literal, &first, &next, &target);
  int32_t fixed = 0;
  for (int32_t s = first; s >= 0; s = next[s]) {
    const int32_t v = target[s];
    const int32_t d = v < gn ? v : v - gn;
    // A neighbour cannot hold together with the literal, so its opposite is forced: with gn = 10,
    // target 4 sets column 4 to 0 and target 14 sets it to 1.
    const double must = v < gn ? 0.0 : 1.0;
    if (work->col_nrows[d] < 0) continue;
    if (lower[d] == upper[d]) {
      // A column already fixed at the needed value is not counted; the other value contradicts the
      // conflict.
      if (lower[d] != must) return -1;
      continue;
    }
    const int32_t k = ip->col_to_int[d];
    if (k < 0 || lower[d] != 0.0 || upper[d] != 1.0) continue;
    ++fixed;
    if (must == 1.0) {
      // The call takes the old integer bound, so it must come before the overwrite. Both bound
      // copies must then be updated before the row check, which may recompute from them.
      bblpdata_change_int_lower(lp, d, ip->int_lower[k], 1);
      ip->int_lower[k] = 1;
      lower[d] = 1.0;
    } else {
      bblpdata_change_int_upper(lp, d, ip->int_upper[k], 0);
      ip->int_upper[k] = 0;
      upper[d] = 0.0;
    }
    // Listing d before the check keeps it in the list even when the check fails.
    probe_list_column(list, d);
    if (probe_check_column_rows(work, lower, upper, work->row_rhs, params, d) < 0) return -1;
  }
  return fixed;
}
