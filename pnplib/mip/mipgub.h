// The GUB pass "spg" of the MIP presolve: big-coefficient and knapsack rows
// strengthened, binaries fixed by the classes of their rows, and rows
// analysed against the GUB rows (at most one literal true) that their
// binaries lie in.
//
// A literal is a binary column at 1 or its complement (the column at 0).
// The row classes are only a pre-filter: every rule that trusts a row to be
// a GUB, covering or plant-location row reads the row's live entries first
// (mipgub_read_row), since fixings and coefficient changes leave a row's
// class behind until the next classification.
#pragma once

#include <cstdint>
#include <vector>

#include "pnplib/lp/mippresl_record.h"

// ---------------------------------------------------------------------------
// Row semantics (mipgub_row_meaning.cpp).

// A column bound at or beyond this magnitude counts as infinite in the
// activity sums of a row read against its GUB rows: a huge finite term in
// the sums swamps the others, and taking it back out leaves rounding noise
// where the residual belonged.
constexpr double MIPGUB_HUGE_BOUND = 1e15;

// What the live entries of a row say about its literals, read in the
// orientation `orient` (+1: the row as it stands, -1: negated) in
// less-or-equal form: sum of unit literals (+ |big| * big literal) <= e.
// A unit literal is the column where orient*a > 0, its complement where
// orient*a < 0.
constexpr int32_t GUB_VERDICT_NONE = 0;        // not a 0-1 row of unit entries (or plant form)
constexpr int32_t GUB_VERDICT_GUB = 1;         // e = 1: at most one literal (exactly one: equality)
constexpr int32_t GUB_VERDICT_FORCING = 2;     // e = 0: every literal 0
constexpr int32_t GUB_VERDICT_INFEASIBLE = 3;  // e < 0 (or an equality beyond its literals)
constexpr int32_t GUB_VERDICT_FREE = 4;        // e >= literals: holds for every 0-1 point
constexpr int32_t GUB_VERDICT_PACKING = 5;     // 1 < e < literals
constexpr int32_t GUB_VERDICT_COVERING = 6;    // e = literals - 1: at least one complement
constexpr int32_t GUB_VERDICT_PLANT = 7;       // one big binary: units only with its literal false

struct GubRowMeaning {
  int32_t orient;    // +1 or -1 as asked
  int32_t nlits;     // live unit binaries
  int32_t ncomp;     // of them entering complemented
  int32_t nother;    // live entries that are neither unit binaries nor the big binary
  int32_t big_col;   // the one binary with |a| != 1 (-1 none; a second one makes nother > 0)
  double big;        // its coefficient as stored
  double e;          // the capacity in literal form
  int32_t verdict;
};

// Reads row `row` in orientation orient. The verdict is NONE when a live
// entry is not a binary (integer, bounds 0 and 1), when the row's sense
// points the other way (a less-or-equal row read with orient -1, a
// greater-or-equal row with +1), or when more than one entry is not a unit.
// Equality rows are read in either orientation.
void mipgub_read_row(const MipPresolveWork* work, int32_t row, int32_t orient,
                     GubRowMeaning* out);
// The orientation of a GUB row class: -1 for class 15, +1 otherwise.
int32_t mipgub_gub_orient(const MipPresolveWork* work, int32_t row);
// 1 when row is a live GUB row by its entries (class 3 or 15 and e = 1).
int mipgub_is_true_gub(const MipPresolveWork* work, int32_t row);

// ---------------------------------------------------------------------------
// Edits shared by the steps (mipgub_row_meaning.cpp). Each goes through the
// copy's editing interface (mippre_edit.h) so postsolve restores the points.

// Fixes column j at its upper (at_upper) or lower bound and removes it with
// its undo record. 1, or 0 when the undo stacks cannot grow (nothing done).
int mipgub_fix_column(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* counts,
                      int32_t j, int at_upper);
