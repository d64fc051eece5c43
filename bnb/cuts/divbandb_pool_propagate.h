// The pool's cuts used the way presolve uses rows: cuts that can never be
// violated, cuts that cannot be met within the bounds, column bounds a cut
// implies, and stronger coefficients of integer columns.
#pragma once

#include <cstdint>

struct BnbState;

// One pass over the pool at the root. *word is set to 0 at the start (and
// again after cuts were removed); *room grows by the cuts removed. Returns
// 1 when anything changed, 0 when nothing did, -1 when a cut proves the
// node infeasible (bounds changed before stay changed).
int divbandb_propagate_pool_cuts(BnbState* state, int32_t delete_flag, int32_t tighten_flag,
                                 int32_t* word, int32_t* room);

// A new bound implied by a cut: reference r >= 0 an upper bound of column
// r, r < 0 a lower bound of column -1 - r. Integer columns go through the
// node's change records and fixed binaries through the conflict graph (with
// fix_binaries); continuous columns merge nearly equal bounds and reach the
// working model once fixed. *changed is set when the LP's bounds changed.
// Returns 1.
int divbandb_apply_cut_bound(BnbState* state, int32_t r, double value, int32_t fix_binaries,
                             int32_t* changed);

// Removes the listed cuts that are slack at x (inactive ones included):
// the kept cuts' row statuses and slack integer indices move with them, and
// the relaxation is solved again from the compacted basis. *added shrinks
// and *room grows by the number removed, which is returned. relax_status
// (may be null) gets the re-solve's relaxation status when one ran.
int32_t divbandb_remove_slack_cuts(BnbState* state, double tol, int32_t* added, int32_t* room,
                                   const double* x, const int32_t* cuts, int32_t count,
                                   int* relax_status = nullptr);
