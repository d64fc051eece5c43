// What the solution and callback queries read from records that the solvers
// own: the simplex work object kept for warm starts, the instruction-list
// data, the running interior-point kit task and the re-solve at the MIP
// incumbent. Each is reached through one call, so that the queries do not
// depend on how the solver lays out its record.
#pragma once

#include <cstdint>

#include "quorv.h"

struct SimplexWork;
struct InstructionData;
struct KitTask;

// The figures of a simplex work object that the queries report.
struct SpxWorkProgress {
  int32_t workStatus;    // 2 to 5: a factorised basis is held
  int32_t pivots;        // iterations of the running (or last) solve
  int32_t pivotsBefore;  // iterations of earlier solves counted against the limit
  double trueObj;        // unperturbed objective in user terms
  double objUser;        // objective in user terms at the end of a dual run
  double lastInf;        // sum of primal infeasibilities at the last monitor call
  double lastDinf;       // sum of dual infeasibilities at the last monitor call
};
// Fills *out from the work object; false when there is none to read.
bool spx_work_progress(const SimplexWork* work, SpxWorkProgress* out);

// The words of the instruction-list data that the information items report.
struct InstrInfoWords {
  int32_t objCodeCount;   // count word of the objective's code buffer
  int32_t consCodeCount;  // the same word of the constraints' code buffer
  int32_t numberCount;    // items in the number table
  double firstNumber;     // its first item, when it has one
  int32_t funCalls;       // function evaluations
  int32_t devCalls;       // derivative evaluations
  int32_t hesCalls;       // Hessian evaluations
};
// Fills *out from the data; false when there is none to read.
bool loadnlp_info_words(const InstructionData* data, InstrInfoWords* out);

// Information items of a running kit task by name ("MSK_IINF_..." and
// "MSK_DINF_..."); 0, or the kit's response code when the item cannot be read.
int MSK_getnaintinf(KitTask* task, const char* name, int32_t* value);
int MSK_getnadouinf(KitTask* task, const char* name, double* value);

// Fixes the integer columns at the incumbent's values, solves the continuous
// model again and fills the given arrays (primal values and reduced costs per
// column, duals per row, basis statuses per column and per row; each may be
// null). Returns 0 or an error code.
extern "C" int QVgetDualMIPsolution(QuorvModel* model, double* primal, double* duals,
                                    double* redcosts, int* colStatus, int* rowStatus);

// A test of the cached MIP queries may install a routine that stands in for
// the re-solve at the incumbent (null restores the real one).
using MipDualSolver = int (*)(QuorvModel* model, double* primal, double* duals, double* redcosts,
                              int* colStatus, int* rowStatus);
void query_links_set_mip_dual_solver(MipDualSolver solver);
MipDualSolver query_links_mip_dual_solver();
