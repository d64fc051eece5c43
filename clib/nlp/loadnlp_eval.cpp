// The evaluation callbacks that the loaders install for the nonlinear
// solvers (function value and gradient of a row from its instruction list),
// and the parameter setter's hooks that keep them and the lists' objective
// sense in step with the model's settings.
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/solver_hooks.h"
#include "clib/base/qverr.h"
#include "devhescal_program.h"
#include "executenlp.h"
#include "instr_data.h"
#include "loadnlp.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

// Interpreter modes: value (with a derivative along one column when asked),
// and the whole gradient by the tape.
constexpr int kModeValue = 1;
constexpr int kModeColumnDerivative = 2;
constexpr int kModeTapeGradient = -2;

// Gradient modes of QV_IPARAM_NLP_AUTODERIV.
constexpr int32_t kDerivPerColumn = 1;
constexpr int32_t kDerivTapeRows = 2;
constexpr int32_t kDerivTapeAny = 3;

// The solvers take partial derivatives within this magnitude.
constexpr double kPartialCap = 9.99999000001e29;

// Stops the evaluation when the progress check asks to.
bool stop_requested(QuorvModel* model) {
  return runctl_check_progress(model, model->instr->loadStart, -1, CB_LOC_INSTR_DERIV, 0) < 0;
}

bool has_lists(const QuorvModel* model) {
  return model->instr != nullptr && model->instrLoaded != 0;
}

// Row -1 is the objective's list, 0 .. m - 1 a constraint's.
bool row_in_range(const QuorvModel* model, int row) {
  return row >= -1 && row < model->instr->constraints.rowCount;
}

}  // namespace

int loadnlp_function_eval(QuorvModel* model, void* /*userData*/, int row, double* x,
                          int /*changedVar*/, double /*reserved*/, double* value,
                          void* /*reservedPtr*/) {
  if (model == nullptr || x == nullptr || value == nullptr) return QVERR_NULL_POINTER;
  if (!has_lists(model)) return QVERR_NO_INSTRUCTIONS;
  if (stop_requested(model)) return QVERR_INTERRUPT;
  if (!row_in_range(model, row)) return QVERR_INPUT;
  ++model->instr->funcEvalCount;
  if (devhescal_program_value(model->instr->program, row, x, value)) return QVERR_OK;
  const int list = row < 0 ? 0 : 1;
  return QVexecuteInstruct(model, kModeValue, list, row < 0 ? 0 : row, 0, 0, 0, x, nullptr,
                           nullptr, value, nullptr, nullptr, nullptr);
}

int loadnlp_gradient_eval(QuorvModel* model, void* /*userData*/, int row, double* x,
                          double* lower, double* upper, int /*newPoint*/, int count, int* cols,
                          double* partials) {
  if (model == nullptr || x == nullptr) return QVERR_NULL_POINTER;
  if (count > 0 && (cols == nullptr || partials == nullptr)) return QVERR_NULL_POINTER;
  if (!has_lists(model)) return QVERR_NO_INSTRUCTIONS;
  if (stop_requested(model)) return QVERR_INTERRUPT;
  InstructionData* d = model->instr;
  d->gradEvalCount += count > 0 ? count : 0;
  const int32_t mode = model->NLPPam != nullptr ? model->NLPPam->NLP_AUTODERIV : 0;
  if (mode != kDerivPerColumn && mode != kDerivTapeRows && mode != kDerivTapeAny)
    return QVERR_INTERNAL;
  if (!row_in_range(model, row)) return QVERR_INPUT;
  const int32_t n = d->variables.count;
  for (int i = 0; i < count; ++i) {
    if (cols[i] < 0 || cols[i] >= n) return QVERR_INPUT;
    partials[i] = 0.0;
  }
  const int list = row < 0 ? 0 : 1;
  const int r = row < 0 ? 0 : row;
  // A column fixed by its bounds has no direction to move in.
  auto free_column = [&](int j) {
    return lower == nullptr || upper == nullptr || lower[j] != upper[j];
  };

  int rc = QVERR_OK;
  if (mode == kDerivPerColumn) {
    for (int i = 0; i < count && rc == QVERR_OK; ++i) {
      if (!free_column(cols[i])) continue;
      double value = 0.0;
      double partial = 0.0;
      rc = QVexecuteInstruct(model, kModeColumnDerivative, list, r, cols[i], 0, 0, x, nullptr,
                             nullptr, &value, &partial, nullptr, nullptr);
      partials[i] = partial;
    }
  } else {
    // The compiled lists give the requested partials at the cost of the
    // row; the interpreter's tape serves what they do not hold.
    double value = 0.0;
    if (!devhescal_program_partials(d->program, row, x, &value, count, cols, partials)) {
      std::vector<double> gradient(static_cast<size_t>(n > 0 ? n : 1), 0.0);
      rc = QVexecuteInstruct(model, kModeTapeGradient, list, r, 0, 0, 0, x, nullptr, nullptr,
                             &value, gradient.data(), nullptr, nullptr);
      for (int i = 0; i < count; ++i) partials[i] = gradient[static_cast<size_t>(cols[i])];
    }
    for (int i = 0; i < count; ++i)
      if (!free_column(cols[i])) partials[i] = 0.0;
  }
  for (int i = 0; i < count; ++i) {
    if (partials[i] > kPartialCap) partials[i] = kPartialCap;
    if (partials[i] < -kPartialCap) partials[i] = -kPartialCap;
  }
  return rc;
}

int loadnlp_install_gradient(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVsetGradcalc(model, loadnlp_gradient_eval, nullptr, -1, nullptr);
}

int loadnlp_install_hessian(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVsetHessdccalc(model, executenlp_hessian_direction, nullptr);
}

void loadnlp_sync_objective_sense(QuorvModel* model, int32_t sense) {
  if (model == nullptr || model->instr == nullptr) return;
  CodeBuffer* b = &model->instr->objective;
  if (b->kind == nullptr) return;
  for (int32_t r = 0; r < b->rowCount; ++r) b->kind[r] = sense == -1 ? 'G' : 'L';
}

bool loadnlp_info_words(const InstructionData* data, InstrInfoWords* out) {
  if (data == nullptr || out == nullptr) return false;
  out->objCodeCount = data->objective.wordCount;
  out->consCodeCount = data->constraints.wordCount;
  out->numberCount = data->numbers.count;
  out->firstNumber =
      data->numbers.count > 0 && data->numbers.values != nullptr ? data->numbers.values[0] : 0.0;
  out->funCalls = data->funcEvalCount;
  out->devCalls = data->gradEvalCount;
  out->hesCalls = data->hessEvalCount;
  return true;
}
