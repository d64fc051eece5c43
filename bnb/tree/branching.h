// Branching of the search: pseudo-costs and their learning, the candidate
// classes and scores, the choice of the branching column, the children it
// makes and where they are queued, and the entries of the stronger choices
// (strong branching, dual-bound penalties, candidate tightening, chain
// collapse, disjunctions, set rows, implied-bound nodes).
//
// Candidate arrays: the fractional integer columns of a node as three
// parallel arrays reordered in place: cols (column), fracs (signed
// fractional part x - trunc(x), negative for a negative x) and floors
// (trunc(x)). Every move keeps the three in step.
//
// Files:
//   node_pseudocost.cpp     learning pseudo-costs, flip children, the score order
//   node_candidates.cpp     candidate classes, pseudo-cost scores, the last-resort pick
//   node_select_branch.cpp  the pseudo-cost selection of a branching column
//   node_sb_rank.cpp        strong-branching candidate order, linked-column
//                           bounds of a trial, rows open through one term
//   node_children.cpp       children of the chosen column and their queueing;
//                           branching a node by pseudo-costs without a solve
//   node_branch.cpp         branching at a node; release of a node's stored basis
//   node_set_branch.cpp     set-row re-branching under rule 2
//   node_tighten_candidates.cpp  bound tightening of a node's candidates
//   node_penalties.cpp      dual-bound penalties of the candidates
//   node_bobj_cut.cpp       the objective cut from strong-branching results
//   node_sb_trial.cpp       one strong-branching trial and the root learning
//   node_sb_select.cpp      the strong-branching selection
//   node_branch_more.cpp    branching on a disjunction and its row
#pragma once

#include <cstdint>

struct BnbState;

// Node types of a branching record.
constexpr uint8_t NODE_TYPE_DOWN = 1;
constexpr uint8_t NODE_TYPE_UP = 2;
constexpr uint8_t NODE_TYPE_SET_SIDE = 6;

// Bits of BbIpData::int_flags owned by the branching.
constexpr uint8_t IP_FLAG_PC_UP_SEEN = 0x01;
constexpr uint8_t IP_FLAG_PC_DOWN_SEEN = 0x02;
constexpr uint8_t IP_FLAG_PC_FROM_PENALTY = 0x08;
constexpr uint8_t IP_FLAG_BRANCHED = 0x10;

// The largest pseudo-cost kept (single precision).
constexpr double BNB_PC_CAP = 1e20;

// One (index, score) pair of the branching code; every sort of such pairs
// uses score_pair_compare_desc.
struct ScorePair {
  int32_t index;
  float score;
};

// The chosen column's two strong-branching child results; the done words
// are 0 when no strong branching ran.
struct ChosenChildBounds {
  int32_t down_done;
  int32_t down_nfrac;
  double down_obj;  // model's sense
  int32_t up_done;
  int32_t up_nfrac;
  double up_obj;
};

// Strong-branching results of one node, one record per candidate tried.
constexpr int32_t BNB_SB_RESULTS_MAX = 100;
struct StrongBranchRecord {
  int32_t column;
  int32_t down_done;
  int32_t down_nfrac;
  double down_obj;
  int32_t up_done;
  int32_t up_nfrac;
  double up_obj;
  int32_t aux;
  float frac;
};
struct StrongBranchResult {
  int32_t count;
  StrongBranchRecord records[BNB_SB_RESULTS_MAX];
};

// The signed reduced costs of the unfixed integer columns of a shallow node,
// handed from node_branch to the child creation.
struct BranchRcPair {
  float d;
  int32_t column;
};
struct BranchRcPairs {
  int32_t count;
  BranchRcPair* items;
};

// ---------------------------------------------------------------------------
// Pseudo-costs (node_pseudocost.cpp).

// Learns from a settled child: outcome -1 when it was infeasible or cut off,
// anything else when its bound is the solved relaxation bound.
void node_update_pseudocost(int32_t node, BnbState* state, int32_t outcome);
// The fraction the child on one side of a candidate records (f signed, its
// integer part floor, int_lower the column's integer lower bound; up
// nonzero for the up side): pseudo-costs are learnt per unit of it, by the
// tree from a settled child and by strong branching from a trial alike.
double node_child_fraction(double f, int32_t floor, int32_t int_lower, int32_t up);
// A parentless record at `depth` branching the other way on the node's
// column; the caller sets its bound and links it. 0 or 2001.
int node_create_flip_child(int32_t node, BnbState* state, int32_t* out_index, int32_t depth);
// qsort form over ScorePair: larger score first; a NaN answers -1.
int score_pair_compare_desc(const void* a, const void* b);

