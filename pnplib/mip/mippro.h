// Probing of integer columns in the MIP presolve copy: the orders of
// literals and keyed candidates, and the per-row slack thresholds that let a
// probe side pass over rows whose slack cannot tighten any of their columns.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"
#include "pnplib/lp/mippresl_record.h"

struct BbLpData;
struct QuorvModel;
struct MippreCall;
struct BbIpData;

// qsort order of ints that name literals: an entry x < 0 stands for the
// complement of column -x-1 and sorts as that column; ascending, the two
// literals of one column compare equal. Also applied to records whose first
// field is such an int.
int compare_literals_by_column(const void* a, const void* b);

// qsort order of {index, key} int pairs: key ascending, ties by index
// ascending.
int compare_pairs_by_key(const void* a, const void* b);

// For every row of the copy, how far the slack of its less-or-equal reading
// (le_slack_threshold) and of its greater-or-equal reading
// (ge_slack_threshold) may shrink before the row can tighten a bound of one
// of its unfixed columns: 0 when a column's bound on the side the row would
// bound is infinite, 1e30 when the row can bound nothing on that side (two
// or more infinite contributions, removed rows, rows with nonlinear terms).
// Integer columns take their bounds from the integer data. Stale rows are
// recomputed first.
void probe_row_slack_thresholds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                const double* upper, const double* row_rhs,
                                double* ge_slack_threshold, double* le_slack_threshold,
                                const int32_t* col_nrows);

struct MipPresolveWork;
struct MipParamBlock;

// The column work list of one probe side. Entries 0 .. nfix-1 are fixings
// (c: fix column c at its lower bound, -1-c: at its upper bound), entries
// nfix .. n-1 columns whose bounds are to be re-examined. mark[c] is the
// position of c plus one, 0 when c is not listed.
struct ProbeColumnList {
  int32_t n;
  int32_t nfix;
  int32_t* mark;   // per column
  int32_t* entry;  // at least one per column
};

// Per-row state of one probe side (ProbeRowStatus): 0 untouched, -2 settled
// by the side (redundant or all its terms fixed), 1 queued for propagation,
// k+1 when the side listed the row's columns and the probed column stands at
// position k of the row's vector (0 when it is not in the vector).
constexpr int32_t PROBE_ROW_SETTLED = -2;
constexpr int32_t PROBE_ROW_QUEUED = 1;

// Puts column c into the list as a fixing (at_upper: at its upper bound),
// in front of the re-examination entries; a column listed for
// re-examination moves into the fixings, a column already fixed stays.
void probe_list_fixing(ProbeColumnList* list, int32_t c, int at_upper);
// Appends column c for re-examination unless it is listed already.
void probe_list_column(ProbeColumnList* list, int32_t c);

// Opens one side of the probe of integer column j: the up side raises j's
// lower bound from old_bound to new_bound, the down side lowers its upper
// bound. Lists the binaries the conflict graph fixes with j at 0 (down side
// of a column whose upper bound was 1), the partner column (the continuous
// column j switches, or -1), the columns that rows forcing toward the new
// bound fix, and the columns of rows whose slack shrinks past their
// thresholds; marks settled rows. With anything listed, the new bound is
// applied to the copy (integer bound, double bound and activities). Returns
// -1 when the conflict graph holds both literals of one column (list emptied,
// copy unchanged), else the number of listing steps (0: nothing to
// propagate, copy unchanged). A row the new bound makes infeasible ends the
// scan; the caller finds it through the row test.
int probe_begin_side(MipPresolveWork* work, int32_t j, int32_t partner, int side_up,
                     int32_t old_bound, int32_t new_bound, ProbeColumnList* list,
                     int32_t* row_status, const MipParamBlock* params,
                     const double* ge_slack_threshold, const double* le_slack_threshold,
                     int wide_rows, int32_t* graph_fixings);

// The first row r of column c (in the order of c's vector) that the current
// sums prove infeasible, as -1-r; 0 when none is. The margin is
// feas_tol * (|rhs| + 1); a failing row that is marked doubtful and outside
// the trusted classes is recomputed and only fails when it fails again.
int probe_check_column_rows(MipPresolveWork* work, const double* lower, const double* upper,
                            const double* row_rhs, const MipParamBlock* params, int32_t c);

