// The kit's task calls: making and deleting tasks, settings by name, the
// functions a task calls, the LP input and the solution reads.
#include "clib/dazor/msk_task.h"

#include <cmath>
#include <cstring>
#include <new>

bool msk_task_forced(const char* call, int* response);

namespace {

// The call named here answers forcedResponse without doing its work.
std::string forcedCall;
int forcedResponse = MSK_RES_OK;

bool forced(const char* call, int* response) { return msk_task_forced(call, response); }

struct IntName {
  const char* name;
  int32_t KitParams::*field;
};
struct DouName {
  const char* name;
  double KitParams::*field;
};

constexpr IntName kIntNames[] = {
    {"MSK_IPAR_CHECK_CTRL_C", &KitParams::checkCtrlC},
    {"MSK_IPAR_INTPNT_BASIS", &KitParams::intpntBasis},
    {"MSK_IPAR_INTPNT_MAX_ITERATIONS", &KitParams::maxIterations},
    {"MSK_IPAR_INTPNT_SOLVE_FORM", &KitParams::solveForm},
    {"MSK_IPAR_LOG_BI", &KitParams::logBi},
    {"MSK_IPAR_LOG_INTPNT", &KitParams::logIntpnt},
    {"MSK_IPAR_LOG_SIM", &KitParams::logSim},
    {"MSK_IPAR_OBJECTIVE_SENSE", &KitParams::objectiveSense},
    {"MSK_IPAR_OPTIMIZER", &KitParams::optimizer},
    {"MSK_IPAR_PRESOLVE_ELIMINATOR_USE", &KitParams::presolveEliminatorUse},
    {"MSK_IPAR_PRESOLVE_USE", &KitParams::presolveUse},
};
constexpr DouName kDouNames[] = {
    {"MSK_DPAR_BASIS_TOL_S", &KitParams::basisTolS},
    {"MSK_DPAR_BASIS_TOL_X", &KitParams::basisTolX},
    {"MSK_DPAR_CALLBACK_FREQ", &KitParams::callbackFreq},
    {"MSK_DPAR_INTPNT_TOL_DFEAS", &KitParams::tolDfeas},
    {"MSK_DPAR_INTPNT_TOL_PFEAS", &KitParams::tolPfeas},
    {"MSK_DPAR_INTPNT_TOL_REL_GAP", &KitParams::tolRelGap},
    {"MSK_DPAR_OPTIMIZER_MAX_TIME", &KitParams::optimizerMaxTime},
};

bool stream_ok(int which) { return which >= 1 && which <= KIT_STREAM_COUNT; }

bool keys_ok(const int* keys, int count) {
  for (int k = 0; k < count; ++k)
    if (keys[k] < KIT_BK_LO || keys[k] > KIT_BK_RA) return false;
  return true;
}

const KitSolution* solution(const KitTask* task, int whichsol) {
  if (whichsol != KIT_SOL_ITR && whichsol != KIT_SOL_BAS) return nullptr;
  const KitSolution* s = &task->sol[whichsol];
  return s->defined ? s : nullptr;
}

template <typename T>
void copy_out(const std::vector<T>& from, T* to) {
  if (to != nullptr && !from.empty()) std::memcpy(to, from.data(), from.size() * sizeof(T));
}

}  // namespace

bool msk_task_forced(const char* call, int* response) {
  if (forcedCall.empty() || forcedCall != call) return false;
  *response = forcedResponse;
  return true;
}

void msk_task_force_response(const char* call, int response) {
  forcedCall = call != nullptr ? call : "";
  forcedResponse = response;
}

void msk_task_write(const KitTask* task, int whichstream, const char* text) {
  if (!stream_ok(whichstream)) return;
  const int k = whichstream - 1;
  if (task->stream[k] != nullptr) {
    task->stream[k](task->streamHandle[k], text);
  } else if (task->env != nullptr && task->env->stream[k] != nullptr) {
    task->env->stream[k](task->env->streamHandle[k], text);
  }
}

int MSK_maketask(KitEnv* env, int maxnumcon, int maxnumvar, KitTask** task) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  *task = nullptr;
  int r;
  if (forced("MSK_maketask", &r)) return r;
  if (env == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  if (maxnumcon < 0 || maxnumvar < 0) return MSK_RES_ERR_INDEX;
  KitTask* made = new (std::nothrow) KitTask;
  if (made == nullptr) return MSK_RES_ERR_SPACE;
  made->env = env;
  *task = made;
  return MSK_RES_OK;
}

