// Upkeep of the presolve copy: removal of fixed columns from the matrix,
// compaction of the two matrix copies, the activity-term bookkeeping of one
// row and the tests that read it. Removal is lazy: a removed row is flagged
// (BB_ROW_DROPPED) and a removed column's live-row count turns negative;
// their entries stay in both matrix copies until a compaction, and every
// reader skips them.
#pragma once

#include <cmath>
#include <cstdint>

#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_record.h"

struct BbLpData;

// Removes a fixed integer column (bounds equal) with its undo record; with
// follow, a binary fixed at 0 or 1 also fixes and removes the binaries its
// literal conflicts with in the conflict graph. 1 done or nothing to do; 0
// an undo push ran out of memory.
int mippresl_remove_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                           PresolveCounts* counts, int follow);
// Removes a column fixed at its lower bound with a type 3 record. 1, or 0.
int mippresl_push_column_removed(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                 PresolveCounts* counts);
// mippresl_fold_fixed_column with the entries read from the column matrix.
void mippresl_fold_fixed_column_by_matrix(MipPresolveWork* work, PresolveRecord* record,
                                          int32_t col, double v, PresolveCounts* counts);
// Drops removed rows and columns and zero entries from the column-wise
// (row-wise) matrix in place; with rebuild the other copy is rebuilt as its
// transpose.
void mippresl_compact_columns(BbLpData* lp, const int32_t* col_nrows, int rebuild);
void mippresl_compact_rows(BbLpData* lp, const int32_t* col_nrows, int rebuild);
// Makes column j end with k free slots before column j + 1, compacting the
// column matrix first when its free end is too short; the slots' contents
// are left to the caller.
void mippresl_open_column_space(BbLpData* lp, const int32_t* col_nrows, int32_t col, int32_t k);
// Gives row i (column j) at least k entries of index 0, value 0.0 at its
// end: its dead entries (zero values, removed columns or rows) first, then
// room from a removed neighbour or by moving the later vectors up. 1, or 0
// when the matrix has no free space. h is the column's preferred room.
int mippresl_make_room_in_row(BbLpData* lp, const int32_t* col_nrows, int32_t row, int32_t k);
int mippresl_make_room_in_column(BbLpData* lp, const int32_t* col_nrows, int32_t col, int32_t k,
                                 int32_t h);
// Classifies the rows of the MIP presolve copy into the copy's row types
// (int_scratch one int and real_scratch two doubles per column, handed to
// the classifier) and, unless *status has turned negative (a row proves the
// model infeasible), turns every equality row of the reversed class around:
// coefficients and right-hand side negated, sums marked stale, the plain
// class given. The classifier's result.
int mippresl_classify_rows(MipPresolveWork* work, MipParamBlock* params, int32_t* int_scratch,
                           double* real_scratch, int32_t* status);
// Sets the marked bit of every row holding column col.
constexpr int16_t PRESOLVE_ROW_MARKED = 0x200;
void mippresl_mark_column_rows(MipPresolveWork* work, int32_t col);

// A term of this magnitude is never taken back out of a row's stored sums:
// that would leave rounding noise of its size in place of the other terms.
constexpr double MIPPRESL_HUGE_TERM = 1e8;
// Whether one of the finite terms of a*x over the bounds b is huge.
inline bool mippresl_huge_term(double a, const BbBound& b) {
  return (b.lf && std::fabs(a * b.l) >= MIPPRESL_HUGE_TERM) ||
         (b.uf && std::fabs(a * b.u) >= MIPPRESL_HUGE_TERM);
}
// Row r's sums without column j, whose coefficient is a and whose bounds as
// the stored sums hold them are own: j's finite terms taken back out of the
// stored sums, or, when one of them is huge, the other terms summed afresh
// over `bounds`, the right-hand sides rhs and the live columns of mask. The
// term count is the row's other entries with its slack. Every reader that
// needs a row's sums without one column takes them from here.
BbTerms mippresl_row_rest(const BbLpData* lp, const BbBounds& bounds, const double* rhs,
                          const int32_t* mask, int32_t r, int32_t j, double a,
                          const BbBound& own);
// The same over the presolve copy's bounds, right-hand sides and live
// columns.
BbTerms mippresl_row_rest(const MipPresolveWork* work, int32_t r, int32_t j, double a,
                          const BbBound& own);

// One term a*x with bounds l, u (finite as flagged) enters or leaves a row's
// activity records.
void mippresl_add_activity_term(BbLpData* lp, int32_t row, double a, double l, double u, int lf,
                                int uf);
void mippresl_remove_activity_term(BbLpData* lp, int32_t row, double a, double l, double u,
                                   int lf, int uf);
// A coefficient of the row changes from a0 to a1.
void mippresl_update_activity_bounds(BbLpData* lp, int32_t row, double a0, double a1, double l,
                                     double u, int lf, int uf);
// -1 infeasible, 1 redundant, 0 neither, by the row's activity records.
int mippresl_check_row_activity(const BbLpData* lp, int32_t row, double feas_tol,
                                double spread_tol);
// Bounds of column col implied by its rows (rows with skip[r] != 0 left
// out): result bit 4 upper improved, bit 2 lower improved.
int mippresl_implied_column_bounds(const BbLpData* lp, const BbIpData* intdata,
                                   const double* lower, const double* upper, int32_t col,
                                   const int32_t* skip, double* out_lower, double* out_upper);
// Where an implied bound came from: a row, the objective bounded by the
// cutoff, or nothing.
constexpr int32_t BOUND_SOURCE_NONE = -1;
constexpr int32_t BOUND_SOURCE_OBJECTIVE = -2;
// The bounds of column col implied by its rows and (with use_objective) by
// the objective bounded by `cutoff`, re-derived from fresh sums of their
// sources before they are kept. special is set when a row of a variable-bound
// class holds the column, only_continuous cleared when a row outside the
// continuous classes does.
struct ColumnBounds {
  int32_t has_lower;
  int32_t has_upper;
  double lower;
  double upper;
  int32_t special;
  int32_t only_continuous;
  int32_t lower_source;
  int32_t upper_source;
};
void mippresl_column_bounds_from_rows(MipPresolveWork* work, int32_t col, int use_objective,
                                      double cutoff, ColumnBounds* out);
void mippresl_refine_column_bounds(MipPresolveWork* work, const double* lower,
                                   const double* upper, ColumnBounds* out, int32_t col,
                                   double lj, double uj, double cutoff);
// 2 negligible, 1 acceptable, 0 refused: a coefficient v made by a
// substitution into a row of length k whose largest coefficient is m.
int mippresl_accept_coefficient(int32_t k, double v, double m, double tol_b, double tol_c,
                                double factor);
