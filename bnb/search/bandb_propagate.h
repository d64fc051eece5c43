// Bound propagation of the search: the bounds a column's rows (and the
// cutoff row) imply from the kept activity sums, their recheck against
// rounding drift, the fix-point propagation over the integer bounds, the
// row pass over changed rows, reduced-cost tightening at a node, the solve
// from a given basis, and the restore of saved integer bounds. Every bound
// change goes through the activity updates of the LP copy, so that a
// caller holding copies of the integer bounds can undo it exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "mipbase/bblpdata.h"

struct BnbState;
struct BbLpData;
struct BnbNode;

// An integer bound as the working model takes it: the infinite markers
// (at or below -2147483646, at or above 2147483645) as -+1e30.
inline double bb_int_lower_value(int32_t b) { return b < BB_INT_LO_FINITE ? -BB_INF : b; }
inline double bb_int_upper_value(int32_t b) { return b >= BB_INT_UP_INFINITE ? BB_INF : b; }

// The safety fraction of a reduced-cost test from the relative gap: the
// closer the cutoff, the less of a reduced cost is trusted.
inline double bandb_gap_fraction(double rel) {
  if (rel < 1e-4) return 0.85;
  if (rel < 1e-3) return 0.9;
  if (rel < 1e-2) return 0.95;
  return 0.99;
}

// The cutoff row's index in implied-bound results.
constexpr int32_t BB_CUTOFF_ROW = -2;

// The implied bounds of one column and where they came from.
struct ImpliedBounds {
  int32_t lo_found;
  int32_t up_found;
  int32_t lo_row;  // -1 none, BB_CUTOFF_ROW the objective against the cutoff
  int32_t up_row;
  double lb;
  double ub;
  int32_t gub_flag;  // a bound came from a GUB row (class 3 or 15)
  int32_t lo_checked;
  int32_t up_checked;
};

// ---------------------------------------------------------------------------
// Implied column bounds (bandb_implied.cpp).

// Scans positions start .. count - 1 of the column's entries (rows/values;
// row -1, or start -1, is the cutoff row with coefficient cj against the
// cutoff C in the model's sense) and keeps the tightest implied bounds.
void bandb_row_implied_bounds(BnbState* state, int32_t start, double C, double cj,
                              const double* lower, const double* upper, const double* rhs,
                              int32_t count, const int32_t* rows, const double* values,
                              int has_lower, int has_upper, double L, double U,
                              ImpliedBounds* out);
// Recomputes the implying rows where the kept sums cannot be trusted and
// settles each side from the exact value; flags drifted rows stale.
void bandb_recheck_implied_bounds(BnbState* state, const double* lower, const double* upper,
                                  double L, double U, double C, double cj, const double* rhs,
                                  int32_t column, int has_lower, int has_upper,
                                  ImpliedBounds* io);
// The cutoff in the model's sense that propagation may use: the incumbent's
// cutoff, else the cutoff objective; false when there is none.
bool bandb_propagation_cutoff(const BnbState* state, double* C);
// The implied bounds of column j over its rows and, when the search has a
// cutoff, the cutoff row; L/U are the column's current bounds (its integer
// bounds for an integer column), lower/upper the column bounds that rows are
// recomputed from.
void bandb_column_implied_bounds(BnbState* state, int32_t column, double L, double U,
                                 int has_lower, int has_upper, const double* lower,
                                 const double* upper, ImpliedBounds* out);
// Sharpens the result of bandb_column_implied_bounds through the rows that
// produced it.
void bandb_refine_implied_bounds(BnbState* state, int32_t column, double L, double U,
                                 int has_lower, int has_upper, const double* lower,
                                 const double* upper, ImpliedBounds* io);
// The implied integer bounds of an integer column: -1 they cross, 0 nothing
// beyond the current bounds (or propagation off, or fixed), 1 fixed at the
// side named by at_upper, 2 fixed at another value, 3 tighter bounds.
int bandb_propagate_change(BnbState* state, int32_t column, int32_t at_upper,
                           int32_t* out_lower, int32_t* out_upper, int32_t* out_gub);