// ---------------------------------------------------------------------------
// Candidate classes and scores (node_candidates.cpp).

// Moves the class tried now to the last *class_count entries of the first n;
// with pass > 0 its last *fixed_count entries cannot be branched on.
void node_partition_candidates(int32_t n, int32_t* cols, double* fracs, int32_t* floors,
                               const int32_t* priority, BnbState* state, int32_t pass,
                               int32_t* class_count, int32_t* fixed_count);
// Best candidate by pseudo-costs against the incumbent gap (v: the node
// value), or -1; candidates without both pseudo-costs go to the end and are
// counted in *removed.
int32_t node_score_candidates_gap(int32_t n, int32_t* cols, int32_t* removed, double v,
                                  double* fracs, int32_t* floors, BnbState* state);
// The same with the gap normaliser P.
int32_t node_score_candidates(int32_t n, int32_t* cols, int32_t* removed, double P,
                              double* fracs, int32_t* floors, BnbState* state);
// Last-resort choice by the branching rule; v is the node relaxation's
// objective in the model's sense. *a and *b are set to -1.
int32_t node_pick_candidate_by_rule(int32_t n, int32_t* cols, double* fracs, int32_t* floors,
                                    double v, BnbState* state, int32_t* a, int32_t* b,
                                    int32_t depth);

// ---------------------------------------------------------------------------
// Pseudo-cost selection (node_select_branch.cpp).

// Position of the chosen candidate of the class, or -1 (the count may have
// dropped). The stop word is set when a trial reports an interrupt.
int32_t node_select_branch_candidate(BnbState* state, int32_t* count, int32_t* cols,
                                     double* fracs, int32_t* floors, int32_t* int_work,
                                     double* f64_work, int32_t* node, int* error,
                                     int32_t* permission, int32_t int_work_len,
                                     int32_t f64_work_len, int32_t* stop);

// ---------------------------------------------------------------------------
// Children and queueing (node_children.cpp).

// Turns the chosen column j of node p into children (after a disjunction
// attempt at shallow depth). S: the node's sum of fractionalities, L: its
// relaxation objective. 0 or 2001.
int node_branch_on_column(BnbState* state, int32_t count, int32_t* cols, double S,
                          int32_t* floors, double* fracs, int32_t p, int32_t nfrac, int32_t j,
                          int32_t floor, double f, int32_t* list_area, int32_t* scratch_area,
                          double L, const ChosenChildBounds* cb, const BranchRcPairs* pairs);
// The up and down child of column j under node p, queued on the pending
// list or in the heap. 0 or 2001.
int node_create_column_children(BnbState* state, int32_t p, int32_t nfrac, int32_t j,
                                int32_t floor, double f, const ChosenChildBounds* cb);
// Branches a node without solving it, on the unfixed integer column with
// the best pseudo-costs. 0 (also when every column is fixed) or 2001.
int node_pick_by_pseudocost(int32_t node, BnbState* state);

// ---------------------------------------------------------------------------
// Set-row re-branching (node_set_branch.cpp).

// Chooses the GUB row through the binary j (j an unfixed binary with a set
// row) on whose unfixed binaries a fresh child of j is branched again, and
// splits them into two groups in state->tree.branch_side. columns and values:
// the node's candidates and their values; scratch (n entries) is zeroed and
// used as a column -> candidate map; out_pairs needs room for count records.
// *out_j_side is 1 when j reads with a positive coefficient; *out_row_side
// names the child (+1 first, -1 second) in which the row becomes an
// equality, 0 none. The row, or -1 when none qualifies.
int32_t node_set_branch_row(BnbState* state, int32_t j, int32_t* scratch, ScorePair* out_pairs,
                            int32_t count, const int32_t* columns, const double* values,
                            int32_t* out_row_side, int32_t* out_j_side);
// The two children (type 6) of node p on row r: the first fixes the binaries
// of side +1 at their zero side, the second the others. 0 or 2001.
int node_set_branch_children(BnbState* state, int32_t node, int32_t nfrac, int32_t j, int32_t r,
                             double estimate_first, double estimate_second, int32_t row_side);