// Whether row r is to be propagated after column c (coefficient a) changed:
// 0 no, 1 or 2 yes, 3 yes even beyond the work limits.
int probe_row_queue_kind(MipPresolveWork* work, const int32_t* row_status, const double* lower,
                         double a, const double* upper, const double* start_lower,
                         const double* start_upper, int32_t r, int32_t c);

// Queues the rows of the changed column c (not the probed column j) with up
// to 11 of their short columns each, within the budget of this propagation
// round (list entries beyond n_start count against it) and the fixed row
// length limits; a row of kind 3 beyond the limits is queued alone.
void probe_queue_rows_of_column(MipPresolveWork* work, int32_t c, int32_t j, int32_t budget,
                                int32_t n_start, int32_t* row_status, int32_t* row_list,
                                int32_t* row_count, ProbeColumnList* list,
                                const double* start_lower, const double* start_upper);

// When binary c has just become fixed, fixes the binaries that the conflict
// graph rules out with it, lists them and tests their rows. The number of
// binaries fixed, or -1 when one is already fixed at the value ruled out or
// a row becomes infeasible (the changes made stay for the caller to undo).
int probe_propagate_conflicts(MipPresolveWork* work, int32_t c, const double* start_lower,
                              const double* start_upper, ProbeColumnList* list,
                              const MipParamBlock* params);

// Bounds that the rows of column c imply during a probe side, from the
// incremental sums of the rows the side touched (status -1 or at least 1)
// and of class-12 rows. Per side: a flag (1: a finite bound better than the
// current one by more than 1e-6), the value, the implying row (-2 none) and
// c's coefficient in it. When every row of c has stopped restricting it, c
// moves to its cheapest bound by the sign of its minimisation cost (not a
// column with nonlinear terms).
void probe_column_implied_bounds(int32_t c, MipPresolveWork* work, const double* lower,
                                 const double* upper, const double* row_rhs,
                                 const int32_t* row_status, int lf, int uf, double l, double u,
                                 int* lower_flag, int* upper_flag, double* implied_lower,
                                 double* implied_upper, double feas_tol, double* lower_coef,
                                 double* upper_coef, int32_t* lower_row, int32_t* upper_row);

// Confirms the implied bounds from fresh sums of their implying rows (the
// trusted structured classes are taken as they stand), drops a bound the
// fresh sums do not give, and marks a row whose stored sums drifted more
// than 1e-9 from the fresh ones for recomputation (below 1e-14 its doubt is
// cleared).
void probe_refine_implied_bounds(MipPresolveWork* work, const double* lower, const double* upper,
                                 double l, int* lower_flag, int* upper_flag,
                                 double* implied_lower, double* implied_upper, int32_t c,
                                 int32_t lower_row, int32_t upper_row, int lf, int uf, double u);

struct PresolveRecord;
struct PresolveCounts;

// Per-column implication flags of a probe: the up side fixed the column at
// 0 (2) or at a nonzero value (4), the down side at 0 (8) or nonzero (0x10).
constexpr uint8_t PROBE_UP_ZERO = 0x02;
constexpr uint8_t PROBE_UP_NONZERO = 0x04;
constexpr uint8_t PROBE_DOWN_ZERO = 0x08;
constexpr uint8_t PROBE_DOWN_NONZERO = 0x10;

// What one side of the probe of binary p (integer bounds p_lo, p_up) proved
// about column c, which it fixed at lo = up: marks rows (row_marks bit 2 up
// side, 4 down side; new rows appended to row_list) in which c's fixing
// tightens another binary's implication; tightens c's global bounds
// (lower/upper, the copy's sums following) from its rows and removes it when
// they meet; complements c when the side pushed it to an upper bound above 1;
// and, with level bit 0x100, folds "x_p at this side forces c to 0" into a
// variable-bound row of p. The copy's sums must hold the global bounds
// (lower/upper) when it is called. Results: 0 nothing (or only tightened),
// 1 c removed, 2 a row rewritten, 3 the undo stacks failed.
int probe_apply_side_bounds(MipPresolveWork* work, const MipParamBlock* params,
                            PresolveCounts* counts, double lo, PresolveRecord* record,
                            double* lower, double* upper, double* tentative_lower,
                            double* tentative_upper, int32_t p, int32_t c, int32_t p_lo,
                            int32_t p_up, double up, int side_up, int enabled, int32_t level,
                            int lift_mode, int32_t* row_marks, int32_t* row_list,
                            int32_t* row_count, const uint8_t* implication_flags);

