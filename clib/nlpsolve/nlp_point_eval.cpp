// Slacks, objective and dual objective of a loaded model at a point.
#include "nlp_point_eval.h"

#include <algorithm>

#include "clib/base/api_guard.h"
#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qc_eval.h"
#include "clib/base/qverr.h"
#include "clib/nlp/loadnlp.h"

namespace {

// The evaluation callback's index base for a constraint row and for the
// objective: with base 1, row 0 addresses the objective.
constexpr int kRowBase = 0;
constexpr int kObjectiveBase = 1;
constexpr int kModeValue = 1;

bool has_quadratic_store(const QuorvModel* m) {
  return m->numQcNonzeros > 0 && m->qcRowIndex != nullptr && m->qcRowStart != nullptr &&
         m->qcRowLen != nullptr;
}

// The quadratic work buffer (products, then marks; two doubles per column),
// made again when a memory release took it: the quadratic parts are never
// left out. False when it cannot be had.
bool ensure_quadratic_buffer(QuorvModel* m) {
  if (m->qcWork != nullptr) return true;
  const int32_t cap = std::max({m->colCap, m->numCols, int32_t{1}});
  return mem_calloc_doubles(&m->qcWork, 2 * cap, "nlp_point_eval", __LINE__) == QVERR_OK;
}

// The objective's quadratic block: the first block when it lies on row -1.
bool first_block_is_objective(const QuorvModel* m) {
  return m->numQcRows > 0 && m->qcRowIndex[0] == -1;
}

// What a row's or the objective's value from the evaluation callback already
// holds. A user's callback returns a row's function value alone and the
// objective without its constant. The library's own callbacks return a row's
// whole body as it stands against zero, its right-hand side subtracted: the
// instruction lists keep the row's constant in the list (the model's
// right-hand side is that constant negated), and the quadratic evaluator
// subtracts the right-hand side itself. The lists also keep the objective's
// constant, which the quadratic evaluator leaves out.
struct CallbackForm {
  bool rowHoldsRhs;
  bool objectiveHoldsConstant;
};

CallbackForm callback_form(const QuorvModel* m) {
  if (m->fdeFunc != callback_eval_trampoline) return {false, false};
  if (m->funcalcFunc == loadnlp_function_eval) return {true, true};
  if (m->funcalcFunc == optimize_qc_funcalc) return {true, false};
  return {false, false};
}

}  // namespace

bool nlp_row_value_holds_rhs(const QuorvModel* model) { return callback_form(model).rowHoldsRhs; }

bool nlp_objective_value_holds_constant(const QuorvModel* model) {
  return callback_form(model).objectiveHoldsConstant;
}

