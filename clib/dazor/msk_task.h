// The task calls of the interior-point kit that the library makes: a task
// holds one LP, the settings given by name, the callback, exit and stream
// functions, and after MSK_optimize the interior solution and the basic one
// that basis identification and the library's simplex make from it.
#pragma once

#include <cstdint>
#include <string>

#include "clib/dazor/ipm_lp.h"
#include "clib/dazor/ipm_solve.h"
#include "clib/dazor/msk_env.h"

// Response codes of the task calls.
constexpr int MSK_RES_ERR_INDEX = 1235;
constexpr int MSK_RES_ERR_PARAM_NAME = 1205;
constexpr int MSK_RES_ERR_PARAM_VALUE = 1216;
constexpr int MSK_RES_ERR_INF_NAME = 1230;
constexpr int MSK_RES_ERR_DATA = 1260;
constexpr int MSK_RES_ERR_SPACE = 1051;
constexpr int MSK_RES_ERR_SOL_UNDEFINED = 1265;
constexpr int MSK_RES_ERR_INTERNAL = 3000;
// A quadratic form that is not convex where it stands: in a row with an
// upper bound (or terms in a row bounded on both sides or fixed, which are
// never convex), in a row with a lower bound, in the objective.
constexpr int MSK_RES_ERR_CON_Q_NOT_PSD = 1291;
constexpr int MSK_RES_ERR_CON_Q_NOT_NSD = 1259;
constexpr int MSK_RES_ERR_OBJ_Q_NOT_PSD = 1500;
constexpr int MSK_RES_TRM_MAX_ITERATIONS = 4000;
// The optimizer's own time limit (MSK_DPAR_OPTIMIZER_MAX_TIME) has passed.
constexpr int MSK_RES_TRM_MAX_TIME = 4001;
constexpr int MSK_RES_TRM_USER_CALLBACK = 4005;
constexpr int MSK_RES_TRM_STALL = 4006;

// Caller codes of the progress function: an interior-point iteration, the
// start of basis identification and a pivot of the basis clean-up.
constexpr int MSK_CALLBACK_INTPNT = 1;
constexpr int MSK_CALLBACK_BEGIN_BI = 20;
constexpr int MSK_CALLBACK_BI_PIVOT = 38;

struct KitTask;
using KitCallbackFunc = int (*)(KitTask* task, void* handle, int caller);
// Called on a fatal error of the kit with the handle given, the source place
// and a message.
using KitExitFunc = void (*)(void* handle, const char* file, int line, const char* message);

// The settings a task takes by name, with their defaults.
struct KitParams {
  int32_t logIntpnt = 0;
  int32_t logSim = 0;
  int32_t logBi = 0;
  int32_t checkCtrlC = 0;
  int32_t maxIterations = 1000;
  int32_t presolveUse = 1;
  int32_t presolveEliminatorUse = 1;
  int32_t solveForm = 0;
  int32_t intpntBasis = 1;
  int32_t objectiveSense = 0;
  int32_t optimizer = 0;
  double tolRelGap = 1e-8;
  double tolPfeas = 1e-8;
  double tolDfeas = 1e-8;
  double basisTolS = 1e-6;
  double basisTolX = 1e-6;
  double callbackFreq = 0.0;
  // Wall-clock seconds the optimizer may take, counted from the start of
  // MSK_optimize; negative: no limit. Checked at every interior-point
  // iteration and handed to the basis clean-up, so that a limit holds
  // however seldom the progress function is called.
  double optimizerMaxTime = -1.0;
};

// Information items of the last (or running) optimization.
struct KitInfo {
  int32_t intpntIter = 0;
  int32_t biIter = 0;
  int32_t denseColumns = 0;
  double factorNonzeros = 0.0;
  double intpntPrimalObj = 0.0;
  double intpntDualObj = 0.0;
  double intpntPrimalFeas = 0.0;
  double intpntDualFeas = 0.0;
  double simFeas = 0.0;
  double intpntTime = 0.0;
  double biTime = 0.0;
};

// The quadratic terms and cones of a task. A term (i, j, v) of a form
// stands for v·x_i·x_j when i ≠ j and v·x_i²/2 when i = j: the form is
// ½xᵀQx with the symmetric Q that the terms fill.
struct KitQuadratic {
  std::vector<int32_t> objI, objJ;
  std::vector<double> objV;
  std::vector<int32_t> conK, conI, conJ;  // conK: the row of each term
  std::vector<double> conV;
  std::vector<int32_t> coneType;  // KIT_CT_QUAD or KIT_CT_RQUAD
  std::vector<int64_t> coneBegin{0};
  std::vector<int32_t> coneMembers;
  bool any() const { return !objV.empty() || !conV.empty() || !coneType.empty(); }
};

