// The driver's late steps of the MIP presolve, run once after the pass loop
// and before the reduced model is built: explicit slack columns taken back
// ("sp2") or added beside a costed integer column's one lock ("sps"), set
// rows whose members cost what they weigh folded into the objective
// constant ("spg"), cones whose members presolve fixed ("spc"), and
// continuous columns of one equality and one bilinear objective term
// substituted into the objective ("spq").
//
// Columns appended here lie beyond the model's own columns: postsolve drops
// them, so these steps push no undo records for them.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct MipParamBlock;

// Objective quadratic terms that "spq" makes, handed to the builder of the
// reduced model. A term (c1, c2, q), c1 != c2, is q*x_c1*x_c2; a diagonal
// term (c, c, q) is 0.5*q*x_c^2, as in the model's own quadratic data.
struct ObjectiveQuadAdditions {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t* col_drop = nullptr;  // 2n ints: 1 where a column's own terms leave the model
  int32_t* col1 = nullptr;
  int32_t* col2 = nullptr;
  double* coef = nullptr;
};
// Frees the arrays and zeroes the counts.
void mippre_free_quad_additions(ObjectiveQuadAdditions* additions);

// "sp2": appended slack columns (index orig_cols and up) still alone in an
// equality at zero cost, continuous and named in no undo record, leave when
// one of their sides is free or implied by the row; the row takes the other
// bound and becomes an inequality. Returns the number of columns removed.
int mippre_remove_added_slacks(MipPresolveWork* work, PresolveCounts* stats);

// Appends a continuous slack in [0, inf) at cost 0 to an inequality row
// (+1 in a <= row, -1 in a >= row), which becomes an equality to be
// re-summed. Refused for marked, removed, nonlinear, equality and one-entry
// rows, and when the copy has column_capacity columns or no free nonzero
// slot. The row is marked. 1 appended, 0 refused.
int mippre_append_slack_column(MipPresolveWork* work, PresolveCounts* stats, int32_t row,
                               int32_t* row_marks, int32_t column_capacity);

// "sps": a costed integer column whose cost pulls it against exactly one
// mixed row (and no equality) gets a slack in that row when the row's sums
// on that side are not all finite. row_marks: m ints, cleared first.
// Returns the number of slacks appended; a refused append ends the step.
int mippre_add_lock_slacks(MipPresolveWork* work, PresolveCounts* stats,
                           const MipParamBlock* mip, int32_t* row_marks, int32_t column_capacity);

// "spg": set rows (GUB classes) whose every member's cost equals its
// coefficient have that part of the objective moved into the constant; an
// inequality of binaries summing to at most one first gets a binary slack
// that carries the remaining cost. Larger rows first; a column folds once.
// col_marks: n ints, cleared first; pairs: room for 2m ints.
// 1 when a row was folded, else 0.
PassResult mippre_fold_gub_objective(MipPresolveWork* work, const MipParamBlock* mip,
                                     PresolveCounts* stats, int32_t* col_marks, int32_t* pairs,
                                     int32_t column_capacity);

// "spc": the cones of the model whose members presolve fixed. Per cone,
// cone_keep gets 0 (kept) or -1 (left out of the reduced model); members:
// one int per column of scratch. PASS_UNCHANGED, PASS_CHANGED,
// PASS_INFEASIBLE, PASS_OUT_OF_MEMORY (an undo record could not be stored),
// or PASS_UNBOUNDED when a member left without a value: the cone cannot be
// carried, and the unreduced model is solved.
PassResult mippre_reduce_cones(MipPresolveWork* work, QuorvModel* model, PresolveCounts* stats,
                               PresolveRecord* record, int32_t* cone_keep, int32_t* members,
                               const MipParamBlock* mip);

// "spq": continuous columns with one row, an equality, and one bilinear
// objective term are substituted into the objective; the new terms go to
// additions. int_scratch: 3n ints; real_scratch: n doubles then 2n ints.
// 0 nothing substituted, 1 substituted, 3 a record could not be stored or
// the additions could not be grouped.
PassResult mippre_substitute_quadratic_singletons(MipPresolveWork* work, QuorvModel* model,
                                                  PresolveCounts* stats, PresolveRecord* record,
                                                  int32_t* int_scratch, double* real_scratch,
                                                  const MipParamBlock* mip,
                                                  ObjectiveQuadAdditions* additions);

// Groups the additions by first column (in order of first occurrence,
// terms keeping their order), adds terms on the same pair into the first of
// them and drops terms that end at 0. 1 done, 0 memory.
int mippre_group_quad_additions(ObjectiveQuadAdditions* additions, int32_t n);
