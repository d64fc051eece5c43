// The passes of the MIP presolve over its working copy (MipPresolveWork);
// the bits of the presolve level word that switch them on are
// mipbase/mip_level_bits.h.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "clib/base/timer.h"
#include "mipbase/mip_level_bits.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/lp/postsolve_records.h"

// Every pass and its steps answer a PassResult (mippresl_record.h):
// PASS_UNCHANGED; PASS_CHANGED, rows or bounds changed; PASS_AGAIN, a column
// left too (or the second kind of change the step names); PASS_OUT_OF_MEMORY;
// pass_row_infeasible(i) when row i proves the model infeasible. Below, the
// numbers of a step's answers are those of the PASS_* names. Other negative
// values and values above PASS_OUT_OF_MEMORY are passed up from the shared
// reductions unchanged.

// One walk over the rows in index order: free rows and rows proved
// redundant leave, rows proved infeasible end the pass, singleton rows
// become bounds (rounded for integer columns), two-column equalities go to
// the doubleton routine and the columns a row holds alone to the merge.
// A nonlinear row whose nonlinear columns have all left at fixed values
// becomes linear (only when eval_point, n doubles of scratch, is given).
// list_buffer holds the longest row. With probing set no doubleton or merge
// step runs and the bounds set by singleton rows are also written into
// lower_copy and upper_copy when given.
PassResult mippre_row_reduction_pass(MipPresolveWork* work, PresolveRecord* record,
                                     const MipParamBlock* mip, PresolveCounts* stats,
                                     double* eval_point, int32_t* list_buffer, int probing,
                                     int allow_doubletons, double* lower_copy, double* upper_copy);

// Marked continuous columns (col_mark: integral in every solution) with a
// range below 1.5 in an equality row whose other terms are integer (or the
// last continuous column of a GUB-like class) become integer columns over
// their rounded range, shifted to start at 0. row_count: m ints of scratch.
// 0 nothing changed, 1 a column became integer, 3 memory.
PassResult mippre_convert_implied_integers(MipPresolveWork* work, const MipParamBlock* mip,
                                           PresolveCounts* stats, PresolveRecord* record,
                                           const uint8_t* col_mark, int32_t* row_count);

// One term A*y of an integer equality read with positive coefficients:
// y = x - lower (plain) or upper - x (complemented), in [0, range].
struct MippreEqualityTerm {
  int32_t col;
  int64_t a;
  int64_t range;
  bool complemented;
};
// Equality rows over integer columns with integral coefficients and
// right-hand side (below 2^31), read with the signs times direction (1 or
// -1): divisibility and rounding tighten one column's bounds. terms holds the
// longest row. 1 when a bound changed, else 0.
PassResult mippre_tighten_integer_equalities(MipPresolveWork* work, const MipParamBlock* mip,
                                             double direction, MippreEqualityTerm* terms);

// One item of the single-knapsack step: a column read as y = x - lower
// (plain) or upper - x (complemented), y in [0, range], weight a, profit of
// one unit, ratio -profit / a (ascending: best first), units taken.
struct MippreKnapsackItem {
  int32_t col;
  int32_t complemented;
  double a;
  int64_t range;
  double profit;
  double ratio;
  int64_t taken;
};
// When one inequality row over bounded integer columns is left, fixes the
// columns whose one-unit change would bring the linear bound (whole items in
// ratio order, the first partly fitting one critical, unprofitable items
// left out) below the greedy solution's value. items holds the row. 0
// nothing changed, 1 columns were fixed, 3 memory.
PassResult mippre_single_knapsack_fixing(MipPresolveWork* work, const MipParamBlock* mip,
                                         PresolveRecord* record, PresolveCounts* stats,
                                         MippreKnapsackItem* items);

// The column pass: every live column in index order. -1 - j: column j's
// bounds cross; 1 or more: changed (1) plus a column left through its row
// (1); 3 memory; -1 - (n + j): column j improves the objective without
// limit; -2 - (n + i): the multiplier of row i implied by a free column has
// the wrong sign. A result below -n proves the model unbounded only once
// the rest of the model is known to have an integer point; without one the
// model is infeasible. *slack_candidate is set when a column could serve as
// the slack of its equality row (substituted only with
// allow_slack_substitution).
PassResult mippre_column_singleton_pass(MipPresolveWork* work, PresolveRecord* record,
                                        const MipParamBlock* mip, int allow_slack_substitution,
                                        int32_t* slack_candidate, PresolveCounts* stats);

