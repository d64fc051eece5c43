// The column walks of the fixing steps: the entries of a column in the
// working model's own rows, in storage order.
#pragma once

#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace bnbheu_fixing {

// Calls f(row, coefficient) for the entries of column j in rows below the
// LP copy's row count until f returns false: from the working model's
// column-wise arrays, else from the LP copy's column-wise matrix.
template <typename F>
void for_rows_of(const BnbState* s, int32_t j, F f) {
  const int32_t rows = s->lp.nrows;
  const QuorvModel* m = s->model;
  if (m != nullptr && m->colStart != nullptr && j < m->numCols) {
    const int32_t start = m->colStart[j];
    const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - start;
    for (int32_t e = start; e < start + len; ++e)
      if (m->rowIndex[e] >= 0 && m->rowIndex[e] < rows && !f(m->rowIndex[e], m->aValues[e]))
        return;
    return;
  }
  const LMatrix* cm = s->lp.col_matrix;
  if (cm == nullptr || j >= cm->nvec) return;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
    if (cm->index[e] >= 0 && cm->index[e] < rows && !f(cm->index[e], cm->value[e])) return;
}

}  // namespace bnbheu_fixing
