// Whole loads of instruction lists (QVloadNLPCode, QVloadInstruct), the
// additions of QVaddInstruct, and the evaluation callbacks the loaders
// install for the nonlinear solvers. The public calls are in quorv.h.
//
// A load checks every row's list, classifies each row into its constant,
// linear, quadratic and nonlinear parts, hands the linear part to the LP
// load, the quadratic part to the quadratic load or the nonlinear structure
// to the nonlinear load, and keeps the lists when they are still needed. A
// failed load leaves the model empty, with the failing row in the model's
// error row for list and evaluation errors.
#pragma once

#include <cstdint>

struct QuorvModel;

// The arguments of a load of instruction lists as the caller gave them: a
// whole load (QVloadInstruct) and an addition to a loaded model
// (QVaddInstruct) take the same list; they differ in the index list beside
// the code, which each reads in its own sense.
struct LoadnlpArgs {
  int32_t m;
  int32_t nObjs;
  int32_t n;
  int32_t nNumbers;
  const int32_t* objSense;
  const char* conTypes;
  const char* varTypes;
  const int32_t* code;
  int32_t codeLength;
  const int32_t* varMap;    // whole load: the columns of the lists' variables
  const int32_t* conIndex;  // addition: the row each constraint list extends, -1 a new row
  const double* numbers;
  const double* start;
  const int32_t* objStart;
  const int32_t* objLength;
  const int32_t* conStart;
  const int32_t* conLength;
  const double* lower;
  const double* upper;
};

// The whole load. On failure the model is empty again (see the file note).
int loadnlp_load(QuorvModel* model, const LoadnlpArgs& args);

// The part of a load that follows the setting up of the rows, shared by the
// whole load and QVaddInstruct (the lists are in the buffers, or for a whole
// load that does not copy refer to the caller's array): linearization and
// convex relaxation, classification of every row, the LP, quadratic and
// nonlinear data, the evaluation callbacks and the start point (`start`,
// may be null). 0 or an error code; the caller cleans up.
int loadnlp_build_from_lists(QuorvModel* model, bool anyNonlinear, const double* start);

// The sorted column list: a fresh one with room for 100 at every load, and
// at the end of a load released when empty, else fitted and sorted.
int loadnlp_new_sorted_columns(QuorvModel* model);
void loadnlp_finish_sorted_columns(QuorvModel* model);

// Ends a failed load: the model's LP data and instruction data go, the load
// state becomes 13 and, for 11, 2058 and 2065, the error row reaches the
// model's solution record with status 11. Returns the code to report (11
// becomes 2019).
int loadnlp_fail(QuorvModel* model, int code);

// Releases the model's linearization maps and its sorted column list.
void loadnlp_release_model_lists(QuorvModel* model);

// The function evaluator installed with QVsetFuncalc: row -1 the objective,
// 0 .. m - 1 a constraint; 2025 for another row.
int loadnlp_function_eval(QuorvModel* model, void* userData, int row, double* x,
                          int changedVar, double reserved, double* value, void* reservedPtr);
// The gradient evaluator installed with QVsetGradcalc: partials[i] for column
// cols[i], by QV_IPARAM_NLP_AUTODERIV 1 (one forward pass per column) or 2
// and 3 (one tape pass for the whole gradient); columns with equal bounds
// keep 0; every output is clamped to +-9.99999000001e29.
int loadnlp_gradient_eval(QuorvModel* model, void* userData, int row, double* x, double* lower,
                          double* upper, int newPoint, int count, int* cols, double* partials);

// The parameter setter's hooks: installs the gradient evaluator on a model
// holding instruction lists (0 or the installer's code), and keeps the
// objective rows' sense letter in step with QV_IPARAM_OBJSENSE.
int loadnlp_install_gradient(QuorvModel* model);
// Installs the interpreter's Hessian-times-direction evaluator as the
// model's Hessian callback. 0 or the setter's error.
int loadnlp_install_hessian(QuorvModel* model);
void loadnlp_sync_objective_sense(QuorvModel* model, int32_t sense);

struct InstructionData;
struct InstrInfoWords;
// Fills the words of the instruction-list data that the information items
// report (clib/base/solver_hooks.h); false when there is none to read.
bool loadnlp_info_words(const InstructionData* data, InstrInfoWords* out);