// Bytes per column of the probe state and its flags.
constexpr int32_t PROBE_STATE_BYTES = 6;
constexpr uint8_t PROBE_FORCED_NONZERO = 0x02;
constexpr uint8_t PROBE_FORCED_ZERO = 0x04;
constexpr uint8_t PROBE_SUBSTITUTED = 0x08;
constexpr uint8_t PROBE_DONE = 0x10;
constexpr uint8_t PROBE_AGAIN = 0x20;
constexpr uint8_t PROBE_REDUCIBLE = 0x40;

// Change flags of the row strengthening steps.
constexpr int32_t PROBE_ROW_SHRANK = 0x02;     // a row kept at most one member
constexpr int32_t PROBE_COLUMN_SHRANK = 0x04;  // a column kept at most two rows

// The coefficient a' of column j (coefficient a, bounds [L+1, U] in the
// copy's sums) in row r that leaves the row unchanged at x_j = L and makes
// it tight at x_j = L+1. Reports the row's sums and finite counts without
// j and its term count. 1 when a' should replace a, else 0.
int probe_strengthen_coefficient(const MipPresolveWork* work, const MipParamBlock* params,
                                 int32_t r, int32_t j, double a, int32_t U, int32_t L, int32_t L1,
                                 int u_finite, double* a_new, double* smax_o, double* smin_o,
                                 int32_t* y_o, int32_t* w_o, int32_t* x);

// While the copy holds the up side of integer column j (raised from L to
// L+1): strengthens the coefficients of the switched partner column (pair
// `pair` of the switching list, -1 none) and of j in their rows, moving the
// right-hand sides with them. 2 when a coefficient changed; 0 otherwise,
// also when apply is 0 and a change was found (j then gets the reducible
// mark).
int probe_tighten_rows_of_column(int32_t j, int32_t L, int32_t U, MipPresolveWork* work,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t* change_flags, int apply, int32_t partner,
                                 int32_t pair);

// The coefficient of column j (coefficient a, the copy's sums holding j at
// [L, U-1]) in row r that leaves the row unchanged at x_j = U and leaves no
// slack below it. Reports the row's sums and finite counts without j and its
// term count; the new coefficient is written whenever one was computed.
// 1 when it is to be applied (never for an equality row), else 0.
int probe_strengthen_coefficient_down_side(const MipPresolveWork* work,
                                           const MipParamBlock* params, int32_t r, int32_t j,
                                           double a, int32_t U, int32_t U1, int32_t L,
                                           int l_finite, double* a_new, double* smax_o,
                                           double* smin_o, int32_t* y_o, int32_t* w_o,
                                           int32_t* x);

// While the copy holds the down side of integer column j (upper bound
// lowered from U to U-1): moves j's coefficients toward zero in the rows
// the side leaves slack, with their right-hand sides. 2 when a coefficient
// changed, 0 otherwise (with apply 0 the first change found marks j
// reducible and nothing changes).
int probe_tighten_rows_down_side(int32_t j, int32_t L, int32_t U, MipPresolveWork* work,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t* change_flags, int apply);

// One lifted entry waiting for insertion: column j into row `row` with
// coefficient g, the row's right-hand side shifted by x.
struct ProbeLiftRecord {
  int32_t col;
  int32_t row;
  double g;
  double x;
};
constexpr int32_t PROBE_LIFT_BATCH = 100;

// Lifts column j (integer bounds L, U before the probe) into the rows that
// the current side (side_up: j at its upper values) leaves slack: each row
// is unchanged at the other side's value of j and loses its slack at this
// side's. New entries are first counted (count byte of j's probe state),
// then collected and inserted as one batch within the allowance. The rows'
// counts of uninserted candidates are kept in row_probe_fail. Result: 0
// nothing, 1 a coefficient changed, 2 an entry was removed or inserted.
int probe_lift_into_redundant_rows(MipPresolveWork* work, int32_t nrows, const int32_t* rows,
                                   const MipParamBlock* params, PresolveCounts* counts, int32_t j,
                                   int side_up, int32_t L, int32_t U, const double* lower,
                                   const double* upper, int apply, int32_t* change_flags,
                                   int32_t allowance, int16_t* row_probe_fail);
