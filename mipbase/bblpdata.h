// The branch-and-bound's own copy of a model's linear part (BbLpData): both
// matrix copies, the objective's nonzeros, row senses and classes, column
// bounds, and for every row and the objective the finite parts of the minimum
// and maximum activity with counts of finite terms. The record is plain C
// data shared with presolve, the cut passes and the heuristics; its routines
// live in the bblpdata_* files:
//   bblpdata_build.cpp     construction, release and matrix copies
//   bblpdata_activity.cpp  activity sums and their bound-change updates
//   bblpdata_implied.cpp   implied-bound propagation
//   bblpdata_rowclass.cpp  row structure classes
//   bblpdata_colclass.cpp  column classes, big-M columns, locks
//   bblpdata_semicont.cpp  the switching-pair list
#pragma once

#include <cstdint>
#include <initializer_list>

#include "clib/base/model_numbers.h"

struct LMatrix;
struct QuorvModel;

// Row senses of `row_sense`.
constexpr int32_t BB_SENSE_L = 1;
constexpr int32_t BB_SENSE_G = -1;
constexpr int32_t BB_SENSE_E = 0;
constexpr int32_t BB_SENSE_FREE = -2;

// Bits of `row_flags` (and `obj_flags` for the objective row).
constexpr int16_t BB_ROW_INTEGRAL = 0x01;   // every active coefficient integral
constexpr int16_t BB_ROW_STALE = 0x02;      // sums must be recomputed before use
constexpr int16_t BB_ROW_DROPPED = 0x04;    // ignored by propagation and classes
constexpr int16_t BB_ROW_CLEARED = 0x08;    // cleared by the full computation
constexpr int16_t BB_ROW_NONLINEAR = 0x10;  // quadratic, cone or nonlinear terms
constexpr int16_t BB_ROW_MAKE_EQUAL = 0x20; // may be stated as an equality
constexpr int16_t BB_ROW_DOUBTFUL = 0x40;   // large or fractional updates added
constexpr int16_t BB_ROW_PRESOLVE_DOWN = 0x80;
constexpr int16_t BB_ROW_PRESOLVE_UP = 0x100;
constexpr int16_t BB_ROW_SWITCH_PAIR = 0x400;
// The cut passes' mark of a knapsack row that shares two or more binaries
// with one GUB row; the bit of BB_ROW_CLEARED, which the full computation of
// the sums clears.
constexpr int16_t BB_ROW_GUB_SHARED = BB_ROW_CLEARED;

// Bits of `col_flags`.
constexpr int16_t BB_COL_IN_PACKING = 0x02;
constexpr int16_t BB_COL_SINGLE_LOCK = 0x40;
constexpr int16_t BB_COL_PRESOLVE = 0x80;
constexpr int16_t BB_COL_NONLINEAR = 0x10;
constexpr int16_t BB_COL_PRESOLVE_LOCK = 0x100;
constexpr int16_t BB_COL_CONE_HEAD = 0x200;
constexpr int16_t BB_COL_CONE_MEMBER = 0x400;
constexpr int16_t BB_COL_BIGM = 0x800;
constexpr int16_t BB_COL_SWITCHED = 0x2000;
constexpr int16_t BB_COL_SWITCHING = 0x4000;
// A continuous column whole at every feasible point: the cuts round it like
// an integer column. A column that may merely be given a whole value at an
// optimum is not marked: a cut rounding it would cut off feasible points.
constexpr int16_t BB_COL_IMPLIED_INTEGRAL = 0x08;
// The column already went into a cut of this separation pass.
constexpr int16_t BB_COL_USED_IN_CUT = 0x1000;

// A double bound counts as infinite from this magnitude on in activity sums.
constexpr double BB_INF_SUMS = MODEL_NUMBER_INFINITE_IN_SUMS;
// The library's infinity, as the MIP records name it.
constexpr double BB_INF = MODEL_NUMBER_INFINITY;
// Integer bounds in activity sums: a lower bound is finite from this value
// up, an upper bound below the mirror value.
constexpr int32_t BB_INT_LO_FINITE = -2147483645;
constexpr int32_t BB_INT_UP_INFINITE = 2147483645;
// An integer lower bound at or below this value stands for minus infinity
// (BB_INT_LO_FINITE - 1; compared with a double bound the two differ).
constexpr int32_t BB_INT_LO_INFINITE = -2147483646;

