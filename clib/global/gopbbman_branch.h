// Choice of the variable on which the global search divides its current
// box, with the kind of split and its point, and the codes of the kinds of
// split that gopbbman_branch_box carries out.
#pragma once

#include <cstdint>

struct QuorvModel;
struct GopBoxStore;

// Branch types.
constexpr int32_t GOP_BRANCH_NONE = 0;      // the decomposition point mode decides
constexpr int32_t GOP_BRANCH_AT_POINT = 1;  // split at the branch point
constexpr int32_t GOP_BRANCH_BAND = 2;      // leave out a band of width 2 boxtol around the point
constexpr int32_t GOP_BRANCH_FOUR = 3;      // four children
constexpr int32_t GOP_BRANCH_THREE = 4;     // three children
constexpr int32_t GOP_BRANCH_IF = 5;        // split of an IF condition at 0

// Branching modes: 0 widest, 1 relatively widest, 2 widest against the
// root, -2 the same over every variable with a split at 0 or the root's
// middle, 3 farthest point from the bounds, 4 to 6 violation-weighted.
constexpr int32_t GOP_BRANCHMD_ROOT_ALL = -2;

// Selects the branch direction of the current box (an index below n) and,
// for special operators and mode -2, a branch type and point; the caller
// zeroes the type first. A variable is never chosen whose width is at most
// the width tolerance while a wider candidate exists. 0 or 2001 (outputs not
// written).
int gopbbman_get_branch_direction(const GopBoxStore* curr, int32_t mode, const GopBoxStore* root,
                                  const double* x, const int32_t* nonlinearFlags,
                                  QuorvModel* opModel, QuorvModel* atomicModel,
                                  const double* evalPoint, int32_t* direction, int32_t* type,
                                  double* point, int32_t flg_impvd_lbnd, int32_t intPreference,
                                  int32_t incumbentInBox, double gceil);

// Divides the current box along variable k by branch type t at branch point
// z (decomposition point mode for type 0) and appends the children to the
// store, each with point[k] = v (the split value) unless the split says
// otherwise, repaired into its bounds and, with scoring set, keyed by its
// scaled infeasibility. Children never reach outside the current box and
// never have a lower bound above their upper bound. On return the current
// box has its entry bounds, ceiling and status, with point[k] = v. 0 or 2001.
int gopbbman_branch_box(GopBoxStore* store, GopBoxStore* curr, int32_t k, int32_t t, double z,
                        int32_t decompMode, double boxTol, double fltTol, double deltaTol,
                        QuorvModel* opModel, QuorvModel* atomicModel, int32_t scoring,
                        double* evalPoint, const GopBoxStore* root, const int32_t* nonlinearFlags,
                        double v);
