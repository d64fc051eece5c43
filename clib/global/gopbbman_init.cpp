// gopbbman_init_point_in_bounds and gopbbman_keep_integer_column.
#include "gopbbman_init.h"

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "gopbbman_box_measure.h"

int gopbbman_init_point_in_bounds(QuorvModel* model) {
  if (model == nullptr || model->instr == nullptr) return QVERR_NO_INSTRUCTIONS;
  VariableTable* v = &model->instr->variables;
  if (v->start == nullptr && v->capacity > 0 && mem_calloc(&v->start, v->capacity) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t j = 0; j < v->count; ++j)
    gopbbman_repair_coordinate(v->lower[j], v->upper[j], &v->start[j]);
  return QVERR_OK;
}

int gopbbman_keep_integer_column(const QuorvModel* model, int32_t column) {
  if (model == nullptr || column < 0 || column >= model->numCols) return 1;
  // A column with linear entries, or without a linear objective term, or
  // in the nonlinear objective, stays integer; only a column that the
  // objective alone prices linearly may relax to continuous.
  const int32_t len = model->colLen != nullptr
                          ? model->colLen[column]
                          : (model->colStart != nullptr
                                 ? model->colStart[column + 1] - model->colStart[column]
                                 : 0);
  if (len > 0) return 1;
  if (model->objCoef == nullptr || model->objCoef[column] == 0.0) return 1;
  if (model->nlpObjCols != nullptr)
    for (int32_t k = 0; k < model->numNlpObjNonzeros; ++k)
      if (model->nlpObjCols[k] == column) return 1;
  return 0;
}
