// The objective cut ("OBJCUT"): the objective, in the search's minimisation
// form and without its constant, is at least the best bound, raised to the
// objective grid when every integer point's objective lies on one.
#pragma once

#include <cstdint>

struct BnbState;
struct QuorvModel;

// Results of divbandb_add_objective_cut.
constexpr int OBJCUT_NO_CHANGE = 0;
constexpr int OBJCUT_CHANGED = 1;  // right-hand side or column bounds changed
constexpr int OBJCUT_FILED = 2;    // a new objective cut was filed

// The state's objcut_flags bit: an objective cut is in the pool.
constexpr int32_t OBJCUT_IN_FORCE = 0x2;

// Pool position of the objective cut, found by its pool flag (so that a
// compaction that renumbers the pool never leaves a caller writing onto
// another cut); -1 when the pool holds none.
int32_t divbandb_find_objective_cut(QuorvModel* model);

// Files or renews the objective cut. force: the grid test is skipped (a
// value above 1 also files a new cut without the solve flag); fixing:
// reduced-cost fixing after the re-solve; solve: re-solve the relaxation
// after a change; budget, used: the cut allowance and the cuts used so far
// (budget may be null); lp_status, found: the re-solve's status and 1 when
// its point is integral (either may be null); node: called at a tree node
// (the cut is left inactive and may follow the node's bound down);
// keep_bound: with node, the re-solved objective becomes the best bound (at
// depth 0 only). Returns 0 or an error code (2001, 2017, 2023).
int divbandb_add_objective_cut(BnbState* state, int32_t force, int32_t fixing, int32_t solve,
                               int32_t* budget, int32_t* used, int* lp_status, int* found,
                               int32_t node, int32_t cut_level, int32_t keep_bound, int* result);

// The re-solve after an objective cut changed: the relaxation solved again
// (the basis dropped for huge sparse models on the first cuts), the best
// bound raised (by a depth-0 node's own objective with keep_bound), an
// integral point made the incumbent and any other point offered, and with
// fixing the reduced-cost fixing. 0, 2017, 2023 or the incumbent's error.
int divbandb_objective_cut_resolve(BnbState* s, int32_t fixing, int32_t used, int32_t node,
                                   int32_t keep_bound, int* lp_status, int* found);

// The right-hand side of the objective cut for d = best bound less the
// objective constant (minimisation form): d raised to the grid g, stepped
// back by one step when the raise exceeds 0.995 g. *worth is 0 when the
// raise is too small to matter, or when the grid cannot be used (then d is
// returned). *usable is 0 when the grid test failed.
double divbandb_objective_cut_rhs(double d, double grid, double step, int32_t force,
                                  double int_tol, double rel_opt_tol, int32_t* worth,
                                  int32_t* usable);