// Dual bound tightening: a column the objective prefers low whose rows are
// all inequalities it relaxes when raised gets the upper bound above which
// every row holds whatever the other columns do (rounded up for integers;
// the mirror case for lower bounds); rows holding for every point within the
// bounds leave, their columns' bounds written into kept_lower/kept_upper
// when given; singleton columns go to the shared singleton step. iscratch:
// one int per row of the longest column. 0 nothing changed, 1 changed, 2 a
// row left too, -1 a row can never hold; a singleton result outside 0..2
// passed up.
PassResult mippre_dual_bound_tightening(MipPresolveWork* work, const MipParamBlock* params,
                                        PresolveRecord* record, PresolveCounts* stats,
                                        int32_t* iscratch, double* kept_lower, double* kept_upper);

// The implied-bound step: rounds (at most 11) of integer bound propagation
// with fixed integers removed and their rows followed up, and of the
// bounds that rows and the objective cutoff imply for continuous columns:
// taken where a column is linked to integer structure (or was probed),
// only reported (*report_out) for the others outside continuous-only rows;
// then the dual bound tightening when anything integer changed. iscratch:
// 2n ints plus one per row. 1 changed, 0 not, -1 infeasible, 3 memory, or
// a row pass or dual tightening result passed up.
PassResult mippre_implied_bound_step(MipPresolveWork* work, const MipParamBlock* params,
                                     PresolveRecord* record, PresolveCounts* stats,
                                     double* dscratch, int32_t* iscratch, int32_t* report_out);

// The tolerant ceiling of x / d: the smallest integer not below x / d - eps
// with eps = min(max(s / d, 1) * t, 0.001), or x / d itself from 1e8 on.
// The value goes to out; the result is the value minus x / d.
double mippre_ceil_tolerant(double* out, double x, double d, double s, double t);

// The unit-pattern rule of an equality row on integer columns, complemented
// to sum val[k] y_k = beta (val > 0, y >= 0; idx[k] is column j, or -1 - j
// when complemented): when every coefficient is a whole number w_k of units
// beta / K under the unit pushed both ways, columns that cannot be part of
// an exact cover are fixed at y_k = 0 and removed (their val set to 0 where
// the second rule fixes them). scratch: 2n doubles (w_k, then v_k).
// 0 nothing changed, 1 columns removed, -1 every column had to be fixed
// (the row cannot be met), 3 memory.
PassResult mippre_equality_unit_pattern(MipPresolveWork* work, const MipParamBlock* params,
                                        PresolveCounts* stats, double beta, PresolveRecord* record,
                                        int32_t n, const int32_t* idx, double* val,
                                        double* scratch);

// The coefficient stage: the semicontinuous and integer coefficient step
// over variable-bound rows, and the coefficient tightening dispatch. 0
// nothing changed, 1 or 2 changed, below 0 infeasible, 3 memory.
// The integer step: for every integer column, in its inequality rows that
// bind only while the column sits at one bound, the coefficient shrinks to
// the row's slack at that bound (1 changed, 2 a coefficient became 0). The
// switching-pair step before it rewrites the coefficients of a switched
// column x and its binary y in x's other inequality rows (0 when the copy
// holds no pair list).
PassResult mippre_tighten_semicontinuous_rows(MipPresolveWork* work, const MipParamBlock* params,
                                              PresolveCounts* stats);
PassResult mippre_tighten_variable_bound_rows(MipPresolveWork* work, const MipParamBlock* params,
                                              PresolveCounts* stats, int32_t flag,
                                              int32_t* iscratch);
PassResult mippre_coefficient_tightening(MipPresolveWork* work, const MipParamBlock* params,
                                         PresolveCounts* stats, PresolveRecord* record,
                                         int32_t* iscratch, double* dscratch);