// ---------------------------------------------------------------------------
// Strong-branching support (node_sb_rank.cpp).

// An inequality row whose activity bound is infinite through one term.
struct SingleInfiniteRow {
  int32_t tag;    // the caller's
  int32_t row;
  double value;   // the row's finite slack sum w (or -w)
  double second;  // 0 (or -w)
};

// Orders the k candidates for strong branching by a score of pseudo-costs,
// fractionality and the objective, scaled by `scale`; the first `start`
// pairs keep their places. On return the first k words of `order` hold the
// positions in their new order. 0.
int32_t node_rank_candidates(int32_t k, const double* fracs, const int32_t* cols, double scale,
                             const int32_t* floors, BnbState* state, ScorePair* order,
                             int32_t start);
// The same with the gap to the incumbent in the score (with an incumbent
// and pseudo-cost rule 0 or 3; otherwise the plain ranking).
void node_rank_candidates_gap(int32_t k, const double* fracs, const int32_t* cols,
                              double lp_objective, const int32_t* floors, BnbState* state,
                              ScorePair* order, int32_t no_gap, int32_t start);
// Gives the continuous column that one linking row ties to integer column j
// a finite bound in the working model for one trial (up: the up side);
// 1 with *out_column and *out_upper set, else 0 (*out_column = -1).
int32_t node_bound_linked_column(BnbState* state, int32_t j, int32_t up, int32_t* out_column,
                                 int32_t* out_upper);
// Takes such a bound away (upper: the upper bound becomes 1e30, else the
// lower bound -1e30).
void node_unbound_column(BnbState* state, int32_t column, int32_t upper);
// Lists up to 1000 rows whose activity bound is infinite through exactly one
// term (keep_sign: values (w, 0), else (-w, -w)); the count, also in
// *out_count.
int32_t node_collect_single_infinite_rows(BnbState* state, int32_t* out_count,
                                          SingleInfiniteRow* records, int32_t tag,
                                          int32_t keep_sign);

// ---------------------------------------------------------------------------
// Strong-branching trial (node_sb_trial.cpp).

// Imposes one side of candidate `column` at the current node (side 0: lower
// bound raised to value, 1: upper bound lowered to value, 2: both), solves
// the child's LP and puts every bound, sum and record back. Results: 1
// integral feasible child (now the search's snapshot), 0 solved, 2 solved
// with doubt, -1 infeasible or cut off, -2 no usable answer, -3 stop (an
// error in *error_out, or the search's time limit), -4 the trial's own
// allowance ran out; 2016 and 2023 come back in *error_out with result 0.
// bounds_buffer: 2 nint ints; list_area: 2n + nint ints; int_area: 2 nint
// ints. The implied-bound list (implied_*, null to skip) is built by the
// first side and narrowed by the second; cand_marks: per integer index 1 +
// the candidate's position (floors/fracs), 0 for other columns.
int node_sb_trial(BnbState* state, int32_t column, int32_t value, int32_t side,
                  double* objective_out, int32_t* bounds_buffer, int32_t* nfrac_out,
                  int32_t* solved_out, int* error_out, int32_t* list_area, int32_t* int_area,
                  int32_t* propagated_out, int32_t at_root, int32_t* probe_out,
                  int32_t* implied_count, int32_t* implied_index, int32_t* implied_pairs,
                  int32_t* cand_marks, int32_t* fixed_out, int32_t* integral_out,
                  double* distance_out, const int32_t* floors, const double* fracs,
                  int32_t first_side);
// The learning of a root trial on a binary candidate: reduced-cost fixings
// from the trial LP (with a target) and conflict-graph edges from the
// candidate's side to every binary the trial fixed. int_area holds the
// integer bounds before the trial (lower, then upper). The fixings made.
int32_t node_sb_probe_binary(BnbState* state, int32_t column, int32_t status,
                             int32_t* list_area, int32_t* int_area, int32_t side,
                             int32_t* probe_out);

// ---------------------------------------------------------------------------
// Strong-branching selection (node_sb_select.cpp).