struct BbLpData {
  LMatrix* col_matrix;   // column-wise copy; row indices ascend in every column
  LMatrix* row_matrix;   // row-wise copy (the transpose)
  int32_t* obj_index;    // objective columns above the tolerance, ascending (~j: column j)
  double* obj_value;     // their coefficients; null when there are none
  int32_t obj_nnz;
  int32_t obj_flags;     // bits as in row_flags
  int32_t obj_terms;
  int32_t obj_min_finite;
  int32_t obj_max_finite;
  int32_t obj_updates;   // incremental updates since the last computation
  double obj_rhs_minus_max;
  double obj_rhs_minus_min;
  double* obj_dense;     // optional dense objective, borrowed
  QuorvModel* model;     // objective read from here when obj_dense is null
  int32_t nonlinear_obj_terms;
  double obj_max_abs;    // largest |c_j| above the objective tolerance
  double obj_last_abs;   // |c_j| of the last such column
  double obj_cut_off;    // nonzero: cut-off row candidates are not re-checked
  int32_t* row_sense;
  int32_t* row_aux;
  uint8_t* row_type;     // type letter after build, RowClass code after classification
  int16_t* col_class;
  int32_t obj_sense;     // 1 minimise, -1 maximise
  double sense_mult;
  int32_t ncols;
  int32_t nrows;
  int32_t ncones;
  int32_t nnz;
  int32_t row_cap;
  int32_t col_extra_cap;
  int32_t col_extra_used;
  double obj_const;
  double zero_tol;
  int32_t has_col_matrix;
  int32_t has_row_matrix;
  int32_t has_nnz;
  double* lower;         // owns the bound block when the build allocated it
  double* upper;
  int32_t* min_finite;
  int32_t* max_finite;
  int32_t* row_nnz;
  int16_t* row_flags;
  double* rhs_minus_max;
  double* rhs_minus_min;
  int32_t stale_rows;
  int16_t* col_flags;
  uint8_t* row_nonlinear;
  int32_t nonlinear_rows;
  int32_t has_nonlinear;
  int32_t qc_nnz;
  int32_t cone_members;
  int32_t qc_rows;  // rows with quadratic terms
  int32_t nlp_convex;
  int32_t obj_levels;
  int32_t* obj_level;
  int32_t* level_order;
  int32_t dropped_small;
  QuorvModel* model_back;
};

// ---------------------------------------------------------------------------
// Construction and release (bblpdata_build.cpp).

// Builds the copy of `model`. The record must not own memory. 0 or an error
// code; on failure the record is released and cleared (except a failed
// allocation of the objective levels, which leaves it intact).
int bblpdata_build(QuorvModel* model, int own_bounds, int with_activities, BbLpData* lp,
                   int32_t extra_rows, int32_t extra_cols, int32_t extra_nnz, double zero_tol,
                   int keep_nonlinear_pattern, int with_levels);
// Frees everything the record owns and clears it; a cleared record is left alone.
void bblpdata_free(BbLpData* lp);
void bblpdata_free_matrices(BbLpData* lp);
void bblpdata_free_row_matrix(BbLpData* lp);
// 1 when row_matrix exists afterwards (built from model_back when missing).
int bblpdata_ensure_row_matrix(BbLpData* lp);
// 1 when col_matrix exists afterwards (the transpose of row_matrix when missing).
int bblpdata_ensure_col_matrix(BbLpData* lp);
void bblpdata_drop_matrix(LMatrix** matrix);
// Marks columns and rows with nonlinear entries; 0 or an error code.
int bblpdata_mark_nonlinear(BbLpData* lp, QuorvModel* model);

// ---------------------------------------------------------------------------
// Activity sums and bound-change updates (bblpdata_activity.cpp).
// Bounds: a column j with col_to_int[j] >= 0 (when the map is given) takes
// int_lower/int_upper of its integer index, else lower[j]/upper[j]. A mask
// entry below 0 leaves its column out.