namespace {

int grow_marks(QuorvModel* m) {
  if (m->rowEvalMark != nullptr && m->rowEvalMarkCap >= m->numRows) return QVERR_OK;
  const int32_t cap = m->numRows > 0 ? m->numRows : 1;
  mem_release(&m->rowEvalMark);
  m->rowEvalMarkCap = 0;
  if (mem_calloc_ints(&m->rowEvalMark, cap, "nlp_point_eval", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  m->rowEvalMarkCap = cap;
  return QVERR_OK;
}

}  // namespace

double nlp_callback_row_slack(QuorvModel* m, const double* x, int32_t row, int newPoint,
                              int* errors) {
  double value = 0.0;
  int rowErrors = 0;
  m->fdeFunc(m, m->fdeData, kRowBase, row, kModeValue, const_cast<double*>(x), newPoint, nullptr,
             0, &value, nullptr, &rowErrors);
  if (errors != nullptr) *errors = rowErrors;
  if (callback_form(m).rowHoldsRhs) return -value;
  return (m->rhs != nullptr ? m->rhs[row] : 0.0) - value;
}

namespace {

int cal_slacks(QuorvModel* model, const double* x, double* slacks, int32_t* errors, int markRows,
               int skipNonlinear) {
  if (errors != nullptr) *errors = 0;
  if (model == nullptr || x == nullptr || slacks == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState == QV_STATUS_UNLOADED) return QVERR_NOT_AVAILABLE;
  QuorvModel* m = model;
  for (int32_t i = 0; i < m->numRows; ++i) slacks[i] = m->rhs != nullptr ? m->rhs[i] : 0.0;
  if (m->colStart != nullptr && m->rowIndex != nullptr && m->aValues != nullptr) {
    for (int32_t j = 0; j < m->numCols; ++j) {
      const int32_t begin = m->colStart[j];
      const int32_t end = m->colLen != nullptr ? begin + m->colLen[j] : m->colStart[j + 1];
      for (int32_t k = begin; k < end; ++k) {
        const int32_t i = m->rowIndex[k];
        if (i >= 0 && i < m->numRows) slacks[i] -= m->aValues[k] * x[j];
      }
    }
  }

  // Each block adds one half of its x'Qx to its row's activity; the
  // objective's block is not a row.
  if (has_quadratic_store(m)) {
    if (!ensure_quadratic_buffer(m)) return QVERR_NO_MEMORY;
    for (int32_t k = first_block_is_objective(m) ? 1 : 0; k < m->numQcRows; ++k) {
      const int32_t row = m->qcRowIndex[k];
      if (row < 0 || row >= m->numRows || m->qcRowLen[k] <= 0) continue;
      slacks[row] -= 0.5 * qc_block_form(m, k, x);
    }
  }

  if (m->fdeFunc == nullptr || skipNonlinear != 0 || m->nlpRowCount == nullptr) return QVERR_OK;
  if (markRows != 0 && grow_marks(m) != QVERR_OK) return QVERR_NO_MEMORY;
  int newPoint = 1;
  for (int32_t i = 0; i < m->numRows; ++i) {
    if (m->nlpRowCount[i] <= 0) continue;
    int rowErrors = 0;
    slacks[i] = nlp_callback_row_slack(m, x, i, newPoint, &rowErrors);
    newPoint = 0;
    if (rowErrors > 0 && errors != nullptr) ++*errors;
    if (markRows != 0) m->rowEvalMark[i] = rowErrors > 0 ? -1 : 1;
  }
  return QVERR_OK;
}

double cal_objective(QuorvModel* model, const double* x, int32_t* errors) {
  if (errors != nullptr) *errors = 0;
  if (model == nullptr || x == nullptr) {
    if (errors != nullptr) *errors = 1;
    return 0.0;
  }
  QuorvModel* m = model;
  if (m->fdeFunc != nullptr && m->numNlpObjNonzeros > 0) {
    double value = 0.0;
    int evalErrors = 0;
    m->fdeFunc(m, m->fdeData, kObjectiveBase, 0, kModeValue, const_cast<double*>(x), 1, nullptr,
               0, &value, nullptr, &evalErrors);
    if (errors != nullptr) *errors = evalErrors;
    return callback_form(m).objectiveHoldsConstant ? value : value + m->objConst;
  }
  double value = m->objConst;
  if (m->objCoef != nullptr)
    for (int32_t j = 0; j < m->numCols; ++j) value += m->objCoef[j] * x[j];
  if (has_quadratic_store(m) && first_block_is_objective(m) && m->qcRowLen[0] > 0) {
    if (!ensure_quadratic_buffer(m)) {
      // Without the buffer the value would lack its quadratic part.
      if (errors != nullptr) *errors = 1;
      return value;
    }
    value += 0.5 * qc_block_form(m, 0, x);
  }
  return value;
}

}  // namespace

extern "C" QV_API int QVcalSlacks(QuorvModel* pModel, const double* padX, double* padSlacks,
                                  int* pnErrors, int nMarkRows, int nSkipNonlinear) {
  return api_guarded(
      [&] { return cal_slacks(pModel, padX, padSlacks, pnErrors, nMarkRows, nSkipNonlinear); });
}

extern "C" QV_API double QVcalObjective(QuorvModel* pModel, const double* padX, int* pnErrors) {
  try {
    return cal_objective(pModel, padX, pnErrors);
  } catch (...) {
    // An evaluation that could not finish counts as one error.
    if (pnErrors != nullptr) *pnErrors = 1;
    return 0.0;
  }
}

double nlp_dual_objective(QuorvModel* model, const double* x, const double* duals,
                          const double* redCosts, int32_t* errors) {
  if (errors != nullptr) *errors = 0;
  if (model == nullptr) return 0.0;
  QuorvModel* m = model;
  const double sense = m->objSense == -1 ? -1.0 : 1.0;
  if (m->fdeFunc != nullptr && m->numNlpObjNonzeros > 0) return 0.0;
  double value = m->objConst;
  if (duals != nullptr && m->rhs != nullptr)
    for (int32_t i = 0; i < m->numRows; ++i) value += m->rhs[i] * duals[i];
  if (redCosts != nullptr && m->lower != nullptr && m->upper != nullptr) {
    for (int32_t j = 0; j < m->numCols; ++j) {
      const double d = redCosts[j];
      if (sense * d > 0.0 && m->lower[j] > -MODEL_NUMBER_INFINITY) {
        value += d * m->lower[j];
      } else if (sense * d < 0.0 && m->upper[j] < MODEL_NUMBER_INFINITY) {
        value += d * m->upper[j];
      }
    }
  }
  if (has_quadratic_store(m) && x != nullptr) {
    if (!ensure_quadratic_buffer(m)) {
      if (errors != nullptr) *errors = 1;
      return value;
    }
    for (int32_t k = 0; k < m->numQcRows; ++k) {
      const int32_t row = m->qcRowIndex[k];
      if (m->qcRowLen[k] <= 0 || row >= m->numRows) continue;
      double factor = -0.5;
      if (row >= 0) factor = duals != nullptr ? 0.5 * duals[row] : 0.0;
      value += factor * qc_block_form(m, k, x);
    }
  }
  return value;
}
