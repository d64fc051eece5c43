// Progress status slots, the solver callback and the stop request.
#include "tlvenv.h"

namespace {

// Values from here up are reported as not available; the 1e40 that a new environment holds in its
// two best-value slots falls in this range.
constexpr double kNotAvailable = 1e30;

// The slot that the absolute value of a status code selects, or NULL.
int32_t *statSlot(TlvEnv *env, int32_t code) {
  // Widened to 64 bits before the sign change, because negating the smallest int32_t would
  // overflow.
  switch (code < 0 ? -int64_t(code) : int64_t(code)) {
    case TLV_STAT_VARS: return &env->numVars;
    case TLV_STAT_CONS: return &env->numCons;
    case TLV_STAT_NONZ: return &env->numNonz;
    case TLV_STAT_INT_VARS: return &env->numIntVars;
    case TLV_STAT_NL_NONZ: return &env->numNlNonz;
    case TLV_STAT_NL_CONS: return &env->numNlCons;
    case TLV_STAT_NL_VARS: return &env->numNlVars;
    default: return nullptr;
  }
}

// Gives the solver callback its turn; 1 when it asked to stop.
int32_t callSolver(TlvEnv *env) {
  // Any nonzero answer becomes 1 here, while STATUPD passes the callback's own value back to the
  // engine.
  telvd::clearFpStatus();
  return env->solverFn(env, 0, env->solverData) != 0 ? 1 : 0;
}

}  // namespace

extern "C" int QVsetCallbackSolverTlv(TlvEnv *env, TlvSolverCallback fn, void *userData) {
  if (env == nullptr) return 3;
  env->solverFn = fn;
  env->solverData = userData;
  telvd::clearFpStatus();
  return 0;
}

// Writes an int for the count codes and a double for the value codes, so out must point to the
// matching type. Returns 3 for a null argument, 4 for an unknown code and 5 for a value not
// available yet; *out is left alone in all three cases.
extern "C" int QVgetCallbackInfoTlv(TlvEnv *env, int code, void *out) {
  int result = 0;
  if (out == nullptr || env == nullptr) {
    result = 3;
  } else if (code >= TLV_INFO_VARS && code <= TLV_INFO_BRANCHES) {
    // Indexed by the code itself, so TLV_INFO_VARS must be 0 and the order here must follow the
    // TlvInfoCode values. The table of doubles below subtracts its first code instead.
    const int32_t slots[] = {env->numVars,   env->numIntVars, env->numNlVars,
                             env->numCons,   env->numNlCons,  env->numNonz,
                             env->numNlNonz, env->iterations, env->branches};
    *static_cast<int *>(out) = slots[code];
  } else if (code >= TLV_INFO_INFEASIBILITY && code <= TLV_INFO_BEST_OBJECTIVE) {
    const double slots[] = {env->infeasibility, env->objective, env->bestBound,
                            env->bestObjective};
    const double v = slots[code - TLV_INFO_INFEASIBILITY];
    if (v >= kNotAvailable) {
      result = 5;
    } else {
      *static_cast<double *>(out) = v;
    }
  } else {
    result = 4;
  }
  telvd::clearFpStatus();
  return result;
}

TLVD_EXPORT int32_t STATUPD(void **handle, int32_t *code, int32_t *value) {
  telvd::peekMessages();
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr || env->solverFn == nullptr || code == nullptr || value == nullptr) return 0;
  // Code 0 with value 0 is the reset report: it clears the model counts and the latched stop
  // without calling the solver callback. Iterations, branches and the four double values keep
  // their last contents.
  if (*code == 0 && *value == 0) {
    env->numVars = env->numIntVars = env->numNlVars = env->numCons = env->numNlCons =
        env->numNonz = env->numNlNonz = 0;
    env->stopRequest = 0;
    return 0;
  }
  // A code without a slot stores nothing, but the callback still gets its turn.
  if (int32_t *slot = statSlot(env, *code)) *slot = *value;
  telvd::clearFpStatus();
  const int result = env->solverFn(env, 0, env->solverData);
  // Once set, the latch survives later callbacks that answer 0; USERINTERRUPT reports it until the
  // reset above.
  if (env->stopRequest == 0 && result != 0) env->stopRequest = 1;
  return result;
}

TLVD_EXPORT int32_t WATSUPGEN(void **handle, TlvProgressBlock *block, double * /*values*/) {
  // Cleared before the early return, so without a callback the engine does not read an old stop
  // from the block.
  if (block != nullptr) block->stopRequest = 0;
  telvd::peekMessages();
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr || env->solverFn == nullptr || block == nullptr) return 0;
  env->numNonz = block->nonzeros;
  env->numNlNonz = block->nlNonzeros;
  env->numNlCons = block->nlRows;
  env->numNlVars = block->nlVars;
  block->stopRequest = callSolver(env);
  return block->stopRequest;
}

TLVD_EXPORT int32_t NWATSUPC(void **handle, TlvProgressBlock *block, double *values) {
  if (block != nullptr) block->stopRequest = 0;
  telvd::peekMessages();
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr || env->solverFn == nullptr || block == nullptr) return 0;
  env->iterations = block->iterations;
  env->branches = block->branches;
  // The order of the four values is fixed by this copy. Without the array, the callback sees the
  // values of an earlier report.
  if (values != nullptr) {
    env->infeasibility = values[0];
    env->objective = values[1];
    env->bestBound = values[2];
    env->bestObjective = values[3];
  }
  block->stopRequest = callSolver(env);
  return block->stopRequest;
}

TLVD_EXPORT void USERINTERRUPT(void **handle, int32_t *flag) {
  TlvEnv *env = telvd::envOf(handle);
  if (flag != nullptr) *flag = env != nullptr ? env->stopRequest : 0;
}
