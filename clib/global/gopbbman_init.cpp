// gopbbman_init_point_in_bounds and gopbbman_keep_integer_column.
#include "gopbbman_init.h"

#include <cmath>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"

namespace {
// Distance outside the bounds that a start value may keep.
constexpr double kOutside = 1e-10;
}  // namespace

int gopbbman_init_point_in_bounds(QuorvModel* model) {
  if (model == nullptr || model->instr == nullptr) return QVERR_NO_INSTRUCTIONS;
  VariableTable* v = &model->instr->variables;
  if (v->start == nullptr && v->capacity > 0 && mem_calloc(&v->start, v->capacity) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t j = 0; j < v->count; ++j) {
    const double x = v->start[j];
    if (!(x >= v->lower[j] - kOutside && x <= v->upper[j] + kOutside))
      v->start[j] = (v->lower[j] + v->upper[j]) * 0.5;
  }
  return QVERR_OK;
}

int gopbbman_keep_integer_column(const QuorvModel* /*model*/, int32_t /*column*/) { return 1; }
