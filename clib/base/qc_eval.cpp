// Evaluation callbacks for quadratic models: the value of a row or of the
// objective, and its partial derivatives, from the linear data and the
// quadratic terms. The quadratic part of a row is one half of x'Qx for the
// symmetric Q whose upper triangle the terms store, so Q x is formed in the
// model's `qcWork` and serves both the value (x'Qx / 2) and the gradient.
#include "qc_eval.h"

#include <algorithm>
#include <cstdio>

#include "clib/base/lmatrix.h"
#include "model.h"

namespace {

// The quadratic row (position in the quadratic store) of model row `row`,
// or -1 when the row has no terms. The search starts at `qcCursor`, because
// the solvers ask for the rows in ascending order, and leaves the cursor on
// the row found (one before the stopping place when none is found).
int32_t find_qc_row(QuorvModel* m, int32_t row) {
  if (m->numQcRows <= 0 || m->qcRowIndex == nullptr) return -1;
  int32_t k = m->qcCursor;
  if (k < 0 || k >= m->numQcRows || m->qcRowIndex[k] > row) k = 0;
  m->qcCursor = k;
  while (k < m->numQcRows && m->qcRowIndex[k] < row) m->qcCursor = ++k;
  if (k < m->numQcRows && m->qcRowIndex[k] == row) return k;
  if (m->qcCursor > 0) --m->qcCursor;
  return -1;
}

int32_t column_length(const QuorvModel* m, int32_t j) {
  return m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - m->colStart[j];
}

// The coefficient of column j in `row`, from the column-wise matrix; 0 when
// the column has no entry there.
double column_coefficient(const QuorvModel* m, int32_t j, int32_t row) {
  const int32_t* rows = m->rowIndex + m->colStart[j];
  const int32_t len = column_length(m, j);
  if (m->colsSorted) {
    const int32_t* at = std::lower_bound(rows, rows + len, row);
    return at != rows + len && *at == row ? m->aValues[m->colStart[j] + (at - rows)] : 0.0;
  }
  for (int32_t p = 0; p < len; ++p)
    if (rows[p] == row) return m->aValues[m->colStart[j] + p];
  return 0.0;
}

// The row-ordered copy of a quadratic row, when the solve frame made one
// with values. It holds only the rows with quadratic terms.
const LMatrix* row_copy(const QuorvModel* m, int32_t row, bool quadratic) {
  const LMatrix* rm = m->rowMatrix;
  if (!quadratic || row < 0 || rm == nullptr || rm->value == nullptr || row >= rm->nvec)
    return nullptr;
  return rm;
}

// The linear part of the value: objective coefficients times x for the
// objective; the row's coefficients times x minus its right-hand side for a
// row.
double linear_value(const QuorvModel* m, int32_t row, const double* x, bool quadratic) {
  double sum = 0.0;
  if (row < 0) {
    for (int32_t j = 0; j < m->numCols; ++j) sum += m->objCoef[j] * x[j];
    return sum;
  }
  if (const LMatrix* rm = row_copy(m, row, quadratic)) {
    for (int32_t p = rm->start[row]; p < rm->start[row + 1]; ++p)
      sum += rm->value[p] * x[rm->index[p]];
  } else {
    // A row outside the quadratic copy (a linear row) is read from the
    // columns.
    for (int32_t j = 0; j < m->numCols; ++j) sum += column_coefficient(m, j, row) * x[j];
  }
  return sum - m->rhs[row];
}

// Forms Q x for the variables of quadratic row k: products in `work`, the
// variables touched marked in `mark`. Both are cleared for the row's
// variables first, so that nothing of an earlier row is read.
void form_products(const QuorvModel* m, int32_t k, const double* x, double* work, double* mark) {
  const int32_t first = m->qcRowStart[k];
  const int32_t last = first + m->qcRowLen[k];
  for (int32_t t = first; t < last; ++t) {
    work[m->qcCol1[t]] = work[m->qcCol2[t]] = 0.0;
    mark[m->qcCol1[t]] = mark[m->qcCol2[t]] = 0.0;
  }
  for (int32_t t = first; t < last; ++t) {
    const int32_t i = m->qcCol1[t];
    const int32_t j = m->qcCol2[t];
    const double c = m->qcCoef[t];
    if (i != j) work[j] += c * x[i];
    work[i] += c * x[j];
    mark[i] = mark[j] = 1.0;
  }
}

// Sums x[v] (Q x)[v] over the touched variables of row k, clearing their
// marks on the way.
double quadratic_sum(const QuorvModel* m, int32_t k, const double* x, const double* work,
                     double* mark) {
  double sum = 0.0;
  const int32_t first = m->qcRowStart[k];
  const int32_t last = first + m->qcRowLen[k];
  for (int32_t t = first; t < last; ++t) {
    for (int32_t v : {m->qcCol1[t], m->qcCol2[t]}) {
      if (mark[v] == 0.0) continue;
      sum += x[v] * work[v];
      mark[v] = 0.0;
    }
  }
  return sum;
}

void clear_marks(const QuorvModel* m, int32_t k, double* mark) {
  const int32_t first = m->qcRowStart[k];
  const int32_t last = first + m->qcRowLen[k];
  for (int32_t t = first; t < last; ++t) mark[m->qcCol1[t]] = mark[m->qcCol2[t]] = 0.0;
}

bool gets_derivative(const double* a, const double* b, int32_t v) {
  return a == nullptr || b == nullptr || a[v] != b[v];
}

// Writes the derivative of each listed variable: (Q x)[v] when `work` is
// given and v was touched (see form_products), plus the linear part, the
// objective coefficient for the objective or the row's coefficient for a
// row. With the row copy the list is matched in one forward pass (restarted
// should the list step backwards); otherwise each variable's column is
// searched.
void write_gradient(const QuorvModel* m, int32_t row, bool quadratic, const double* work,
                    const double* mark, const double* a, const double* b, int32_t count,
                    const int* vars, double* partials) {
  const int32_t n = m->numCols;
  auto product = [&](int32_t v) {
    return work != nullptr && mark[v] != 0.0 ? work[v] : 0.0;
  };
  if (row < 0) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = vars[i];
      if (v >= 0 && v < n && gets_derivative(a, b, v)) partials[v] = product(v) + m->objCoef[v];
    }
    return;
  }
  if (const LMatrix* rm = row_copy(m, row, quadratic)) {
    const int32_t begin = rm->start[row];
    const int32_t end = rm->start[row + 1];
    int32_t p = begin;
    int32_t previous = -1;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = vars[i];
      if (v < 0 || v >= n) continue;
      if (v < previous) p = begin;
      previous = v;
      while (p < end && rm->index[p] < v) ++p;
      if (!gets_derivative(a, b, v)) continue;
      const double coef = p < end && rm->index[p] == v ? rm->value[p] : 0.0;
      partials[v] = product(v) + coef;
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = vars[i];
    if (v >= 0 && v < n && gets_derivative(a, b, v))
      partials[v] = product(v) + column_coefficient(m, v, row);
  }
}