// Fixes a literal (the column, or its complement when `complemented`) to
// value 0 or 1. 1, or 0 on memory.
int mipgub_fix_literal(MipPresolveWork* work, PresolveRecord* record, PresolveCounts* counts,
                       int32_t j, int complemented, int value);
// Sets the coefficient stored at slot `slot` of row r's row-wise vector to v
// in both matrix copies; a zero v drops the entry from the counts. The row's
// activity records are not touched (mipgub_refresh_row).
void mipgub_set_coefficient(MipPresolveWork* work, PresolveCounts* counts, int32_t r,
                            int32_t slot, double v);
// Recomputes row r's activity records from its entries and right-hand side.
void mipgub_refresh_row(MipPresolveWork* work, int32_t r);
// Turns an inequality row into an equality (records recomputed).
void mipgub_make_equality(MipPresolveWork* work, int32_t r);

// ---------------------------------------------------------------------------
// The per-call state of the pass and the context of one analysed row.

struct GubPassState {
  MipPresolveWork* work = nullptr;
  PresolveRecord* record = nullptr;
  const MipParamBlock* mip = nullptr;
  PresolveCounts* counts = nullptr;
  int32_t level_flag = 0;     // presolve level bit 8 as 0 or 1
  int32_t deferred_sweep = 0;
  // GUB memberships: a row index, -(q+1) for the two-literal GUB of a unit
  // entry of plant-location row q, below -m once spent.
  std::vector<int32_t> gub_row_list;
  std::vector<int32_t> pair_unit;  // per entry: the unit column of a two-literal GUB, else -1
  std::vector<int32_t> col_gub_start, col_gub_index;
  // Mark arrays, all zero between calls of the row steps.
  std::vector<int32_t> group_of;   // per column
  std::vector<int32_t> score;      // per GUB entry
  std::vector<int32_t> counter;    // per GUB entry (plant-location step)
  std::vector<int32_t> col_pos;    // per column (plant-location step)
  // Columns fixed by the row steps, the propagation's list; and the merge
  // list the shared bound pass and singleton step take.
  std::vector<int32_t> fixed_cols, merge_list;
  int32_t n_fixed = 0;
};

// The working block of one row analysed against its GUB groups.
struct GubRowContext {
  int32_t r = -1;
  int32_t len = 0;
  std::vector<int32_t> row_cols, row_slot;
  std::vector<double> row_vals;
  std::vector<int32_t> lit_code;       // per position
  std::vector<int32_t> min_pos, max_pos, group_gub_row;  // per group
  std::vector<double> group_vals;      // per group
  std::vector<int32_t> group_order;    // positions of the GUB groups, group by group
  std::vector<int32_t> candidates;
  int32_t ngub = 0, ngroups = 0;
  double slack_min = 0.0, slack_max = 0.0;
  int32_t nfin_min = 0, nfin_max = 0;
  int32_t changed = 0, dropped = 0;
  // The single-column groups the slacks count (-1: ngroups - ngub).
  int32_t full_groups = -1;
};

// The single-column groups whose terms the slacks count.
inline int32_t gub_full(const GubRowContext& cx) {
  return cx.full_groups >= 0 ? cx.full_groups : cx.ngroups - cx.ngub;
}

// The signed coefficient of position q.
inline double gub_signed(const GubRowContext& cx, int32_t q) {
  return cx.lit_code[q] < 0 ? -cx.row_vals[q] : cx.row_vals[q];
}

// Bound tightening of the row against its GUB-strengthened slacks: 0, -1
// infeasible, 1 the row was removed as redundant, 3 memory, or a removal
// result outside 0..2. from_group 1: called on merged slacks (no removal,
// marked groups not used for fixing).
PassResult mipgub_tighten_row_bounds_by_gubs(GubPassState* ps, GubRowContext* cx, double* slack_min,
                                             double* slack_max, int32_t* nfin_min,
                                             int32_t* nfin_max, int* changed, int* again,
                                             int from_group);