// The bound pass: rounds of continuous and integer bound propagation (the
// dual bound tightening between them in the bound phase), in the
// coefficient phase (coe 1) the coefficient stage, then the keep rules:
// integer bounds stay, continuous columns keep a tightened bound only where
// a rule needs it (integral or probed columns, switch and variable-bound
// rows, lone columns of a row, huge entry bounds) and get the others back
// (*relaxed_out 1); fixed columns leave. dscratch: 2n doubles for the kept
// bounds plus the coefficient stage's; mode 1 lets implied bounds replace
// huge ones instead of tightening. -1 infeasible, -1 - (n + j) column j
// driven without limit by its cost, 3 memory, else 0 or 1 (up
// to 2 with coe).
PassResult mippre_propagate_bounds(MipPresolveWork* work, int32_t unused,
                                   const MipParamBlock* params, double* dscratch,
                                   PresolveRecord* record, int32_t unused2, PresolveCounts* stats,
                                   int32_t* iscratch, int coe, int32_t* relaxed_out,
                                   int32_t* coe_ran_out, int mode);

// The integer-row pass: rows on integer columns with integral coefficients
// get their right-hand side rounded to a multiple of the coefficients' gcd g
// (row_marks[r] 1 for such a row, else 0; m ints); with divide they are
// divided by g, and with divide but not integral_only other rows by a real
// common divisor. -1 - r: equality r has no integer point; 1 a right-hand side
// was rounded or a row divided by a real divisor; else 0.
PassResult mippre_normalize_rows(MipPresolveWork* work, int32_t* row_marks,
                                 const MipParamBlock* params, int integral_only, int divide);

// The aggregation pass ("sp4"): rows with fractional coefficients on
// integer columns get an equality that shares a doubleton column with them
// added (or are added to it) when the target row gets shorter; equalities
// with two continuous columns tighten their bounds from the rest of the
// row. iscratch: n ints. 0 nothing aggregated, 1 aggregated, 3 memory.
PassResult mippre_sp4_pass(MipPresolveWork* work, const MipParamBlock* params,
                           PresolveCounts* stats, PresolveRecord* record, int32_t* iscratch,
                           double* dscratch);

// The variable-bound pass ("sp3"): two-column equalities of a binary and a
// general integer column close the integer column on its two possible
// values (fixing it when only one is possible, or rewriting it as an
// offset plus a multiple of a 0-1 column). 0 nothing, 1 changed, -1
// infeasible, 3 memory. With general_integers (the pass loop's closing
// call) it visits the general integer columns instead of the binaries.
PassResult mippre_variable_bound_pass(MipPresolveWork* work, PresolveRecord* record,
                                      const MipParamBlock* params, PresolveCounts* stats,
                                      int general_integers = 0);

// The general-integer step of the variable-bound pass for column j >= 0: a
// switch row j <= u*y (y binary), a row j <= x (or j = x) and a
// three-entry integer row that gives x <= j when y = 1 make j integral at
// every point: the row j <= x becomes j = x when x gains nothing from
// lying above j, else j becomes continuous. mark: one int per column, all
// 0, left so. Rows marked in done are not read. 1 when j changed, else 0.
PassResult mippre_integer_link_step(MipPresolveWork* work, const MipParamBlock* params,
                                    PresolveCounts* stats, int32_t j, const uint8_t* done,
                                    int32_t* mark);

// The switch step of the variable-bound pass for the binary column y: a y
// whose only two-column row reads a*y + b*x <= a (or >= a) is complemented
// first (y = 1 - y', pushed on the work's record), which turns the row into
// a bound row; then upper bounds of the columns y switches through bound
// rows x <= u*y, taken from y's other rows. 1 when y was complemented or a
// bound moved, 0 nothing, 3 an undo record could not be pushed.
// Rows marked in done (one byte per row; may be null) are not read. With
// done and stats, a switch in only its bound row and an equality y = c1 + c2
// of two binaries leaves through the equality (a substitution record): 2,
// the bound row's row-wise copy then stale until the caller rebuilds it.
PassResult mippre_switch_bound_step(MipPresolveWork* work, const MipParamBlock* params, int32_t y,
                                    uint8_t* done = nullptr, PresolveCounts* stats = nullptr);