// ---------------------------------------------------------------------------
// Implications and fix-point propagation (bandb_fixpoint.cpp).

// Follows the conflict-graph implications of a fixed binary in the working
// integer bounds; *status -1 on a contradiction, else the implied fixings.
// queue[0] (when queue_cap allows) receives the column; the walk keeps its
// own queue, which grows as needed.
int bandb_apply_implications(BnbState* state, int32_t column, int32_t* queue, int32_t queue_cap,
                             int32_t* status);
// One expansion of the walk: the literals adjacent to fixed binary c's own
// literal, appended to the queue as coded implications (col: must be 0,
// ~col: must be 1) for the columns not yet fixed; the number appended, or
// -1 with *status -1 when one contradicts a column fixed below its global
// bounds. Nothing without a conflict graph or when c is not a fixed binary.
int32_t bandb_graph_implications(BnbState* state, int32_t c, std::vector<int32_t>* queue,
                                 int32_t* status);
// Repeated tightening of the integer bounds from the rows and the cutoff
// (at most 11 rounds) with the row check after each productive round:
// 1 when a bound moved, 0 when nothing happened, negative on infeasibility.
int bandb_fix_and_propagate(BnbState* state, int32_t* count_out, int32_t* work, int32_t cap,
                            int32_t column, const int32_t* saved_lower,
                            const int32_t* saved_upper, const double* lower,
                            const double* upper);
// One pass over the rows whose sums are stale: recomputes them, proves them
// infeasible (-1 - row) or tightens the integer bounds they imply (the
// number of tightenings).
int bandb_propagate_rows(BnbState* state, BbLpData* lp, double eps, double eps0, int32_t flag,
                         const double* lower, const double* upper);

// ---------------------------------------------------------------------------
// Node reduced-cost tightening and the solve from a basis (bandb_node_tighten.cpp).

// Fixes integer columns (and switches of switching pairs) whose reduced cost
// exceeds the gap to the cutoff; -1 when the bound already passes the
// cutoff, else the number of fixings.
int32_t bandb_node_redcost_tightening(BnbState* state, const double* rc, int32_t* ilo, double z,
                                      int32_t* iup, const double* lo, const double* up);
// Loads the statuses (adjusted to infinite bounds), re-solves under a short
// deadline and judges the result: *flag_out -1 infeasible, cut off or an
// incumbent taken, 1 the objective exceeds the threshold, else 0.
int bandb_solve_from_basis(BnbState* state, int32_t* colstat, int32_t* rowstat,
                           double* value_work, int32_t* list, int32_t* flag_out,
                           int32_t* err_out, int32_t check, int32_t size_a, int32_t size_b,
                           double threshold, double* obj_out, double* part_out);
// Seconds since the start plus the allowance (cut to half the limit when
// there is one, at least 1).
int32_t bandb_deadline(const BnbState* state, int32_t limit, int32_t allowance);
// Imposes the opposite side of the node's branching change for good.
void bandb_apply_sibling_bound(const BnbNode* node, BnbState* state);

// ---------------------------------------------------------------------------
// The bound-tightening driver (bandb_tighten.cpp).

// Tightens the bounds of the current node (at_node 1, from the node switch)
// or of the root (at_node 0): -1 infeasible, 1 something tightened, else 0.
int bandb_tighten_bounds(BnbState* state, int32_t at_node);
// Continuous columns tightened on the copies from the saved root reduced
// costs against the gap to the cutoff; the bounds tightened.
int32_t bandb_redcost_tighten_continuous(BnbState* state, double* lower, double* upper);
// Rounds the copies of the implied-integer columns that differ from the
// node bounds (global: also the node bounds and the working model); true
// when one moved.
bool bandb_round_implied_integers(BnbState* state, double* lo, double* up, int32_t global);
// True when the search's copy has quadratic terms and the model holds
// quadratic rows (bandb_quadratic.cpp).
bool bandb_has_quadratic_rows(const BnbState* state);
// Sorts the model's quadratic rows into their cone forms once, when the
// search's copy has quadratic terms.
void bandb_classify_quadratic_rows(BnbState* state);
// One bound step over the quadratic rows whose squares are bounded by their
// single linear term: tightens the copies of the continuous columns in the
// squares (and the activity sums with them); 1 when a bound moved, else 0.
int bandb_quadratic_bound_step(BnbState* state, double* lower, double* upper, const double* rhs);
// ---------------------------------------------------------------------------
// Row strengthening (bandb_strengthen.cpp): coefficients of inequality rows
// tightened from the activity bounds over the given column bounds, in the
// row copy and its sums, the caller's right-hand sides and the working
// model. 0 nothing changed, 1 changed, 2 changed with an entry removed.
int32_t bandb_strengthen_rows(BnbState* state, const double* lower, const double* upper,
                              double* rhs);
