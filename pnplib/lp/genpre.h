// The LP presolve and postsolve. genpre_presolve_lp copies a loaded model,
// reduces the copy by a fixed sequence of passes while it records every
// reduction on the undo stacks of a PresolveRecord, and builds the smaller
// child model; genpre_postsolve_lp maps the child's solution (primal values,
// slacks, duals, reduced costs and basis) back onto the model.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct BbLpData;
struct LpParamBlock;

// The arguments of one LP presolve. The LP frame asks for the start basis
// (noBasis 0), passes its IUS setting as buildOnInfeasible and sets asLp; the
// nonlinear frame passes 1, 0 and 0.
struct GenpreArgs {
  QuorvModel* model;       // the loaded model; only its presolve progress fields change
  QuorvModel** child;      // receives the reduced child model, or stays null
  PresolveRecord* record;  // zero-filled by the caller, owned and freed by it
  int32_t level;           // presolve level; its bits switch the passes, 0 runs none
  int32_t fill;            // fill limit of the elimination pass
  int32_t printLevel;      // 0 silent
  int32_t timeLimit;       // seconds from the start of the solve; below 0 none
  int32_t* status;         // receives one of the PRESOLVE_* outcomes
  int32_t noBasis;         // 0: read the model's start basis and carry it through
  int32_t buildOnInfeasible;  // build the child even when the passes found the
                              // model infeasible or unbounded after reducing it
  int32_t asLp;            // treat the model as linear (quadratic, cone and
                           // nonlinear parts ignored)
};

// Bits of the presolve level that switch the passes.
constexpr int32_t PRELEVEL_SINGLETONS = 2;   // "sp1"
constexpr int32_t PRELEVEL_BOUNDS = 4;       // "spb"
constexpr int32_t PRELEVEL_DUAL_BOUNDS = 8;  // "sdb"
constexpr int32_t PRELEVEL_ELIMINATE = 0x10; // "eli"
constexpr int32_t PRELEVEL_DUP_COLUMNS = 0x20;  // "dcp"
constexpr int32_t PRELEVEL_DUP_ROWS = 0x40;     // "drp"

// The working state that every LP pass shares. Column arrays hold one slot
// per column of the copy plus one per possible slack column.
struct LpPresolveWork {
  double* col_lower;   // a removed column keeps its fixed value here
  double* col_upper;
  double* row_rhs;
  double* cost;        // in the model's objective sense
  int32_t* col_nrows;  // live rows of the column, -1 once removed
  BbLpData* lp;        // the presolve copy
  uint8_t* int_marks;  // 1 for an integer column; absent: every column continuous
  int32_t* start_basis;  // column statuses then row statuses, or null
  int32_t* row_slack_col;  // per row: 1 + its explicit slack column, 0 none
  int32_t* slack_col_row;  // per column: 1 + the row it is the slack of, 0 none
  int32_t nl_guard;        // no bound is moved onto a nonlinear column
  PresolveRecord* record;
  const LpParamBlock* params;
  int32_t basis_wanted;    // the frame carries a basis (whether one was read or not)
  int32_t level;
  int32_t orig_cols;       // columns of the copy before slack columns
  int32_t slack_room;      // slack columns the copy has room for
  int32_t slacks_added;    // slack columns added so far
  double feas_tol;         // QV_DPARAM_SOLVER_FEASTOL
  double zero_tol;         // max(QV_DPARAM_LP_AIJ_ZEROTOL, 1e-10)
  double aij_tol;          // QV_DPARAM_LP_AIJ_ZEROTOL as set
  QuorvModel* model;
  int32_t change_flags;    // the copy's change-flags word (GENPRE_CHANGE_* bits)
};

// Bits of the copy's change-flags word. The quadratic singleton substitution
// runs only while GENPRE_CHANGE_SPQ is raised; no presolve step raises it.
constexpr int32_t GENPRE_CHANGE_SPQ = 16;

// The extra quadratic objective terms of the quadratic singleton
// substitution, in the convention of the model's quadratic terms (the
// objective's quadratic part is one half of x'Qx; a term (i, k), i != k,
// stands for Q_ik and Q_ki). Copy column numbers, the smaller one first.
struct QuadTermList {
  int32_t capacity;  // terms the three arrays hold room for (0: nothing allocated)
  int32_t count;
  int32_t* marks;    // 2n; 1 for a column substituted out (its model terms are replaced)
  int32_t* first;
  int32_t* second;
  double* values;
};
void genpre_free_quad_terms(QuadTermList* terms);