// Cone types: x0 ≥ ‖x1..‖ and 2·x0·x1 ≥ ‖x2..‖².
constexpr int KIT_CT_QUAD = 0;
constexpr int KIT_CT_RQUAD = 1;

struct KitTask {
  KitEnv* env = nullptr;
  KitLp lp;
  KitQuadratic quad;
  KitParams params;
  KitInfo info;
  KitSolution sol[2];  // interior (KIT_SOL_ITR) and basic (KIT_SOL_BAS)
  KitCallbackFunc callback = nullptr;
  void* callbackHandle = nullptr;
  KitExitFunc exitFunc = nullptr;
  void* exitHandle = nullptr;
  KitStreamFunc stream[KIT_STREAM_COUNT] = {nullptr, nullptr};
  void* streamHandle[KIT_STREAM_COUNT] = {nullptr, nullptr};
  int32_t optimizing = 0;
};

int MSK_maketask(KitEnv* env, int maxnumcon, int maxnumvar, KitTask** task);
int MSK_deletetask(KitTask** task);
int MSK_putnaintparam(KitTask* task, const char* name, int value);
int MSK_putnadouparam(KitTask* task, const char* name, double value);
int MSK_putcallbackfunc(KitTask* task, KitCallbackFunc func, void* handle);
int MSK_putexitfunc(KitTask* task, KitExitFunc func, void* handle);
int MSK_linkfunctotaskstream(KitTask* task, int whichstream, void* handle, KitStreamFunc func);
int MSK_linkfunctoenvstream(KitEnv* env, int whichstream, void* handle, KitStreamFunc func);
// The LP by columns: column j's entries are asub/aval[aptrb[j] .. aptre[j]-1];
// bound keys and bounds per row and column.
int MSK_inputdata(KitTask* task, int maxnumcon, int maxnumvar, int numcon, int numvar,
                  const double* c, double cfix, const int* aptrb, const int* aptre,
                  const int* asub, const double* aval, const int* bkc, const double* blc,
                  const double* buc, const int* bkx, const double* blx, const double* bux);
// Room for cones and quadratic terms (the kit grows as needed).
int MSK_putmaxnumcone(KitTask* task, int maxnumcone);
int MSK_putmaxnumqnz(KitTask* task, int maxnumqnz);
// Appends a cone of `conetype` over the listed columns (`conepar` unused).
int MSK_appendcone(KitTask* task, int conetype, double conepar, int nummem, const int* submem);
// Replace the objective's quadratic terms, and the rows' quadratic terms.
int MSK_putqobj(KitTask* task, int numqonz, const int* qosubi, const int* qosubj,
                const double* qoval);
int MSK_putqcon(KitTask* task, int numqcnz, const int* qcsubk, const int* qcsubi,
                const int* qcsubj, const double* qcval);
int MSK_optimize(KitTask* task);
// Copies the parts of a solution that are asked for (each pointer may be
// null); snx, the cone duals, is all zero for an LP.
int MSK_getsolution(KitTask* task, int whichsol, int* prosta, int* solsta, int* skc, int* skx,
                    int* skn, double* xc, double* xx, double* y, double* slc, double* suc,
                    double* slx, double* sux, double* snx);
int MSK_getprimalobj(KitTask* task, int whichsol, double* value);
int MSK_getdualobj(KitTask* task, int whichsol, double* value);
int MSK_getnaintinf(KitTask* task, const char* name, int32_t* value);
int MSK_getnadouinf(KitTask* task, const char* name, double* value);

// Makes the named task call answer `response` at once (without doing its
// work) until it is cleared with a null name. Lets the library's handling of
// each kit response be exercised.
void msk_task_force_response(const char* call, int response);
// Whether the named call is the one forced; gives its response.
bool msk_task_forced(const char* call, int* response);

// Writes a line on the task's stream (or the environment's when the task's
// has no function).
void msk_task_write(const KitTask* task, int whichstream, const char* text);

// MSK_optimize on a task with quadratic terms or cones: the convexity test,
// the conic interior-point method and the solution in the task's terms.
int msk_optimize_conic(KitTask* task);