// Group reasoning: forced groups, groups that cannot be on, merged pairs.
// 0, 1 changed, -1, 3, or a removal result.
PassResult mipgub_reason_on_gub_groups(GubPassState* ps, GubRowContext* cx);
// Coefficient tightening over the groups (listed: by group_order).
void mipgub_tighten_gub_coefficients_listed(GubPassState* ps, GubRowContext* cx);
void mipgub_tighten_gub_coefficients(GubPassState* ps, GubRowContext* cx, int shift_ok);
// A GUB row r covered by the GUB rows A and B extended by the literals they
// share outside it. 1 extended, 0 left (no shared literal, or no room).
PassResult mipgub_extend_gub_row(GubPassState* ps, int32_t r, int32_t A, int32_t B, int* changed);
// The extension, then A and B removed where the extended row holds all of
// their literals (inequalities only). 0 nothing, 1 changed, or a removal
// result outside 0..2.
PassResult mipgub_extend_and_absorb(GubPassState* ps, int32_t r, int32_t A, int32_t B);
// An equality GUB row r (the analysed row, cx) substituted into the GUB row
// s that covers most of its literals: s loses them and gains r's other
// literals negated (class 25 afterwards, its list entry spent). Outside
// late_mode only with one such literal. GUB_ROW_SUBSTITUTED when s was
// rewritten, else 0; sets the pass's deferred-sweep flag when the row
// qualifies.
constexpr int GUB_ROW_SUBSTITUTED = 4;
int mipgub_substitute_equality_gub(GubPassState* ps, GubRowContext* cx, int late_mode);
// The pair bound of a row against a second short row over its single
// binaries: 0, 1 the row was removed, or a removal result.
PassResult mipgub_pair_bound(GubPassState* ps, GubRowContext* cx);
// The row analysis: 0 nothing, 1 or 2 changed, 3 memory (the PASS_* codes),
// GUB_ROW_SUBSTITUTED when the row was substituted into a covering GUB row,
// negative infeasible, or a removal result outside 0..2.
int mipgub_reduce_row_by_gubs(GubPassState* ps, GubRowContext* cx, int32_t r, int late_mode,
                              int candidate_mode);

// ---------------------------------------------------------------------------
// The row steps of the strengthening sweep and the pass driver.

// A class-23 row: its one big coefficient cut to the right-hand side. 1 or 0.
PassResult mipgub_reduce_big_coefficient(int32_t row, MipPresolveWork* work,
                                         const MipParamBlock* mip, PresolveCounts* counts);
// A class-2 row: coefficients cut to the excess, columns fixed, or the row
// rewritten with coefficients K and 1. 0, 1, 3, or a propagation result.
PassResult mipgub_strengthen_knapsack_row(GubPassState* ps, int32_t row);
// Binaries whose rows all push one way fixed. 0, 1 fixed, 3, or a
// propagation result outside 0..2.
PassResult mipgub_fix_binaries_by_row_classes(GubPassState* ps);
// A plant-location row against the GUB rows of its big column: 0, 1 fixed,
// 2 tightened, 3, or a removal result.
PassResult mipgub_reduce_plant_location_row(GubPassState* ps, int32_t r);
// Sets up the pass state over the copy (its lists sized for the columns).
void mipgub_begin_pass(GubPassState* ps, MipPresolveWork* work, PresolveRecord* record,
                       const MipParamBlock* mip, PresolveCounts* counts);
// Classifies every row of the copy (compacted first): 0, or -1 when a row
// cannot hold.
PassResult mipgub_classify_rows(MipPresolveWork* work, const MipParamBlock* mip);
// Builds the GUB memberships of the pass from the rows' current classes:
// the list, the per-column incidence and the per-entry scratch.
void mipgub_build_memberships(GubPassState* ps);
// Runs the shared bound pass over the rows of every listed fixed column from
// list position `from` on (the list grows while it is walked). 0, 1 changed,
// or a result outside 0..2.
PassResult mipgub_propagate_fixed(GubPassState* ps, int32_t from);