int probe_lifting_coefficient(MipPresolveWork* work, int32_t r, const MipParamBlock* params,
                              PresolveCounts* counts, int32_t j, int side_up, int32_t L,
                              int32_t U, const double* lower, const double* upper, int apply,
                              int32_t* change_flags, int32_t* counting, int32_t* batch_count,
                              ProbeLiftRecord* batch);
int probe_add_lifted_coefficient(MipPresolveWork* work, const MipParamBlock* params,
                                 PresolveCounts* counts, double g, int32_t j, int32_t r, double x,
                                 int apply, int32_t* change_flags, int32_t* counting,
                                 int32_t* batch_count, ProbeLiftRecord* batch);
// Inserts the batch (all of one column) into both copies, room made row by
// row before anything of the row changes. 1 when every record went in, 0
// when the copies lack room (records already inserted stay, each complete).
int probe_insert_lifted_batch(MipPresolveWork* work, PresolveCounts* counts, int32_t n,
                              const ProbeLiftRecord* batch);

// After one side of the probe of binary j (side_up: j = 1 in it): members
// of j's set-packing and plant-location rows that this side fixed at the
// value the other side forces are fixed for good (saved bounds and removal,
// carried on through their own set-packing rows); every free member G such a
// row ties to j gets part of its coefficient moved onto j in the rows that
// G's forced value leaves slack. Marks (rows, columns) are zero on entry and
// exit; the partners found go to `partners` (*n_partners of them, at most
// `capacity`). New entries stop once the copy holds 1.25 * base_nnz. Result:
// 0 nothing, 1 a permanent fixing, 2 a row rewritten, 3 an undo stack failed.
int probe_gub_implications(int32_t j, int side_up, MipPresolveWork* work,
                           const MipParamBlock* params, PresolveCounts* counts,
                           PresolveRecord* record, int32_t* col_marks, int32_t* row_marks,
                           int32_t* partners, int32_t capacity, int32_t* n_partners,
                           double* saved_lower, double* saved_upper, int apply,
                           const int32_t* changed, int32_t n_changed, int32_t* change_flags,
                           int* left_row, int32_t base_nnz);
// Carries the permanent fixing of column u on through its set-packing and
// plant-location rows. 1, or 0 when a removal failed.
int probe_fix_gub_members(int32_t u, int32_t j, MipPresolveWork* work,
                          const MipParamBlock* params, PresolveCounts* counts,
                          PresolveRecord* record, double* saved_lower, double* saved_upper);
int probe_substitute_in_rows(int32_t G, int32_t j, int32_t r, MipPresolveWork* work,
                             const MipParamBlock* params, PresolveCounts* counts, int forced_one,
                             int side_up, int32_t* change_flags, int apply, int* left_row,
                             int32_t base_nnz);
int probe_substitute_in_row(MipPresolveWork* work, const MipParamBlock* params,
                            PresolveCounts* counts, double dG, int32_t G, int32_t j, int32_t m,
                            double dj, double x, int32_t* change_flags, int* left_row,
                            int32_t base_nnz);

// Turns the implications of the probe of binary j (the listed columns with
// their PROBE_UP_ / PROBE_DOWN_ flags) into conflict-graph edges (at most 3n,
// none that a set-packing row of j already states) and extends set-packing
// rows all of whose members one value of j excludes by j's literal,
// removing the rows of j that the extended row makes redundant; with
// plant_location, a plant-location row tied to j by a two-member row absorbs
// j. Each extension secures its room in both copies before anything is
// removed or changed. Scratch (per-row state and position, per-column marks)
// is zero on entry and exit; row_list is not needed. Result: 1 when a row
// was extended, else 0.
int probe_collect_results(MipPresolveWork* work, int32_t j, int32_t ncols, double zero_tol,
                          int32_t* cols, const uint8_t* flags, int32_t* row_list,
                          int32_t* row_state, int32_t* col_marks, int32_t* row_position,
                          PresolveCounts* counts, int extend_always, int32_t* n_extended,
                          int plant_location);

// Whether an integer bound stands for infinity: at or below
// BB_INT_LO_INFINITE, at or above BB_INT_UP_INFINITE.
int probe_int_lower_infinite(int32_t lo);
int probe_int_upper_infinite(int32_t hi);
// Upper minus lower integer bound in 64 bits; INT64_MAX when either is
// infinite.
int64_t probe_int_range(int32_t lo, int32_t hi);

