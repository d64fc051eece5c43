// What a probed binary's implications leave behind: conflict-graph edges,
// set-packing rows extended by the binary's literal (and the rows of the
// binary they make redundant), and plant-location rows that absorb it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

// Final row states: accepted after the up side (-2), after the down side
// counted up (-3) or down from -2 (-4); rows of j start at -1.
constexpr int32_t kOfJ = -1;
constexpr int32_t kAcceptedUp = -2;
constexpr int32_t kAcceptedDownUp = -3;
constexpr int32_t kAcceptedBoth = -4;

bool row_live(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) == 0; }

// The factor that brings a row into "at most" form. The reversed row -x - y >= -1 has factor -1,
// so x reads as 1, just as in x + y <= 1. Coefficients of two rows are comparable only after this
// multiplication.
double orientation(const BbLpData* lp, int32_t r) {
  const int32_t cls = lp->row_type[r];
  return cls == RC_GUB_REV || (cls == RC_PLANTLOC && lp->row_sense[r] == BB_SENSE_G) ? -1.0 : 1.0;
}

// An inequality carries one entry in row_nnz beyond its members: with a row_sense of magnitude 1,
// row_nnz 3 means two members.
int32_t members(const BbLpData* lp, int32_t r) {
  return lp->row_nnz[r] - std::abs(lp->row_sense[r]);
}

// A negative col_nrows marks a removed column. The test k >= 0 has to come before the bound reads,
// which use k as an index.
bool live_binary(const MipPresolveWork* w, int32_t c) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[c];
  return w->col_nrows[c] >= 0 && k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1;
}

// 1 when the live entries of row r, read in orientation s, are unit
// binaries whose literals may sum to 1 at least: a row of that class whose
// capacity fell below 1 (a literal fixed at 1 leaves the class standing)
// says more than "at most one" and is not implied by a set-packing row.
bool room_for_one(const MipPresolveWork* w, int32_t r, double s) {
  GubRowMeaning m;
  mipgub_read_row(w, r, s < 0 ? -1 : 1, &m);
  return m.verdict != GUB_VERDICT_NONE && m.verdict != GUB_VERDICT_FORCING &&
         m.verdict != GUB_VERDICT_INFEASIBLE && m.nother == 0 && m.big_col < 0;
}

// Returns the entry's position, or -1. Vacated slots hold index 0 and value 0, so without the
// value test they would pass as column 0.
int32_t find_in_row(const LMatrix* rm, int32_t r, int32_t c) {
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == c && bb_nonzero(rm->value[e])) return e;
  return -1;
}

}  // namespace

