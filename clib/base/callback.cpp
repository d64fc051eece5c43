// The setters through which a caller installs its callbacks on a model, the
// evaluation trampoline that serves function-value and gradient callbacks to
// the nonlinear solvers, and the forwarder of the interior-point kit's log.
#include "callback.h"

#include <algorithm>
#include <new>
#include <string>

#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "clib/base/api_guard.h"
#include "clib/base/solver_hooks.h"

namespace {

// Runs an exported setter's body; no exception crosses the C border.
// Which rows a gradient setter lets the callback serve: a flag per row,
// entry 0 for the objective. Built before the model is touched, so that a
// failed allocation leaves the previous setting in force.
enum class RowListRule {
  kGradcalc,     // negative count or no list: no flags (every row)
  kFullPartial,  // count 0 or no list: no flags; negative count: flags all clear
};

int make_row_flags(const QuorvModel* m, int count, const int* rows, RowListRule rule,
                   char** flags, int32_t* flagCount) {
  *flags = nullptr;
  *flagCount = 0;
  const bool none = rule == RowListRule::kGradcalc ? (count < 0 || rows == nullptr)
                                                   : (count == 0 || rows == nullptr);
  if (none) return QVERR_OK;
  const int32_t n = m->numRows + 1;
  if (mem_calloc_bytes(flags, n, "callback", __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  *flagCount = n;
  for (int i = 0; i < count; ++i) {
    const int r = rows[i];
    if (r >= -1 && r < m->numRows) (*flags)[r + 1] = 1;
  }
  return QVERR_OK;
}

int set_gradient(QuorvModel* m, QvGradFunc func, void* userData, int count, const int* rows,
                 RowListRule rule) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  char* flags = nullptr;
  int32_t flagCount = 0;
  if (func != nullptr) {
    const int rc = make_row_flags(m, count, rows, rule, &flags, &flagCount);
    if (rc != QVERR_OK) return rc;
  }
  mem_release(&m->gradRowFlags);
  m->gradRowFlags = flags;
  m->gradRowFlagCount = flagCount;
  if (rule == RowListRule::kGradcalc)
    m->gradFunc = func;
  else
    m->gradFullPartialFunc = func;
  m->gradData = func != nullptr ? userData : nullptr;
  return QVERR_OK;
}

// True when the gradient callbacks serve the row (-1 the objective).
bool gradient_serves_row(const QuorvModel* m, int row) {
  if (m->gradRowFlags == nullptr) return true;
  const int64_t k = static_cast<int64_t>(row) + 1;
  // Rows added after the flags were made were not listed.
  return k >= 0 && k < m->gradRowFlagCount && m->gradRowFlags[k] != 0;
}

// Makes both evaluation work arrays hold at least n entries. On failure both
// are released and false is returned.
bool ensure_eval_work(QuorvModel* m, int n) {
  if (m->evalWorkCap >= n && m->evalIdxWork != nullptr && m->evalValWork != nullptr) return true;
  mem_release(&m->evalIdxWork);
  mem_release(&m->evalValWork);
  m->evalWorkCap = 0;
  // Room for a few more entries than asked, up to one per column; never
  // below n, which a list with repeated columns may exceed.
  int64_t cap = std::min<int64_t>(static_cast<int64_t>(m->numCols) + 1,
                                  2 * static_cast<int64_t>(n) + 1000);
  cap = std::max<int64_t>(cap, n);
  if (mem_calloc_ints(&m->evalIdxWork, cap, "callback", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&m->evalValWork, cap, "callback", __LINE__) != QVERR_OK) {
    mem_release(&m->evalIdxWork);
    mem_release(&m->evalValWork);
    return false;
  }
  m->evalWorkCap = static_cast<int32_t>(cap);
  return true;
}

// A gradient callback's result counts its failures; a negative result is one
// failure, not a credit against the others.
int failures_of(int result) { return result < 0 ? 1 : result; }

}  // namespace

extern "C" QV_API int QVsetCallback(QuorvModel* model, QV_CALLBACK_FUNC func, void* userData) {
  return api_guarded([&] {
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    model->callback = func;
    model->callbackData = userData;
    return static_cast<int>(QVERR_OK);
  });
}

extern "C" QV_API int QVsetFDECallback(QuorvModel* model, QV_FDE_FUNC func, void* userData) {
  return api_guarded([&] {
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    model->fdeFunc = func;
    model->fdeData = userData;
    return static_cast<int>(QVERR_OK);
  });
}

extern "C" QV_API int QVsetFuncalc(QuorvModel* model, QV_FUNCALC_FUNC func, void* userData) {
  return api_guarded([&] {
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    model->funcalcFunc = func;
    model->funcalcData = userData;
    // The nonlinear solvers evaluate through the function-evaluation
    // interface; the trampoline adapts the caller's value callback to it.
    model->fdeFunc = func != nullptr ? callback_eval_trampoline : nullptr;
    model->fdeData = func != nullptr ? userData : nullptr;
    return static_cast<int>(QVERR_OK);
  });
}

extern "C" QV_API int QVsetGradcalc(QuorvModel* model, QV_GRADCALC_FUNC func, void* userData,
                                    int nRows, const int* rows) {
  return api_guarded(
      [&] { return set_gradient(model, func, userData, nRows, rows, RowListRule::kGradcalc); });
}

extern "C" QV_API int QVsetGradcalcFullPartial(QuorvModel* model, QV_GRADCALC_FUNC func,
                                               void* userData, int nRows, const int* rows) {
  return api_guarded(
      [&] { return set_gradient(model, func, userData, nRows, rows, RowListRule::kFullPartial); });
}

extern "C" QV_API int QVsetHessdccalc(QuorvModel* model, QV_HESSDC_FUNC func, void* userData) {
  return api_guarded([&] {
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    model->hessFunc = func;
    model->hessData = func != nullptr ? userData : nullptr;
    return static_cast<int>(QVERR_OK);
  });
}

extern "C" QV_API int QVsetUsercalc(QuorvModel* model, QV_USERCALC_FUNC func, void* userData) {
  return api_guarded([&] {
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    model->usercalcFunc = func;
    model->usercalcData = userData;
    return static_cast<int>(QVERR_OK);
  });
}

extern "C" QV_API int QVsetUserInstructCallback(QuorvModel* model, QV_USERCALC_FUNC func,
                                                void* userData) {
  // One user function per model: the instruction callback is the same pair.
  return QVsetUsercalc(model, func, userData);
}

extern "C" QV_API int QVsetMIPCallback(QuorvModel* model, QV_MIP_CALLBACK_FUNC func,
                                       void* userData) {
  return api_guarded([&] {
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    model->mipCallback = func;
    model->mipCallbackData = userData;
    return static_cast<int>(QVERR_OK);
  });
}

int callback_eval_trampoline(QuorvModel* model, void* /*userData*/, int indexBase, int row,
                             int mode, double* x, int newPoint, int* varIndices, int varCount,
                             double* value, double* derivatives, int* errorCount) {
  int localErrors = 0;
  int* e = errorCount != nullptr ? errorCount : &localErrors;
  if (model == nullptr) {
    ++*e;
    return 0;
  }
  const int b = indexBase;
  const int r = row - b;  // the library's row, -1 for the objective
  const int changedVar = newPoint ? -1 : model->numCols;

  if (mode == 1 || mode == 3) {
    if (model->funcalcFunc == nullptr ||
        model->funcalcFunc(model, model->funcalcData, r, x, changedVar, 0.0, value, nullptr) != 0)
      ++*e;
  }
  if (mode != 2 && mode != 3) return 0;

  // The list addresses the derivative vector: an entry outside the columns
  // would write outside it, so such a list is refused as one failure.
  const int n = varCount;
  bool listValid = derivatives != nullptr && n >= 0 && (n == 0 || varIndices != nullptr);
  for (int i = 0; listValid && i < n; ++i) {
    const int64_t j = static_cast<int64_t>(varIndices[i]) - b;
    listValid = j >= 0 && j < model->numCols;
  }
  if (!listValid) {
    ++*e;
    return 0;
  }

  const bool served = gradient_serves_row(model, r);
  if (model->gradFullPartialFunc != nullptr && served && ensure_eval_work(model, n)) {
    for (int i = 0; i < n; ++i) model->evalIdxWork[i] = varIndices[i] - b;
    *e += failures_of(model->gradFullPartialFunc(model, model->gradData, r, x, model->lower,
                                                 model->upper, newPoint ? 1 : 0, n,
                                                 model->evalIdxWork, derivatives));
  } else if (model->gradFullPartialFunc == nullptr && model->gradFunc != nullptr && served &&
             ensure_eval_work(model, n)) {
    for (int i = 0; i < n; ++i) {
      const int j = varIndices[i] - b;
      model->evalIdxWork[i] = j;
      model->evalValWork[i] = derivatives[j];
    }
    *e += failures_of(model->gradFunc(model, model->gradData, r, x, model->lower, model->upper,
                                      newPoint, n, model->evalIdxWork, model->evalValWork));
    for (int i = 0; i < n; ++i) derivatives[varIndices[i] - b] = model->evalValWork[i];
  } else {
    // Rows no gradient callback serves, or no room for the work arrays:
    // finite differences over the same list. The routine counts its failed
    // evaluations; one that cannot run at all is one failure more.
    if (solver_hooks().nonlinear.fdJacobian(model, newPoint, b, x, model->lower, model->upper,
                                            derivatives, n, varIndices, row + 1, e) != 0)
      ++*e;
  }
  return 0;
}

void callback_kit_stream(void* handle, const char* text) {
  QuorvModel* model = static_cast<QuorvModel*>(handle);
  if (model == nullptr || model->logDispatch == nullptr || text == nullptr) return;
  try {
    // The log function takes a writable text; the kit's line is not ours to
    // hand out for writing.
    std::string line(text);
    model->logDispatch(model, line.data(), model->logData);
  } catch (...) {
    // A line that cannot be copied is dropped: the kit's stream has no way
    // to report a failure.
  }
}