// The probing candidates: live integer columns (in restricted mode only
// those not counted as binary), in integer-index form. Binaries (range at
// most 1) come first, by the weight of their rows (an equality row counts
// half its length, any other row its length less one), then general
// integers by rows times range (range capped at 1000); ties by integer
// index. pairs: scratch of two ints per integer column. Returns the count.
int32_t probe_candidates(const MipPresolveWork* work, int restricted, int32_t* pairs,
                         int32_t* list);

// The split of a probe of a column with integer bounds [lo, hi]: the down
// side is x <= *down, the up side x >= *up = *down + 1. round and the step
// width *s choose it: round 0 halves a finite range, odd rounds step up from
// the lower bound, even rounds down from the upper bound (a width that no
// longer fits falls back to 1). A binary is split at 0 | 1. 0 when no split
// moves both bounds inward (the column is then not probed).
int probe_first_split(int32_t lo, int32_t hi, int binary, int32_t round, int32_t* s,
                      int32_t* down, int32_t* up);
// The second probe of a general integer whose first probe found nothing:
// the split at the other end of the range; with an infinite upper bound at
// 10000, or just above the lower bound when that lies at or beyond 10000.
// 0 when there is none.
int probe_second_split(int32_t lo, int32_t hi, int32_t round, int32_t* s, int32_t* down,
                       int32_t* up);

// The probe state of a column (PROBE_STATE_BYTES from col_probe + 6 * j):
// flags, lifting count, the integer range (at most 32767) and row count
// when it was last probed.
int32_t probe_state_range(const uint8_t* state);
int32_t probe_state_nrows(const uint8_t* state);

// Whether the pass probes a candidate now (nrows: its live row count, lo/hi
// its integer bounds, lower/upper its bounds). Removed, fixed, very long and
// substituted columns never; a column never probed always; a probed column
// again when, with lifting or an applying pass, a reduction waits for it, or
// when its rows or range moved or its last probe found something (in the
// first sweep also in a restricted or more-effort pass). A restricted pass
// takes only columns with finite integer bounds.
int probe_selects_column(const uint8_t* state, int32_t nrows, int32_t lo, int32_t hi,
                         double lower, double upper, int first_sweep, int restricted,
                         int more_effort, int lifting, int apply);
// Clears the marks a new visit replaces.
void probe_clear_visit_flags(uint8_t* state, int lifting, int apply);
// The marks a visit leaves on a live column without a one-sided fixing:
// probed (unit step only) and found-something, its row count and range;
// the step width *s and the fixing count start over. A removed column
// (nrows -1) only starts them over.
void probe_record_visit(uint8_t* state, int32_t nrows, int32_t lo, int32_t hi, int found,
                        int32_t* s, int32_t* fixings);
// A column in a quarter of the rows (at least 100 rows) is not probed
// without more effort.
int probe_column_too_wide(int32_t nrows, int32_t m, int more_effort);
// The queue limit of the next probe: 1000, or 100 (50) once probes force on
// average more than 400 (at least 1000) columns, unless level bit 0x400.
int32_t probe_effort_limit(int64_t probes, int64_t implications, int32_t level);
// After more than 1000 probes forcing more than 300 columns each on average
// and nothing gained, probing stops for the rest of the presolve.
int probe_gives_up(int64_t probes, int64_t implications, int32_t level, int changed,
                   int rewritten, int32_t substitutions);

// One run of the probing pass: round, restricted, apply; writes its status
// (0, 1 or -1) and its stop request (0, PASS_STOP_INTERRUPT or
// PASS_STOP_TIME); returns PASS_CHANGED when it reduced the model,
// PASS_UNCHANGED when not, negative when the model is infeasible,
// PASS_OUT_OF_MEMORY or more on failure.
using ProbePassRun = PassResult (*)(void* ctx, int32_t round, int restricted, int apply,
                                    int32_t* status, int32_t* stop);

