// The frame's table of model classes: per class the test that puts a model in
// it, the methods it takes, how it is presolved, the frame QVoptimize hands it
// to and the entry that solves it. QVoptimize's dispatch is the first row
// whose test holds; the sub-solves of the infeasibility analysis go through a
// row's entry.
#pragma once

#include <cstdint>

#include "solve/model_class.h"

struct QuorvModel;

// The counts a model's class is read from.
struct ModelCounts {
  int32_t rows;
  int32_t cols;
  int32_t qc;    // quadratic terms
  int32_t cone;  // cone members
  int32_t nlp;   // nonlinear nonzeros, objective included
  int32_t asLp;  // QV_IPARAM_NLP_SOLVE_AS_LP
};

// How a class is reduced before its solve.
enum class PresolveKind {
  kNone,       // solved as given (cones: the interior-point kit's own reductions)
  kLp,         // the LP presolve and postsolve of pnplib/lp at QV_IPARAM_LP_PRELEVEL
  kNonlinear,  // the same presolve without a basis, outside a MIP search (at
               // QV_IPARAM_NLP_PRELEVEL for a model without quadratic terms
               // or cones)
  kMip,        // the MIP presolve of the search (pnplib/mip)
  kGlobal,     // the global search's own pre-solves
};

// A set of QVoptimize methods (nMethod 0 to 9), one bit per method;
// kAnyMethod takes every method word, also one outside 0 to 9.
using MethodSet = uint32_t;
constexpr MethodSet kAnyMethod = ~MethodSet{0};
constexpr MethodSet method_bit(int method) {
  return method >= 0 && method <= 9 ? MethodSet{1} << method : MethodSet{0};
}

struct SolveClassRow {
  ModelClass cls;
  const char* name;
  // Whether a model belongs to the class, asked in table order once every row
  // above has said no; null for the classes QVoptimize never hands on (the
  // searches).
  bool (*holds)(const ModelCounts& counts);
  // The methods the class takes. `refusedFirst`: the dispatch refuses the
  // others (2006) before the frame runs; otherwise the frame refuses them
  // itself, the LP frame before its presolve, the quadratic frame after it.
  MethodSet methods;
  bool refusedFirst;
  PresolveKind presolve;
  // Run before the method is looked at (may be null).
  void (*prepare)(QuorvModel* model);
  // The frame QVoptimize hands the class to (null for the searches).
  int (*frame)(QuorvModel* model, int method);
  // The exported entry that solves a model of the class: QVoptimize for the
  // continuous classes, the MIP and the global search for theirs.
  int (*entry)(QuorvModel* model, int method, int* status);
};

// Whether the row's class takes method word `method`.
bool solve_class_takes(const SolveClassRow& row, int method);
// The counts of a model as it stands.
ModelCounts solve_class_counts(const QuorvModel* model);
// The row of a class.
const SolveClassRow& solve_class_row(ModelClass cls);
// The class QVoptimize solves a model of these counts as: the first row
// whose test holds.
ModelClass solve_class_continuous(const ModelCounts& counts);
// QVoptimize's dispatch: the model's row prepares it, refuses a method it
// does not take when it refuses first, and hands the model to its frame.
// Returns the frame's result or 2006.
int solve_class_dispatch(QuorvModel* model, int method);