// Indexes j's rows, finds for each side the rows whose literals are all forced to 0, filters the
// plant-location rows, and only then edits the model. Returns 1 if at least one literal was
// inserted; *n_extended is added to, not reset. row_state, row_position and col_marks must be zero
// on entry, since zero means unmarked, and cols is compacted in place.
int probe_collect_results(MipPresolveWork* work, int32_t j, int32_t ncols, double zero_tol,
                          int32_t* cols, const uint8_t* flags, int32_t* /*row_list*/,
                          int32_t* row_state, int32_t* col_marks, int32_t* row_position,
                          PresolveCounts* counts, int extend_always, int32_t* n_extended,
                          int plant_location) {
  BbLpData* lp = work->lp;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  const int32_t n = lp->ncols;
  int32_t* nrows = work->col_nrows;
  ConflictGraph* graph = work->graph;
  int extended = 0;
  std::vector<int32_t> j_rows, accepted, candidates, touched;
  std::vector<int32_t> counted;      // per row: members counted in this pass
  std::vector<uint8_t> down_from_up;  // per row: counted down from an up-side acceptance
  std::vector<int8_t> true_gub;       // per row: 0 not read yet, 1 a set-packing row, -1 not
  try {
    counted.assign(lp->nrows, 0);
    down_from_up.assign(lp->nrows, 0);
    true_gub.assign(lp->nrows, 0);
    // 1. j's rows and the live listed columns.
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      if (!bb_nonzero(cm->value[e])) continue;
      // Rows are recorded before they are marked, here and for touched, so the cleanup at the end
      // reaches them even when an allocation throws.
      j_rows.push_back(r);
      row_state[r] = kOfJ;
      const bool negative = lp->row_sense[r] == BB_SENSE_G || lp->row_type[r] == RC_GUB_REV;
      // One-based offset of j's entry in its column, so that 0 can mean "j is absent". The third
      // entry gives 3, or -3 in a row of sense G or class RC_GUB_REV.
      row_position[r] = negative ? -(e - cm->start[j] + 1) : e - cm->start[j] + 1;
    }
    int32_t live = 0;
    for (int32_t k = 0; k < ncols; ++k)
      if (nrows[cols[k]] >= 0) cols[live++] = cols[k];
    ncols = live;
    const bool j_binary = live_binary(work, j);
    const int32_t slot_limit = 6 * n + 1;
    auto j_coef = [&](int32_t r) {
      const int32_t p = std::abs(row_position[r]);
      return p > 0 ? cm->value[cm->start[j] + p - 1] : 0.0;
    };

    // 2. The up side's implications, then the down side's.
    for (int pass = 0; pass < 2; ++pass) {
      const uint8_t f_zero = pass == 0 ? PROBE_UP_ZERO : PROBE_DOWN_ZERO;
      const uint8_t f_one = pass == 0 ? PROBE_UP_NONZERO : PROBE_DOWN_NONZERO;
      candidates.clear();
      for (int32_t q = 0; q < ncols; ++q) {
        const int32_t k = cols[q];
        const uint8_t fk = flags[k];
        if ((fk & (f_zero | f_one)) == 0) continue;
        // Set when a row shared by j and k already states the implication, which then needs no
        // graph edge. In j + k <= 1, j at 1 forcing k to 0 sets cover_zero.
        bool cover_zero = false, cover_one = false;
        for (int32_t e = cm->start[k]; e < cm->start[k + 1]; ++e) {
          const int32_t r = cm->index[e];
          const double a = cm->value[e];
          if (!bb_nonzero(a)) continue;
          const int32_t cls = lp->row_type[r];
          const double s = orientation(lp, r);
          const bool of_j = row_position[r] != 0 && row_state[r] < 0;
          // A plant-location row ties two of its columns directly only if one is the opening
          // column, recognised by its magnitude. In x1 + x2 - 2y <= 0 the pair x1, y qualifies and
          // the pair x1, x2 does not.
          const bool plant_of_j = cls == RC_PLANTLOC && of_j &&
                                  (std::fabs(a) > 1.5 || std::fabs(j_coef(r)) > 1.5);
          if (of_j && (cls == RC_GUB || cls == RC_GUB_REV || plant_of_j)) {
            if (pass == 0 && row_position[r] > 0) {
              if (a * s > 0 && (fk & PROBE_UP_ZERO) != 0) cover_zero = true;
              if (a * s < 0 && (fk & PROBE_UP_NONZERO) != 0) cover_one = true;
            } else if (pass == 1 && row_position[r] < 0) {
              if (a * s < 0 && (fk & PROBE_DOWN_NONZERO) != 0) cover_one = true;
              if (a * s > 0 && (fk & PROBE_DOWN_ZERO) != 0) cover_zero = true;
            }
          }
          if (row_position[r] != 0 || !row_live(lp, r) ||
              (lp->row_flags[r] & BB_ROW_NONLINEAR) != 0)
            continue;
          bool counts_k = false;
          bool plant = false;
          if (cls == RC_GUB || cls == RC_GUB_REV) {
            // Only a row that still says "at most one literal" by its live
            // entries takes j's literal.
            if (true_gub[r] == 0) true_gub[r] = mipgub_is_true_gub(work, r) != 0 ? 1 : -1;
            if (true_gub[r] < 0) continue;
            // A member counts when this side forces its literal to 0. The literal is k for
            // coefficient s and 1 - k for -s: in x - y <= 0, read as x + (1 - y) <= 1, x must go
            // to 0 and y to 1.
            counts_k = pass == 0 ? ((a == s && (fk & f_zero) != 0) || (a == -s && (fk & f_one) != 0))
                                 : ((a == -s && (fk & f_one) != 0) || (a == s && (fk & f_zero) != 0));
          } else if (plant_location != 0 && cls == RC_PLANTLOC && lp->row_sense[r] != BB_SENSE_E &&
                     std::fabs(a) > 1) {
            // The opening column alone is tested, for the value that loosens the row: y at 1 in x1
            // + x2 - 2y <= 0, y at 0 in x1 + x2 + 2y <= 2.
            plant = true;
            counts_k = pass == 0 ? ((a * s > 0 && (fk & f_zero) != 0) || (a * s < 0 && (fk & f_one) != 0))
                                 : ((a * s < 0 && (fk & f_one) != 0) || (a * s > 0 && (fk & f_zero) != 0));
          }
          if (!counts_k) continue;
          if (row_state[r] == 0) {
            candidates.push_back(r);
            touched.push_back(r);
            row_state[r] = 1;
            counted[r] = 1;
          } else if (row_state[r] == kAcceptedUp && pass == 1 && down_from_up[r] == 0) {
            candidates.push_back(r);
            down_from_up[r] = 1;
            counted[r] = 1;
          } else if (row_state[r] > 0 || down_from_up[r] != 0) {
            if (!plant) ++counted[r];
          }
        }
        if (graph != nullptr && j_binary && live_binary(work, k) && j < graph->n && k < graph->n) {
          // The graph's complement literals stand graph->n above their
          // columns, whatever the copy's column count.
          const int32_t n = graph->n;
          // An edge joins two literals that cannot both be true. With graph->n = 10, j = 2 and k =
          // 5, an up side forcing k to 1 adds (2, 15), and a down side forcing k to 0 adds (12,
          // 5).
          if (pass == 0) {
            if ((fk & PROBE_UP_ZERO) != 0 && !cover_zero) bnbgraph_add_edge(graph, j, k, 1, slot_limit);
            if ((fk & PROBE_UP_NONZERO) != 0 && !cover_one)
              bnbgraph_add_edge(graph, j, n + k, 1, slot_limit);
          } else {
            if ((fk & PROBE_DOWN_ZERO) != 0 && !cover_zero)
              bnbgraph_add_edge(graph, n + j, k, 1, slot_limit);
            if ((fk & PROBE_DOWN_NONZERO) != 0 && !cover_one)
              bnbgraph_add_edge(graph, n + j, n + k, 1, slot_limit);
          }
        }
      }
      for (int32_t r : candidates) {
        // All literals must be 0 on this side before j's literal fits: if j at 1 empties x1 + x2 +
        // x3 <= 1, then j + x1 + x2 + x3 <= 1 holds too. Two forced members out of three would not
        // be enough.
        const bool complete = counted[r] == members(lp, r);
        if (lp->row_type[r] == RC_PLANTLOC) {
          row_state[r] = 1;
          accepted.push_back(r);
        } else if (complete) {
          if (pass == 0) {
            row_state[r] = kAcceptedUp;
            accepted.push_back(r);
          } else if (lp->row_sense[r] == BB_SENSE_E && down_from_up[r] == 0) {
            row_state[r] = 0;
          } else {
            const bool first = down_from_up[r] == 0;
            row_state[r] = down_from_up[r] != 0 ? kAcceptedBoth : kAcceptedDownUp;
            if (first) accepted.push_back(r);
          }
        } else if (row_state[r] != kAcceptedUp) {
          row_state[r] = 0;
        }
        counted[r] = 0;
      }
    }

    // 3. A plant-location row is kept only with a unique opening column.
    for (int32_t r : accepted) {
      if (lp->row_type[r] != RC_PLANTLOC || row_state[r] <= 0) continue;
      int32_t open = -1;
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t c = bb_entry_column(rm->index[e]);
        const double a = rm->value[e];
        if (nrows[c] < 0 || (a != 0.0 && std::fabs(a) != 1.0)) {
          open = c;
          break;
        }
      }
      if (open < 0 || nrows[open] < 0) {
        row_state[r] = 0;
        continue;
      }
      // The row yields to another accepted row that shares its opening column. Its state drops to
      // 0 at once, so of two plant-location rows sharing one, the earlier in the list gives way
      // and no longer blocks the later.
      for (int32_t e = cm->start[open]; e < cm->start[open + 1]; ++e) {
        const int32_t r2 = cm->index[e];
        if (r2 == r || !bb_nonzero(cm->value[e])) continue;
        const int32_t st = row_state[r2];
        if (st == kAcceptedBoth || st > 0 ||
            ((st == kAcceptedUp || st == kAcceptedDownUp) && lp->row_sense[r2] != BB_SENSE_E)) {
          row_state[r] = 0;
          break;
        }
      }
    }

    // 4. Extensions. Each one first secures a place for j in the row and in
    // j's column; only then are dominated rows removed and the row changed.
    int32_t room = std::min(rm->nnz_cap - rm->start[rm->nvec], cm->nnz_cap - cm->start[cm->nvec]);
    auto secure = [&](int32_t r) {
      return mippresl_make_room_in_row(lp, nrows, r, 1) != 0 &&
             mippresl_make_room_in_column(lp, nrows, j, 1, 1) != 0;
    };
    // A coefficient with c * s < 0 stands for 1 - j, whose constant moves to the right-hand side:
    // x + y + (1 - j) <= 1 is stored as x + y - j <= 0. The two rhs_minus fields shift with it.
    // The entry's place must have been secured first.
    auto insert_literal = [&](int32_t r, double c) {
      const double s = orientation(lp, r);
      probe_insert_coefficient(work, counts, j, c, r, 1, 1, work->col_lower, work->col_upper);
      if (c * s < 0) {
        work->row_rhs[r] -= s;
        lp->rhs_minus_min[r] -= s;
        lp->rhs_minus_max[r] -= s;
      }
      --room;
      ++*n_extended;
      extended = 1;
    };
    auto remove_row = [&](int32_t r5) {
      mippresl_remove_row(r5, work, counts, 0, 0, nullptr, nullptr, nullptr, 0);
    };
    for (int32_t r : accepted) {
      const int32_t st = row_state[r];
      // An earlier extension in this loop may have removed this row.
      if (!row_live(lp, r)) {
        row_state[r] = 0;
        continue;
      }
      const double s = orientation(lp, r);
      if (lp->row_type[r] == RC_PLANTLOC && st > 0) {
        // Becomes the number of literals the opening column admits, with the constants of
        // complemented literals added back: x1 - x2 - 2y <= -1 gives -1 + 1 + 2 = 2. It must equal
        // both the opening coefficient's magnitude and the count of the other members.
        double sum = work->row_rhs[r];
        int32_t open_e = -1;
        bool has_j = false;
        for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
          const int32_t c = bb_entry_column(rm->index[e]);
          const double a = rm->value[e];
          if (!bb_nonzero(a) || nrows[c] < 0) continue;
          if (c == j) has_j = true;
          if (a == -1.0) sum += 1.0;
          if (a < 0 && std::fabs(a) > 1) sum += std::fabs(a);
          if (std::fabs(a) > 1) open_e = e;
        }
        row_state[r] = 0;
        if (open_e < 0 || has_j || room <= 0) continue;
        const double a_open = rm->value[open_e];
        const int32_t open = bb_entry_column(rm->index[open_e]);
        if (!(std::fabs(sum - std::fabs(a_open)) < zero_tol) ||
            !(std::fabs(sum - (members(lp, r) - 1)) < zero_tol))
          continue;
        const double lit = (flags[open] & (PROBE_UP_ZERO | PROBE_UP_NONZERO)) != 0 ? s : -s;
        // The two-member rows tying j to the opening column.
        std::vector<int32_t> ties;
        for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
          const int32_t r5 = cm->index[e];
          const int32_t c5 = lp->row_type[r5];
          if (!bb_nonzero(cm->value[e]) || !row_live(lp, r5) || r5 == r) continue;
          if ((c5 != RC_GUB && c5 != RC_GUB_REV) || lp->row_nnz[r5] != 3 || members(lp, r5) != 2)
            continue;
          if (lp->row_sense[r5] == BB_SENSE_E || lp->row_sense[r] == BB_SENSE_E) continue;
          const double s5 = orientation(lp, r5);
          const int32_t eo = find_in_row(rm, r5, open);
          if (eo < 0) continue;
          // The tie must hold the same literals as the extended row. For x1 + x2 - 2y <= 0 and lit
          // 1, j - y <= 0 matches: j has 1 in both, and y is negative in both.
          if (s5 * cm->value[e] != lit * s) continue;
          if (s5 * rm->value[eo] != s * (a_open > 0 ? 1.0 : -1.0)) continue;
          ties.push_back(r5);
        }
        if (ties.empty() || !secure(r)) continue;
        // The ties become redundant: x1 + x2 + j - 3y <= 0 still forces j to 0 when y is 0.
        for (int32_t r5 : ties) remove_row(r5);
        // The opening coefficient grows by one in magnitude.
        const int32_t eo = find_in_row(rm, r, open);
        const double grown = a_open + (a_open > 0 ? 1.0 : -1.0);
        rm->value[eo] = grown;
        for (int32_t e = cm->start[open]; e < cm->start[open + 1]; ++e)
          if (cm->index[e] == r && bb_nonzero(cm->value[e])) cm->value[e] = grown;
        // A positive oriented coefficient means the opening literal is 1 - y, so the constant
        // grows too: x1 + x2 + 2y <= 2 becomes x1 + x2 + j + 3y <= 3.
        if (a_open * s > 0) {
          work->row_rhs[r] += s;
          lp->rhs_minus_min[r] += s;
          lp->rhs_minus_max[r] += s;
        }
        insert_literal(r, lit);
        if ((lp->row_flags[r] & BB_ROW_STALE) == 0) {
          lp->row_flags[r] |= BB_ROW_STALE;
          ++lp->stale_rows;
        }
        continue;
      }
      if (!(st == kAcceptedUp || st == kAcceptedBoth ||
            (st == kAcceptedDownUp && lp->row_sense[r] != BB_SENSE_E)) ||
          lp->row_type[r] == RC_PLANTLOC) {
        row_state[r] = 0;
        continue;
      }
      // A row accepted on both sides could take either literal and gets j itself.
      const double lit = st == kAcceptedDownUp ? -s : s;
      row_state[r] = 0;
      // Mark r's members with their oriented coefficients.
      std::vector<std::pair<int32_t, double>> member_list;
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t c = bb_entry_column(rm->index[e]);
        if (!bb_nonzero(rm->value[e]) || nrows[c] < 0) continue;
        member_list.push_back({c, s * rm->value[e]});
        col_marks[c] = static_cast<int32_t>(member_list.size());
      }
      const bool j_in_r = find_in_row(rm, r, j) >= 0;
      std::vector<int32_t> dominated;
      if (!j_in_r && lp->row_sense[r] != BB_SENSE_E) {
        for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
          const int32_t r5 = cm->index[e];
          if (r5 == r || !bb_nonzero(cm->value[e]) || !row_live(lp, r5)) continue;
          const int32_t c5 = lp->row_type[r5];
          // The size limit counts j: j + x + y <= 1 is covered once x + y + z <= 1 takes j, while
          // j + x + y + z <= 1 has one member too many and is kept.
          const bool packing = (c5 == RC_GUB || c5 == RC_GUB_REV) && members(lp, r5) <= members(lp, r);
          if (!packing && c5 != RC_PLANTLOC) continue;
          if (lp->row_sense[r5] == BB_SENSE_E) continue;
          const double s5 = orientation(lp, r5);
          if (!room_for_one(work, r5, s5)) continue;
          bool inside = true;
          for (int32_t f = rm->start[r5]; f < rm->start[r5 + 1] && inside; ++f) {
            const int32_t c = bb_entry_column(rm->index[f]);
            const double a5 = rm->value[f];
            if (!bb_nonzero(a5) || nrows[c] < 0) continue;
            // Oriented coefficients must agree exactly, so that x in one row does not match 1 - x
            // in the other.
            if (c == j)
              inside = s5 * a5 == s * lit;
            else
              inside = col_marks[c] > 0 && s5 * a5 == member_list[col_marks[c] - 1].second;
          }
          if (inside) dominated.push_back(r5);
        }
      }
      // Cleared ahead of the continue below, since the next row reuses the array.
      for (const auto& mc : member_list) col_marks[mc.first] = 0;
      const bool extend =
          lp->row_sense[r] != BB_SENSE_E && room > 0 && !j_in_r &&
          (!dominated.empty() || extend_always != 0);
      if (!extend || !secure(r)) continue;
      for (int32_t r5 : dominated) remove_row(r5);
      insert_literal(r, lit);
    }
  } catch (const std::bad_alloc&) {
    // Nothing half done: every change above is complete when it is made.
  }
  // Reached after success and after a failed allocation alike, so the caller gets both row arrays
  // back zeroed.
  for (int32_t r : j_rows) {
    row_state[r] = 0;
    row_position[r] = 0;
  }
  for (int32_t r : touched) row_state[r] = 0;
  for (int32_t r : accepted) row_state[r] = 0;
  return extended;
}