// The runs of one probing step from probing round *round: the first run
// (applying only after round 0); with only binaries a second, applying run
// (apply + 10) in round 0 when apply is set; with general integers a second,
// restricted run in round 0, and a third, restricted run (round at most 3)
// after the second, in round 1, or in later rounds with lift_mode 1, while
// some live integer column has a range other than one. nint and nbin are
// read after each run. Leaves *round one past the last run's round and the
// pass status in *status (when nonzero). Returns PASS_OUT_OF_MEMORY on
// failure, PASS_INFEASIBLE, the stop request (PASS_STOP_INTERRUPT,
// PASS_STOP_TIME) when the pass asked to stop, PASS_CHANGED when the pass
// reduced the model, else PASS_UNCHANGED.
PassResult probe_step_runs(ProbePassRun pass, void* ctx, const MipPresolveWork* work,
                           const int32_t* nint, const int32_t* nbin, int apply, int lift_mode,
                           int32_t* round, int32_t* status, int32_t* stop);

// A column that the two sides of a probe of a binary fix at two values:
// slope * x_binary - x_dependent = constant.
struct ProbeSubstitution {
  int32_t binary;
  int32_t dependent;
  double slope;
  double minus_one;
  double constant;
};
constexpr int32_t PROBE_SUBSTITUTION_CAP = 250;

// Writes the recorded substitutions, in order, as link rows behind the
// copy's rows (a record whose columns are no longer both in some row, or
// for which the copy has no room, writes none) and substitutes the
// dependent columns out. Scratch as the substitution needs it (ints 2n +
// records, doubles 2m). Sets *changed when a column went; returns
// PASS_UNCHANGED, PASS_INFEASIBLE or PASS_OUT_OF_MEMORY (an undo record
// could not be pushed).
PassResult probe_substitute_recorded(MipPresolveWork* work, const ProbeSubstitution* records,
                                     int32_t n, int32_t* int_scratch, double* dbl_scratch,
                                     const MipParamBlock* params, PresolveRecord* record,
                                     PresolveCounts* counts, int* changed);

// Whether the pass compacts the matrices after a probe: not while
// substitution records wait for their rows; else once the nonzeros fell
// below 85% of the count at the last compaction, or by more than 1000 with
// fewer than 100 free slots left in the row-wise copy.
int probe_wants_compaction(int64_t nnz, int64_t nnz_at_compaction, int64_t free_row_slots,
                           int32_t pending_substitutions);

// Conflict edges stand only between live columns with bounds [0, 1]: every
// other column loses the edges of both its literals.
void probe_clear_nonbinary_nodes(MipPresolveWork* work);

// After a side of the probe proved infeasible and the column's bounds moved
// to [lo, hi]: from the second such fixing of one visit on, the step width
// *s doubles while it stays below an eighth of the range left; otherwise
// the fixing count rises.
void probe_after_one_sided(int32_t lo, int32_t hi, int32_t* s, int32_t* fixings);

struct MipPresolveWork;
struct PresolveRecord;
struct PresolveCounts;

// The work areas of the probes of one pass (all from the caller; n columns,
// m rows) and what a probe hands back.
struct ProbeWork {
  double* lower;  // the bounds as they stand between probes (n each)
  double* upper;
  ProbeColumnList list;   // mark zero between probes
  int32_t* row_status;    // m, zero between probes
  int32_t* up_cols;       // the up side's changed columns (n) ...
  double* up_pairs;       // ... with the bounds it left (2n)
  int32_t n_up;
  int32_t* row_list;      // m
  int32_t n_rows;
  int32_t* impl_cols;     // n: columns a side fixed, each once
  int32_t n_impl;
  uint8_t* impl_flags;    // n, PROBE_UP_ / PROBE_DOWN_ bits, zero between probes
  const double* ge_threshold;
  const double* le_threshold;
  int32_t* col_marks;     // n, zero between probes
  int32_t* row_marks;     // m, zero between probes
  int32_t* row_position;  // m, zero between probes
  int32_t* partners;      // n
  int32_t* temp;          // n + m
  ProbeSubstitution* subs;  // PROBE_SUBSTITUTION_CAP records
  int32_t n_subs;
  // Of the last probe: the largest answer of the row strengthenings (at
  // least 1 once side bounds or lifting changed something) and the
  // PROBE_ROW_SHRANK / PROBE_COLUMN_SHRANK report.
  int32_t found;
  int32_t change_flags;
  // Over the pass: columns forced by probe sides.
  int64_t implications;
};

// How a pass probes: its round, apply (0, 1, 10, 11), more effort, the
// level bits, lifting (0 off), the queue limit and the lifting cap.
struct ProbeSettings {
  int32_t round;
  int32_t apply;
  int32_t more_effort;
  int32_t level;
  int32_t lift_mode;
  int32_t effort;
  int32_t lift_cap;
};