int MSK_deletetask(KitTask** task) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  delete *task;
  *task = nullptr;
  return MSK_RES_OK;
}

int MSK_putnaintparam(KitTask* task, const char* name, int value) {
  if (task == nullptr || name == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_putnaintparam", &r)) return r;
  for (const IntName& p : kIntNames) {
    if (std::strcmp(p.name, name) == 0) {
      task->params.*p.field = value;
      return MSK_RES_OK;
    }
  }
  return MSK_RES_ERR_PARAM_NAME;
}

int MSK_putnadouparam(KitTask* task, const char* name, double value) {
  if (task == nullptr || name == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_putnadouparam", &r)) return r;
  for (const DouName& p : kDouNames) {
    if (std::strcmp(p.name, name) == 0) {
      if (std::isnan(value)) return MSK_RES_ERR_PARAM_VALUE;
      task->params.*p.field = value;
      return MSK_RES_OK;
    }
  }
  return MSK_RES_ERR_PARAM_NAME;
}

int MSK_putcallbackfunc(KitTask* task, KitCallbackFunc func, void* handle) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_putcallbackfunc", &r)) return r;
  task->callback = func;
  task->callbackHandle = handle;
  return MSK_RES_OK;
}

int MSK_putexitfunc(KitTask* task, KitExitFunc func, void* handle) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  task->exitFunc = func;
  task->exitHandle = handle;
  return MSK_RES_OK;
}

int MSK_linkfunctotaskstream(KitTask* task, int whichstream, void* handle, KitStreamFunc func) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  if (!stream_ok(whichstream)) return MSK_RES_ERR_INDEX;
  task->stream[whichstream - 1] = func;
  task->streamHandle[whichstream - 1] = handle;
  return MSK_RES_OK;
}