// ---------------------------------------------------------------------------
// The conflict-graph pass "sgc".

// What one shared row says about a pair x, y with relation bits `flags`.
struct GubPairOutcome {
  int32_t fix_col = -1;  // a column to fix, at fix_value
  int fix_value = 0;
  int pair = 0;          // 1 equal, 2 complementary
  int implied = 0;       // edge bits the row states
  int row_changed = 0;
  int row_rewritten = 0;
  int x_left = 0;        // x's entry left the row
};
// The pair rules on row r with x's coefficient a and y's b. True when the
// scan of y's rows ends (a fixing or a row change).
bool mipgub_apply_pair_rules(GubPassState* ps, int32_t r, int32_t x, int32_t y, double a, double b,
                             int flags, GubPairOutcome* out);
// The conditional-activity rules on x's marked rows. flags: the relation
// bits of every column with x (0 none); count_a, count_b per row. 0, 1
// changed, 2 x fixed, 3 memory.
PassResult mipgub_conditional_rules(GubPassState* ps, int32_t x, const std::vector<int32_t>& flags,
                                    std::vector<int32_t>* marker,
                                    const std::vector<int32_t>& count_a,
                                    const std::vector<int32_t>& count_b, int* rows_changed);
// "sgc": 0 nothing changed, 1 or 2 changed, 3 memory, -1 infeasible, or a
// singleton result outside 0..2.
PassResult mipgub_reduce_by_conflict_graph(MipPresolveWork* work, PresolveRecord* record,
                                           const MipParamBlock* mip, PresolveCounts* counts,
                                           int classify);

// "spg": the pass over the working copy. 0 nothing changed, 1 changed, 2
// changed with the level-2 flag, 3 memory, -1 infeasible.
PassResult mipgub_detect_gub_rows(MipPresolveWork* work, PresolveRecord* record,
                                  const MipParamBlock* mip, PresolveCounts* counts,
                                  int classify_first, int level_flag, int late_round,
                                  int32_t row_length_limit, int32_t* swept_out);

// 1 when the pass's mark arrays are all zero.
int mipgub_marks_clear(const GubPassState* ps);
// Debug checker run at the pass boundaries: both copies agree, counts match
// recounts, rows sorted by column, activities match and the pass's mark
// arrays are zero. 1 when everything holds.
int mipgub_check_state(const GubPassState* ps);

// ---------------------------------------------------------------------------
// The GUB membership pass "sg2".

struct LMatrix;
struct BbLpData;

// Scratch of one pass run: the mark arrays (zero between rule calls) and the
// work lists of one rule call.
struct GubClusterScratch {
  std::vector<int32_t> col_mark;        // per column: signed multiplicity of its literal
  std::vector<int32_t> row_mark;        // per row: 0, 1 candidate, 2 start row, -1 rejected
  std::vector<int32_t> start_position;  // per column: 1-based place in the start row
  std::vector<int32_t> cluster_columns, cluster_rows;
};

// Live terms of row r: row_nnz without the slack of an inequality.
int32_t mipgub_structural_length(const BbLpData* lp, int32_t r);
// Free slots after the last vector of a matrix.
int32_t mipgub_free_slots(const LMatrix* m);
// 1 when row b can be given `need` slots: it has them, a removed row (or one
// of the `leaving` rows about to be removed) has enough, or the free space
// at the end does.
int mipgub_room_possible(const BbLpData* lp, int32_t b, int32_t need, const int32_t* leaving,
                         int32_t nleaving);
// Gives row b at least `need` stored slots in place: from the first removed
// row large enough, else from the free space at the end (never past the
// capacity), moving the rows between; slots from `need` on become empty.
// 1, or 0 with nothing changed when there is no room.
int mipgub_make_room_in_row(BbLpData* lp, int32_t b, int32_t need);
// 1 when column col can take an entry for row without insertion: it holds
// one for row, a dead entry, or one of a `leaving` row.
int mipgub_column_takes_entry(const MipPresolveWork* w, int32_t col, int32_t row,
                              const int32_t* leaving, int32_t nleaving);
