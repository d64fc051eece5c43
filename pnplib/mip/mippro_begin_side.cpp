// The start of one probe side: the fixings the conflict graph gives, the
// rows of the probed column read under the tentative bound, and the work
// lists the propagation starts from.
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

namespace {

// Rows of at least this many terms force only columns in at most three
// rows; rows of at least twice as many force nothing.
constexpr int32_t kShortRow = 50;
constexpr int32_t kForcingLimit = 100;
// Takes the place of kShortRow as the listing limit of step 8 when wide_rows is nonzero.
constexpr int32_t kWideRow = 100;

bool int_upper_finite(int32_t u) { return u < BB_INT_UP_INFINITE; }
bool int_lower_finite(int32_t l) { return l >= BB_INT_LO_FINITE; }

// How a row reacts to the probed column moving to its new bound.
enum Forcing { kNone = 0, kPartial = 1, kForces = 2, kSettles = 3 };

// The answer steers the row in probe_begin_side: kForces lets step 7 fix the other columns,
// kSettles marks the row settled, kPartial keeps it out of steps 7 and 8, and kNone leaves it to
// the slack test of step 8.
Forcing forcing_kind(int32_t cls, int32_t sense, double a, int32_t new_bound, double rhs,
                     double zero_tol) {
  const bool ge = sense == BB_SENSE_G;
  auto points = [&](double s) {
    return (a * s > 0 && new_bound == 1) || (a * s < 0 && new_bound == 0);
  };
  switch (cls) {
    case RC_GUB:
    case RC_GUB_REV:
      return points(cls == RC_GUB_REV ? -1.0 : 1.0) ? kForces : kPartial;
    case RC_PLANTLOC: {
      if (sense == BB_SENSE_E) return kNone;
      // The column with the large coefficient decides. In x1 + x2 + 2y <= 2, y at 1 forces both x
      // to 0, while y at 0 leaves x1 + x2 <= 2, which binaries cannot break.
      if (!(std::fabs(a) > 1.5)) return kNone;
      return points(ge ? -1.0 : 1.0) ? kForces : kSettles;
    }
    case RC_GLB:
    case RC_GLB_REV:
      return points(cls == RC_GLB_REV ? -1.0 : 1.0) ? kSettles : kNone;
    case RC_DISAGG:
    case RC_DISAGG_EXACT:
    case RC_BIN_MIN_TIGHT:
    case RC_DISAGG_LOOSE: {
      const double s = ge ? -1.0 : 1.0;
      const bool settles_too = cls == RC_DISAGG || cls == RC_DISAGG_EXACT;
      const bool rhs_zero = std::fabs(rhs) < zero_tol;
      const bool rhs_a = std::fabs(rhs - a) < zero_tol;
      // In <= form with x >= 0, x - 5y <= 0 forces x to 0 when y is 0 and leaves x <= 5 when y is
      // 1. The mirror x + 5y <= 5, where rhs equals a, forces at 1 and leaves x <= 5 at 0. That
      // looser outcome counts as settled just for the classes in settles_too.
      if (new_bound == 0) {
        if (a * s < 0 && rhs_zero) return kForces;
        if (settles_too && a * s > 0 && rhs_a) return kSettles;
      } else if (new_bound == 1) {
        if (a * s > 0 && rhs_a) return kForces;
        if (settles_too && a * s < 0 && rhs_zero) return kSettles;
      }
      return kNone;
    }
    default:
      return kNone;
  }
}

// Position of column j in row i's vector, plus one; 0 when absent.
int32_t position_in_row(const LMatrix* rm, int32_t i, int32_t j) {
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == j) return e - rm->start[i] + 1;
  return 0;
}

}  // namespace

