// The evaluation callbacks of a model reduced by the MIP presolve. The
// solvers ask the reduced model for values and derivatives of its rows at
// its points; the user's callbacks know only the unreduced model. These
// callbacks map a reduced point back through the presolve's undo records
// (once per point: the last mapped point is cached), translate row and
// column numbers and call the unreduced model's callbacks. Linear rows of
// the reduced model are answered from its own slacks.
#pragma once

#include <cstdint>
#include <vector>

#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;

// What the callbacks read and keep, reached through the reduced model's
// mipPresolveEval.
struct MippreEvalContext {
  QuorvModel* unreduced = nullptr;
  PresolveRecord* record = nullptr;  // its undo stack maps points back
  int32_t on_vars = 0;               // columns of the unreduced model
  int32_t nn_vars = 0;               // columns of the reduced model
  std::vector<int32_t> row_map;      // unreduced row per reduced row; empty: same numbers
  std::vector<int32_t> col_map;      // unreduced column per reduced column
  std::vector<int32_t> eval_cols;    // unreduced column per requested derivative
  std::vector<double> eval_point;    // the last mapped point, unreduced columns
  std::vector<double> eval_direction;
  std::vector<double> eval_grad;     // derivatives by unreduced column
  std::vector<double> eval_lower, eval_upper;  // the presolved bounds, unreduced columns
  std::vector<double> cached_point;            // the reduced point of eval_point
  std::vector<double> cached_direction;
  std::vector<double> eval_slacks;             // the reduced rows' slacks at cached_point
  // The caches hold a point (a direction) mapped without fault: a zero-
  // filled cache is no mapping of the point 0.
  // The user's callback gives the objective with the model's constant in
  // it (the library's own evaluator) rather than without.
  bool holds_constant = false;
  bool point_valid = false;
  bool direction_valid = false;
  bool slacks_valid = false;
};

// Creates the context of `reduced` (replacing any) for the unreduced model
// and the record, with the column map (reduced column -> unreduced column)
// and the row map (may be empty), the presolved bounds taken from
// `lower`/`upper` (unreduced columns). 0, or 2001.
int mippre_attach_eval_context(QuorvModel* reduced, QuorvModel* unreduced, PresolveRecord* record,
                               const std::vector<int32_t>& col_map,
                               const std::vector<int32_t>& row_map, const double* lower,
                               const double* upper);
// Frees the context of `reduced`, if any. Deleting `reduced` frees it too.
void mippre_detach_eval_context(QuorvModel* reduced);
// The number of contexts attached and not yet freed (all models).
int32_t mippre_eval_contexts_alive();

// The function-evaluation callback of a reduced model (QVsetFDECallback).
// A point whose mapping fails is an evaluation error: *errors grows by one
// and the result is 2015; nothing is evaluated there.
int mippre_reduced_fde_callback(QuorvModel* model, void* userData, int base, int row, int mode,
                                double* x, int newPoint, int* jacCols, int nJac, double* value,
                                double* jacVals, int* errors);
// The second-derivative callback of a reduced model (QVsetHessdccalc). A
// point whose mapping fails gives 2015 without a call.
int mippre_reduced_hessian_callback(QuorvModel* model, void* userData, int row, double* x,
                                    double* direction, double* lower, double* upper, int newPoint,
                                    int count, int* columns, double* values);
