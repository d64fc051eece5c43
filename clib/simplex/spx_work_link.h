// What the rest of the library reaches of the simplex work object kept on a
// model: the settings that the parameter setters and getters keep in step, the
// figures the queries report, the basis data and work vectors of the basis
// solves, the two solves with the factor of the last solve, the proofs of its
// verdicts, the changes of the model it follows in place, and the release of
// the object. The ground (clib/base) reaches these through its table of
// routines from above (clib/base/solver_hooks.h), whose records they fill.
#pragma once

#include <cstdint>

#include "clib/base/solver_hooks.h"
#include "spx_vector.h"

struct QuorvModel;
struct SimplexWork;

// Fills the addresses of the work object's settings; false when there is no
// work object.
bool spx_work_settings(SimplexWork* work, SpxWorkSettings* out);
// Fills the figures of the work object that the queries report; false when
// there is none.
bool spx_work_progress(const SimplexWork* work, SpxWorkProgress* out);
// The work object's row count (the model's rows and the attached cut rows
// it was made with).
int32_t spx_work_rows(const SimplexWork* work);

// The row weights (one per row, in the model's units) that prove the last
// "infeasible" verdict of the work object's simplex, or null when it holds
// none (no work object, another verdict, no proof kept).
const double* spx_work_infeasibility_proof(const SimplexWork* work);

// Whether the work object holds the ray of an "unbounded" verdict of the
// primal simplex (its entering column); false without a work object.
bool spx_work_holds_ray(const SimplexWork* work);
// The structural columns of that ray, the entering column first, then the
// columns basic where the ray's direction is nonzero, each once, into cols
// (room for n). Returns their count.
int32_t spx_work_ray_columns(const SimplexWork* work, int32_t n, int32_t* cols);

// The changes of the model the work object follows in place
// (spx_work_follow.cpp); each returns true when the object no longer
// describes the model and must be released. The model already holds the
// change: the bounds of the listed columns, its row types; the new
// right-hand sides and objective coefficients are given per entry, and the
// row types before and after each entry.
bool spx_work_follow_bounds(QuorvModel* model, bool upper, const int32_t* cols, int32_t count);
bool spx_work_follow_rhs(QuorvModel* model, const int32_t* rows, const double* values,
                         int32_t count);
bool spx_work_follow_row_types(QuorvModel* model, const int32_t* rows, const char* before,
                               const char* after, int32_t count);
bool spx_work_follow_objective(QuorvModel* model, const int32_t* cols, const double* values,
                               int32_t count);
// Whether the work object takes a loaded basis of `rows` rows as it stands:
// it is not to be rebuilt, holds the pool's cut rows and has the basis's
// dimensions.
bool spx_work_takes_basis(const QuorvModel* model, int32_t rows);
// Puts a checked basis (statuses as callers give them) into the work object
// in its own convention and has the next simplex run factorize it. The
// fallback basis becomes the slack basis with every column at the bound of
// smaller magnitude.
void spx_work_install_basis(SimplexWork* work, const int32_t* rowStatus,
                            const int32_t* colStatus);
// The fallback basis the object returns to when its basis fails: every
// column at its bound of smaller magnitude (free at zero without one), every
// slack basic in its own position. Nothing without room for it.
void spx_work_set_fallback_basis(SimplexWork* work);

// What the basis solves read from a work object. Variables 0 to n-1 are the
// structural columns, n + i is the logical (slack) of row i.
struct SpxBasisView {
  int32_t numRows;              // m
  int32_t numCols;              // n
  const double* rowScale;       // m factors, null when unscaled
  const double* colScale;       // n factors, null when unscaled
  const int32_t* basisHead;     // variable basic at each of the m positions
  const int32_t* flippedList;   // columns the work object stores negated
  int32_t flippedCount;
  SpxVector* input;             // work vectors of m entries for the solves
  SpxVector* output;
};

// Fills the view of the work object's basis; false when there is no work
// object.
bool spx_work_basis_view(SimplexWork* work, SpxBasisView* out);

// Stores the current wall-clock time as the start of the model's solve and of
// its work object.
void spx_mark_start_time(QuorvModel* model);

// The factor the work object applies to all costs: 1 when there is no work
// object or its costs are unscaled.
double spx_work_objective_scale(const SimplexWork* work);

// Releases the work object and everything it owns; null is ignored.
void spx_free_work(SimplexWork* work);

// Solve B x = a (FTRAN, input by row, output by basis position) or x B = a
// (BTRAN, input by basis position, output by row) with the factor held by the
// work object. Return 0, or 1 when it holds no factorized basis; nothing is
// solved then.
int spx_ftran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out);
int spx_btran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out);

// Test hook for the users of the basis view without a solve: `work` (any
// address hung on a model) answers spx_work_basis_view with a copy of `view`,
// is never read as a work object, holds no settings and no factor; a null
// view removes it. Take the address off the model before the model releases
// its work object.
void spx_work_link_set_stand_in(SimplexWork* work, const SpxBasisView* view);
