// The twelve exported parameter functions. The typed ones accept only ids of
// their kind and hand the core a pointer to their own copy of the value.
#include <cstdint>
#include <new>

#include "param.h"
#include "param_table.h"
#include "quorv.h"
#include "qverr.h"
#include "clib/base/api_guard.h"

namespace {

// Runs a core routine so that no exception reaches the caller.
}  // namespace

extern "C" {

QV_API int QVsetModelIntParameter(QuorvModel* pModel, int nParameter, int nValue) {
  return api_guarded([&] {
    if (!param_is_int_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    int32_t v = nValue;
    return param_set_model(pModel, nParameter, &v);
  });
}

QV_API int QVsetModelDouParameter(QuorvModel* pModel, int nParameter, double dValue) {
  return api_guarded([&] {
    if (!param_is_double_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    double v = dValue;
    return param_set_model(pModel, nParameter, &v);
  });
}

QV_API int QVsetModelParameter(QuorvModel* pModel, int nParameter, void* pvValue) {
  return api_guarded([&] { return param_set_model(pModel, nParameter, pvValue); });
}

QV_API int QVgetModelIntParameter(QuorvModel* pModel, int nParameter, int* pnValue) {
  return api_guarded([&] {
    if (!param_is_int_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    return param_get_model(pModel, nParameter, pnValue);
  });
}

QV_API int QVgetModelDouParameter(QuorvModel* pModel, int nParameter, double* pdValue) {
  return api_guarded([&] {
    if (!param_is_double_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    return param_get_model(pModel, nParameter, pdValue);
  });
}

QV_API int QVgetModelParameter(QuorvModel* pModel, int nParameter, void* pvValue) {
  return api_guarded([&] { return param_get_model(pModel, nParameter, pvValue); });
}

QV_API int QVsetEnvIntParameter(QuorvEnv* pEnv, int nParameter, int nValue) {
  return api_guarded([&] {
    if (!param_is_int_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    int32_t v = nValue;
    return param_set_env(pEnv, nParameter, &v);
  });
}

QV_API int QVsetEnvDouParameter(QuorvEnv* pEnv, int nParameter, double dValue) {
  return api_guarded([&] {
    if (!param_is_double_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    double v = dValue;
    return param_set_env(pEnv, nParameter, &v);
  });
}

QV_API int QVsetEnvParameter(QuorvEnv* pEnv, int nParameter, void* pvValue) {
  return api_guarded([&] { return param_set_env(pEnv, nParameter, pvValue); });
}

QV_API int QVgetEnvIntParameter(QuorvEnv* pEnv, int nParameter, int* pnValue) {
  return api_guarded([&] {
    if (!param_is_int_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    return param_get_env(pEnv, nParameter, pnValue);
  });
}

QV_API int QVgetEnvDouParameter(QuorvEnv* pEnv, int nParameter, double* pdValue) {
  return api_guarded([&] {
    if (!param_is_double_id(nParameter)) return static_cast<int>(QVERR_PARAM_RANGE);
    return param_get_env(pEnv, nParameter, pdValue);
  });
}

QV_API int QVgetEnvParameter(QuorvEnv* pEnv, int nParameter, void* pvValue) {
  return api_guarded([&] { return param_get_env(pEnv, nParameter, pvValue); });
}

}  // extern "C"