// Reads bounds and right-hand sides into scratch (2n + m doubles) and computes
// rows start.. and the objective; scratch[2n + i] ends with the row's largest
// |a|. 1, or 0 when the model cannot be read.
int bblpdata_init_activities(BbLpData* lp, QuorvModel* model, double* scratch, int32_t start,
                             const int32_t* col_to_int, const int32_t* int_lower,
                             const int32_t* int_upper);
// Computes rows start.. from the given bounds and the model's right-hand
// sides; rhs_out (m doubles) ends with each row's largest |a|. The objective
// is computed when start is 0. 1, or 0 when the model cannot be read.
int bblpdata_compute_activities(BbLpData* lp, QuorvModel* model, double* rhs_out, int32_t start,
                                const double* lower, const double* upper,
                                const int32_t* col_to_int, const int32_t* int_lower,
                                const int32_t* int_upper);
// One row from the given right-hand sides; returns the row's length.
int32_t bblpdata_recompute_row(BbLpData* lp, const double* rhs, const double* lower,
                               const double* upper, const int32_t* col_to_int,
                               const int32_t* int_lower, const int32_t* int_upper, int32_t row,
                               const int32_t* mask);
// One row from the model's own right-hand side.
int32_t bblpdata_recompute_row_from_model(QuorvModel* model, BbLpData* lp, const double* lower,
                                          const double* upper, const int32_t* col_to_int,
                                          const int32_t* int_lower, const int32_t* int_upper,
                                          int32_t row);
// One row's quantities without `excluded`, into the out-parameters; the
// record is not changed. *excluded_coef is the excluded column's coefficient
// (0 when absent). Returns the row's length.
int32_t bblpdata_row_activity_sums(const BbLpData* lp, const double* rhs, const double* lower,
                                   const double* upper, const int32_t* col_to_int,
                                   const int32_t* int_lower, const int32_t* int_upper,
                                   int32_t row, const int32_t* mask, int32_t excluded,
                                   int32_t* terms, int32_t* max_finite, int32_t* min_finite,
                                   double* rhs_minus_max, double* rhs_minus_min,
                                   double* excluded_coef);
// The objective's quantities without `excluded` (right-hand side 0).
void bblpdata_sparse_row_activity(const BbLpData* lp, const double* lower, const double* upper,
                                  const int32_t* col_to_int, const int32_t* int_lower,
                                  const int32_t* int_upper, const int32_t* mask,
                                  int32_t excluded, int32_t* terms, int32_t* max_finite,
                                  int32_t* min_finite, double* minus_max, double* minus_min);
// The same for a dense coefficient vector over the columns.
void bblpdata_dense_row_activity(const BbLpData* lp, const double* lower, const double* upper,
                                 const double* coef, const int32_t* col_to_int,
                                 const int32_t* int_lower, const int32_t* int_upper,
                                 const int32_t* mask, int32_t excluded, int32_t* terms,
                                 int32_t* max_finite, int32_t* min_finite, double* minus_max,
                                 double* minus_min);
// The same for a row given as a list with its sense and right-hand side.
void bblpdata_list_row_activity(int32_t sense, int32_t length, const int32_t* indices,
                                const double* coef, double rhs, int32_t* terms,
                                int32_t* min_finite, int32_t* max_finite, double* minus_max,
                                double* minus_min, const double* lower, const double* upper,
                                const int32_t* col_to_int, const int32_t* int_lower,
                                const int32_t* int_upper);
void bblpdata_compute_objective_activity(BbLpData* lp, const double* lower, const double* upper,
                                         const int32_t* col_to_int, const int32_t* int_lower,
                                         const int32_t* int_upper, const int32_t* mask);
// Updates of the sums for one bound change of a column; the caller stores
// the bound itself.
void bblpdata_change_lower(BbLpData* lp, int32_t col, double old_value, double new_value);
void bblpdata_change_upper(BbLpData* lp, int32_t col, double old_value, double new_value);
void bblpdata_change_int_lower(BbLpData* lp, int32_t col, int32_t old_value, int32_t new_value);
void bblpdata_change_int_upper(BbLpData* lp, int32_t col, int32_t old_value, int32_t new_value);
// 0, or ~i for the first row i the sums prove infeasible; marks[i] (m ints,
// may be null) is 1 for redundant, free and dropped rows.
int32_t bblpdata_check_rows(BbLpData* lp, double tol, int32_t* marks);
// Sends one line per coefficient with |a| >= threshold to the model's log
// function (standard output without one). Returns the number of lines.
int32_t bblpdata_print_large_coefficients(QuorvModel* model, const LMatrix* matrix,
                                          double threshold, uint32_t where);