// Fixings fill entry[0, nfix) and re-examination entries entry[nfix, n); mark[c] is c's position
// plus one, 0 when absent. A fixing at upper is stored as -1 - c, which keeps column 0 at upper
// (-1) distinct from column 0 at lower.
void probe_list_fixing(ProbeColumnList* list, int32_t c, int at_upper) {
  const int32_t entry = at_upper != 0 ? -1 - c : c;
  const int32_t pos = list->mark[c] - 1;
  // The first fixing of a column stands; a later one, even to the other bound, changes nothing
  // here.
  if (pos >= 0 && pos < list->nfix) return;
  if (pos >= 0) {
    // Swap it with the first re-examination entry, which it becomes.
    const int32_t first = list->entry[list->nfix];
    list->entry[pos] = first;
    list->mark[first < 0 ? -1 - first : first] = pos + 1;
  } else if (list->nfix < list->n) {
    // The first re-examination entry moves to the end to free slot nfix. With entries 7, 3, 9 and
    // nfix 1, fixing column 5 at 0 gives 7, 5, 9, 3 with nfix 2 and n 4.
    const int32_t first = list->entry[list->nfix];
    list->entry[list->n] = first;
    list->mark[first < 0 ? -1 - first : first] = list->n + 1;
    ++list->n;
  } else {
    ++list->n;
  }
  list->entry[list->nfix] = entry;
  list->mark[c] = list->nfix + 1;
  ++list->nfix;
}

void probe_list_column(ProbeColumnList* list, int32_t c) {
  if (list->mark[c] != 0) return;
  list->entry[list->n] = c;
  list->mark[c] = ++list->n;
}