// Writes v as the coefficient of column c in row r in both matrix copies
// (entries that are there; none is added). The counts are the caller's.
void mippre_set_coefficient(BbLpData* lp, int32_t r, int32_t c, double v);

// The one other live column of row i with a non-zero coefficient beside
// y (its coefficient in *b), or -1 unless the row holds y once and exactly
// one other such column.
int32_t mippre_row_partner(const MipPresolveWork* w, int32_t i, int32_t y, double* b);

// The row scan of the variable-bound pass for a binary y
// (mippre_vbound_scan.cpp): what each of y's rows is to it, the columns its
// bound rows switch and the columns its disaggregation rows push up. The
// per-row and per-column arrays are sized once per pass and left all 0
// between columns by mippre_vbound_scan_clear.
struct VboundScan {
  int32_t y = -1;
  // Per row: 0 not one of y's rows; 1 seen; 2 a bound row x <= u*y;
  // -2 a bound row x <= u*(1 - y), or a disaggregation row over 1 - y.
  std::vector<int8_t> row_state;
  // Per column: 1 for a column of y's bound rows while there are two or
  // more of them, else 0.
  std::vector<int32_t> col_mark;
  std::vector<int32_t> share_count;  // per column: y's disaggregation rows that push it up
  std::vector<int32_t> rows;         // y's rows the scan read
  std::vector<std::pair<int32_t, int32_t>> pairs;  // (bound row, switched column)
  std::vector<int32_t> sharing;      // columns of share_count > 0, in order of first sight
  double U = 0.0;                    // the switched columns' upper bounds, summed
  int32_t plant_rows = 0, knapsack_rows = 0, switch_rows = 0, disagg_rows = 0;
};
void mippre_vbound_scan_size(VboundScan* scan, int32_t m, int32_t n);
// Reads the rows of the binary y that are live, linear and not marked in
// done (may be null) into scan, which mippre_vbound_scan_clear left empty.
void mippre_vbound_scan(const MipPresolveWork* work, const MipParamBlock* params, int32_t y,
                        const uint8_t* done, VboundScan* scan);
void mippre_vbound_scan_clear(VboundScan* scan);

// The disaggregation substitution of the variable-bound pass for the binary
// of scan: a column that two of y's rows hold at 0 at the same side of y
// leaves one of them, whose y coefficient moves by the column's u*d. The
// first form (without the fold's level bit, two or more bound rows of y)
// takes each switched column out of the first exact disaggregation row of
// y that holds it; the second, when the first did not run or changed
// nothing, takes the other columns out of y's bound rows and exact rows
// beside the one row kept. Each removal is checked on the rows as they
// stand. Rows marked in done are not read. 2 when a row changed (entries
// set to 0 wait for the pass's compaction), else 0.
PassResult mippre_disaggregation_substitution(MipPresolveWork* work, const MipParamBlock* params,
                                              PresolveCounts* stats, const VboundScan& scan,
                                              int32_t level, const uint8_t* done);

// The plant-location step of the variable-bound pass for the binary j:
// pairs of j's plant-location rows (l_1 + ... + l_k + B*l_y <= B over
// literals) that share columns with the same literals. A pure row (B = k)
// whose unit members include the other row's big column loses one from B
// and its right-hand side; of two rows with the same big column, a pure
// one loses the shared members. Rows marked in done are not read;
// rewritten rows get marked. 2 when a row changed (entries set to 0 wait
// for the pass's compaction), else 0.
PassResult mippre_plant_location_step(MipPresolveWork* work, const MipParamBlock* params, int32_t j,
                                      uint8_t* done, PresolveCounts* stats);
// Row r, a pure plant-location inequality whose members hold c literals of
// which at most one can be 1, gets B and its right-hand side lowered by
// c - 1 (kept at B >= 1). 1 when r changed, else 0.
PassResult mippre_reduce_plant_coefficient(MipPresolveWork* work, int32_t r, int32_t c, double tol);
// Row r, a pure plant-location inequality with big column y, loses its unit
// members among the shared columns (another row holds them at 0 when
// l_y = 1); B falls by their number. 1 when r changed, else 0.
PassResult mippre_drop_shared_plant_columns(MipPresolveWork* work, int32_t y, int32_t r,
                                            const int32_t* shared, int32_t nshared,
                                            PresolveCounts* stats, double tol);