// The objective coefficient of a column as the updates read it.
double bblpdata_objective_coef(const BbLpData* lp, int32_t col);

// ---------------------------------------------------------------------------
// Implied-bound propagation (bblpdata_implied.cpp).

// One pass over the continuous columns: 1 when a bound changed, 0 when none
// did, -1 when a column's implied bounds cross.
int bblpdata_tighten_column_bounds(BbLpData* lp, double* lower, double* upper, const double* rhs,
                                   int use_cutoff, double cutoff, const int32_t* col_to_int,
                                   int32_t* int_lower, int32_t* int_upper, int32_t unused,
                                   int relax_huge, double cross_tol, double fix_tol,
                                   const int32_t* mask);
// One integer column: -1 when its rounded bounds cross, else (1 when a bound
// changed) plus one per side that made the column fixed.
int bblpdata_tighten_column(int32_t col, BbLpData* lp, QuorvModel* model, int32_t unused,
                            double tol, int use_cutoff, double cutoff, const int32_t* col_to_int,
                            int32_t* int_lower, int32_t* int_upper, const double* rhs,
                            double* lower, double* upper, const int32_t* mask,
                            int write_doubles);
// One pass over all integer columns: 1, 0 (also when the model read fails)
// or -1; *nfixed receives the columns that became fixed. scratch holds
// m + 2n doubles when a bound array or the right-hand sides are missing.
int bblpdata_tighten_and_store_bounds(BbLpData* lp, QuorvModel* model, int32_t unused,
                                      int32_t nint, double tol, int use_cutoff, double cutoff,
                                      const int32_t* int_list, const int32_t* col_to_int,
                                      int32_t* int_lower, int32_t* int_upper, const double* rhs,
                                      double* lower, double* upper, double* scratch,
                                      const int32_t* mask, int32_t* nfixed, int write_doubles,
                                      int write_model);

// ---------------------------------------------------------------------------
// Row classes (bblpdata_rowclass.cpp).

// RowClass codes written into row_type.
enum RowClass : uint8_t {
  RC_UNCLASSIFIED = 0,
  RC_IKNAP = 1,
  RC_KNAP = 2,
  RC_GUB = 3,
  RC_GLB = 4,
  RC_KNAP_GROUP = 5,
  RC_PLANTLOC = 6,
  RC_DISAGG = 7,
  RC_MIXED_BIN = 8,
  RC_MIXED = 9,
  RC_REDUNDANT = 10,
  RC_SINGLETON = 11,
  RC_SWITCH = 12,
  RC_UNUSED13 = 13,
  RC_BOTH_SIGNS = 14,
  RC_GUB_REV = 15,
  RC_CONT = 16,
  RC_INT_CONT = 17,
  RC_NLP = 18,
  RC_DISAGG_EXACT = 19,
  RC_BIN_MIN_TIGHT = 20,
  RC_BIN_MAX_TIGHT = 21,
  RC_GLB_REV = 22,
  RC_KNAP_ONE = 23,
  RC_CONT_EQUAL = 24,
  RC_GKNAP = 25,
  RC_PLANTLOC_REV = 26,
  RC_DISAGG_LOOSE = 27,
  RC_GINVAR = 28,
};

// The row classes whose kept activity sums a caller takes as they stand,
// without recomputing or marking them doubtful: rows of pure binary
// structure, whose sums cannot drift. Callers differ in what they trust, so
// each names its set; a class in `integral_classes` is trusted only on a
// row whose active coefficients are all integral (BB_ROW_INTEGRAL).
struct BbTrustedClasses {
  uint32_t classes;           // bit c: class c trusted
  uint32_t integral_classes;  // bit c: class c trusted on an integral row
};