// Probes integer column j (integer bounds [L, U]) at the split x_j <= down
// against x_j >= up = down + 1: the up side first, then the down side, each
// propagated through the copy within its limits; then the two outcomes are
// compared. Returns PROBE_DOWN_INFEASIBLE, PROBE_UP_INFEASIBLE or
// PROBE_BOTH_INFEASIBLE when a side cannot hold; otherwise the changed part
// (1 when rows were rewritten or a column was fixed for good) plus the
// outcome part (1 when a reduction was applied), PROBE_NOTHING when both are
// 0; PROBE_FAILED or more on failure. j's own bounds are left as
// they were; every other column's bounds and the copy's sums are as before
// apart from the reductions applied (bounds both sides imply, removals,
// rescalings, row strengthenings). Reductions that take both sides (the
// bounds they imply, rescalings, substitution records, removals of columns
// both sides fix) are made only when both sides are feasible.
constexpr int PROBE_BOTH_INFEASIBLE = -3;
constexpr int PROBE_UP_INFEASIBLE = -2;
constexpr int PROBE_DOWN_INFEASIBLE = -1;
constexpr int PROBE_NOTHING = 0;
constexpr int PROBE_REDUCED = 1;  // one part
constexpr int PROBE_FAILED = PASS_OUT_OF_MEMORY;
int probe_one_column(MipPresolveWork* work, const MipParamBlock* params, PresolveCounts* counts,
                     PresolveRecord* record, int32_t j, int32_t L, int32_t up, int32_t U,
                     int32_t down, const ProbeSettings& settings, ProbeWork* pw);

// Rounding of implied integer bounds, forgiving tol: floor(u + tol) and
// ceil(l - tol), in 64 bits.
int64_t probe_round_upper(double u, double tol);
int64_t probe_round_lower(double l, double tol);

// One run of the probing pass as the step makes it: the probing round,
// restricted (only integer columns not counted as binary, with finite
// bounds), apply (0, 1, 10 or 11: above 10 columns with the reducible mark
// are probed again), more effort, the level bits, the lifting mode of the
// pass loop (lifting runs with level bit 0x200 and a nonzero mode), and the
// progress check's time limit (negative: no checks) and start.
struct ProbePassArgs {
  int32_t round;
  int32_t restricted;
  int32_t apply;
  int32_t more_effort;
  int32_t level;
  int32_t lift_mode;
  int32_t time_limit;
  Timestamp start;
};

// The probing pass over the candidates in their order, at most four sweeps.
// Writes *status (0, 1 when a probe found something, -1 when only bounds
// moved) and *stop (0, PASS_STOP_INTERRUPT interrupt or callback,
// PASS_STOP_TIME time limit). Returns PASS_CHANGED when it reduced the
// model, PASS_UNCHANGED when not, negative when the model is infeasible,
// PASS_OUT_OF_MEMORY or more on failure. Clears work->probing_enabled when
// it gives up.
PassResult probe_probing_pass(MipPresolveWork* work, const MipParamBlock* params,
                              PresolveRecord* record, PresolveCounts* stats, QuorvModel* model,
                              const ProbePassArgs& args, int32_t* status, int32_t* stop);

// The step "pro" of the pass loop (lift_mode 0, 1 or 2). Does nothing while
// the loop's round has changed something, probing is stopped or off in the
// level, or probing gave up. Otherwise counts the call (pro_count is the
// step's call count, which the loop's probing gates read), makes the runs
// of the probing pass and, when they reduced the model, sets again, dirty
// and pro_changes and writes the "pro" log row (phase 4) with its progress
// check. Returns PASS_UNCHANGED, negative (infeasible, or PASS_UNBOUNDED
// when a column's cost may drive the model without limit),
// PASS_OUT_OF_MEMORY (failure), or the stop a progress check asked for
// (PASS_STOP_INTERRUPT, PASS_STOP_TIME), also when the pass changed nothing.
PassResult mippre_probing_step(MippreCall* c, int lift_mode);

// A debug check the tests install: called with the copy after every probe
// and at the end of every probing pass (null: none).
using ProbeCopyCheck = void (*)(const MipPresolveWork* work, const PresolveCounts* counts);
extern ProbeCopyCheck probe_copy_check;