// Makes the slacks of qualifying inequality rows explicit (driver, between
// the two pass-loop calls of a run): every live linear inequality row of a
// class that a slack helps (continuous, mixed, switch rows only with
// allow_class_12) gets a continuous column in [0, inf) with coefficient +1
// (<= row) or -1 (>= row) and becomes an equality whose sums are to be
// recomputed, while the copy has fewer than column_capacity columns and the
// matrices have room. The integer map's integral-slack marks past the old
// column count are cleared. 1 when a column was added, else 0.
PassResult mippre_add_slack_columns(MipPresolveWork* work, BbLpData* lp, BbIpData* ip,
                                    double* lower, double* upper, double* rhs, double* cost,
                                    int32_t* col_nrows, PresolveCounts* stats,
                                    int32_t allow_class_12, int32_t column_capacity);

// The phase codes a phase's log row publishes for the progress callback, by
// the family of the phase.
constexpr int32_t MIPPRE_PHASE_CODE_START = 0;             // "ini": counts as no phase
constexpr int32_t MIPPRE_PHASE_CODE_ROWS = 2;              // the row, bound and integrality phases
constexpr int32_t MIPPRE_PHASE_CODE_PROBING = 4;           // "pro"
constexpr int32_t MIPPRE_PHASE_CODE_COEFFICIENTS = 8;      // "coe"
constexpr int32_t MIPPRE_PHASE_CODE_ELIMINATION = 0x10;    // "eli"
constexpr int32_t MIPPRE_PHASE_CODE_DUPLICATES = 0x20;     // "spd", "dcp", "drp"
constexpr int32_t MIPPRE_PHASE_CODE_GUB = 0x80;            // "spg", "sgc", "sg2", "sg3"
constexpr int32_t MIPPRE_PHASE_CODE_VARIABLE_BOUNDS = 0x100;  // "sp3" in the sweeps

// Writes the presolve log's column header through the model's log function.
void mippre_log_header(QuorvModel* model);
// After a phase: counts the integer columns that became binaries, writes the
// phase's log row (print nonzero and a log function set), publishes the
// sizes and the phase code for the progress callback (a nonzero code counts
// as one more phase) and runs the progress check. PASS_UNCHANGED, or the
// stop it asks for (PASS_STOP_INTERRUPT, PASS_STOP_TIME).
PassResult mippre_log_phase(MipPresolveWork* work, PresolveCounts* stats, QuorvModel* model,
                            const char* name, int32_t code, int32_t time_limit, Timestamp start,
                            int32_t print);

// One try at solving the MIP from the presolve copy when every column is
// fixed or locked in one direction (column classes 3 and 4 set): a point
// that holds every row and beats the incumbent and *cutoff becomes the
// model's MIP solution, *cutoff its objective and *cutoff_flag 1; the
// user's MIP callback hears of it in a top-level presolve, and the log
// (log_flag > 0) gets a line. 0 (found or not), 2023 or 2017 from the
// progress check after a find, 2001.
int mippre_try_presolve_solution(MipPresolveWork* work, const MipParamBlock* params,
                                 int32_t log_flag, QuorvModel* model, int32_t* cutoff_flag,
                                 double* cutoff, int32_t time_limit, Timestamp start);

// The scale pass ("sca"): continuous columns with a lower bound above 1e3
// are shifted to start at 0 or scaled by that bound (type 10 records), rows
// of very small coefficients are scaled up by a power of two, and
// negligible entries are dropped. Expects a compact column-wise matrix.
// 3 when an undo record could not be pushed; 2 when an entry was dropped;
// 1 when a column was transformed or a row scaled; else 0.
PassResult mippre_scale_pass(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* stats,
                             const MipParamBlock* params);

// Integer columns with bounds [g, g + 1], g not 0, become binaries on
// [0, 1] (shift records). 3 when an undo record could not be pushed, 1 when
// a column was shifted, else 0.
PassResult mippre_shift_unit_range_integers(MipPresolveWork* work, const MipParamBlock* params,
                                            PresolveRecord* record, PresolveCounts* stats);