constexpr uint32_t bb_class_bits(std::initializer_list<int32_t> codes) {
  uint32_t bits = 0;
  for (const int32_t c : codes) bits |= uint32_t{1} << c;
  return bits;
}

// The activity updates and the classification's recheck of doubtful rows:
// the pure binary classes and the binary knapsacks.
inline constexpr BbTrustedClasses BB_TRUST_ACTIVITY{
    bb_class_bits({RC_IKNAP, RC_KNAP, RC_GUB, RC_GLB, RC_PLANTLOC, RC_GUB_REV, RC_GLB_REV,
                   RC_KNAP_ONE, RC_PLANTLOC_REV, RC_GINVAR}),
    0};
// The implied bounds of a row, in the search and the presolve: the set
// rows, plant-location rows and integer invariants; knapsacks only with
// integral data.
inline constexpr BbTrustedClasses BB_TRUST_IMPLIED{
    bb_class_bits({RC_IKNAP, RC_GUB, RC_GLB, RC_PLANTLOC, RC_GUB_REV, RC_GLB_REV,
                   RC_PLANTLOC_REV, RC_GINVAR}),
    bb_class_bits({RC_KNAP, RC_GKNAP})};
// The probing of the MIP presolve when it tightens a side: the set rows,
// plant location, rows of both signs and one-knapsacks, not the reversed
// plant-location rows.
inline constexpr BbTrustedClasses BB_TRUST_PROBING{
    bb_class_bits({RC_IKNAP, RC_GUB, RC_GLB, RC_PLANTLOC, RC_BOTH_SIGNS, RC_GUB_REV,
                   RC_GLB_REV, RC_KNAP_ONE, RC_GINVAR}),
    0};

// Whether class `code` is trusted as it stands under `trust` (the classes
// trusted only with integral data are not).
constexpr bool bblpdata_trusted_class(int32_t code, const BbTrustedClasses& trust) {
  return code >= 0 && code < 32 && ((trust.classes >> code) & 1u) != 0;
}

// Whether row r's kept sums are trusted under `trust`: by its class, or by
// its class and its integral data.
inline bool bblpdata_trusted_row(const BbLpData* lp, int32_t r, const BbTrustedClasses& trust) {
  const int32_t code = lp->row_type[r];
  if (bblpdata_trusted_class(code, trust)) return true;
  return code < 32 && ((trust.integral_classes >> code) & 1u) != 0 &&
         (lp->row_flags[r] & BB_ROW_INTEGRAL) != 0;
}

// The class of one row, row_type untouched. *status becomes -1 (L or E) or
// ~row (G) when the sums prove the row infeasible, else 0; *flag_out gets
// 0x01 for an integral row. Returns the code (0 when memory runs out).
int32_t bblpdata_classify_row(BbLpData* lp, int32_t row, double tol, double tol2,
                              int allow_both_signs, const int32_t* col_to_int, int32_t* status,
                              const double* lower, const double* upper, const double* rhs,
                              const int32_t* mask, int32_t* flag_out);
// Classifies every row into row_type and fills the side tables (each may be
// null). 0, or 2015 when the model's bounds cannot be read or a row fits no
// rule (the row is named in the model's log). An infeasible row i stops the
// pass with *infeasible_row = ~i and result 0.
int bblpdata_classify_rows(BbLpData* lp, QuorvModel* model, uint8_t* row_type,
                           int32_t* npacking, int32_t* max_pack_size, double tol, double tol2,
                           int allow_both_signs, int32_t* col_to_int, const int32_t* int_lower,
                           const int32_t* int_upper, int32_t nint, int32_t* bin_to_row,
                           int32_t* col_marks, int32_t* infeasible_row, const double* lower,
                           const double* upper, const double* rhs, int rhs_net_of_fixed,
                           double* scratch, int32_t* col_to_row);

// ---------------------------------------------------------------------------
// Column classes, big-M columns and locks (bblpdata_colclass.cpp).