// Expects an empty list with its marks at 0. Returns -1 when the graph empties the side, otherwise
// the number of steps that gave work. Listing the partner adds no step.
int probe_begin_side(MipPresolveWork* work, int32_t j, int32_t partner, int side_up,
                     int32_t old_bound, int32_t new_bound, ProbeColumnList* list,
                     int32_t* row_status, const MipParamBlock* params,
                     const double* ge_slack_threshold, const double* le_slack_threshold,
                     int wide_rows, int32_t* graph_fixings) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t* nrows = work->col_nrows;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const double feas = params->feasTol;
  const double zero = params->zeroTol;
  int32_t steps = 0;
  *graph_fixings = 0;

  // 1. The binaries that the conflict graph ties to j at 0.
  const ConflictGraph* graph = work->graph;
  if (side_up == 0 && old_bound == 1 && graph != nullptr && j < graph->n) {
    const int32_t gn = graph->n;
    int32_t first = -1;
    const int32_t* next = nullptr;
    const int32_t* target = nullptr;
    // Node v below gn stands for column v at 1 and node gn + v for it at 0; neighbours cannot hold
    // together. With gn 100 and j 3, node 103 is read: neighbour 7 puts column 7 at 0 (entry 7),
    // neighbour 107 puts it at 1 (entry -8).
    bnbgraph_get_adjacency(graph, gn + j, &first, &next, &target);
    for (int32_t s = first; s >= 0; s = next[s]) {
      const int32_t v = target[s];
      const int32_t c = v < gn ? v : v - gn;
      if (c == j || nrows[c] < 0) continue;
      const int32_t k = ip->col_to_int[c];
      if (k < 0 || ip->int_lower[k] != 0 || ip->int_upper[k] != 1) continue;
      const int32_t entry = v < gn ? c : -1 - c;
      if (list->mark[c] != 0 && list->entry[list->mark[c] - 1] == entry) continue;
      if (list->mark[c] != 0) {
        // Both literals of c are ruled out with j at 0: the side is empty.
        // (The same literal met twice is a repeated edge, not a conflict.)
        const int32_t listed = list->n;
        // The marks are undone through the entries so that the emptied list can be used again.
        for (int32_t p = 0; p < listed; ++p) {
          const int32_t e = list->entry[p];
          list->mark[e < 0 ? -1 - e : e] = 0;
        }
        list->n = 0;
        list->nfix = 0;
        *graph_fixings = listed;
        return -1;
      }
      list->entry[list->n] = entry;
      list->mark[c] = ++list->n;
    }
    list->nfix = list->n;
    *graph_fixings = list->n;
    if (list->n > 0) steps = 1;
  }

  // 2. The partner column.
  if (partner >= 0 && list->mark[partner] == 0 && nrows[partner] >= 0) {
    list->entry[list->n] = partner;
    list->mark[partner] = ++list->n;
    // On the down side the partner counts as a fixing at 0. This has to precede step 3, whose
    // re-examination entries would become fixings if nfix were set to n after it.
    if (side_up == 0) list->nfix = list->n;
  }

  const bool old_finite = side_up != 0 ? int_lower_finite(old_bound) : int_upper_finite(old_bound);
  const bool new_finite = side_up != 0 ? int_lower_finite(new_bound) : int_upper_finite(new_bound);
  // The sums hold rhs minus activity, so a term going from a * old to a * new changes them by a *
  // (old - new). An infinite bound adds 0 and is tracked by the finite counts: an upper bound
  // going from infinity to 3 gives delta -3 and dc 1.
  const double delta = (old_finite ? static_cast<double>(old_bound) : 0.0) -
                       (new_finite ? static_cast<double>(new_bound) : 0.0);
  const int32_t dc = (old_finite ? -1 : 0) + (new_finite ? 1 : 0);
  const int32_t listing_limit = wide_rows != 0 ? kWideRow : kShortRow;

  // 3. The rows of j under the tentative bound.
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const int32_t i = cm->index[e];
    if ((lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    if ((lp->row_flags[i] & BB_ROW_STALE) != 0)
      bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, i, nrows);
    const double a = cm->value[e];
    if (!bb_nonzero(a)) continue;

    // 4. Tentative sums.
    const int32_t terms = lp->row_nnz[i];
    const double smin = lp->rhs_minus_min[i], smax = lp->rhs_minus_max[i];
    double smin2 = smin, smax2 = smax;
    int32_t w2 = lp->min_finite[i], y2 = lp->max_finite[i];
    double new_min_term = -BB_INF, new_max_term = BB_INF;
    // A lowered upper bound moves the maximum where a is positive, a raised lower bound where it
    // is negative; otherwise the minimum moves. With a = 2 and the upper bound going from 5 to 3,
    // smax2 is smax + 4.
    const bool max_side = side_up != 0 ? a < 0 : a >= 0;
    if (max_side) {
      smax2 = smax + a * delta;
      y2 += dc;
      new_max_term = a * static_cast<double>(new_bound);
    } else {
      smin2 = smin + a * delta;
      w2 += dc;
      new_min_term = a * static_cast<double>(new_bound);
    }
    const int32_t k = ip->col_to_int[j];
    if (k >= 0 && old_finite &&
        std::fabs(a * static_cast<double>(old_bound)) >= MIPPRESL_HUGE_TERM) {
      // Moving a huge old term by delta leaves rounding noise of its size in
      // place of the other terms: they are summed afresh and j's tentative
      // term added to them.
      BbBound own{static_cast<double>(ip->int_lower[k]), static_cast<double>(ip->int_upper[k]),
                  ip->int_lower[k] >= BB_INT_LO_FINITE, ip->int_upper[k] < BB_INT_UP_INFINITE};
      BbBound tentative = own;
      if (side_up != 0) {
        own.l = static_cast<double>(old_bound);
        own.lf = old_finite;
        tentative.l = static_cast<double>(new_bound);
        tentative.lf = new_finite;
      } else {
        own.u = static_cast<double>(old_bound);
        own.uf = old_finite;
        tentative.u = static_cast<double>(new_bound);
        tentative.uf = new_finite;
      }
      BbTerms t = mippresl_row_rest(work, i, j, a, own);
      t.add(a, tentative);
      smin2 = t.minus_min;
      smax2 = t.minus_max;
      w2 = t.min_finite;
      y2 = t.max_finite;
    }
    const double dsmin = smin2 - smin, dsmax = smax2 - smax;
    const int32_t sense = lp->row_sense[i];

    // 5. How the row forces.
    const Forcing kind =
        forcing_kind(lp->row_type[i], sense, a, new_bound, work->row_rhs[i], zero);

    // 6. The row's verdict.
    bool infeasible = false, settled = false;
    // A sum is used when its count of finite terms is complete: at terms, except for the maximum
    // of an L row and the minimum of a G row, complete at terms - 1. Then smin2 below 0 means that
    // even the least activity exceeds rhs, smax2 above 0 that the greatest stays under it, and
    // smin2 below smax2 that the two have crossed.
    if (sense == BB_SENSE_E) {
      if (w2 == terms && y2 == terms) {
        infeasible = smin2 < smax2 - feas || smax2 > feas || smin2 < -feas;
        settled = std::fabs(smin2 - smax2) < zero;
      }
    } else if (sense == BB_SENSE_L) {
      infeasible = w2 == terms && (smin2 < -feas || (smin2 < smax2 - feas && y2 == terms - 1));
      settled = y2 == terms - 1 &&
                ((w2 == terms && std::fabs(smin2 - smax2) < zero) || smax2 > feas);
    } else if (sense == BB_SENSE_G) {
      infeasible = y2 == terms && (smax2 > feas || (smin2 < smax2 - feas && w2 == terms - 1));
      settled = w2 == terms - 1 &&
                ((y2 == terms && std::fabs(smin2 - smax2) < zero) || smin2 < -feas);
    }
    if (kind == kSettles) settled = true;
    if (infeasible) break;
    if (settled) row_status[i] = PROBE_ROW_SETTLED;

    // 7. A row that forces its other columns.
    if (kind == kForces && terms < kForcingLimit) {
      ++steps;
      const int32_t cls = lp->row_type[i];
      const bool flips = cls == RC_GUB || cls == RC_GUB_REV || cls == RC_PLANTLOC ||
                         cls == RC_BIN_MIN_TIGHT;
      // s brings the row to <= form. In the RC_GUB row x1 + x2 - x3 <= 0, x1 at 1 forces x2 to 0
      // and, through its negative coefficient, x3 to 1. Classes without flips send their columns
      // to 0 whatever the sign.
      const double s = (cls == RC_GUB_REV || cls == RC_GLB_REV ||
                        ((cls == RC_PLANTLOC || cls == RC_DISAGG || cls == RC_DISAGG_EXACT ||
                          cls == RC_BIN_MIN_TIGHT || cls == RC_DISAGG_LOOSE) &&
                         sense == BB_SENSE_G))
                           ? -1.0
                           : 1.0;
      for (int32_t f = rm->start[i]; f < rm->start[i + 1]; ++f) {
        const int32_t c = bb_entry_column(rm->index[f]);
        const double ac = rm->value[f];
        if (c == j || nrows[c] < 0 || !bb_nonzero(ac)) continue;
        if (terms >= kShortRow && nrows[c] > 3) continue;
        probe_list_fixing(list, c, (ac * s > 0 || !flips) ? 0 : 1);
      }
      row_status[i] = position_in_row(rm, i, j);
      continue;
    }

    // 8. A row whose slack shrinks past its threshold lists its columns.
    if (kind != kNone && kind != kForces) continue;
    if (smin2 == smin && smax2 == smax) continue;
    if (settled || terms >= listing_limit) continue;
    // The slack is smin2 in the <= reading and -smax2 in the >= reading. A row is listed when
    // little slack remains beside j's own new term, or when the slack has shrunk by more than the
    // threshold: smin going from 6 to 3 passes a threshold of 2.
    const bool le_reading = sense != BB_SENSE_G && w2 == terms &&
                            (smin2 <= new_min_term || le_slack_threshold[i] < -dsmin);
    const bool ge_reading = sense != BB_SENSE_L && y2 == terms &&
                            (new_max_term <= smax2 || ge_slack_threshold[i] < dsmax);
    if (!le_reading && !ge_reading) continue;
    ++steps;
    for (int32_t f = rm->start[i]; f < rm->start[i + 1]; ++f) {
      const int32_t c = bb_entry_column(rm->index[f]);
      if (c == j || nrows[c] < 0 || !bb_nonzero(rm->value[f])) continue;
      probe_list_column(list, c);
    }
    row_status[i] = position_in_row(rm, i, j);
  }

  // 9. Apply the tentative bound when there is anything to propagate.
  if (steps > 0) {
    // The bound is written after the scan because the loop reads sums that still hold the old one;
    // an earlier change would count delta twice. Row sums, integer bounds and double bounds have
    // to agree, so they change together. j must be an integer column, since k indexes its bounds.
    const int32_t k = ip->col_to_int[j];
    if (side_up != 0) {
      bblpdata_change_int_lower(lp, j, old_bound, new_bound);
      ip->int_lower[k] = new_bound;
      work->col_lower[j] = new_finite ? static_cast<double>(new_bound) : -BB_INF;
    } else {
      bblpdata_change_int_upper(lp, j, old_bound, new_bound);
      ip->int_upper[k] = new_bound;
      work->col_upper[j] = new_finite ? static_cast<double>(new_bound) : BB_INF;
    }
  }
  return steps;
}
