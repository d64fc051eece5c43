// The evaluation side of a presolved nonlinear model: the reduced model's
// function/derivative and second-derivative callbacks, which carry a reduced
// point back into the input model's columns by replaying the undo stack and
// forward the request to the input model's own callbacks, and the forward
// map of the input model's start point into the reduced columns.
#pragma once

#include <cstdint>
#include <vector>

#include "pnplib/lp/mippresl_record.h"
#include "quorv.h"

struct GenpreEvalContext {
  QuorvModel* input = nullptr;
  PresolveRecord* record = nullptr;
  int32_t n = 0;   // input columns
  int32_t m = 0;   // input rows
  int32_t nr = 0;  // reduced columns
  int32_t mr = 0;  // reduced rows
  // The input model's callback holds the right-hand side in a row's value
  // and the constant in the objective's value.
  bool holdsRhs = false;
  bool holdsConstant = false;
  std::vector<double> point;      // evaluation point, input columns
  std::vector<double> rowValues;  // per input row, for the slack-column records
  std::vector<double> partials;   // the input callback's derivatives by input column
  std::vector<double> direction;  // the second-derivative direction in input columns
  std::vector<double> xCache;     // reduced point of the last mapping
  std::vector<double> dirCache;   // direction of the last second-derivative mapping
  std::vector<double> slacks;     // the reduced model's linear slacks at xCache
  std::vector<int32_t> rowMap;    // reduced row to input row
  std::vector<int32_t> colMap;    // reduced column to copy column
  std::vector<int32_t> vars;      // requested columns in input numbering
  bool havePoint = false;         // the caches hold a mapped point
  bool haveDirection = false;
};

// Frees the record's evaluation state (if any).
void genpre_free_eval_context(PresolveRecord* record);

// Writes ctx's evaluation point, row values and the slack-column values for
// the reduced point x: 1 when the whole undo stack was replayed, 0 when it
// stopped at a record type it does not know.
int genpre_map_reduced_point(GenpreEvalContext* ctx, const double* x);

int genpre_reduced_fde_callback(QuorvModel* model, void* userData, int base, int row, int mode,
                                double* x, int newPoint, int* vars, int nVars, double* value,
                                double* partials, int* error);
int genpre_reduced_hessian_callback(QuorvModel* model, void* userData, int row, double* x,
                                    double* direction, double* reserved1, double* reserved2,
                                    int newPoint, int nVars, int* vars, double* values);

// Carries the input model's start point x (input columns, its row slacks at
// x in slacks) into the reduced columns: out receives record->reduced_cols
// values. 1, or 0 when the stack holds a record this map does not know
// (out is then untouched).
int genpre_map_start_point(const PresolveRecord* record, double* out, const double* x,
                           const double* slacks);
