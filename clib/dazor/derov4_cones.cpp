// The cone forms of quadratic rows. A row of the quadratic store (a model
// row, or the objective) is
//   1  sum of positive squares, no linear entries (or the objective),
//   2  sum of positive squares with linear entries,
//   4  positive squares less one square, no linear entries (a cone),
//   5  positive squares less one product of two columns, no linear entries
//      (a rotated cone),
//   0  anything else,
// negated when all its terms have the same magnitude. Magnitudes are those
// of the entries of the row's symmetric matrix: a square term (i, i, c)
// stands for c x_i²/2 and a product (i, j, c) for c x_i x_j, so both carry
// |c|.
#include <cmath>
#include <vector>

#include "clib/base/mem.h"
#include "clib/dazor/derov4.h"

namespace {

// Terms of one magnitude agree to within this.
constexpr double kSameMagnitude = 1e-10;

int32_t block_kind(const QuorvModel* m, int32_t k, int32_t linear) {
  const bool objective = m->qcRowIndex[k] < 0;
  const int32_t first = m->qcRowStart[k];
  const int32_t last = first + m->qcRowLen[k];
  int32_t squares = 0, negative = 0, products = 0;
  double magnitude = -1.0;
  bool same = true;
  for (int32_t t = first; t < last; ++t) {
    const double q = m->qcCoef[t];
    if (m->qcCol1[t] == m->qcCol2[t]) {
      ++squares;
      if (q < 0.0) ++negative;
    } else {
      // A product must lower the row and stand in a row without linear
      // entries.
      if (!(q < 0.0) || linear > 0) return 0;
      ++products;
    }
    if (magnitude < 0.0) {
      magnitude = std::fabs(q);
    } else if (std::fabs(std::fabs(q) - magnitude) > kSameMagnitude) {
      same = false;
    }
  }
  int32_t kind = 0;
  if (products == 0 && negative == 0 && squares > 0) {
    kind = linear == 0 || objective ? 1 : 2;
  } else if (products == 0 && negative == 1 && linear == 0 && !objective) {
    kind = 4;
  } else if (products == 1 && negative == 0 && linear == 0 && !objective) {
    kind = 5;
  }
  return same ? -kind : kind;
}

}  // namespace

void derov4_classify_qc_cones(QuorvModel* m) {
  if (m->qcConeRows != 0) return;
  const int32_t blocks = m->numQcRows;
  mem_release(&m->qcConeKinds);
  if (blocks <= 0) {
    m->qcConeRows = -1;
    return;
  }
  // Without room for the kinds the store stays unclassified.
  if (mem_calloc(&m->qcConeKinds, blocks) != 0) return;
  std::vector<int32_t> linear(m->numRows > 0 ? m->numRows : 0, 0);
  for (int32_t j = 0; j < m->numCols; ++j)
    for (int32_t e = m->colStart[j]; e < m->colStart[j] + m->colLen[j]; ++e)
      if (m->aValues[e] != 0.0) ++linear[m->rowIndex[e]];
  int32_t count = 0;
  for (int32_t k = 0; k < blocks; ++k) {
    const int32_t row = m->qcRowIndex[k];
    const int32_t kind = block_kind(m, k, row >= 0 ? linear[row] : 0);
    m->qcConeKinds[k] = kind;
    if (kind != 0) ++count;
  }
  m->qcConeRows = count > 0 ? count : -1;
}