// The status of column j and of row i in the start basis.
inline int32_t* genpre_row_status(LpPresolveWork* w, int32_t i) {
  return w->start_basis + w->orig_cols + w->slack_room + i;
}

int genpre_presolve_lp(const GenpreArgs& args);

// Maps the child's solution (or the record alone when the presolve solved the
// model) back into the model's solution record. `err` is the error of the
// child's solve. 0 or an error code.
int genpre_postsolve_lp(QuorvModel* child, QuorvModel* model, PresolveRecord* record, int err);

// How much the LP undo stack's substitutions can magnify an error of the
// child's point: a column substituted out through a row takes the row's
// miss and its other columns' errors, each times its coefficient, over its
// own coefficient; the largest such factor over the columns restored, with
// the child's own columns at 1 (1 for a record without substitutions).
double genpre_substitution_gain(const PresolveRecord* record);

// Replays the LP undo stack from the reduced solution (r*) into the original
// model's arrays. Status arrays are both given or both null. 1, or 0 when a
// record type is not valid on the LP stack.
struct LpReplayArrays {
  double* x;
  double* slacks;
  double* y;
  double* d;
  int32_t* col_status;
  int32_t* row_status;
  const double* rx;
  const double* rslacks;
  const double* ry;
  const double* rd;
  const int32_t* rcol_status;
  const int32_t* rrow_status;
};
int genpre_replay_lp_stack(PresolveRecord* record, QuorvModel* model, const LpReplayArrays& a);

// Largest primal (and dual) infeasibility of the model's solution record.
int genpre_solution_infeasibilities(QuorvModel* model, int want_dual, int set_status,
                                    double* pinf, double* dinf);
// Reduced costs d of a nonlinear model at x for the duals y: the costs less
// the duals over each column's linear entries, the objective's nonlinear
// columns taking their partial derivatives from the evaluation callback
// instead of their costs. 0, or 2001 (d is then left as it is).
int genpre_nlp_reduced_costs(QuorvModel* model, const double* x, double* d, const double* y);
// Measures a basic solution and checks its basis: 0, or 2015 when the basis
// does not hold exactly one basic entry per row.
int genpre_check_basis_solution(QuorvModel* model);

// ---------------------------------------------------------------------------
// Reduction primitives. Each returns 1, or 0 when an undo reservation failed.

int genpre_remove_row(int32_t row, LpPresolveWork* work, PresolveRecord* record,
                      PresolveCounts* counts, int drop_entries);
int genpre_remove_fixed_column(LpPresolveWork* work, PresolveRecord* record, int32_t col,
                               const SparseVec* entries, PresolveCounts* counts, int32_t row_a,
                               int32_t row_b, double lo, double up, int complement,
                               int32_t extra);
int genpre_remove_fixed_column_keep_row(LpPresolveWork* work, PresolveRecord* record,
                                        int32_t col, PresolveCounts* counts, int32_t row_a,
                                        int32_t row_b, double lo, double up, int complement,
                                        int32_t extra, int32_t kept_row, double kept_coef);
int genpre_record_substitution(LpPresolveWork* work, PresolveRecord* record,
                               const SparseVec* row_vec, const SparseVec* col_vec,
                               const SparseVec* col2_vec, int32_t row, int32_t col,
                               int32_t col2);
int genpre_record_spq_substitution(LpPresolveWork* work, PresolveRecord* record, int32_t row,
                                   int32_t col, int32_t second, double q);
void genpre_fold_fixed_column_entries(LpPresolveWork* work, PresolveRecord* record, int32_t col,
                                      const SparseVec* entries, double v,
                                      PresolveCounts* counts);
void genpre_fold_fixed_column_except_row(LpPresolveWork* work, PresolveRecord* record,
                                         int32_t col, int32_t skip_row, double v,
                                         PresolveCounts* counts);

int genpre_record_duplicate_rows(LpPresolveWork* work, PresolveRecord* record, int32_t r1,
                                 int32_t r2, int32_t z, double f, int32_t n,
                                 const int32_t* cols);
int genpre_record_sparse_rows(LpPresolveWork* work, PresolveRecord* record, int32_t row,
                              int32_t row2);
int genpre_record_row_entries(LpPresolveWork* work, PresolveRecord* record, int32_t row,
                              int32_t count, const int32_t* cols, const double* vals);
int genpre_remove_fixed_column_from_matrix(LpPresolveWork* work, PresolveRecord* record,
                                           int32_t col, PresolveCounts* counts, int32_t row_a,
                                           int32_t row_b, double lo, double up, int complement,
                                           int32_t extra);