// Writes (row, v) into column col: overwrite (0), reuse of a dead entry (1),
// or, when allowed and there is room, a new last entry of the column with
// the later columns moved up (2); -1 when none is possible. A new nonzero
// raises col_nrows and the count.
int mipgub_put_column_entry(MipPresolveWork* w, PresolveCounts* counts, int32_t col, int32_t row,
                            double v, int allow_insert);
// Rewrites row r as the sorted entries (a superset of its live columns) in
// both copies, sets row_nnz and recomputes the activity records. 1, or 0
// when the row gets no room (nothing changed).
int mipgub_write_row(MipPresolveWork* w, PresolveCounts* counts, int32_t r,
                     const std::vector<std::pair<int32_t, double>>& entries, int allow_insert,
                     int* inserted);
// Rule A: the star of two-term GUB rows around r0 summed into r0. 0, 1, or
// 2 when r0 keeps spare slots.
PassResult mipgub_aggregate_gub_star(GubPassState* ps, GubClusterScratch* sc, int32_t r0);
// Rule B: containment and the uniform cluster around r0. 0, 1 or 2
// changed, 3 memory, -1 infeasible, or a removal result outside 0..2.
PassResult mipgub_reduce_gub_cluster(GubPassState* ps, GubClusterScratch* sc, int32_t r0,
                                     int32_t floor);
// The rewrites of a uniform cluster (chosen rows 0..l-1, multiplicity t).
// 0, 1, 2 changed, -1 an equality cluster without a 0-1 point.
PassResult mipgub_rewrite_gub_cluster(GubPassState* ps, GubClusterScratch* sc, int32_t l,
                                      int32_t t);
// 1 when the scratch's mark arrays are all zero.
int mipgub_cluster_marks_clear(const GubClusterScratch* sc);
// "sg2": 0 nothing changed, 2 changed, -1 infeasible, 3 memory.
PassResult mipgub_reduce_by_gub_membership(MipPresolveWork* work, PresolveRecord* record,
                                           const MipParamBlock* mip, PresolveCounts* counts,
                                           int classify_first, int unused, int32_t level,
                                           int rule_b_enabled);

// ---------------------------------------------------------------------------
// The set-row pass "sg3" (mipgub_set_rows.cpp).

// Mark arrays of one pass run, zero between pivot rows.
struct GubSetRowScratch {
  std::vector<int32_t> col_sign;  // per column: the literal's sign in the pivot (or a merged row)
  std::vector<int32_t> row_mark;  // per row: 1 queued, 2 pivot, -1 clashing
  std::vector<int32_t> col_mark;  // per column: 1 pivot column, raised per merged pair row
};
// 1 when row r is a live covering row (class 4 or 22) by its entries: unit
// binaries only, at least one literal true, none of them fixed.
int mipgub_true_cover(const MipPresolveWork* work, int32_t r);
// The live literals of a covering row.
int32_t mipgub_cover_length(const MipPresolveWork* work, int32_t r);
// The pivot row r against the covering rows sharing its columns: 0
// nothing, 1 a row removed, resolved or a column fixed, 2 rows aggregated
// into a knapsack row, 3 memory, or a removal result outside 0..2.
PassResult mipgub_merge_set_row(GubPassState* ps, GubSetRowScratch* sc, int32_t r, int mode);
// 1 when the scratch's mark arrays are all zero.
int mipgub_set_row_marks_clear(const GubSetRowScratch* sc);
// "sg3": 0 nothing changed, 2 changed, 3 memory, -1 infeasible.
PassResult mipgub_reduce_by_set_rows(MipPresolveWork* work, PresolveRecord* record,
                                     const MipParamBlock* mip, PresolveCounts* counts,
                                     int classify_first, int level_flag);