// The switched-column part alone: its changed flag plus its removed flag.
int32_t bandb_strengthen_switch_rows(BnbState* state, const double* lower, const double* upper,
                                     double* rhs);

// ---------------------------------------------------------------------------
// Coefficient tightening (bandb_coef_tighten.cpp).

// One change of a row: d_a added to the coefficient of `column` (0: none),
// d_b to the right-hand side.
struct CoefChange {
  int32_t column;
  int32_t row;
  double d_a;
  double d_b;
};
// Applies the changes, at most one per row, to the row copy and the working
// model; new entries go into their rows in column order. The records of new
// entries end at the front of the array; row_marks (m) and col_marks (n) are
// work. 1 when a row or right-hand side changed, else 0.
int32_t bandb_tighten_coefficients(BnbState* state, int32_t count, CoefChange* records,
                                   int32_t* row_marks, int32_t* col_marks);
// Clears the saved and the relaxation's duals of a row whose form changed.
void bandb_clear_row_duals(BnbState* state, int32_t row);

// ---------------------------------------------------------------------------
// Recording a change for a node's subtree (bandb_node_record.cpp).

// A branching change: type 1 lowers the upper bound of `column` from
// old_bound to new_bound, type 2 raises its lower bound.
struct NodeBoundChange {
  uint8_t type;
  int32_t column;
  int32_t old_bound;
  int32_t new_bound;
};
// The ancestor record that last set the bound takes the change (keeping its
// first old bound), applied at once.
void bandb_record_in_ancestor(BnbState* state, int32_t record, const NodeBoundChange& c);
// A change entry of a [0, 1] column at the head of the node's chain, applied;
// 0 or 2001.
int bandb_record_entry(BnbState* state, int32_t node, int32_t column, int32_t at_one);
// The node's own branching record takes the change when it is on the same
// column with the same type (widen: it keeps the wider old and the tighter
// new bound; else it takes the change and keeps its old bound); false when
// it does not fit.
bool bandb_record_in_own(BnbState* state, int32_t node, const NodeBoundChange& c, bool widen);
// A new record with the change (flag 0x20, no stored basis) between the node
// and its parent; apply also applies it and makes it prev_node. 0 or 2001.
int bandb_record_inserted(BnbState* state, int32_t node, const NodeBoundChange& c,
                          int32_t* out_record, bool apply);

// ---------------------------------------------------------------------------
// Integer bound restore and enumeration at a node (bandb_int_restore.cpp).

// Sets the integer bounds back to the copies (activity sums follow); push
// also writes each changed bound to the working model.
void bandb_restore_int_bounds(BnbState* state, const int32_t* lo, const int32_t* up,
                              int32_t push);
// The enumeration heuristic at a node (from the root's bounds when depth > 0)
// and a re-solve when it changed something.
int32_t bandb_enumerate_at_node(BnbState* state, int32_t* err_out, int32_t* result_out,
                                int32_t depth, int32_t limit);
// Writes into the working model the integer bounds that differ from the
// saved copies (heuristics' form).
void tklsknap_restore_integer_bounds(BnbState* state, const int32_t* saved_lower,
                                     const int32_t* saved_upper, const int32_t* lower,
                                     const int32_t* upper);