// ColClass codes written into col_class. Over the column's counted rows a
// coefficient is an up-lock when raising the column moves the row towards
// its limit and a down-lock when lowering it does; equality rows count as
// rows but lock both ways. Probing negates a code while the column sits in a
// propagation list.
enum ColClass : int16_t {
  CC_UNCLASSIFIED = 0,    // not classified (yet), or a column presolve added
  CC_FIXED = 1,           // fixed (lower = upper) or masked out
  CC_NONLINEAR = 2,       // a nonlinear column
  CC_DOWN_FREE = 3,       // every row an up-lock: lowering the column hurts no row
  CC_UP_FREE = 4,         // every row a down-lock: raising the column hurts no row
  CC_EQUALITIES = 5,      // only equality rows, more than one
  CC_TWO_WAY = 6,         // up- and down-locks, no equality row (and not 14 or 15)
  CC_IN_EQUALITY = 7,     // equality rows and inequality rows
  CC_NO_ROWS = 8,         // no counted row
  CC_EQ_BOUNDED = 9,      // one row, an equality, both bounds finite
  CC_EQ_SINGLE = 10,      // one row, an equality, not 9 or 11
  CC_EQ_UNBOUNDED = 11,   // one row, an equality, unbounded in its coefficient's direction
  CC_LINKED = 12,         // an integer column whose down-locks all lie in switching rows
                          // over one-way columns
  CC_UNUSED13 = 13,       // never written
  CC_SWITCH_DOWN = 14,    // up-locks but for one down-lock in a switching row
  CC_SWITCH_UP = 15,      // down-locks but for one up-lock in a switching row
  CC_PACKING_BOTH = 16,   // a 5, 6 or 7 column in packing rows with both orientations
};

int bblpdata_classify_columns(QuorvModel* model, BbLpData* lp, int16_t* col_class,
                              const uint8_t* row_type, const int32_t* col_to_int,
                              const int32_t* mask, const double* lower, const double* upper,
                              int32_t unused, const double* rhs, int32_t* partner);
struct BbIpData;
void bblpdata_mark_bigm_columns(BbLpData* lp, const BbIpData* ip, double threshold,
                                const double* lower, const double* upper, const double* rhs,
                                int32_t* scratch);
void bblpdata_count_column_locks(BbLpData* lp, const uint8_t* row_type, const int16_t* col_class,
                                 double unused_tol, double tol, const int32_t* col_to_int,
                                 const int32_t* int_lower, const int32_t* int_upper,
                                 int32_t nint, int32_t* nrows_out, const int32_t* length_override,
                                 const double* obj, const double* lower, const double* upper,
                                 const double* rhs, int32_t* locks);
int bblpdata_continuous_part_integral(const BbLpData* lp, const BbIpData* ip, QuorvModel* model,
                                      const double* lower, const double* upper);

// ---------------------------------------------------------------------------
// Switching pairs (bblpdata_semicont.cpp).

struct SemicontPair {
  int32_t binary;     // y
  int32_t column;     // x
  int32_t lower_row;  // x >= L*y
  int32_t upper_row;  // x <= U*y
  double ratio;       // L
};

struct SemicontList {
  SemicontPair* pairs;
  int32_t* pair_of;  // per column: 1-based pair holding it, 0 none
  int32_t count;
  int32_t capacity;
};

void bblpdata_free_semicontinuous(SemicontList* list);

// Pairs of a binary y with a continuous column x that the class-12 rows
// hold at 0 when y = 0 and within [L*y, U*y] otherwise; lower, upper and
// rhs may be null (the LP copy's bounds, the model's right-hand sides).
// Returns the number of pairs; marks (one int per column) is zeroed and used.
int32_t bblpdata_find_semicontinuous(QuorvModel* model, BbLpData* lp, const BbIpData* ip,
                                     const double* lower, const double* upper, const double* rhs,
                                     SemicontList* list, int32_t* marks);
// 1 when pair k is still a switching pair (its ratio L refreshed), else 0.
int32_t bblpdata_check_link_row(int32_t k, BbLpData* lp, const BbIpData* ip, const double* lower,
                                const double* upper, const double* rhs, SemicontList* list,
                                const int32_t* marks);

// Row groups (bblpdata_rowgroups.cpp): refines one label per column over the
// packing, knapsack and plant-location rows; point may be null.
void bblpdata_mark_row_groups(const BbLpData* lp, const BbIpData* ip, const double* lower,
                              const double* upper, QuorvModel* model, const uint8_t* row_type,
                              int32_t* labels, const double* point);
