// Probing of the search: integer columns are tried at both sides of their
// LP value in the working bounds, the consequences are propagated, and what
// holds for the node is kept: a side that cannot hold fixes the column to
// the other, a bound that both sides imply becomes permanent, implications
// are learnt into the conflict graph, set-packing rows that cannot be slack
// become equalities, and rows a side makes slack give coefficient changes.
// Every probe works in place on the working bounds and their activity sums
// and is undone from saved copies of the integer bounds.
//   bandb_probe_round.cpp      the round: candidates, effort, work areas
//   bandb_probe_pass.cpp       the pass over the candidates
//   bandb_probe_propagate.cpp  consequences of one probe by row class
//   bandb_probe_learn.cpp      learnt implications and set-packing fixings
//   bandb_probe_merge.cpp      the hull of the two probes of a column
//   bandb_probe_gub.cpp        set-packing rows that cannot be slack
#pragma once

#include <cstdint>

#include "bnb/search/bandb_propagate.h"

struct BnbState;

// At most this many coefficient records per round.
constexpr int32_t BB_PROBE_RECORD_CAP = 1000;

// Lists (record 1) the integer columns the first probe tightened, with its
// bounds, or (record 0) makes permanent the hull of the two probes where it
// is tighter than the node's bound; both modes put the continuous working
// bounds (lower/upper, may be null) back to the node's bounds. cols (n) and
// range (2n pairs) may be null.
void bandb_probe_merge(BnbState* state, int32_t* count, int32_t* cols, double* range,
                       double* lower, double* upper, int32_t* saved_lower, int32_t* saved_upper,
                       int32_t* counter, int32_t probed, int32_t record);

// Consequences of the probe that just restricted column j in the working
// integer bounds: its conflict-graph implications, then its rows by class.
// -1 contradiction, 0 nothing derived (or j fixed at the node), else > 0.
int bandb_probe_propagate(int32_t j, BnbState* state, int32_t* queue, double* lo_copy,
                          double* up_copy, const double* lo, const double* up);

// Marks the columns of the first `count` literals and the set-packing rows of j.
void bandb_mark_probe_rows(BnbState* state, int32_t* row_marks, int32_t* col_marks,
                           const int32_t* literals, int32_t j, int32_t count);
// Learns an edge for every binary the probe of j fixed that neither the
// probe literal's neighbours nor a marked row explains.
void bandb_learn_probe_implications(BnbState* state, int32_t j, const int32_t* col_marks,
                                    const int32_t* row_marks);
// The other members of j's set-packing rows fixed for good after j was
// fixed for good; the fixings made, or -1 on a contradiction.
int bandb_fix_gub_members(int32_t j, BnbState* state, int32_t* queue, int32_t* saved_lower,
                          int32_t* saved_upper);
// Follows a permanent fixing of column j through the conflict graph and
// writes what it fixed into the saved copies: the fixings, or -1.
int bandb_probe_graph_follow(BnbState* state, int32_t j, int32_t* saved_lower,
                             int32_t* saved_upper);

// Set-packing rows used fractionally by the LP that cannot be slack become
// equalities; the rows changed.
int bandb_probe_gub_equalities(BnbState* state, const int32_t* saved_lower,
                               const int32_t* saved_upper);

// Work of one probing pass, prepared by the round.
struct ProbePassWork {
  int32_t* row_marks;      // m, zero
  int32_t* record_index;   // m, zero
  int32_t* col_marks;      // n, zero
  int32_t* queue;          // implication queue
  int32_t queue_cap;
  int32_t* literals;       // room for the longest neighbour list
  int32_t literal_cap;
  CoefChange* records;     // BB_PROBE_RECORD_CAP
  int32_t* record_count;
  double* lo_copy;         // continuous working bounds, or null
  double* up_copy;
  int32_t* saved_lower;    // nint reference integer bounds
  int32_t* saved_upper;
  int32_t* changed;
  int32_t* merge_list;     // n, or null
  double* merge_pairs;     // 2n, or null
};

// The upper bound of a column that is integral in every point, from a
// continuous upper bound `up` with tolerance ztol.
double bandb_implied_integer_upper(double up, double ztol);
// Fixes binary column j for good at the side its `up_side` probe did not try.
void bandb_fix_probed_column(BnbState* state, int32_t j, int32_t up_side, int32_t* saved_lower,
                             int32_t* saved_upper);
// Probes the first lim candidates; the permanent changes, or -1 when the
// node's bounds are proved infeasible.
int bandb_probe_pass(BnbState* state, int32_t lim, const int32_t* candidates, double gap,
                     const ProbePassWork& w, int32_t pass, int32_t dual_test, double fraction,
                     double dual_tol, double slack_tol);

// One round of probing: 0 nothing changed, 1 bounds, fixings or
// equalities, 2 coefficients tightened, -1 the root's bounds admit no
// point. Its changes hold for the whole search, so it probes only where the
// working bounds are the root's (bandb_probe_at_root); elsewhere it answers
// 0 and changes nothing. *changes (may be null) receives the pass's count
// of permanent changes.
int bandb_probe_round(BnbState* state, int32_t do_probe, int32_t pass, int32_t* changes);
// True when the working bounds are the root's (before the tree, or with the
// root current in a single-tree search).
bool bandb_probe_at_root(const BnbState* state);
