// Edits of the MIP presolve copy that keep both matrix copies, the activity
// records and the counts in step, and a checker that re-derives all of them
// from scratch.
//
// Every edit is all or nothing: it first tests that it can be completed
// (room in the vectors it writes, a record on the undo stack it needs) and
// changes nothing when it cannot.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

// Inserts the new coefficient v of column c into row r of both matrix copies
// and adds its term v*x_c (bounds from lower/upper, finite as lf/uf say) to
// the row's activity records; col_nrows[c] and the nonzero count grow by
// one. The row's vector is rewritten in place with its dead entries (zero
// values, removed columns) dropped and (c, v) placed in column order, the
// column's vector likewise with dead entries (zero values, removed rows)
// dropped and (r, v) placed in row order; the freed places at the end of
// each vector hold zero entries. Nothing is ever allocated: the caller makes
// room first (mippresl_make_room_in_row / _in_column). Returns 1 when the
// coefficient was inserted; 0, with nothing changed, when v is zero, c is
// already live in row r, or either vector has no dead entry to give.
int probe_insert_coefficient(MipPresolveWork* work, PresolveCounts* counts, int32_t c, double v,
                             int32_t r, int lf, int uf, const double* lower, const double* upper);

// Makes sure the undo stacks take `ints` and `reals` more entries without
// growing. 1, or 0 with the stacks as they were.
int mippre_edit_reserve(PresolveRecord* record, int32_t ints, int32_t reals);

// Removes a column whose bounds are equal (value col_lower) from the copy
// with its undo record: an integer column as a fixed integer, a continuous
// one as a fixed value. 1 when removed (or already gone), 0 when the undo
// stacks cannot take the record (nothing changed).
int mippre_edit_remove_fixed_column(MipPresolveWork* work, PresolveRecord* record,
                                    PresolveCounts* counts, int32_t col);

// x_col = factor * x' + shift throughout the copy with its undo record, its
// bounds in lower/upper (and its integer bounds) mapped; the column's
// conflict-graph edges go, since they spoke of the old column.
// 1, or 0 when the undo stacks cannot take the record (nothing changed).
int mippre_edit_scale_shift_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                   double shift, double factor, double* lower, double* upper);

// What mippre_check_copy found first.
struct MippreCopyFault {
  int32_t kind;   // 0 none; see MIPPRE_FAULT_*
  int32_t index;  // the row or column it concerns
  int32_t other;  // the other index of a matrix entry, or -1
};
constexpr int32_t MIPPRE_FAULT_NONE = 0;
constexpr int32_t MIPPRE_FAULT_TRANSPOSE = 1;  // a live entry missing or different in the other copy
constexpr int32_t MIPPRE_FAULT_ACTIVITY = 2;   // a row's records differ from recomputation
constexpr int32_t MIPPRE_FAULT_COL_COUNT = 3;  // col_nrows differs from the live entries
constexpr int32_t MIPPRE_FAULT_NNZ = 4;        // the nonzero count differs from the live entries

// Debug check of the copy: the live entries (nonzero value, live row and
// column) of the two matrices are transposes of each other; every live row
// that is not marked stale has the activity records a fresh computation
// gives (sums to within 1e-9 relative); each live column's col_nrows counts
// its live entries; with counts given, its nonzero count counts all live
// entries. Returns 1 when everything agrees, else 0 with the first fault in
// *fault (when given).
int mippre_check_copy(const MipPresolveWork* work, const PresolveCounts* counts,
                      MippreCopyFault* fault);
