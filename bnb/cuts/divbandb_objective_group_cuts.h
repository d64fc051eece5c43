// Objective group cuts ("OBJCUT2"): when the objective's open columns carry
// exactly two cost magnitudes a and b, every point better than the
// incumbent (or the cutoff) and not below the best bound has counts of
// columns away from their favourable bounds that fit a*k + b*m within that
// range. The cuts bound those counts: one hull edge over both groups (the
// pair cut) or the count of one group alone. They cut off points no better
// than the incumbent, as an objective cut does.
#pragma once

#include <cstdint>

struct BnbState;

// The pair cut over the counts of two groups of magnitudes a and b (cb the
// b-group count, ca the a-group count): target is the room U' left above
// the box minimum, tol the rounding tolerance, inc_a/inc_b the incumbent's
// counts (-1 without one), s_a/s_b the LP point's sums. Returns 1 with
// cut *coef_a * ca + *coef_b * cb <= *rhs and its violation at the point,
// else 0 with violation 0.
int divbandb_objective_pair_cut(double a, double b, double target, double tol, double inc_a,
                                double inc_b, double s_a, double s_b, double* coef_a,
                                double* coef_b, double* rhs, double* violation);

// Files or rewrites the group cuts. solve: re-solve after a change;
// budget: cuts this call may add; *used: counted by the filing door;
// *lp_status, *found: the re-solve's status and 1 when its point was
// integral. Returns 0 or an error code (2001, 2017, 2023).
int divbandb_objective_group_cuts(BnbState* state, int32_t solve, int32_t budget, int32_t* used,
                                  int* lp_status, int* found, int32_t cut_level);

// The combined call of the tree passes: the objective cut, and the group
// cuts when that placed nothing. *used grows and *room shrinks by the cuts
// placed; *placed is 1 when any was; *result -1 when the re-solve found
// the node infeasible. Returns the objective cut's error code.
int divbandb_objective_cuts(BnbState* state, int32_t* used, int32_t* room, int* result, int* placed,
                            int* lp_status, int32_t cut_level, int32_t keep_bound);