// Chooses among the k candidates by trying both children of as many as the
// budget (sb_limit, extended while trials are cheap) and the visit floor
// allow. A closed side fixes its column (for good at a root, *node_inout
// -1; else in a new child record that becomes *node_inout); closed
// candidates are squeezed out and *k_inout gets the open count. The chosen
// position with its child bounds in *chosen, or -1. Work areas: ints
// 3n + 2m + 2c and doubles n + 2m + 2c for the penalty pick.
int32_t node_sb_select(BnbState* state, int32_t* k_inout, int32_t* cols, double* fracs,
                       int32_t* floors, int32_t* int_work, double* f64_work, int32_t sb_limit,
                       int32_t* node_inout, int* error_out, int32_t* permission_inout,
                       int32_t int_len, int32_t f64_len, int* resolve_out,
                       ChosenChildBounds* chosen, StrongBranchResult* results,
                       int32_t frac_count);
// Learns one side's pseudo-cost of integer index k from a trial: node_value
// and child_obj in the model's sense; up selects the direction.
void node_sb_update_pseudocost(BnbState* state, int32_t k, double node_value, double child_obj,
                               double distance, int32_t up, double weight);

// ---------------------------------------------------------------------------
// Branching at a node (node_branch.cpp).

// Chooses the branching column of a solved node and makes its children, or
// asks for a re-solve (*resolve_out = 1) or reports the node infeasible
// (*infeasible_out = 1). second_count: further candidates held after the
// first frac_count entries. 0 or an error code.
int node_branch(int32_t node, BnbState* state, int* resolve_out, int32_t second_count,
                int* infeasible_out);
// Gives the node's basis slot back when nobody else holds it; the node
// names no slot afterwards.
void bandb_release_node_basis(BnbState* state, int32_t node);

// ---------------------------------------------------------------------------
// Dual-bound penalties (node_penalties.cpp): the position of the candidate
// whose penalties decide the branching or score best, or -1; gives the
// examined candidates' pseudo-costs first values (flag 0x08). Work areas:
// ints 3n + 2m + 2c, doubles n + 2m + 2c (c the pool's cuts).
int32_t node_select_by_penalties(BnbState* state, int32_t k, int32_t* cols, double threshold,
                                 int32_t* floors, double* fracs, float* pc_down, float* pc_up,
                                 int32_t* int_work, double* dbl_work, int32_t int_work_len,
                                 int32_t dbl_work_len);
// ---------------------------------------------------------------------------
// Candidate tightening (node_tighten_candidates.cpp).

// Tightens the candidates' integer bounds from their rows and records each
// tightening at `node` (-1: the root, globally); drops the candidates that
// became fixed or left their interval. The number removed, or -1 when the
// node is infeasible; an allocation failure sets *error to 2001 and returns
// the number removed so far. lower_records/upper_records (may be null): per
// integer index 1 + the record on the node's path carrying the column's
// lower/upper bound.
int32_t node_tighten_candidates(BnbState* state, int32_t node, int32_t* out_node,
                                int32_t* count, int32_t* cols, double* fracs, int32_t* floors,
                                int32_t* lower_records, int32_t* upper_records,
                                int32_t* graph_work, int* error);
// Records the listed integer bound tightenings (bounds: pairs of new lower,
// new upper) at `node`; the tightenings plus the conflict-graph fixings they
// caused, or -1 when the graph proves the node infeasible; an allocation
// failure sets *error to 2001 and returns the count so far.
int32_t node_tighten_int_bounds(BnbState* state, int32_t count, const int32_t* ints,
                                const int32_t* bounds, int32_t node, int32_t* graph_work,
                                int* error);
// A bound change strong branching proved, for column j (lower_side:
// the lower bound rises to value, else the upper bound falls to it): at the
// root (node -1) for good, with the conflict-graph fixings of a fixed binary
// when graph_fixings is set; below it recorded at the node. 0, 2001, or -1
// when the node (or the model) proved infeasible.
int node_sb_record_change(BnbState* state, int32_t node, int32_t j, int32_t lower_side,
                          int32_t value, int32_t* graph_work, int32_t graph_fixings);
// The bound change interpolation toward the target gives integer q (LP
// value p + f, p its floor) when the child's objective lies the fraction
// `ratio` of the way from the node's: on the down side a raised lower bound
// (1 returned), on the up side a lowered upper bound (0 returned), the new
// bound in *bound; -1 when the bound is beyond the integer range or tightens
// nothing.
int32_t node_sb_interpolated_bound(const BnbState* state, bool is_down, int32_t p, double f,
                                   double ratio, int32_t q, int32_t* bound);