int genpre_record_substitution_from_matrix(LpPresolveWork* work, PresolveRecord* record,
                                           int32_t row, int32_t col, int32_t col2);
// Marks row i removed and takes its live columns' counts down.
void genpre_drop_row(LpPresolveWork* work, int32_t row, PresolveCounts* counts);

// The first live entry of column j (a row not removed, a nonzero value) or of
// row i (a live column, a nonzero value): false when there is none.
bool genpre_first_col_entry(const LpPresolveWork* work, int32_t col, int32_t* row, double* a);
bool genpre_first_row_entry(const LpPresolveWork* work, int32_t row, int32_t* col, double* a);

// A row's activity records with one term a*x (bounds l, u; infinite from
// 1e28 on) taken out: what the rest of the row can reach.
struct RowRest {
  int32_t cmin;
  int32_t cmax;
  double rmin;
  double rmax;
};
RowRest genpre_row_rest(const BbLpData* lp, int32_t row, double a, double l, double u);

// Column q takes over from column p, substituted out through the doubleton
// row i (coefficients a of p, b of q), the start basis status that keeps the
// basis count: q becomes nonbasic at the bound p was at.
void genpre_carry_start_basis(LpPresolveWork* work, int32_t p, int32_t q, int32_t row, double a,
                              double b);
// Substitutes the implied-free column singleton j (coefficient a) out of the
// model with its row i: its cost moves onto the row's other columns and the
// objective constant. 1, or 3 when an undo push failed.
int genpre_substitute_free_singleton(LpPresolveWork* work, PresolveRecord* record,
                                     PresolveCounts* counts, int32_t row, int32_t col, double a);
// A one-column equality row fixes its column and both leave: 1 done, 0 no
// live column, -1 the value lies outside the column's bounds, 3 out of
// memory. *col receives the column.
int genpre_fix_singleton_row(LpPresolveWork* work, PresolveRecord* record, PresolveCounts* counts,
                             int32_t row, int32_t* col);

// ---------------------------------------------------------------------------
// Steps of the passes. Results: 0 nothing done, 1 or 2 changed, 3 out of
// memory, -1 infeasible, -2 unbounded.

int genpre_process_doubleton_row(LpPresolveWork* work, const LpParamBlock* params,
                                 PresolveCounts* counts, PresolveRecord* record, int32_t row);
int genpre_process_single_column(int32_t col, LpPresolveWork* work, PresolveRecord* record,
                                 const LpParamBlock* params, PresolveCounts* counts);
int genpre_reduce_short_rows(LpPresolveWork* work, PresolveRecord* record,
                             const LpParamBlock* params, PresolveCounts* counts, int32_t nrows,
                             const int32_t* rows, int32_t* removed_count, int32_t* removed,
                             int32_t* marks, int32_t* revisit_count, int32_t* revisit);
int genpre_column_bounds_from_rows(int32_t col, LpPresolveWork* work, double* new_upper,
                                   double* new_lower, int32_t* upper_improved,
                                   int32_t* lower_improved, int32_t* lower_row,
                                   int32_t* upper_row, int32_t* doubtful, int recompute);

// Lets a test check the presolve copy after every pass: called with the work
// state and the pass label after each pass log line. Null switches it off.
typedef void (*GenprePassHook)(const LpPresolveWork* work, const char* label);
void genpre_set_pass_hook(GenprePassHook hook);
// Lets a test raise bits of the copy's change-flags word: they are or-ed into
// the word of every presolve of this thread from its start. 0 switches it off.
void genpre_set_initial_change_flags(int32_t bits);

// The kept column's value when a merged column's value y splits back into
// kept + f * removed: within the kept column's bounds [lk, uk] and leaving
// the removed one within [lr, ur]. Bounds beyond 1e15, which the solvers
// read as infinite, are never chosen.
double genpre_split_merged_value(double y, double f, double lr, double ur, double lk, double uk);

// The feasibility measures of a MIP point over the model's rows, nonlinear
// rows included (pnplib/mip/mippre_feasibility.cpp): the largest bound and
// row violation (*pfeas) and the largest distance of an integer column from
// its nearest integer (*intfeas), x replaced by its rounding when that is
// no worse (*objval, may be null, then gets its objective). 0, or an error
// code when the model's rows cannot be evaluated. Declared here as well as
// in pnplib/mip/mippre.h, so that clib reaches the presolve library through
// this header alone.
int mippre_solution_infeasibilities(QuorvModel* model, double* x, double* pfeas, double* intfeas,
                                    double* objval);
