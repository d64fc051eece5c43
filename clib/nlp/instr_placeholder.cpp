// Stand-ins for the instruction lists and the nonlinear local solve until
// they are part of the library. The restart work's release is complete; the
// evaluations cover the linear part of a model and count everything they
// cannot evaluate yet (quadratic and nonlinear parts) as an evaluation error,
// so that no caller takes a partial value for a true one.
#include "instr_placeholder.h"

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

// The model holds terms the stand-ins cannot evaluate. Instruction lists
// count while they are held; a linear model loaded from lists keeps only
// the empty record of them and is plain LP data.
bool has_nonlinear_parts(const QuorvModel* m) {
  return m->numQcNonzeros > 0 || m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 ||
         (m->instr != nullptr && m->instrLoaded != 0);
}

}  // namespace

void conopt_release_work(QuorvModel* model) {
  if (model == nullptr) return;
  model->conoptRestart = 0;
  mem_release(&model->conoptWork);
  model->conoptWorkSize = 0;
}

int nlp_fd_jacobian(QuorvModel* /*model*/, int /*newPoint*/, int /*indexBase*/, double* /*x*/,
                    double* /*lower*/, double* /*upper*/, double* /*derivatives*/,
                    int /*varCount*/, int* /*varIndices*/, int /*row*/, int* /*errorCount*/) {
  return QVERR_NOT_SUPPORTED;
}

int QVcalSlacks(QuorvModel* model, const double* x, double* slacks, int32_t* errors,
                int /*markRows*/, int /*linearOnly*/) {
  if (errors != nullptr) *errors = 0;
  if (model == nullptr || x == nullptr || slacks == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState == QV_STATUS_UNLOADED) return QVERR_NOT_AVAILABLE;
  const QuorvModel* m = model;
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
  if (errors != nullptr && has_nonlinear_parts(m)) *errors = 1;
  return QVERR_OK;
}

double QVcalObjective(QuorvModel* model, const double* x, int32_t* errors) {
  if (errors != nullptr) *errors = 0;
  if (model == nullptr || x == nullptr) {
    if (errors != nullptr) *errors = 1;
    return 0.0;
  }
  double value = model->objConst;
  if (model->objCoef != nullptr)
    for (int32_t j = 0; j < model->numCols; ++j) value += model->objCoef[j] * x[j];
  if (errors != nullptr && has_nonlinear_parts(model)) *errors = 1;
  return value;
}