// Branch hoisting (node_hoist.cpp). Tests the side of `column` given by
// `side` (0: x >= value, 1: x <= value) with the changes of C's ancestors
// taken away step by step; when the side stays infeasible, or lands near
// the cutoff, under an ancestor P, the caller's temporary record N (the
// other side, not applied) is inserted right below P, or made global when P
// would be above the root. 1 hoisted (N's change now applies at C), 0
// nothing done, -3 with *error 2001 when the tested side's record could not
// be had.
int32_t node_try_hoist_branch(BnbState* state, int32_t N, int32_t C, int32_t column,
                              int32_t value, int32_t side, double* dbl_area, int* error,
                              int32_t* bound_area, int32_t* int_area, int32_t dbl_len,
                              int32_t bound_len, int32_t int_len);
// The walk of node_try_hoist_branch for the tested record T; *moved_out 1
// when T itself was linked into the tree (the cutoff case).
int32_t node_hoist_branch_change(BnbState* state, int32_t C, int32_t T, int32_t N, int* error,
                                 int32_t* path_area, int32_t* bound_area, int32_t path_len,
                                 int32_t bound_len, int32_t* moved_out);
// Chain collapse around a node (search/bandb_chain.cpp): merges the
// single-child chain above it, marks per integer index 1 + the chain node
// whose change last set the column's upper (down_marks) or lower (up_marks)
// bound, and may hoist fixings both sides share; 0, or -1 when the chain
// contradicts a continuous column's global bounds.
int bandb_collapse_chain(BnbState* state, int32_t node, int32_t* up_marks, int32_t* down_marks,
                         int32_t* hoist_marks, int32_t hoist_cap, int32_t renumber,
                         int32_t hoist);
// Root chain promotion: the changes of a single-child chain below the root
// become global (search/bandb_chain.cpp).
void bandb_root_chain(BnbState* state);
// Disjunction columns of a shallow node (node_branch_more.cpp): a signed
// list (c: column c held at its lower bound, -1 - c: at its upper bound) of
// columns whose release should cost more than branching on j; from the
// node's reduced-cost pairs, or at the root (root nonzero) from the saved
// root reduced costs. *out_obj: the bound expected for the second child.
void node_collect_disjunction_columns(BnbState* state, int32_t* out_count, int32_t* list,
                                      int32_t j, int32_t floor, double L,
                                      const ChosenChildBounds* cb, const BranchRcPairs* pairs,
                                      int32_t* scratch, int32_t root, double* out_obj);
// Disjunction children of node p over the k listed columns: A holds them at
// their bounds, B carries the row that one of them leaves its bound. *made
// 0 when the pool took no row; *j_not_listed 1 when j is not in the list
// (the caller then branches A on j). 0, 2001.
int node_branch_on_disjunction(BnbState* state, int32_t p, int32_t nfrac, double f, int32_t j,
                               int32_t k, const int32_t* list, int32_t* made,
                               int32_t* j_not_listed, int32_t* out_a, int32_t* out_b,
                               double obj);
// The disjunction's row over the k listed columns, filed inactive and kept
// (valid only in the second child's subtree): 1 and its pool position in
// *cut, else 0 (*cut = -1).
int node_add_branch_cut(BnbState* state, int32_t k, const int32_t* list, int32_t* index_area,
                        double* value_area, int32_t* cut);
// Implied-bound node after a switching branch (node_implied_bound.cpp).
int node_add_implied_bound_node(BnbState* state, int32_t j, int32_t a, int32_t b);
// The branching objective cut (node_bobj_cut.cpp), at the root after a
// strong-branching choice: 1 when a "BOBJ" cut or the objective cut was
// filed (the state's work arrays may have moved), an error code of the
// objective cut, else 0 (also when only the best bound was raised).
int32_t node_make_bobj_cut(BnbState* state, const StrongBranchResult* results, int32_t column,
                           int32_t depth, double node_obj);
// The expected objective gain of one strong-branching record.
double node_sb_expected_gain(const BnbState* state, const StrongBranchResult* results,
                             int32_t index, double node_obj);