int MSK_linkfunctoenvstream(KitEnv* env, int whichstream, void* handle, KitStreamFunc func) {
  if (env == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  if (!stream_ok(whichstream)) return MSK_RES_ERR_INDEX;
  env->stream[whichstream - 1] = func;
  env->streamHandle[whichstream - 1] = handle;
  return MSK_RES_OK;
}

int MSK_inputdata(KitTask* task, int /*maxnumcon*/, int /*maxnumvar*/, int numcon, int numvar,
                  const double* c, double cfix, const int* aptrb, const int* aptre,
                  const int* asub, const double* aval, const int* bkc, const double* blc,
                  const double* buc, const int* bkx, const double* blx, const double* bux) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_inputdata", &r)) return r;
  if (numcon < 0 || numvar < 0) return MSK_RES_ERR_INDEX;
  if ((numvar > 0 && (c == nullptr || aptrb == nullptr || aptre == nullptr || bkx == nullptr ||
                      blx == nullptr || bux == nullptr)) ||
      (numcon > 0 && (bkc == nullptr || blc == nullptr || buc == nullptr)))
    return MSK_RES_ERR_NULL_ARGUMENT;
  if (!keys_ok(bkc, numcon) || !keys_ok(bkx, numvar)) return MSK_RES_ERR_DATA;
  try {
    KitLp lp;
    lp.numRows = numcon;
    lp.numCols = numvar;
    lp.c.assign(c, c + numvar);
    lp.cfix = cfix;
    lp.colBegin.assign(1, 0);
    for (int j = 0; j < numvar; ++j) {
      if (aptre[j] < aptrb[j]) return MSK_RES_ERR_INDEX;
      for (int k = aptrb[j]; k < aptre[j]; ++k) {
        if (asub == nullptr || aval == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
        if (asub[k] < 0 || asub[k] >= numcon) return MSK_RES_ERR_INDEX;
        if (!std::isfinite(aval[k])) return MSK_RES_ERR_DATA;
        lp.rowIdx.push_back(asub[k]);
        lp.val.push_back(aval[k]);
      }
      lp.colBegin.push_back(static_cast<int64_t>(lp.rowIdx.size()));
    }
    if (!std::isfinite(cfix)) return MSK_RES_ERR_DATA;
    for (int j = 0; j < numvar; ++j)
      if (!std::isfinite(c[j])) return MSK_RES_ERR_DATA;
    lp.rowKey.assign(bkc, bkc + numcon);
    lp.rowLo.assign(blc, blc + numcon);
    lp.rowUp.assign(buc, buc + numcon);
    lp.colKey.assign(bkx, bkx + numvar);
    lp.colLo.assign(blx, blx + numvar);
    lp.colUp.assign(bux, bux + numvar);
    task->lp = std::move(lp);
  } catch (const std::bad_alloc&) {
    return MSK_RES_ERR_SPACE;
  }
  task->sol[0] = KitSolution();
  task->sol[1] = KitSolution();
  return MSK_RES_OK;
}

int MSK_getsolution(KitTask* task, int whichsol, int* prosta, int* solsta, int* skc, int* skx,
                    int* skn, double* xc, double* xx, double* y, double* slc, double* suc,
                    double* slx, double* sux, double* snx) {
  (void)skn;
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_getsolution", &r)) return r;
  const KitSolution* s = solution(task, whichsol);
  if (s == nullptr) return MSK_RES_ERR_SOL_UNDEFINED;
  if (prosta != nullptr) *prosta = s->prosta;
  if (solsta != nullptr) *solsta = s->solsta;
  copy_out(s->skc, skc);
  copy_out(s->skx, skx);
  copy_out(s->xc, xc);
  copy_out(s->xx, xx);
  copy_out(s->y, y);
  copy_out(s->slc, slc);
  copy_out(s->suc, suc);
  copy_out(s->slx, slx);
  copy_out(s->sux, sux);
  if (snx != nullptr) {
    for (int32_t j = 0; j < task->lp.numCols; ++j)
      snx[j] = j < static_cast<int32_t>(s->snx.size()) ? s->snx[j] : 0.0;
  }
  return MSK_RES_OK;
}

int MSK_getprimalobj(KitTask* task, int whichsol, double* value) {
  if (task == nullptr || value == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_getprimalobj", &r)) return r;
  const KitSolution* s = solution(task, whichsol);
  if (s == nullptr) return MSK_RES_ERR_SOL_UNDEFINED;
  *value = s->pobj;
  return MSK_RES_OK;
}

int MSK_getdualobj(KitTask* task, int whichsol, double* value) {
  if (task == nullptr || value == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  const KitSolution* s = solution(task, whichsol);
  if (s == nullptr) return MSK_RES_ERR_SOL_UNDEFINED;
  *value = s->dobj;
  return MSK_RES_OK;
}

int MSK_getnaintinf(KitTask* task, const char* name, int32_t* value) {
  if (task == nullptr || name == nullptr || value == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_getnaintinf", &r)) return r;
  const KitInfo& i = task->info;
  if (std::strcmp(name, "MSK_IINF_INTPNT_ITER") == 0) {
    *value = i.intpntIter;
  } else if (std::strcmp(name, "MSK_IINF_BI_ITER") == 0) {
    *value = i.biIter;
  } else if (std::strcmp(name, "MSK_IINF_INTPNT_NUM_DENSE_COLS") == 0) {
    *value = i.denseColumns;
  } else {
    return MSK_RES_ERR_INF_NAME;
  }
  return MSK_RES_OK;
}

int MSK_getnadouinf(KitTask* task, const char* name, double* value) {
  if (task == nullptr || name == nullptr || value == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (forced("MSK_getnadouinf", &r)) return r;
  const KitInfo& i = task->info;
  const struct {
    const char* name;
    double v;
  } items[] = {
      {"MSK_DINF_BI_TIME", i.biTime},
      {"MSK_DINF_INTPNT_DUAL_FEAS", i.intpntDualFeas},
      {"MSK_DINF_INTPNT_DUAL_OBJ", i.intpntDualObj},
      {"MSK_DINF_INTPNT_FACTOR_NUM_NZ", i.factorNonzeros},
      {"MSK_DINF_INTPNT_PRIMAL_FEAS", i.intpntPrimalFeas},
      {"MSK_DINF_INTPNT_PRIMAL_OBJ", i.intpntPrimalObj},
      {"MSK_DINF_INTPNT_TIME", i.intpntTime},
      {"MSK_DINF_SIM_FEAS", i.simFeas},
  };
  for (const auto& item : items) {
    if (std::strcmp(item.name, name) == 0) {
      *value = item.v;
      return MSK_RES_OK;
    }
  }
  return MSK_RES_ERR_INF_NAME;
}
