// Rounding and flow cuts from one aggregated row that the tableau separator
// built from a simplex tableau row: the row is checked against the LP point
// (and may prove the node infeasible), the integer-row and the flow-and-
// integer separators run on it, and their best cut, rewritten without row
// slacks, is filed in the pool or offered as the call's best candidate.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutFamilyCounts;
struct CutWorkspace;

// Where the cut of an aggregated row may go and what the search lends it.
struct AggregatedRowContext {
  CutWorkspace* ws;
  BestCutSlot* cut;         // the pass's slot: the separators fill it, bounds collect in it
  BestCutSlot* best;        // the tableau call's best unfiled candidate
  CutFamilyCounts* counts;  // tableau-row counters by tag; may be null
  int32_t work_left;        // room left in the caller's work area (entries)
  int32_t nz_limit;         // most nonzeros of a cut
  int32_t mode;             // the integer-row mode word
  int32_t level;            // cut-level bits of the pass
  double min_violation;
  int32_t long_cut;         // nonzeros from which a weak cut is only offered
  int32_t limit;            // cuts the pool may still take in this pass
  int32_t* count;           // cuts filed in this pass
  int32_t* added_nnz;       // nonzeros filed
  // Scratch: doubles for the separators; ints of which the first n are 0 on
  // entry and on return (position map), 2n at least for the flow cuts.
  double* dscratch;
  int32_t dscratch_len;
  int32_t* iscratch;
  int32_t iscratch_len;
  // The slack of every row the row names (LP rows, then pool cuts), in the
  // LP copy's reading; null: the snapshot's, which holds the LP rows only.
  const double* slacks = nullptr;
};

// The row sum coef[i] * v[index[i]] = rhs over k entries: index below n a
// structural column, n + i the slack of LP row i (or of pool cut i - m).
// fitted is 0 when the row did not fit the caller's work area. coef and x
// are changed during the call and restored. Returns 1 when a cut was filed,
// -1 when the row proves the node infeasible (at depth 0 of the main search
// the search status and the MIP status word then say so), 0 otherwise.
int divbandb_aggregated_row_mir(BnbState* state, int32_t fitted, int32_t k, int32_t* index,
                                double* coef, double rhs, double* x,
                                const AggregatedRowContext& ctx);