bool row_in_range(const QuorvModel* m, int row) { return row >= -1 && row < m->numRows; }

}  // namespace

int optimize_qc_funcalc(QuorvModel* model, void* /*userData*/, int row, double* x,
                        int /*changedVar*/, double /*reserved*/, double* value,
                        void* /*reservedPtr*/) {
  if (model == nullptr || x == nullptr || value == nullptr) return 0;
  QuorvModel* m = model;
  if (!row_in_range(m, row)) {
    *value = 0.0;
    return 0;
  }
  const int32_t k = find_qc_row(m, row);
  if (k < 0) {
    std::printf("\n fault in QP funccalc 222 ");
    std::fflush(stdout);
    // A row without quadratic terms is still worth its linear value.
    *value = linear_value(m, row, x, false);
    return 0;
  }
  const double linear = linear_value(m, row, x, true);
  if (m->qcWork == nullptr) {
    std::printf("\n fault in QP funccalc 111 ");
    std::fflush(stdout);
    *value = linear;
    return 0;
  }
  double* work = m->qcWork;
  double* mark = m->qcWork + m->numCols;
  form_products(m, k, x, work, mark);
  *value = linear + 0.5 * quadratic_sum(m, k, x, work, mark);
  return 0;
}

int optimize_qc_gradcalc(QuorvModel* model, void* /*userData*/, int row, double* x, double* a,
                         double* b, int /*newPoint*/, int count, int* vars, double* partials) {
  if (model == nullptr || x == nullptr || partials == nullptr || count <= 0 || vars == nullptr)
    return 0;
  QuorvModel* m = model;
  const int32_t n = m->numCols;
  for (int32_t i = 0; i < count; ++i)
    if (vars[i] >= 0 && vars[i] < n) partials[vars[i]] = 0.0;
  if (!row_in_range(m, row)) return 0;

  const int32_t k = find_qc_row(m, row);
  if (k < 0) {
    std::printf("\n fault in QP gradcalc 333 inrow=%u", static_cast<unsigned>(row));
    if (m->numQcRows > 0 && m->qcRowIndex != nullptr)
      std::printf("\n QClist[0]=%u ", static_cast<unsigned>(m->qcRowIndex[0]));
    std::fflush(stdout);
    // A row without quadratic terms still has its linear gradient.
    write_gradient(m, row, false, nullptr, nullptr, a, b, count, vars, partials);
    return 0;
  }
  if (m->qcWork == nullptr) return 0;

  double* work = m->qcWork;
  double* mark = m->qcWork + n;
  form_products(m, k, x, work, mark);
  write_gradient(m, row, true, work, mark, a, b, count, vars, partials);
  clear_marks(m, k, mark);
  return 0;
}

double qc_block_form(QuorvModel* model, int32_t k, const double* x) {
  double* work = model->qcWork;
  double* mark = model->qcWork + model->numCols;
  form_products(model, k, x, work, mark);
  return quadratic_sum(model, k, x, work, mark);
}
